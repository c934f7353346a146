/*
 * Drives the debug log through its real file and checks the bytes that end up in it. The log file,
 * DebugMode and the command line belong to the whole process, so the fixture clears them around
 * each test and the tests read the file back with logBytes(). Entries end with \r\n and the file
 * starts with one byte order mark, which the tests cut off before they split the text into lines.
 * The last test starts this program twice as a child, lets both log at the same time and counts
 * what arrived.
 */
#include "common/support/Exceptions.h"
#include "common/support/VantoUtils.h"
#include "platform/XdgFolders.h"
#include "support/ChildProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

namespace {

class DebugLogTest : public ::testing::Test {
 protected:
  // A log left by an earlier run would make the byte counts and the check for a missing file fail,
  // so it goes before the test as well as after it.
  void SetUp() override {
    QFile::remove(DebugLogFileName());
    DebugMode = false;
  }
  void TearDown() override {
    DebugMode = false;
    QFile::remove(DebugLogFileName());
    SetCommandLineArguments(std::nullopt);
  }
  // Returns a snapshot, so a test has to call it again after further entries. A log that does not
  // exist or cannot be opened gives an empty array, which then fails the check for the mark.
  static QByteArray logBytes() {
    QFile f(DebugLogFileName());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
};

// The mark is three bytes long in UTF-8, hence mid(3) wherever a test wants the text alone.
const QByteArray kBom("\xEF\xBB\xBF");

}  // namespace

TEST_F(DebugLogTest, TheLogIsNamedAfterProgramAndVersionOnTheDesktop) {
  EXPECT_EQ(QFileInfo(DebugLogFileName()).path(), platform::xdg::desktopDir());
  EXPECT_EQ(QFileInfo(DebugLogFileName()).fileName(), QStringLiteral("test_common-V2.0.0.0-DebugLogFile.txt"));
}

TEST_F(DebugLogTest, NothingIsWrittenWhenDebugModeIsOff) {
  DebugLog(QStringLiteral("not written"));
  // Asking for the last exception as well must not bring the file into being either.
  DebugLog(QStringLiteral("not written either"), true);
  EXPECT_FALSE(QFileInfo::exists(DebugLogFileName()));
}

TEST_F(DebugLogTest, EntriesAreAppendedAfterOneByteOrderMark) {
  DebugMode = true;
  DebugLog(QStringLiteral("first entry äöü"));
  // Holds the line number of the DebugLog call right below. The two statements must stay on
  // neighbouring lines: anything put between them makes the comparison with the logged position
  // fail.
  const int line = __LINE__ + 1;
  DebugLog(QStringLiteral("second entry"));
  QByteArray bytes = logBytes();
  ASSERT_TRUE(bytes.startsWith(kBom));
  EXPECT_EQ(bytes.count(kBom), 1);
  QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"));
  ASSERT_EQ(lines.size(), 3);  // two entries and the empty rest after the last line break
  EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" first entry äöü")));
  // Time, the caller's file, line and function, then the text.
  EXPECT_TRUE(lines[1].contains(QStringLiteral(" VantoUtilsDebugLogTest.cpp:%1 ").arg(line))) << lines[1].toStdString();
  // GoogleTest turns the body of a test into a method named TestBody, so that is the function name
  // the log has to show.
  EXPECT_TRUE(lines[1].contains(QStringLiteral("TestBody second entry"))) << lines[1].toStdString();

  // A later session appends to the same file without a second mark.
  DebugLog(QStringLiteral("next session"));
  bytes = logBytes();
  EXPECT_EQ(bytes.count(kBom), 1);
  EXPECT_TRUE(bytes.endsWith("next session\r\n"));
}

namespace {
// Kept out of line so that it has a stack frame of its own; inlined, its name could be absent from
// the logged call stack.
__attribute__((noinline)) void loseTheDisk() { throw EVantoException(QStringLiteral("disk gone")); }
}  // namespace

TEST_F(DebugLogTest, AppendLastErrorAddsTheExceptionAfterAnEmptyLine) {
  DebugMode = true;
  // A thread that never threw knows no last exception.
  std::thread([] { DebugLog(QStringLiteral("no exception"), true); }).join();
  try {
    loseTheDisk();
  } catch (const Exception&) {
    DebugLog(QStringLiteral("caught"), true);
  }
  DebugLog(QStringLiteral("after"));
  const QString text = QString::fromUtf8(logBytes().mid(3));
  EXPECT_TRUE(text.contains(QStringLiteral(" no exception\r\n\r\nUnknown last exception class name!\r\n")))
      << text.toStdString();
  // Class and message, then the call stack of the throw point.
  const qsizetype caught = text.indexOf(
      QStringLiteral(" caught\r\n\r\nException Class : EVantoException\r\nException Message : disk gone\r\n|Address"));
  EXPECT_GE(caught, 0) << text.toStdString();
  // The search starts at the entry "caught", so a match proves that the stack follows this
  // exception's text. A missing name gives -1 and fails too.
  EXPECT_GT(text.indexOf(QStringLiteral("loseTheDisk"), caught), caught);
  EXPECT_TRUE(text.endsWith(QStringLiteral(" after\r\n")));
  // Every entry starts on the line after the previous one: no line is empty
  // but the one between an entry and its exception text.
  const QStringList lines = text.split(QStringLiteral("\r\n"));
  // Starts at 1 because the line before is looked at, and stops before the last element, which is
  // the empty rest after the final line break.
  for (qsizetype i = 1; i + 1 < lines.size(); ++i) {
    if (lines[i].isEmpty()) {
      EXPECT_TRUE(lines[i - 1].endsWith(QStringLiteral(" no exception")) || lines[i - 1].endsWith(QStringLiteral(" caught")))
          << text.toStdString();
    }
  }
}

// Either / or - introduces a switch, case is ignored and the position among the arguments does not
// matter. The word has to match as a whole: a further letter, a missing prefix or a double dash
// leaves the mode off.
TEST_F(DebugLogTest, TheDebugSwitchesTurnDebugModeOn) {
  const struct {
    QStringList args;
    bool on;
  } cases[] = {
      {{QStringLiteral("/debuglog")}, true},
      {{QStringLiteral("-DEBUGLOG")}, true},
      {{QStringLiteral("x.txt"), QStringLiteral("/DebugMode")}, true},
      {{QStringLiteral("/DEBUGLOGX")}, false},
      {{QStringLiteral("DEBUGLOG")}, false},
      {{QStringLiteral("--debuglog")}, false},
      {{}, false},
  };
  for (const auto& c : cases) {
    // Without this reset a switch found in one case would still count as on in the next.
    DebugMode = false;
    SetCommandLineArguments(c.args);
    EXPECT_TRUE(InitializeVantoUtils());
    EXPECT_EQ(DebugMode.load(), c.on) << c.args.join(QLatin1Char(' ')).toStdString();
  }
}

TEST_F(DebugLogTest, TheCertificateSwitchEndsTheProgramAtOnce) {
  SetCommandLineArguments(QStringList{QStringLiteral("-installcertificate")});
  // False tells the caller not to go on, and the main window is switched off with it.
  EXPECT_FALSE(InitializeVantoUtils());
  EXPECT_FALSE(TApplicationState::ShowMainForm());
  // The fixture does not restore this flag, so the test does it before it goes on. The plural
  // spelling that follows is a different word and lets the program start.
  TApplicationState::SetShowMainForm(true);
  SetCommandLineArguments(QStringList{QStringLiteral("/INSTALLCERTIFICATES")});
  EXPECT_TRUE(InitializeVantoUtils());
}

// ---- Two processes in debug mode append to one log.

namespace {

// Args: writer name, entry count, folder of the start barrier. Says it is
// ready, waits for the signal, then logs its entries as fast as it can.
int writeDebugLogEntries(const QStringList& args) {
  const QString name = args.value(0);
  const int count = args.value(1).toInt();
  const QDir barrier(args.value(2));
  DebugMode = true;
  // The temporary QFile creates an empty file and closes it at the end of the statement. The
  // file's existence is the whole message.
  QFile(barrier.filePath(QStringLiteral("ready-") + name)).open(QIODevice::WriteOnly);
  for (int wait = 0; !barrier.exists(QStringLiteral("go")); ++wait) {
    if (wait > 10000) return 2;
    QThread::msleep(1);
  }
  for (int i = 0; i < count; ++i) DebugLog(QStringLiteral("writer %1 entry %2").arg(name).arg(i));
  return 0;
}

// The name has to be the one that the test below passes to startChild.
ZAHLORA_TEST_CHILD("debug-log-writer", writeDebugLogEntries);

}  // namespace

TEST_F(DebugLogTest, TwoProcessesInDebugModeKeepEachOthersEntries) {
  constexpr int kEntries = 1000;
  QTemporaryDir barrier;
  const QStringList writers = {QStringLiteral("A"), QStringLiteral("B")};
  // Declared after the folder and therefore destroyed before it, also when an assertion leaves the
  // test early.
  QProcess processes[2];
  for (int i = 0; i < 2; ++i) {
    testsupport::startChild(processes[i], QStringLiteral("debug-log-writer"),
                            {writers[i], QString::number(kEntries), barrier.path()});
  }
  for (int wait = 0; !(QFile::exists(barrier.filePath(QStringLiteral("ready-A"))) &&
                       QFile::exists(barrier.filePath(QStringLiteral("ready-B"))));
       ++wait) {
    ASSERT_LT(wait, 10000) << "the writers did not start";
    QThread::msleep(1);
  }
  // Given once both writers are ready. Without this barrier the first could be done before the
  // second had started, and the test would show nothing about simultaneous writing.
  QFile(barrier.filePath(QStringLiteral("go"))).open(QIODevice::WriteOnly);
  for (QProcess& process : processes) {
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0);
  }

  const QByteArray bytes = logBytes();
  EXPECT_TRUE(bytes.startsWith(kBom));
  // Both writers may find the log missing at the same moment, yet just one of them may write the
  // mark.
  EXPECT_EQ(bytes.count(kBom), 1);
  const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  QSet<QString> entries;
  // Cuts off the time and source position in front of the text, leaving for example " writer A
  // entry 17" to be compared as a whole.
  for (const QString& line : lines) entries.insert(line.mid(line.indexOf(QStringLiteral(" writer "))));
  // The set would hide an entry written twice, and the count alone would not tell which one is
  // lost, so both are checked: 2 * 1000 lines, and each expected text among them.
  EXPECT_EQ(lines.size(), 2 * kEntries);
  QStringList missing;
  for (const QString& writer : writers) {
    for (int i = 0; i < kEntries; ++i) {
      const QString entry = QStringLiteral(" writer %1 entry %2").arg(writer).arg(i);
      if (!entries.contains(entry)) missing << entry;
    }
  }
  EXPECT_TRUE(missing.isEmpty()) << missing.size() << " lost, first:" << missing.value(0).toStdString();
}

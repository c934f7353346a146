// Input that is no table gives one clear error naming the source.

#include "TableTestSupport.h"

#include "platform/tables/IsolatedTableSource.h"
#include "platform/tables/TableSourceError.h"
#include "platform/tables/TableSources.h"

#include "support/ChildProcess.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <functional>
#include <optional>

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

using namespace tablestest;

// One way to fail and the error it must give. The table of cases only stores the function; files
// are written and sources opened when the check calls it.
struct BadInput {
  const char* what;
  std::function<void()> open;  // opens the source and reads everything
  QString source;              // what the message must name
  const char* reason;          // a part of the reason
};

// Some damage shows only while rows are read, so every table is read to its end and not just
// opened.
void readEverything(platform::TableSource& source) {
  for (const QString& table : source.tableNames()) readAll(source, table);
}

void openFile(const QString& path) {
  auto source = platform::openFileTableSource(path);
  readEverything(*source);
}

// Empty when every case failed as expected, else what went wrong.
QString checkBadInputs(const std::vector<BadInput>& cases) {
  // Problems are collected rather than reported at once, so that one run shows every failing case,
  // and so that a child process without test assertions can use the same check.
  QString problems;
  for (const BadInput& c : cases) {
    try {
      c.open();
      problems += QStringLiteral("%1: no error\n").arg(QLatin1String(c.what));
    } catch (const platform::TableSourceError& e) {
      // Three things must hold: the error carries the source, its message begins with it, and the
      // reason contains the expected part in upper or lower case. An exception of another type is
      // not caught here and ends the check.
      if (e.source() != c.source || !e.message().startsWith(c.source) ||
          !e.reason().contains(QLatin1String(c.reason), Qt::CaseInsensitive)) {
        problems += QStringLiteral("%1: %2\n").arg(QLatin1String(c.what), e.message());
      }
    }
  }
  return problems;
}

// Returns the path it was given, so that a case can write its file and open it in one expression.
QString writeTableFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
  return path;
}

QByteArray fileBytes(const QString& path) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  return file.readAll();
}

TEST(BadTableInput, FilesThatAreNoTablesAreRefusedWithTheirName) {
  QTemporaryDir folder;
  const auto in = [&](const char* name) { return folder.filePath(QLatin1String(name)); };
  const QByteArray binary = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452");
  // A valid workbook, of which one case keeps only the first half.
  const QByteArray xlsx = fileBytes(importData(QStringLiteral("scenario.xlsx")));
  const std::vector<BadInput> cases = {
      {"binary file named .csv", [&] { openFile(writeTableFile(in("bild.csv"), binary)); }, in("bild.csv"), "NUL"},
      {"truncated .xlsx", [&] { openFile(writeTableFile(in("kurz.xlsx"), xlsx.left(xlsx.size() / 2))); }, in("kurz.xlsx"),
       "no readable workbook"},
      {"compound document (an encrypted package) named .xlsx",
       [&] { openFile(writeTableFile(in("geheim.xlsx"), QByteArray::fromHex("d0cf11e0a1b11ae1") + QByteArray(504, '\0'))); },
       in("geheim.xlsx"), "encrypted"},
      {"text named .xlsx", [&] { openFile(writeTableFile(in("text.xlsx"), "a;b\n")); }, in("text.xlsx"), "no readable workbook"},
      {"garbage .xls", [&] { openFile(writeTableFile(in("kaputt.xls"), QByteArray(4096, 'x'))); }, in("kaputt.xls"),
       "no readable Excel workbook"},
      {"text named .mdb", [&] { openFile(writeTableFile(in("text.mdb"), QByteArray(8192, 'x'))); }, in("text.mdb"),
       "no Access database"},
      {"missing file", [&] { openFile(in("fehlt.csv")); }, in("fehlt.csv"), "cannot be opened"},
      {"missing sheet", [&] { platform::openFileTableSource(importData(QStringLiteral("scenario.xlsx")))->openTable(QStringLiteral("Nein")); },
       importData(QStringLiteral("scenario.xlsx")), "no sheet"},
      {"missing Access table",
       [&] { platform::openFileTableSource(accessFixture(QStringLiteral("V1997_test.mdb")))->openTable(QStringLiteral("Nein")); },
       accessFixture(QStringLiteral("V1997_test.mdb")), "no table"},
  };
  EXPECT_EQ(checkBadInputs(cases), QString());
}

TEST(BadTableInput, DamagedFilesEndInAClearErrorAndTheProgramRunsOn) {
  QTemporaryDir folder;
  const auto in = [&](const char* name) { return folder.filePath(QLatin1String(name)); };
  // The old binary workbook, cut in half below in the same way as the .xlsx file in the test
  // above.
  const QByteArray xls = fileBytes(importData(QStringLiteral("scenario.xls")));
  const QString hanging = importData(QStringLiteral("hanging-catalog.mdb"));
  // The whole message expected when reading broke off without a more precise reason.
  const auto damaged = [](const QString& path) {
    return QStringLiteral("The file %1 could not be read: it seems to be damaged").arg(path);
  };
  const std::vector<BadInput> cases = {
      {"Access catalogue that makes libmdb loop", [&] { openFile(hanging); }, hanging, ""},
      {"truncated .xls", [&] { openFile(writeTableFile(in("halb.xls"), xls.left(xls.size() / 2))); }, in("halb.xls"),
       "no readable Excel workbook"},
      {"column beyond the last one", [&] { openFile(importData(QStringLiteral("huge-columns.xlsx"))); },
       importData(QStringLiteral("huge-columns.xlsx")), "a cell has the reference \"ZZZZZZ2\""},
      {"row beyond the last one", [&] { openFile(importData(QStringLiteral("huge-rows.xlsx"))); },
       importData(QStringLiteral("huge-rows.xlsx")), "a row has the number \"99999999999\""},
      {"column reference of forty letters", [&] { openFile(importData(QStringLiteral("long-reference.xlsx"))); },
       importData(QStringLiteral("long-reference.xlsx")), "a cell has the reference \"ZZZZZZZZZZ"},
  };
  // The cases run one after another in this process, so each later case also shows that the
  // program survived the earlier ones.
  for (const BadInput& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      c.open();
      ADD_FAILURE() << "no error";
    } catch (const platform::TableSourceError& e) {
      EXPECT_EQ(e.source(), c.source);
      // A case that gives no part of a reason is held to the complete damage message instead.
      if (*c.reason) {
        EXPECT_TRUE(e.reason().contains(QLatin1String(c.reason))) << e.what();
      } else {
        EXPECT_EQ(e.message(), damaged(c.source));
      }
    }
  }
}

TEST(BadTableInput, ADimensionIsOnlyAClaimAndTheCellsGiveTheSheetsExtent) {
  // The largest sheet claimed around six rows of six cells.
  auto source = platform::openFileTableSource(importData(QStringLiteral("claimed-dimension.xlsx")));
  auto reader = source->openTable(source->tableNames().value(0));
  // The count is asked for before any row is read, so it must already come from the cells and not
  // from the claimed dimension.
  EXPECT_EQ(reader->rowCount(), 6);
  platform::TableRow row;
  int rows = 0;
  // The same row object is filled again on each turn, so its size is checked before the next call.
  while (reader->next(row)) {
    ++rows;
    EXPECT_EQ(row.size(), 6u);
  }
  EXPECT_EQ(rows, 6);
}

TEST(BadTableInput, AMissingReaderProgramIsNamedNeverTakenForDamage) {
  // The setting holds for the whole process. An .xls file serves here because reading it needs the
  // reader program.
  platform::IsolatedTableSource::setReaderProgram(QStringLiteral("/nonexistent/zahlora-table-reader"));
  const QString file = importData(QStringLiteral("scenario.xls"));
  try {
    platform::openFileTableSource(file);
    ADD_FAILURE() << "no error";
  } catch (const platform::TableSourceError& e) {
    EXPECT_EQ(e.source(), file);
    EXPECT_TRUE(e.reason().contains(QLatin1String("cannot be started"))) << e.what();
  }
  // Puts the real reader back; without this, later tests in the same process would look for the
  // program that does not exist.
  platform::IsolatedTableSource::setReaderProgram(QStringLiteral(ZAHLORA_TABLE_READER));
}

// Every kind of file, unreadable; run by a user who cannot read it.
int unreadableFiles(const QString& folderPath) {
  const QDir folder(folderPath);
  std::vector<BadInput> cases;
  for (const char* name : {"scenario-utf8.csv", "scenario.xlsx", "scenario.xls", "V1997_test.mdb"}) {
    const QString path = folder.filePath(QLatin1String(name));
    // Captured by value, since the path is gone after this turn of the loop while the function is
    // called only later.
    cases.push_back({name, [=] { openFile(path); }, path, "cannot be opened"});
  }
  const QString problems = checkBadInputs(cases);
  // Written to the error output because this also runs in a child process, whose parent shows that
  // output when the exit code is not 0.
  if (!problems.isEmpty()) std::fprintf(stderr, "%s", problems.toUtf8().constData());
  return problems.isEmpty() ? 0 : 1;
}

// Root without the capabilities that pass over file permissions, for this
// process and every program it starts: owner root, it still reaches the
// test's own folders (the reader program among them) wherever they lie.
bool dropPermissionOverrides() {
  // Either of the two would be enough to read a file without read permission, so both must go.
  const int overrides[] = {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH};
  // Dropping them from the bounding set keeps them from coming back when root executes another
  // program, such as the reader. This step needs a privilege of its own, and its failure ends the
  // attempt.
  for (int capability : overrides)
    if (::prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0) return false;
  // Process id 0 means the caller itself. Version 3 of the interface splits each capability set
  // over two 32-bit words, hence the two data elements below.
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  // The present sets are read first, so that only the two chosen bits change and all other
  // capabilities stay as they are.
  if (::syscall(SYS_capget, &header, data) != 0) return false;
  for (int capability : overrides) {
    // The quotient picks the word and the remainder the bit. CAP_DAC_READ_SEARCH is number 2: word
    // 0, mask 4.
    const __u32 bit = __u32(1) << (capability % 32);
    data[capability / 32].effective &= ~bit;
    data[capability / 32].permitted &= ~bit;
    data[capability / 32].inheritable &= ~bit;
  }
  return ::syscall(SYS_capset, &header, data) == 0;
}

// The exit code tells the parent where it ended: 2 for wrong arguments, 3 if the capabilities
// could not be dropped, 1 if a file gave the wrong error, 0 if all went well.
int unreadableFilesWithoutOverrides(const QStringList& args) {
  if (args.size() != 1) return 2;
  if (!dropPermissionOverrides()) return 3;
  return unreadableFiles(args[0]);
}
ZAHLORA_TEST_CHILD("table-sources-unreadable-without-overrides", unreadableFilesWithoutOverrides);

TEST(BadTableInput, UnreadableFilesAreRefusedWithTheirName) {
  QTemporaryDir folder;
  for (const QString& source : {importData(QStringLiteral("scenario-utf8.csv")), importData(QStringLiteral("scenario.xlsx")),
                                importData(QStringLiteral("scenario.xls")), accessFixture(QStringLiteral("V1997_test.mdb"))}) {
    // Copies are used so that the permissions of the shared test data stay untouched.
    const QString copy = folder.filePath(QFileInfo(source).fileName());
    ASSERT_TRUE(QFile::copy(source, copy));
    // No permission at all, not even for the owner, who is the user running the test. The folder
    // can still be removed afterwards, since deleting a file depends on the folder's permissions.
    ASSERT_TRUE(QFile::setPermissions(copy, QFileDevice::Permissions()));
  }
  if (::getuid() != 0) {
    EXPECT_EQ(unreadableFiles(folder.path()), 0);
    return;
  }
  // Root reads every file: a child that may not runs the check.
  QProcess child;
  testsupport::startChild(child, QStringLiteral("table-sources-unreadable-without-overrides"), {folder.path()});
  ASSERT_TRUE(child.waitForFinished(30000));
  // A crash is checked for separately, because the exit code means something only after a normal
  // end.
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().constData();
}

// The state letter and parent of a process from /proc; nothing once it is gone.
std::optional<std::pair<char, pid_t>> processStateAndParent(pid_t pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray line = stat.readAll();
  // The program name stands in parentheses and may itself hold spaces or a closing one, so the
  // split begins two characters after the last of them. "123 (a b) S 45 ..." gives "S" and "45".
  const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
  // A process can vanish between opening and reading its file; the empty text then lands here.
  if (fields.size() < 2 || fields[0].isEmpty()) return std::nullopt;
  return std::pair{fields[0][0], pid_t(fields[1].toInt())};
}

// Walks /proc and returns the first process whose parent is the given one, or 0 if there is none.
// Entries that are not numbers and processes that end during the walk are passed over.
pid_t childOf(pid_t parent) {
  for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    bool number = false;
    const pid_t pid = pid_t(entry.toInt(&number));
    if (!number) continue;
    const auto state = processStateAndParent(pid);
    if (state && state->second == parent) return pid;
  }
  return 0;
}

// The program, reading a workbook that is a FIFO nobody writes to: its
// reader waits in open() and uses no processor time.
int readsFromAFifo(const QStringList& args) {
  if (args.size() != 1) return 2;
  try {
    // The call is expected to hang until the test kills this program. If it ends with an error
    // instead, that error does not matter here.
    platform::openFileTableSource(args[0]);
  } catch (const platform::TableSourceError&) {
  }
  return 0;
}
ZAHLORA_TEST_CHILD("table-sources-read-from-a-fifo", readsFromAFifo);

TEST(BadTableInput, AReaderWaitingOnAFifoEndsWithTheProgramKilled) {
  QTemporaryDir folder;
  const QString fifo = folder.filePath(QStringLiteral("wartet.xls"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  QProcess program;
  testsupport::startChild(program, QStringLiteral("table-sources-read-from-a-fifo"), {fifo});
  ASSERT_TRUE(program.waitForStarted(10000));
  // Taken while the program runs, because QProcess gives 0 once it has ended.
  const pid_t programId = pid_t(program.processId());
  QElapsedTimer waited;
  waited.start();
  // The reader starts some time after the program, so the test looks for it every 20 ms for up to
  // ten seconds.
  pid_t reader = 0;
  while (!(reader = childOf(programId)) && waited.elapsed() < 10000) QThread::msleep(20);
  ASSERT_NE(reader, 0) << "no reader started";
  ::kill(programId, SIGKILL);
  // SIGKILL leaves the program no chance to clean up, so the reader has to end without its help.
  // The clock for the reader starts only after the program is known to be dead.
  ASSERT_TRUE(program.waitForFinished(10000));
  QElapsedTimer sinceKill;
  sinceKill.start();
  // A child that has died and was not yet reaped by its new parent counts as gone.
  const auto gone = [&] {
    const auto state = processStateAndParent(reader);
    return !state || state->first == 'Z';
  };
  while (!gone() && sinceKill.elapsed() < 1000) QThread::msleep(10);
  EXPECT_TRUE(gone()) << "the reader outlived the program";
  // Keeps a failed run from leaving a process behind that waits on the FIFO.
  if (!gone()) ::kill(reader, SIGKILL);
}

TEST(BadTableInput, OdbcSourcesThatDoNotOpenAreNamedWithoutTheirPassword) {
  // Called for its effect: the data source names used below must be set up before anything is
  // opened.
  OdbcTestConfiguration::instance();
  const QString brokenDriver = QStringLiteral("DRIVER=ZahloraNoSuchDriver;DATABASE=x;UID=anna;PWD=geheim");
  const auto openOdbc = [](const QString& source, const QString& password = {}) {
    // Captures copies, because the returned function is called after the arguments of openOdbc are
    // gone.
    return [=] {
      auto opened = platform::openOdbcTableSource(source, QString(), password);
      readEverything(*opened);
    };
  };
  const QString missingDatabase = QLatin1String(OdbcTestConfiguration::kMissingDatabaseDsn);
  const QString missingDriver = QLatin1String(OdbcTestConfiguration::kMissingDriverDsn);
  const std::vector<BadInput> cases = {
      {"database in a missing folder", openOdbc(missingDatabase), missingDatabase, "cannot be opened"},
      {"driver library missing", openOdbc(missingDriver), missingDriver, "cannot be opened"},
      {"unknown DSN", openOdbc(QStringLiteral("ZahloraNoSuchDsn")), QStringLiteral("ZahloraNoSuchDsn"), "cannot be opened"},
      {"unknown driver, password in the connection string", openOdbc(brokenDriver),
       QStringLiteral("DRIVER=ZahloraNoSuchDriver;DATABASE=x;UID=anna;PWD=***"), "cannot be opened"},
      {"missing table", [] { platform::openOdbcTableSource(QLatin1String(OdbcTestConfiguration::kScenarioDsn))->openTable(QStringLiteral("Nein")); },
       QLatin1String(OdbcTestConfiguration::kScenarioDsn), "Nein"},
  };
  // For the connection string the expected source has PWD=*** in place of the password, while
  // driver, database and user stay readable.
  EXPECT_EQ(checkBadInputs(cases), QString());
  try {
    // Here the password comes in twice, within the connection string and as an argument of its
    // own; neither may show in the message.
    openOdbc(brokenDriver, QStringLiteral("geheim"))();
  } catch (const platform::TableSourceError& e) {
    EXPECT_FALSE(e.message().contains(QLatin1String("geheim"))) << e.what();
  }
}

}  // namespace

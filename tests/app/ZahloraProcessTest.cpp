// The program itself, started as a child process.

#include "core/data/AccountInfo.h"
#include "core/database/DbConnection.h"
#include "core/options/GOptions.h"
#include "platform/ProgramInfo.h"
#include "platform/ProgramInstanceLock.h"
#include "platform/Registry.h"
#include "support/ChildProcess.h"
#include "support/IsolatedHome.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/resource.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// What an installer does to see whether the program runs.
bool programRuns() {
  // With -n flock does not wait: it exits with 1 when another process holds a conflicting lock on
  // the file, and otherwise runs `true` and exits with 0. A flock that cannot be started, or ends
  // with another status, counts as "not running".
  QProcess installer;
  installer.start(QStringLiteral("flock"), {QStringLiteral("-n"), QStringLiteral("-x"),
                                            platform::ProgramInstanceLock::filePath(), QStringLiteral("true")});
  installer.waitForFinished(10000);
  return installer.exitStatus() == QProcess::NormalExit && installer.exitCode() == 1;
}

// A failed ASSERT leaves only this helper; the calling test goes on and fails at its own checks.
void startProgram(QProcess& program, const QStringList& arguments) {
  program.setProgram(QStringLiteral(ZAHLORA_EXECUTABLE));
  program.setArguments(arguments);
  program.start();
  ASSERT_TRUE(program.waitForStarted(10000));
}

// A missing or unreadable file gives the same empty array as an empty one.
QByteArray fileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True only when the file took all the bytes; earlier content is gone either way.
bool writeBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

}  // namespace

// The switch followed by a path is refused: a normal end with status 1 and the path at the head of
// the message on standard error.
TEST(ZahloraProgram, TheAdminFlagSwitchWithAPathEndsTheProgramWithAMessage) {
  QProcess program;
  startProgram(program, {QStringLiteral("-SetAdminFlag"), QStringLiteral("/home/u/Zahlora.desktop")});
  ASSERT_TRUE(program.waitForFinished(30000));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 1);
  EXPECT_TRUE(QString::fromLocal8Bit(program.readAllStandardError())
                  .contains(QStringLiteral(
                      "/home/u/Zahlora.desktop: a shortcut cannot be marked to run as administrator on Linux\n")));
}

// The window needs a screen: on the offscreen platform nobody would see it
// and the program ends. Run on X11 as a test of its own (xvfb-run).
TEST(ZahloraProgram, TheAdminFlagSwitchAsTheLastArgumentIsIgnoredAndTheWindowKeepsTheProgramMarkedRunning) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) {
    // Where ZAHLORA_REQUIRE_X11 is set, a missing display is a failure, so the test cannot drop
    // out by being skipped there.
    ASSERT_TRUE(qEnvironmentVariableIsEmpty("ZAHLORA_REQUIRE_X11"));
    GTEST_SKIP() << "needs an X server";
  }
  QProcess program;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // Overrides an inherited platform such as offscreen, on which the program would end instead of
  // showing its window.
  environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
  program.setProcessEnvironment(environment);
  startProgram(program, {QStringLiteral("/SETADMINFLAG")});
  QElapsedTimer waited;
  waited.start();
  bool runs = false;
  // Asks every 100 ms until the lock is seen, for about 30 seconds at most; a program that ends
  // early stops the loop at once.
  while (!runs && program.state() == QProcess::Running && waited.elapsed() < 30000) {
    QThread::msleep(100);
    runs = programRuns();
  }
  EXPECT_TRUE(runs);
  EXPECT_EQ(program.state(), QProcess::Running) << program.readAllStandardError().toStdString();
  program.terminate();
  // A program that does not react to the termination request is killed, so that none is left
  // behind holding the lock.
  if (!program.waitForFinished(10000)) {
    program.kill();
    program.waitForFinished(10000);
  }
  EXPECT_FALSE(program.readAllStandardError().contains("administrator"));
}

namespace {

// "screenless-odbc-import CONNECTION": an account "Main", the last one used,
// whose last SEPA import read the ODBC source CONNECTION.
int seedScreenlessOdbcImport(const QStringList& args) {
  // Runs in a child process of the test, so the account and the settings land in the home its
  // environment names and not in that of the person running the tests.
  TAccountData account;
  account.SetName(u"Main"_s);
  account.SetClientName1(u"Müller Handel GmbH"_s);
  account.SetIBAN(u"DE89370400440532013000"_s);
  account.SetBIC(u"COBADEFFXXX"_s);
  account.SetCurrency(u"EUR"_s);
  account.Save();
  // Has to follow Save: the status below counts an ID above 0 as the sign that the account was
  // stored.
  GetGlobalOptions().SetLastAccount(account.ID());
  const QString key = platform::programRegistryKey() + u"\\SepaOptions\\Import"_s;
  platform::RegistryBatch batch;
  batch.setValue(key, u"CustomDB"_s, platform::RegValue::dword(1));
  batch.setValue(key, u"ConString"_s, platform::RegValue::string(args.value(0)));
  batch.setValue(key, u"Table"_s, platform::RegValue::dword(0));
  batch.setValue(key, u"Col0"_s, platform::RegValue::dword(1));
  const int stored = platform::Registry::apply(platform::RegRoot::CurrentUser, batch);
  FinalizeDbConnection();
  FreeGlobalOptions();
  // The test asserts this exit status, so a batch that was not applied or an account without an ID
  // stops it before the real cases run.
  return stored == 0 && account.ID() > 0 ? 0 : 1;
}
ZAHLORA_TEST_CHILD("screenless-odbc-import", seedScreenlessOdbcImport);

// `ended` is false when the program did not start or had to be killed; `status` is its exit code,
// or -1 when it did not end normally.
struct ScreenlessOutcome {
  bool ended = false;
  int status = -1;
  QString out;
  QString err;
};

// The program as a script or a service runs it: QT_QPA_PLATFORM=offscreen
// set, no display, a home of its own.
class ScreenlessRun : public ::testing::Test {
 protected:
  // Builds on an isolated home below `root`, which is removed with the fixture. LC_ALL goes
  // because it would override LANG, and both display variables go so that no screen of the test
  // machine is found.
  void SetUp() override {
    ASSERT_TRUE(root.isValid());
    environment = IsolatedHomeEnvironment(root.path());
    home = environment.value(u"HOME"_s);
    environment.insert(u"LANG"_s, u"C.UTF-8"_s);
    environment.remove(u"LC_ALL"_s);
    environment.remove(u"DISPLAY"_s);
    environment.remove(u"WAYLAND_DISPLAY"_s);
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
  }

  // Waits 30 seconds at most.
  ScreenlessOutcome zahlora(const QStringList& arguments) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(root.path());
    // The empty literals on both sides join with the macro's plain string into one UTF-16 literal,
    // which _s turns into a QString.
    process.start(u"" ZAHLORA_EXECUTABLE ""_s, arguments);
    ScreenlessOutcome outcome;
    outcome.ended = process.waitForStarted(10000) && process.waitForFinished(30000);
    if (!outcome.ended) {
      process.kill();
      process.waitForFinished(10000);
    }
    // A killed or crashed process gives -1, so it cannot be taken for the orderly status 1 that
    // the test expects.
    outcome.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    outcome.out = QString::fromUtf8(process.readAllStandardOutput());
    outcome.err = QString::fromUtf8(process.readAllStandardError());
    return outcome;
  }

  // The file is read with the SQLite driver in tablePage, whatever its suffix says.
  QString database() const { return home + u"/.local/share/Vanto Software/Zahlora/eu.mdb"_s; }
  QString crashReport() const { return home + u"/.local/state/Vanto Software/Zahlora/Zahlora.elf"_s; }

  QTemporaryDir root;
  QString home;
  QProcessEnvironment environment;
};

// The first page of the table `table` in the SQLite file `path` (1-based), and its size.
std::pair<int, int> tablePage(const QString& path, const QString& table) {
  std::pair<int, int> page{0, 0};
  {
    // The connection and its query must be gone before removeDatabase below, or Qt warns that the
    // connection is still in use; hence the inner block. When the file cannot be opened or the
    // table is not found, the page stays 0, which the caller rejects.
    QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"screenless-page"_s);
    db.setDatabaseName(path);
    if (db.open()) {
      QSqlQuery query(db);
      if (query.exec(u"SELECT rootpage FROM sqlite_master WHERE name = '%1'"_s.arg(table)) && query.next())
        page.first = query.value(0).toInt();
      if (query.exec(u"PRAGMA page_size"_s) && query.next()) page.second = query.value(0).toInt();
    }
  }
  QSqlDatabase::removeDatabase(u"screenless-page"_s);
  return page;
}

TEST_F(ScreenlessRun, NobodyIsWaitedForAndAFailureEndsTheRunWithItsLineAndStatusOne) {
  // A database the program made itself (its settings name it), with an account.
  ASSERT_TRUE(zahlora({u"/ACCOUNT"_s, u"Nobody"_s}).out.startsWith(u"-ERR Account"_s));
  QProcess seed;
  seed.setProcessEnvironment(environment);
  // SQLite creates a missing file but no missing folders, so a path below a folder that does not
  // exist cannot be opened.
  const QString unreachable = u"DRIVER=ZahloraSQLite3;DATABASE=%1"_s.arg(root.filePath(u"kein/Ordner/daten.sqlite"_s));
  testsupport::startChild(seed, u"screenless-odbc-import"_s, {unreachable});
  ASSERT_TRUE(seed.waitForFinished(60000));
  ASSERT_EQ(seed.exitCode(), 0) << seed.readAllStandardError().toStdString();
  // Makes the driver name of the connection string known to unixODBC, which looks for odbcinst.ini
  // in the folder named by ODBCSYSINI. The driver is named this way so that the source fails and
  // not the lookup of its name.
  ASSERT_TRUE(writeBytes(root.filePath(u"odbcinst.ini"_s), "[ZahloraSQLite3]\nDriver=libsqlite3odbc.so\n"));
  environment.insert(u"ODBCSYSINI"_s, root.path());
  // Taken after the seeding, so it holds the account; each case starts from these bytes, changed
  // or not.
  const QByteArray whole = fileBytes(database());
  const auto [page, pageSize] = tablePage(database(), u"Transactions"_s);
  ASSERT_GT(page, 1) << "the first page holds the header";
  ASSERT_GT(pageSize, 0);

  const QString out = root.filePath(u"out"_s);
  struct Case {
    const char* name;
    QByteArray database;
    QStringList arguments;
    bool reported;  // a crash report is written
  };
  QByteArray damagedPage = whole;
  // Pages count from 1: page 5 of 4096 bytes begins at offset 16384. The length stays the same, so
  // only the content of that page is wrong and the header still reads well.
  damagedPage.replace(qsizetype(page - 1) * pageSize, pageSize, QByteArray(pageSize, char(0xA5)));
  const Case cases[] = {
      {"truncated database", whole.left(3000), {u"/WRITESEPA"_s, out}, true},
      {"a damaged table page behind a whole header", damagedPage, {u"/WRITESEPA"_s, out}, true},
      {"a write switch that is not the first argument", whole, {u"/BOGUS"_s, u"/WRITESEPA"_s, out}, false},
      {"an ODBC source that cannot be reached", whole, {u"/IMPORTSEPA"_s}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Otherwise a report of an earlier case would count for this one.
    QFile::remove(crashReport());
    // Puts the database of the case in place anew, so nothing an earlier run wrote into it carries
    // over.
    ASSERT_TRUE(writeBytes(database(), c.database));
    const ScreenlessOutcome outcome = zahlora(c.arguments);
    EXPECT_TRUE(outcome.ended) << "waited for somebody: " << outcome.err.toStdString();
    EXPECT_EQ(outcome.status, 1) << outcome.err.toStdString();
    EXPECT_TRUE(outcome.out.startsWith(u"-ERR "_s)) << outcome.out.toStdString();
    EXPECT_EQ(QFileInfo::exists(crashReport()), c.reported) << outcome.out.toStdString() << outcome.err.toStdString();
    if (c.reported) {
      EXPECT_TRUE(QString::fromUtf8(fileBytes(crashReport())).contains(u"is damaged"_s));
      EXPECT_TRUE(outcome.err.contains(u"The application has encountered a problem."_s)) << outcome.err.toStdString();
    }
  }
}

// Where a core file of a process in `folder` lands when the system writes
// one there: empty when the core pattern sends it elsewhere.
QString coreFileIn(const QString& folder) {
  // Only a plain name is usable: "core" gives `folder`/core. A leading | pipes the core to a
  // program, a / puts it into another folder, and a % is filled in by the kernel, so the name is
  // not known beforehand.
  const QByteArray pattern = fileBytes(u"/proc/sys/kernel/core_pattern"_s).trimmed();
  if (pattern.isEmpty() || pattern.startsWith('|') || pattern.contains('/') || pattern.contains('%')) return {};
  return folder + u'/' + QString::fromLocal8Bit(pattern);
}

// Every file in `folder` whose name begins with `name`.
QStringList filesNamed(const QString& folder, const QString& name) {
  // Matches by beginning because the kernel can append the process ID ("core.1234"); hidden files
  // count because the pattern may begin with a dot.
  return QDir(folder).entryList({name + u'*'}, QDir::Files | QDir::Hidden);
}

// Runs in the child between fork and exec, so the limit of the test process stays as it is. Where
// the system refuses to raise it, the trial with sh finds no core file and the test is skipped.
void allowCoreFiles() {
  const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
  ::setrlimit(RLIMIT_CORE, &unlimited);
}

// A stale DISPLAY (cron, a closed ssh -X session): Qt ends the process before
// the program could do anything, and the PIN is in no core file.
TEST(ZahloraProgram, APinGivenWithADisplayThatDoesNotAnswerIsInNoCoreFile) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString core = coreFileIn(folder.path());
  if (core.isEmpty())
    GTEST_SKIP() << "the core pattern \"" << fileBytes(u"/proc/sys/kernel/core_pattern"_s).trimmed().constData()
                 << "\" does not write core files into the current folder";
  const QString coreName = QFileInfo(core).fileName();
  QProcess program;
  program.setWorkingDirectory(folder.path());
  program.setChildProcessModifier(allowCoreFiles);
  // The same process dumps its core here: else nothing below would show.
  program.start(u"sh"_s, {u"-c"_s, u"kill -ABRT $$"_s});
  ASSERT_TRUE(program.waitForFinished(30000));
  if (filesNamed(folder.path(), coreName).isEmpty()) GTEST_SKIP() << "no core file is written here";
  // Clears away the trial's core files, so that what is found at the end comes from the program.
  for (const QString& name : filesNamed(folder.path(), coreName)) QFile::remove(folder.filePath(name));

  // No X server listens on a display numbered like that.
  QString display;
  // Test process 12345 begins at display 4345 and counts up until there is no socket file of that
  // number; the process ID keeps parallel runs apart in most cases.
  for (int number = 4000 + int(QCoreApplication::applicationPid() % 1000); display.isEmpty(); ++number)
    if (!QFileInfo::exists(u"/tmp/.X11-unix/X%1"_s.arg(number))) display = u":%1"_s.arg(number);
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // Without a platform forced on it and without Wayland, the program is left with the dead
  // display.
  environment.remove(u"QT_QPA_PLATFORM"_s);
  environment.remove(u"WAYLAND_DISPLAY"_s);
  environment.insert(u"DISPLAY"_s, display);
  program.setProcessEnvironment(environment);
  const QByteArray pin = "PIN-4711-geheim";
  program.start(u"" ZAHLORA_EXECUTABLE ""_s, {u"/ACCOUNT"_s, u"x"_s, u"/KONTOSTAND"_s, QString::fromLatin1(pin)});
  ASSERT_TRUE(program.waitForFinished(30000));
  // A crash counts as -1 and passes like an error status; only a normal end with 0 is wrong here.
  EXPECT_NE(program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1, 0);
  // The program may also end without dumping core: then there is nothing to search and the check
  // holds.
  for (const QString& name : filesNamed(folder.path(), coreName))
    EXPECT_FALSE(fileBytes(folder.filePath(name)).contains(pin)) << name.toStdString();
}

}  // namespace

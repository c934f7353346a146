/*
 * Checks how names are quoted for a connection, how values are read from, written to and masked in
 * connection strings, and how SQLite files with .mdb names are created and compacted. Tests that
 * need files build them in their own temporary folder, and then compare bytes, modes and row
 * counts from before and after a call. What the ODBC tests share is the process environment, which
 * a scope object sets and puts back. The compaction tests go from the plain case to a full disk, a
 * symbolic link, a file still open, and a process that ends midway. That last case runs in a child
 * process, because its hook ends the process it runs in.
 */
#include "core/database/VantoDBUtils.h"

#include "core/database/DatabaseTestSupport.h"
#include "support/ChildProcess.h"
#include "support/FileSizeLimit.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QProcess>

#include <gtest/gtest.h>

#include <optional>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

using dbtest::jetConnectionString;
using dbtest::openFile;
using dbtest::readAll;
using dbtest::writeAccessFile;

namespace {

struct QuoteCase {
  const char* name;
  // The text decides the quotes: the Jet and ACE providers give square brackets, a MySQL driver
  // gives back quotes, and the other cases here give double quotes.
  const char* connection;  // null: no connection
  const char* expected;
};

TEST(VantoDBUtilsTest, GetQuotedNameChoosesQuotesAndReplacesCharacters) {
  // A name already in its quotes stays as it is, but only if none of them occur inside:
  // "[Accounts]" is kept, while "[a]b]" counts as raw text, so each bracket becomes a round one
  // and a new pair goes around it, "[(a)b)]". A tab turns into an underscore, yet \x1f stays. The
  // literals are split after \x1f because a hex escape takes in every hex digit that follows, and
  // "c" is one.
  const QuoteCase cases[] = {
      {"my table", "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=x", "[my table]"},
      {"a.b", "Provider=microsoft.ace.oledb.12.0;Data Source=x", "[a,b]"},
      {"[Accounts]", "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=x", "[Accounts]"},
      {"[a]b]", "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=x", "[(a)b)]"},
      {"Accounts", nullptr, "\"Accounts\""},
      {"\"Accounts\"", nullptr, "\"Accounts\""},
      {"a\tb\x1f"
       "c",
       nullptr,
       "\"a_b\x1f"
       "c\""},
      {"a!b\"c`d", nullptr, "\"a|b'c'd\""},
      {"Orders", "Provider=MSDASQL;DSN=shop;Driver=MySQL ODBC 8.0", "`Orders`"},
      {"Orders", "Provider=MSDASQL;DSN=shop", "\"Orders\""},
      {"Orders", "DSN=shop", "\"Orders\""},
  };
  for (const QuoteCase& c : cases) {
    std::unique_ptr<TVantoConnection> connection;
    // Without a connection string the pointer stays null, so get() hands over the null connection
    // that the table asks for.
    if (c.connection) connection = std::make_unique<TVantoConnection>(QString::fromUtf8(c.connection));
    EXPECT_EQ(TDbUtils::GetQuotedName(QString::fromUtf8(c.name), connection.get(), true, true),
              QString::fromUtf8(c.expected))
        << c.name;
  }
  // Without pAlwaysQuote only names with a blank are quoted; without
  // replacement the characters stay.
  EXPECT_EQ(TDbUtils::GetQuotedName(QStringLiteral("a.b"), nullptr, false, false), QStringLiteral("a.b"));
  // The blank alone brings the quotes here, as pAlwaysQuote is false in this call too.
  EXPECT_EQ(TDbUtils::GetQuotedName(QStringLiteral("a b"), nullptr, false, true), QStringLiteral("\"a b\""));
}

// The part is matched literally, with case and with its leading semicolon, so "Data Source=abc" at
// the very start is not found by ";Data Source=". A quoted value runs to its closing quote and may
// hold semicolons; if that quote is missing, it runs to the end of the string, so "a;b comes back
// as a;b.
TEST(VantoDBUtilsTest, GetPartOfConnectionString) {
  struct Case {
    const char* conStr;
    const char* part;
    const char* expected;
  } const cases[] = {
      {"Provider=X;Data Source=abc;User ID=Admin", ";Data Source=", "abc"},
      {"Provider=X;Data Source=abc", ";Data Source=", "abc"},
      {"Provider=X;Data Source=\"a;b\";User ID=Admin", ";Data Source=", "a;b"},
      {"Provider=X;Data Source=\"a;b", ";Data Source=", "a;b"},
      {"Provider=X;data source=abc", ";Data Source=", ""},
      {"Provider=X;", "Provider=", "X"},
      {"Data Source=abc", ";Data Source=", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TADOUtils::GetPartOfConnectionString(QString::fromUtf8(c.conStr), QString::fromUtf8(c.part)),
              QString::fromUtf8(c.expected))
        << c.conStr;
  }
  EXPECT_EQ(TADOUtils::GetServerNameByConnectionString(QStringLiteral("Provider=X;Data Source=/d/eu.mdb;")),
            QStringLiteral("/d/eu.mdb"));
}

// The key keeps its spelling and only the value becomes ***. Quoted and braced values must be
// masked as a whole: stopping at the first semicolon would leave cret" or y} readable. An empty
// password is masked as well, so the output doesn't tell that there was none.
TEST(VantoDBUtilsTest, HidePasswordsInConnectionStrings) {
  struct Case {
    const char* in;
    const char* out;
  } const cases[] = {
      {"Provider=X;Data Source=a;Jet OLEDB:Database Password=\"se;cret\";",
       "Provider=X;Data Source=a;Jet OLEDB:Database Password=***;"},
      {"DSN=shop;UID=me;PWD={x;y}", "DSN=shop;UID=me;PWD=***"},
      {";LANGID=0x0409;pwd=secret", ";LANGID=0x0409;pwd=***"},
      {"Password=;Data Source=a", "Password=***;Data Source=a"},
      {"Data Source=a", "Data Source=a"},
  };
  for (const Case& c : cases) EXPECT_EQ(HidePasswords(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

// Points ODBCINI and ODBCSYSINI at a test's files while it lives, and back
// to what they were: other tests of the process use their own configuration.
class OdbcIniScope {
 public:
  OdbcIniScope(const QString& userFile, const QString& systemFolder) {
    for (const auto& [name, value] : {std::pair{"ODBCINI", userFile}, std::pair{"ODBCSYSINI", systemFolder}}) {
      // The old value is saved before qputenv overwrites it. An unset variable is stored as
      // nullopt, because qgetenv alone returns an empty array both for unset and for empty.
      before_.append({name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
      qputenv(name, QFile::encodeName(value));
    }
  }
  // A variable that was unset is removed again rather than set to an empty text, which code
  // reading the environment could tell apart.
  ~OdbcIniScope() {
    for (const auto& [name, value] : before_) {
      if (value)
        qputenv(name, *value);
      else
        qunsetenv(name);
    }
  }
  // A copy would restore the same variables a second time, perhaps after another scope has set
  // them anew.
  OdbcIniScope(const OdbcIniScope&) = delete;
  OdbcIniScope& operator=(const OdbcIniScope&) = delete;

 private:
  // The names are string literals, so the stored pointers outlive the object.
  QList<std::pair<const char*, std::optional<QByteArray>>> before_;
};

TEST(VantoDBUtilsTest, GetDriverNameForDSNReadsUserThenSystemOdbcIni) {
  QTemporaryDir dir;
  const QString user = dir.filePath(QStringLiteral("user.ini"));
  QFile u(user);
  ASSERT_TRUE(u.open(QIODevice::WriteOnly));
  // The two sources name their driver in different ways: shop by its line in the [ODBC Data
  // Sources] list, books by the Driver key of its own section.
  u.write("[ODBC Data Sources]\nshop = MySQL ODBC 8.0 Unicode Driver\n\n[books]\nDriver=/usr/lib/libsqlite3odbc.so\n");
  u.close();
  // ODBCSYSINI holds a folder, not a file, so the system file has to be called odbc.ini.
  QFile s(dir.filePath(QStringLiteral("odbc.ini")));
  ASSERT_TRUE(s.open(QIODevice::WriteOnly));
  s.write("; system sources\n[Stock]\nDescription = stock\nDRIVER = PostgreSQL Unicode\n");
  s.close();
  // Declared after the folder, so the environment is put back before the folder is deleted. Both
  // files are closed by now, which means their text is on disk for the lookups below.
  const OdbcIniScope odbcIni(user, dir.path());

  // Source names and the Driver key are found whatever their case: SHOP finds shop, stock finds
  // [Stock], and DRIVER is read like Driver. An unknown source gives an empty name.
  EXPECT_EQ(TODBCUtils::GetDriverNameForDSN(QStringLiteral("SHOP")), QStringLiteral("MySQL ODBC 8.0 Unicode Driver"));
  EXPECT_EQ(TODBCUtils::GetDriverNameForDSN(QStringLiteral("books")), QStringLiteral("/usr/lib/libsqlite3odbc.so"));
  EXPECT_EQ(TODBCUtils::GetDriverNameForDSN(QStringLiteral("stock")), QStringLiteral("PostgreSQL Unicode"));
  EXPECT_EQ(TODBCUtils::GetDriverNameForDSN(QStringLiteral("missing")), QString());

  // A MySQL data source makes names back-quoted.
  TVantoConnection connection(QStringLiteral("Provider=MSDASQL.1;Data Source=shop"));
  // The connection string itself doesn't mention MySQL, so the back quotes can only come from the
  // driver name in the ini file.
  EXPECT_EQ(TDbUtils::GetQuotedName(QStringLiteral("t"), &connection, true, true), QStringLiteral("`t`"));
}

TEST(VantoDBUtilsTest, AConnectionReadsTheOdbcIniFilesOnce) {
  QTemporaryDir dir;
  const QString ini = dir.filePath(QStringLiteral("odbc.ini"));
  // An ASSERT inside a lambda only leaves the lambda, and needs it to return void. The file is
  // closed when f goes out of scope, so the text can be read right after the call.
  const auto writeIni = [&](const char* text) {
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
  };
  writeIni("[ODBC Data Sources]\nshop = MySQL ODBC 8.0 Unicode Driver\n");
  // The one file serves as user file and, through its name and folder, as system file, so no
  // configuration of the machine can answer instead.
  const OdbcIniScope odbcIni(ini, dir.path());
  const QString conStr = QStringLiteral("Provider=MSDASQL.1;Data Source=shop");
  // The file changes before this connection is first used, so the back quotes expected below show
  // that the driver was looked up on construction and not on first use.
  TVantoConnection before(conStr);
  writeIni("[ODBC Data Sources]\nshop = PostgreSQL Unicode\n");
  // The connection keeps what it read; a new one reads the files again.
  EXPECT_EQ(TDbUtils::GetQuotedName(QStringLiteral("t"), &before, true, true), QStringLiteral("`t`"));
  TVantoConnection after(conStr);
  EXPECT_EQ(TDbUtils::GetQuotedName(QStringLiteral("t"), &after, true, true), QStringLiteral("\"t\""));
  // Setting the connection string reads the files again, even when the text is the same as before.
  before.SetConnectionString(conStr);
  EXPECT_EQ(TDbUtils::GetQuotedName(QStringLiteral("t"), &before, true, true), QStringLiteral("\"t\""));
}

// A semicolon would end the value, so it forces quotes. A double quote alone needs none and stays.
// With both in one value the quoting could not be undone, so that raises an error.
TEST(VantoDBUtilsTest, ConnectionStringValuesHoldingASemicolonAreQuoted) {
  EXPECT_EQ(TADOUtils::ConnectionStringValue(QStringLiteral("/d/eu.mdb")), QStringLiteral("/d/eu.mdb"));
  EXPECT_EQ(TADOUtils::ConnectionStringValue(QStringLiteral("/a;b/eu.mdb")), QStringLiteral("\"/a;b/eu.mdb\""));
  EXPECT_EQ(TADOUtils::ConnectionStringValue(QStringLiteral("/a\"b/eu.mdb")), QStringLiteral("/a\"b/eu.mdb"));
  EXPECT_THROW(TADOUtils::ConnectionStringValue(QStringLiteral("/a;\"b/eu.mdb")), EDatabaseError);
  // Written and read back.
  QTemporaryDir dir;
  // The semicolon is in the folder name, so the path survives only if writing quotes it and
  // reading takes the quotes off.
  ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("a;b"))));
  const QString path = dir.filePath(QStringLiteral("a;b/eu.mdb"));
  EXPECT_EQ(TADOUtils::GetServerNameByConnectionString(TMDBUtils::CreateMDBFile(path, true, false, QString())), path);
  // The new file opens as a database whose schema table has no rows, which means it holds no
  // tables yet.
  EXPECT_EQ(GetRecordCount(openFile(path).get(), QStringLiteral("sqlite_schema")), 0);
}

TEST(VantoDBUtilsTest, CreateMDBFileCreatesAPrivateSQLiteFileAndLeavesAnExistingOne) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("eu.mdb"));
  EXPECT_EQ(TMDBUtils::CreateMDBFile(file, true, false, QString()),
            QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + file);
  EXPECT_EQ(TMDBUtils::GetFileKind(file), TDatabaseFileKind::SQLite);
  EXPECT_EQ(dbtest::fileMode(file), 0600);

  {
    // The inner block closes the connection before the bytes are read, so later differences can't
    // come from SQLite still writing.
    auto connection = openFile(file);
    ASSERT_TRUE(ExecuteSQL(connection.get(), QStringLiteral("CREATE TABLE t (x INTEGER)")));
  }
  const QByteArray before = readAll(file);
  // For a file that exists, the call only builds the connection string, with the password in
  // quotes. The bytes are compared afterwards to show that the table is still there.
  EXPECT_EQ(TMDBUtils::CreateMDBFile(file, false, false, QStringLiteral("pw")),
            QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + file +
                QStringLiteral(";Jet OLEDB:Database Password=\"pw\""));
  EXPECT_EQ(readAll(file), before);

  // A folder that does not exist: raised, or logged when asked to catch.
  const QString nowhere = dir.filePath(QStringLiteral("no/such/eu.mdb"));
  EXPECT_THROW(TMDBUtils::CreateMDBFile(nowhere, true, false, QString()), EDatabaseError);
  EXPECT_NO_THROW(TMDBUtils::CreateMDBFile(nowhere, true, true, QString()));
}

TEST(VantoDBUtilsTest, FilesThatAreNotSQLiteAreRefusedAndNeverTouched) {
  QTemporaryDir dir;
  const QString access = dir.filePath(QStringLiteral("eu.mdb"));
  writeAccessFile(access);
  const QString text = dir.filePath(QStringLiteral("notes.mdb"));
  {
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("just some notes, not a database at all");
  }
  EXPECT_EQ(TMDBUtils::GetFileKind(access), TDatabaseFileKind::Access);
  EXPECT_EQ(TMDBUtils::GetFileKind(text), TDatabaseFileKind::Other);
  EXPECT_EQ(TMDBUtils::GetFileKind(dir.filePath(QStringLiteral("none"))), TDatabaseFileKind::Missing);

  for (const QString& file : {access, text}) {
    const QByteArray before = readAll(file);
    try {
      // The third argument asks for errors to be caught, as with the missing folder in the test
      // above, but a file of another kind is raised all the same.
      TMDBUtils::CreateMDBFile(file, true, true, QString());
      ADD_FAILURE() << "not refused";
    } catch (const EDatabaseError& e) {
      EXPECT_TRUE(e.Message().contains(file));
    }
    EXPECT_THROW(TMDBUtils::CompactMDBFile(file, true, QString()), EDatabaseError);
    TVantoConnection connection(jetConnectionString(file));
    EXPECT_THROW(connection.Open(), EDatabaseError);
    EXPECT_EQ(readAll(file), before);
    // A refusal has to come before the backup step, so eu.mdb must not gain an eu.bak, nor
    // notes.mdb a notes.bak.
    EXPECT_FALSE(QFile::exists(dir.filePath(QFileInfo(file).completeBaseName() + QStringLiteral(".bak"))));
  }
  try {
    // The loop has already shown that Open raises here; this part looks at the wording for an
    // Access file.
    TVantoConnection(jetConnectionString(access)).Open();
  } catch (const EDatabaseError& e) {
    EXPECT_TRUE(e.Message().contains(QStringLiteral("is an Access database")));
  }
}

TEST(VantoDBUtilsTest, CompactMDBFileKeepsTheRowsAndLeavesABackup) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("eu.mdb"));
  {
    // openFile creates the database if the file isn't there yet. The block closes it again, since
    // an open file can't be compacted.
    auto connection = openFile(file);
    ASSERT_TRUE(ExecuteSQL(connection.get(), QStringLiteral("CREATE TABLE t (x TEXT)")));
    for (int i = 0; i < 200; ++i)
      ExecuteSQL(connection.get(), QStringLiteral("INSERT INTO t VALUES ('%1')").arg(QString(500, QLatin1Char('x'))));
    // Of 200 rows with 500 characters each, 3 remain. SQLite normally keeps the freed pages in the
    // file, which gives the compaction something to shrink.
    ExecuteSQL(connection.get(), QStringLiteral("DELETE FROM t WHERE rowid > 3"));
  }
  // An earlier backup and a leftover temporary file are replaced.
  for (const char* leftover : {"eu.bak", "eu.$$$"}) {
    QFile f(dir.filePath(QString::fromLatin1(leftover)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old");
  }
  const QByteArray original = readAll(file);
  ASSERT_TRUE(TMDBUtils::CompactMDBFile(file, true, QString()));

  // The backup is a byte for byte copy of the file as it was before, including the free pages, and
  // no trace of "old" remains.
  EXPECT_EQ(readAll(dir.filePath(QStringLiteral("eu.bak"))), original);
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("eu.$$$"))));
  EXPECT_LT(QFileInfo(file).size(), original.size());
  EXPECT_EQ(dbtest::fileMode(file), 0600);
  auto connection = openFile(file);
  EXPECT_EQ(GetRecordCount(connection.get(), QStringLiteral("t")), 3);
}

TEST(VantoDBUtilsTest, AFullDiskDuringCompactionKeepsTheFileAndTheEarlierBackup) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("eu.mdb"));
  const QString backup = dir.filePath(QStringLiteral("eu.bak"));
  {
    auto connection = openFile(file);
    ASSERT_TRUE(ExecuteSQL(connection.get(), QStringLiteral("CREATE TABLE t (x TEXT)")));
    for (int i = 0; i < 100; ++i)
      ExecuteSQL(connection.get(), QStringLiteral("INSERT INTO t VALUES ('%1')").arg(QString(500, QLatin1Char('x'))));
  }
  {
    QFile f(backup);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("an earlier backup");
  }
  const QByteArray original = readAll(file);
  const QByteArray earlierBackup = readAll(backup);
  // The backup is a full copy, so a limit one byte below the size of the file is enough to make
  // the compaction fail. The lambda reports by number: 0 if nothing was raised, 1 for the expected
  // message, 2 for another one.
  const int result = testsupport::runWithFileSizeLimit(original.size() - 1, [&] {
    try {
      TMDBUtils::CompactMDBFile(file, true, QString());
      return 0;
    } catch (const EDatabaseError& e) {
      return e.Message().contains(QStringLiteral("There is not enough space on the disk. (112)")) ? 1 : 2;
    }
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(readAll(file), original);
  // The earlier backup may only be replaced once the new one is complete; otherwise a full disk
  // would cost the user both.
  EXPECT_EQ(readAll(backup), earlierBackup);
  EXPECT_EQ(testsupport::leftoverTemporaryFiles(dir.path()), QStringList());
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("eu.$$$"))));
}

TEST(VantoDBUtilsTest, CompactionKeepsTheModeAndWritesThroughALink) {
  QTemporaryDir dir;
  const QString real = dir.filePath(QStringLiteral("data/eu.mdb"));
  ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("data"))));
  {
    auto connection = openFile(real);
    ASSERT_TRUE(ExecuteSQL(connection.get(), QStringLiteral("CREATE TABLE t (x INTEGER)")));
    ASSERT_TRUE(ExecuteSQL(connection.get(), QStringLiteral("INSERT INTO t VALUES (1)")));
  }
  // 0640 differs from the 0600 of a newly created file, so a compaction that put a fresh file in
  // place without copying the mode would be noticed.
  ASSERT_EQ(::chmod(QFile::encodeName(real).constData(), 0640), 0);
  const QString link = dir.filePath(QStringLiteral("eu.mdb"));
  ASSERT_TRUE(QFile::link(real, link));
  {
    // An earlier backup of other permissions becomes as private as the database.
    QFile f(dir.filePath(QStringLiteral("eu.bak")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
  }
  ASSERT_TRUE(TMDBUtils::CompactMDBFile(link, true, QString()));
  // Renaming the compacted copy onto the link's own name would turn the link into a plain file and
  // leave the data in data/eu.mdb as it was.
  EXPECT_TRUE(QFileInfo(link).isSymLink());
  EXPECT_EQ(dbtest::fileMode(real), 0640);
  // The backup lies beside the link, not beside the real file, and its mode goes from 0604 to that
  // of the database.
  EXPECT_EQ(dbtest::fileMode(dir.filePath(QStringLiteral("eu.bak"))), 0640);
  EXPECT_EQ(GetRecordCount(openFile(link).get(), QStringLiteral("t")), 1);
}

TEST(VantoDBUtilsTest, CompactionWaitsForNoConnectionAndLeavesAnOpenFileAlone) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("eu.mdb"));
  auto connection = openFile(file);
  ASSERT_TRUE(ExecuteSQL(connection.get(), QStringLiteral("CREATE TABLE t (x INTEGER)")));
  // An idle connection in the same process is enough for a refusal.
  EXPECT_THROW(TMDBUtils::CompactMDBFile(file, true, QString()), EDatabaseError);
  CompactDatabase(file, QString());  // only logged
  // A connection through a link holds the file as much as one through its name.
  const QString link = dir.filePath(QStringLiteral("link.mdb"));
  ASSERT_TRUE(QFile::link(file, link));
  auto throughLink = openFile(link);
  // Now only the connection through the link is left, while the compaction uses the real name.
  // Further down the roles are swapped.
  connection.reset();
  EXPECT_THROW(TMDBUtils::CompactMDBFile(file, true, QString()), EDatabaseError);
  throughLink.reset();
  connection = openFile(file);
  EXPECT_THROW(TMDBUtils::CompactMDBFile(link, true, QString()), EDatabaseError);
  // The refused attempts have not harmed the open connection, which can still write.
  ASSERT_TRUE(ExecuteSQL(connection.get(), QStringLiteral("INSERT INTO t VALUES (1)")));
  connection.reset();
  EXPECT_TRUE(TMDBUtils::CompactMDBFile(file, false, QString()));
  EXPECT_EQ(GetRecordCount(openFile(file).get(), QStringLiteral("t")), 1);
}

// A compaction killed right after one of its steps.
int compactAndDie(const QStringList& args) {
  // The arguments are the database file and the number of the step to die at, as the parent test
  // passes them.
  const int step = args.value(1).toInt();
  TMDBUtils::SetCompactStepHook([step](TMDBUtils::CompactStep reached) {
    // _exit runs no destructors and no exit handlers, so open files and temporary files stay just
    // as they are, much as after a kill. The code 77 tells this end from the 0 returned when the
    // step is never reached.
    if (static_cast<int>(reached) == step) ::_exit(77);
  });
  TMDBUtils::CompactMDBFile(args.value(0), true, QString());
  return 0;
}
// The name has to be the same as the one given to startChild below.
ZAHLORA_TEST_CHILD("compact-and-die", compactAndDie);

TEST(VantoDBUtilsTest, AKillDuringCompactionLeavesADatabaseWithAllRows) {
  for (TMDBUtils::CompactStep step : {TMDBUtils::CompactStep::BackupWritten,
                                      TMDBUtils::CompactStep::CompactedCopyWritten, TMDBUtils::CompactStep::Replaced}) {
    // A new folder for each step, so that what one killed run leaves behind can't affect the next.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("eu.mdb"));
    {
      auto connection = openFile(file);
      ASSERT_TRUE(ExecuteSQL(connection.get(), QStringLiteral("CREATE TABLE t (x INTEGER)")));
      for (int i = 0; i < 50; ++i) ExecuteSQL(connection.get(), QStringLiteral("INSERT INTO t VALUES (%1)").arg(i));
    }
    QProcess child;
    testsupport::startChild(child, QStringLiteral("compact-and-die"), {file, QString::number(static_cast<int>(step))});
    ASSERT_TRUE(child.waitForFinished(30000));
    // 77 proves that the child died in the hook; 0 would mean that the compaction ran through and
    // the test showed nothing.
    EXPECT_EQ(child.exitCode(), 77) << "step " << static_cast<int>(step);

    auto connection = openFile(file);
    // Whether the old or the compacted file is in place at this step, it must be complete.
    EXPECT_EQ(GetRecordCount(connection.get(), QStringLiteral("t")), 50) << "step " << static_cast<int>(step);
    // Closed first, because the next compaction would refuse an open file.
    connection.reset();
    // The next compaction clears what the killed one left behind.
    EXPECT_TRUE(TMDBUtils::CompactMDBFile(file, true, QString()));
    EXPECT_EQ(GetRecordCount(openFile(file).get(), QStringLiteral("t")), 50);
  }
}

}  // namespace

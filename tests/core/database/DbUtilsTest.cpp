/*
 * Checks the layer between the program and its SQL databases: literals, settings, query helpers,
 * data sets, commands, transactions and the finding of database files. Most tests run on a new
 * SQLite file without tables and create what they need through ExecuteSQL. The helpers differ in
 * how they fail: some answer false, 0 or a default, others raise EDatabaseError, and the tests fix
 * which does what. Transactions nest by level, and data sets and commands stay tied to their
 * connection until it is freed. Tests that change the default locale or use the default data
 * folder put things back at their end.
 */
#include "core/database/DbUtils.h"

#include "core/database/DatabaseTestSupport.h"
#include "platform/Clock.h"
#include "platform/XdgFolders.h"
#include "platform/tables/TableTestSupport.h"

#include <QFileInfo>
#include <QLocale>

#include <gtest/gtest.h>

using dbtest::jetConnectionString;
using dbtest::openFile;

namespace {

// Gives each test a fresh SQLite file and an open connection. The connection is declared after the
// folder and so destroyed before it, which closes the file before the folder is removed.
class DbUtilsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    connection = openFile(dir.filePath(QStringLiteral("test.mdb")));
    db = connection.get();
  }
  QTemporaryDir dir;
  std::unique_ptr<TVantoConnection> connection;
  // Not owned: it points at the object held by connection and must not be used once that has been
  // reset.
  TVantoConnection* db = nullptr;
};

TEST(SqlLiteralsTest, WriteSQLiteForms) {
  EXPECT_EQ(SQLString(QStringLiteral("O'Neil")), QStringLiteral("'O''Neil'"));
  // A null text becomes an empty literal, not NULL.
  EXPECT_EQ(SQLString(QString()), QStringLiteral("''"));
  EXPECT_EQ(SQLDate(QDate(2011, 3, 1)), QStringLiteral("'2011-03-01'"));
  // The time is dropped, so 23:59 still belongs to the same day.
  EXPECT_EQ(SQLDate(QDateTime(QDate(2011, 3, 1), QTime(23, 59))), QStringLiteral("'2011-03-01'"));
  {
    // An invalid date is written as today. The fixed clock makes that a known day.
    platform::ScopedFixedClock clock(QDateTime(QDate(2024, 12, 24), QTime(10, 0)));
    EXPECT_EQ(SQLDate(QDateTime()), QStringLiteral("'2024-12-24'"));
    EXPECT_EQ(SQLDate(QDate()), QStringLiteral("'2024-12-24'"));
  }
  // Keeps the default locale for restoring it below, because it is shared by the whole test
  // process.
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  // German notation would write a decimal comma, which SQL reads as a separator between two
  // values.
  EXPECT_EQ(SQLFloat(1.5), QStringLiteral("1.5"));
  EXPECT_EQ(SQLFloat(-1234567.8901), QStringLiteral("-1234567.8901"));
  EXPECT_EQ(SQLFloat(100), QStringLiteral("100"));
  QLocale::setDefault(before);
  EXPECT_EQ(SQLBoolean(true), QStringLiteral("1"));
  EXPECT_EQ(SQLBoolean(false), QStringLiteral("0"));
}

TEST_F(DbUtilsTest, SettingsTableIsCreatedOnFirstReadAndKeysIgnoreCase) {
  EXPECT_FALSE(TableExists(db, QStringLiteral("Settings")));
  // Reading creates the table, and a key without a row gives an empty text rather than the
  // caller's default "x".
  EXPECT_EQ(ReadSetting(db, QStringLiteral("Accounts"), QStringLiteral("x")), QString());
  EXPECT_TRUE(TableExists(db, QStringLiteral("Settings")));
  EXPECT_EQ(ReadSetting(db, QStringLiteral("dbversion"), QString()), QStringLiteral("0"));
  // The missing value reads as an empty text, which is no number, so here the default does apply.
  EXPECT_EQ(ReadSettingInt(db, QStringLiteral("Accounts"), 7), 7);

  WriteSetting(db, QStringLiteral("Accounts"), QStringLiteral("11"));
  // Written under another spelling, it must replace the 11 and not add a second row. With
  // DbVersion and Note that makes the three rows counted below.
  WriteSettingInt(db, QStringLiteral("ACCOUNTS"), 12);
  WriteSetting(db, QStringLiteral("Note"), QStringLiteral("it's a:b"));
  EXPECT_EQ(ReadSettingInt(db, QStringLiteral("accounts"), 0), 12);
  EXPECT_EQ(ReadSetting(db, QStringLiteral("NOTE"), QString()), QStringLiteral("it's a:b"));
  EXPECT_EQ(GetRecordCount(db, QStringLiteral("Settings")), 3);
  WriteSetting(db, QStringLiteral("Accounts"), QStringLiteral("twelve"));
  // The stored text is no number, so the default 5 comes back.
  EXPECT_EQ(ReadSettingInt(db, QStringLiteral("Accounts"), 5), 5);
}

TEST_F(DbUtilsTest, StatementRunnersReportFailuresAsFalseOrZero) {
  // A missing connection, an empty statement and a syntax error give the same answer, false,
  // without an exception.
  EXPECT_FALSE(ExecuteSQL(nullptr, QStringLiteral("SELECT 1")));
  EXPECT_FALSE(ExecuteSQL(db, QString()));
  EXPECT_FALSE(ExecuteSQL(db, QStringLiteral("SELEKT nonsense")));
  EXPECT_FALSE(TableExists(db, QString()));
  EXPECT_FALSE(TableExists(db, QStringLiteral("Orders")));
  // A missing table counts as 0 rows, so a caller cannot tell it from an empty one by this value
  // alone.
  EXPECT_EQ(GetRecordCount(db, QStringLiteral("Orders")), 0);
  EXPECT_EQ(GetMaxValue(db, QStringLiteral("Orders"), QStringLiteral("id")), 0);
  EXPECT_EQ(GetRecordCount(nullptr, QStringLiteral("Orders")), 0);
  // The functions that read a value raise instead, as an empty result could be taken for data.
  EXPECT_THROW(QueryString(db, QStringLiteral("SELECT x FROM Orders"), QString()), EDatabaseError);
  EXPECT_THROW(GetFieldValue(db, QStringLiteral("Orders"), QStringLiteral("x")), EDatabaseError);
}

TEST_F(DbUtilsTest, QueriesOverATable) {
  // The blank in the name requires brackets in SQL, while the helpers take the plain name and have
  // to quote it themselves.
  const QString create = QStringLiteral("CREATE TABLE [Order List] (id INTEGER PRIMARY KEY, a TEXT, b TEXT)");
  // Returns 1 when the table was created and 0 when it was there already.
  EXPECT_EQ(EnsureTable(db, QStringLiteral("Order List"), create), 1);
  EXPECT_EQ(EnsureTable(db, QStringLiteral("Order List"), create), 0);
  for (const char* values : {"(1, 'a', 'b')", "(2, 'c', NULL)", "(5, 'x:y', '12')"})
    ASSERT_TRUE(ExecuteSQL(db, QStringLiteral("INSERT INTO [Order List] VALUES ") + QString::fromLatin1(values)));

  EXPECT_EQ(GetRecordCount(db, QStringLiteral("Order List")), 3);
  EXPECT_EQ(GetRecordCount(db, QStringLiteral("Order List"), QStringLiteral("b IS NULL")), 1);
  EXPECT_EQ(GetMaxValue(db, QStringLiteral("Order List"), QStringLiteral("id")), 5);
  // The condition leaves out the row with ID 5, so the highest remaining ID is 2.
  EXPECT_EQ(GetMaxValue(db, QStringLiteral("Order List"), QStringLiteral("id"), QStringLiteral("id < 5")), 2);
  // The columns of a row are joined without a separator and NULL adds nothing: "a" and "b" give
  // "ab", "c" and NULL give "c".
  EXPECT_EQ(SelectAsStrings(db, QStringLiteral("a, b"), QStringLiteral("Order List")),
            (QStringList{QStringLiteral("ab"), QStringLiteral("c"), QStringLiteral("x:y12")}));
  EXPECT_EQ(SelectAsStrings(db, QStringLiteral("a"), QStringLiteral("Order List"), QStringLiteral("id > 1")),
            (QStringList{QStringLiteral("c"), QStringLiteral("x:y")}));
  EXPECT_EQ(GetFieldValue(db, QStringLiteral("Order List"), QStringLiteral("a"), QStringLiteral("id = 2")).toString(),
            QStringLiteral("c"));
  // Without a matching row the variant is null and no exception is raised.
  EXPECT_TRUE(GetFieldValue(db, QStringLiteral("Order List"), QStringLiteral("a"), QStringLiteral("id = 9")).isNull());

  // QueryInteger keeps its default for a text that is no number; no row reads as 0 and "".
  EXPECT_EQ(QueryInteger(db, QStringLiteral("SELECT b FROM [Order List] WHERE id = 5"), -1), 12);
  EXPECT_EQ(QueryInteger(db, QStringLiteral("SELECT a FROM [Order List] WHERE id = 1"), -1), -1);
  EXPECT_EQ(QueryInteger(db, QStringLiteral("SELECT a FROM [Order List] WHERE id = 9"), -1), 0);
  EXPECT_EQ(QueryString(db, QStringLiteral("SELECT a FROM [Order List] WHERE id = 9"), QStringLiteral("d")), QString());

  // Unlike ExecuteSQL, EnsureTable raises on a failed statement and names both the table and the
  // statement.
  try {
    EnsureTable(db, QStringLiteral("Bad"), QStringLiteral("CREATE TABLE Bad ("));
    ADD_FAILURE() << "no exception";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(),
              QStringLiteral("Database Error! Cannot create Bad-Table. Statement: CREATE TABLE Bad ( failed."));
  }
}

TEST_F(DbUtilsTest, FieldsConvertAndAmountsComeBackExact) {
  ASSERT_TRUE(ExecuteSQL(db, QStringLiteral("CREATE TABLE t (amount REAL, day TEXT, n INTEGER, s TEXT)")));
  // The amount goes into a REAL column by way of a double and has to come back as the same raw
  // value, without a rounding error in the last digit.
  ASSERT_TRUE(ExecuteSQL(db, QStringLiteral("INSERT INTO t VALUES (") +
                                 SQLFloat(Currency::fromRaw(1234567891).toDouble()) +
                                 QStringLiteral(", '2011-03-01T10:20:30', 7, 'abc')")));
  TVantoDataSet dataSet(db);
  dataSet.SetSQLText(QStringLiteral("SELECT * FROM t"));
  dataSet.Open();
  ASSERT_FALSE(dataSet.Eof());
  // Column names are found regardless of case.
  EXPECT_EQ(dataSet.FieldByName(QStringLiteral("AMOUNT")).AsCurrency(), Currency::fromRaw(1234567891));
  EXPECT_EQ(dataSet.FieldByName(QStringLiteral("day")).AsDateTime(), QDateTime(QDate(2011, 3, 1), QTime(10, 20, 30)));
  for (int twice = 0; twice < 2; ++twice)  // the second time from the known midnights
    EXPECT_EQ(TField(QStringLiteral("d"), QStringLiteral("2011-03-01")).AsDateTime(),
              QDateTime(QDate(2011, 3, 1), QTime(0, 0)));
  // A text with month 13 yields an invalid date, not an exception and not a date moved to the next
  // year.
  EXPECT_FALSE(TField(QStringLiteral("d"), QStringLiteral("2011-13-01")).AsDateTime().isValid());
  EXPECT_EQ(dataSet.FieldByName(QStringLiteral("n")).AsInteger(), 7);
  EXPECT_TRUE(dataSet.FieldByName(QStringLiteral("n")).AsBoolean());
  // A field that cannot be converted raises, whereas VariantToIntDef further down answers with its
  // default.
  EXPECT_THROW(dataSet.FieldByName(QStringLiteral("s")).AsInteger(), EVariantTypeCastError);
  EXPECT_THROW(dataSet.FieldByName(QStringLiteral("missing")), EDatabaseError);
  // By position: the column's name, and a position beyond the columns raises.
  EXPECT_EQ(dataSet.Fields(1).FieldName(), QStringLiteral("day"));
  // Four columns have the positions 0 to 3, so 4 is the first one beyond them.
  EXPECT_THROW(dataSet.Fields(4), EDatabaseError);
  dataSet.Next();
  EXPECT_TRUE(dataSet.Eof());
  // Opened with another statement, the positions name its columns.
  dataSet.SetSQLText(QStringLiteral("SELECT s AS renamed, n FROM t"));
  dataSet.Open();
  EXPECT_EQ(dataSet.Fields(0).FieldName(), QStringLiteral("renamed"));
  EXPECT_EQ(dataSet.Fields(0).AsString(), QStringLiteral("abc"));
  EXPECT_THROW(dataSet.Fields(2), EDatabaseError);
  dataSet.Close();
  // Positions belong to an open result, so after Close even column 0 raises.
  EXPECT_THROW(dataSet.Fields(0), EDatabaseError);
  EXPECT_EQ(VariantToIntDef(QVariant(), 3), 3);
  EXPECT_EQ(VariantToIntDef(QVariant(QStringLiteral("x")), 3), 3);
  EXPECT_EQ(VariantToIntDef(QVariant(QStringLiteral("42")), 3), 42);
  EXPECT_EQ(VariantToStrDef(QVariant(), QStringLiteral("d")), QStringLiteral("d"));
}

TEST_F(DbUtilsTest, TransactionsNestAndRollBackWhenLeftUncommitted) {
  ASSERT_TRUE(ExecuteSQL(db, QStringLiteral("CREATE TABLE t (x INTEGER)")));
  {
    // Leaving a block without Commit rolls back, so each transaction object needs a scope of its
    // own here.
    TVantoTransaction outer(*db);
    ExecuteSQL(db, QStringLiteral("INSERT INTO t VALUES (1)"));
    {
      TVantoTransaction inner(*db);
      ExecuteSQL(db, QStringLiteral("INSERT INTO t VALUES (2)"));
    }  // rolled back: only the inner row goes
    outer.Commit();
  }
  EXPECT_EQ(SelectAsStrings(db, QStringLiteral("x"), QStringLiteral("t")), QStringList{QStringLiteral("1")});
  try {
    TVantoTransaction transaction(*db);
    ExecuteSQL(db, QStringLiteral("INSERT INTO t VALUES (3)"));
    // Unwinding destroys the transaction, which takes back row 3 before the handler runs.
    throw EDatabaseError(QStringLiteral("failed on the way"));
  } catch (const EDatabaseError&) {
  }
  EXPECT_EQ(GetRecordCount(db, QStringLiteral("t")), 1);
  // Both ways of leaving, commit and rollback, have to lower the level again. A level left above 0
  // would turn the next outer transaction into an inner one.
  EXPECT_EQ(db->TransactionLevel(), 0);
}

// The same nesting on an SQLite connection of the program and on an ODBC data
// source (the SQLite ODBC driver, which knows savepoints).
TEST(DatabaseConnectionTest, AnInnerRollbackIsNeverCommittedWithTheOuterTransaction) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("nested.db"));
  TMDBUtils::CreateMDBFile(file, true, false, QString());
  // The SQLite ODBC driver as the tests' own ODBC configuration names it.
  const QString connectionStrings[] = {
      jetConnectionString(file),
      QStringLiteral("Driver=%1;Database=").arg(QLatin1String(tablestest::OdbcTestConfiguration::kDriver)) + file};
  for (const QString& connectionString : connectionStrings) {
    TVantoConnection connection(connectionString);
    connection.Open();
    TVantoConnection* db = &connection;
    // Both connections use the same file, so the second pass finds the table of the first.
    ASSERT_TRUE(ExecuteSQL(db, QStringLiteral("DROP TABLE IF EXISTS t")));
    ASSERT_TRUE(ExecuteSQL(db, QStringLiteral("CREATE TABLE t (x INTEGER)")));
    connection.BeginTrans();
    ASSERT_TRUE(ExecuteSQL(db, QStringLiteral("INSERT INTO t VALUES (1)")));
    connection.BeginTrans();
    ASSERT_TRUE(ExecuteSQL(db, QStringLiteral("INSERT INTO t VALUES (2)")));
    // Takes back row 2 and nothing else. If the inner rollback were merely counted, the outer
    // commit would store the row after all.
    connection.RollbackTrans();
    // A new inner level after a rollback must work like the first one; its row 3 is kept.
    connection.BeginTrans();
    ASSERT_TRUE(ExecuteSQL(db, QStringLiteral("INSERT INTO t VALUES (3)")));
    connection.CommitTrans();
    // The inner commit only goes back to level 1; the rows become permanent with the outer commit
    // that follows.
    EXPECT_EQ(connection.TransactionLevel(), 1);
    connection.CommitTrans();
    EXPECT_EQ(SelectAsStrings(db, QStringLiteral("x"), QStringLiteral("t")),
              (QStringList{QStringLiteral("1"), QStringLiteral("3")}))
        << connectionString.toStdString();
  }
}

TEST_F(DbUtilsTest, ClosingAConnectionFinishesItsDataSetsAndFreeingItDetachesThem) {
  ASSERT_TRUE(ExecuteSQL(db, QStringLiteral("CREATE TABLE t (x INTEGER)")));
  TVantoDataSet dataSet(db);
  dataSet.SetSQLText(QStringLiteral("SELECT * FROM t"));
  dataSet.Open();
  // Closing ends the data set's query but leaves its tie to the connection, so it can be opened
  // again once the connection is open.
  db->Close();
  EXPECT_FALSE(dataSet.Active());
  EXPECT_THROW(dataSet.Open(), EDatabaseError);
  db->Open();
  EXPECT_NO_THROW(dataSet.Open());

  // A data set and a command that outlive their connection are left without one.
  TVantoCommand command(db);
  // Destroys the connection and leaves db dangling, so from here on the test uses the data set and
  // the command alone.
  connection.reset();
  // Null rather than a stale pointer: a later Open or Execute can then raise an error instead of
  // reaching freed memory.
  EXPECT_EQ(dataSet.Connection(), nullptr);
  EXPECT_EQ(command.Connection(), nullptr);
  EXPECT_THROW(dataSet.Open(), EDatabaseError);
  EXPECT_THROW(command.Execute(), EDatabaseError);
}

TEST_F(DbUtilsTest, ACommandBindsValuesToPositionalPlaceholders) {
  ASSERT_TRUE(ExecuteSQL(db, QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY AUTOINCREMENT, s TEXT, n REAL)")));
  TVantoCommand command(db);
  command.SetCommandText(QStringLiteral("INSERT INTO t (s, n) VALUES (?, ?)"));
  // Values are never SQL: quotes, colons and question marks arrive as they are.
  const QString tricky = QStringLiteral("O'Neil :name ?; DROP TABLE t --");
  // The values go to the question marks in their order: the text to s, 12.5 to n.
  command.SetParameters({tricky, 12.5});
  EXPECT_EQ(command.Execute(), 1);
  EXPECT_EQ(command.LastInsertId().toInt(), 1);
  // An invalid QVariant is stored as NULL, which the count of rows without n confirms.
  command.SetParameters({QStringLiteral("zwei"), QVariant()});
  EXPECT_EQ(command.Execute(), 1);
  EXPECT_EQ(command.LastInsertId().toInt(), 2);
  EXPECT_EQ(QueryString(db, QStringLiteral("SELECT s FROM t WHERE id = 1"), QString()), tricky);
  EXPECT_EQ(QueryInteger(db, QStringLiteral("SELECT COUNT(*) FROM t WHERE n IS NULL"), -1), 1);

  // Too few values fail and store nothing; a plain text runs again afterwards.
  command.SetParameters({QStringLiteral("drei")});
  EXPECT_THROW(command.Execute(), EDatabaseError);
  // The next statement has no placeholder, so the value left from the failed call must go first.
  command.ClearParameters();
  // The colon inside the quotes must not be taken for the start of a named placeholder.
  command.SetCommandText(QStringLiteral("UPDATE t SET s = 'a:b' WHERE id = 2"));
  EXPECT_EQ(command.Execute(), 1);
  // Still two rows, so the failed insert stored nothing.
  EXPECT_EQ(QueryInteger(db, QStringLiteral("SELECT COUNT(*) FROM t"), -1), 2);
  EXPECT_EQ(QueryString(db, QStringLiteral("SELECT s FROM t WHERE id = 2"), QString()), QStringLiteral("a:b"));
}

TEST_F(DbUtilsTest, ADataSetReadsWithBoundValuesAndAnIdListAsOneJsonArray) {
  ASSERT_TRUE(ExecuteSQL(db, QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, s TEXT)")));
  ASSERT_TRUE(ExecuteSQL(db, QStringLiteral("INSERT INTO t (id, s) VALUES (1, 'O''Neil'), (2, 'b'), (3, 'c')")));
  TVantoDataSet set(db);
  // json_each turns one bound text into rows, so a list of IDs of varying length needs just one
  // placeholder and the statement stays the same.
  set.SetSQLText(QStringLiteral("SELECT id FROM t WHERE id IN (SELECT value FROM json_each(?)) OR s = ? ORDER BY id"));
  // The list finds rows 3 and 2 and the name finds row 1; ORDER BY makes the result 1, 2, 3.
  set.SetParameters({QStringLiteral("[3,2]"), QStringLiteral("O'Neil")});
  set.Open();
  QList<int> ids;
  for (; !set.Eof(); set.Next()) ids << set.Fields(0).AsInteger();
  EXPECT_EQ(ids, (QList<int>{1, 2, 3}));

  set.SetParameters({QStringLiteral("[1]")});  // one value short
  EXPECT_THROW(set.Open(), EDatabaseError);
  // A failed Open leaves the data set closed, so it can be given another statement at once.
  EXPECT_FALSE(set.Active());
  set.ClearParameters();
  set.SetSQLText(QStringLiteral("SELECT s FROM t WHERE s = '?'"));  // a quoted mark is no placeholder
  set.Open();
  // The statement runs without a value and finds no row, since no s holds a question mark.
  EXPECT_TRUE(set.Eof());
}

TEST(DatabaseFileTest, OpenOrCreateDatabaseCreatesTheFileAndItsFolder) {
  QTemporaryDir dir;
  // Neither a nor a/b exists yet.
  const QString file = dir.filePath(QStringLiteral("a/b/eu.mdb"));
  const QString format = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;User ID=Admin;Data Source=%s;");
  EXPECT_TRUE(
      OpenOrCreateDatabase(file, format, format + QStringLiteral("Jet OLEDB:Database Password=\"%s\";"), QString()));
  // Judged by the file's content, as the ending .mdb says nothing about SQLite.
  EXPECT_EQ(TMDBUtils::GetFileKind(file), TDatabaseFileKind::SQLite);
  // The file exists by now, so this call takes the opening branch; without a password the second
  // format may be empty.
  EXPECT_TRUE(OpenOrCreateDatabase(file, format, QString(), QString()));
}

TEST(DatabaseFileTest, LocateProgramDatabase) {
  const QString format = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;User ID=Admin;Data Source=%s;");
  const QString expected = platform::xdg::dataHome() + QStringLiteral("/Vanto Software/Zahlora/eu.mdb");
  // Without a given path the file is created in the default place in the data folder, which the
  // expected text spells out.
  EXPECT_EQ(LocateProgramDatabase(QString(), QStringLiteral("eu.mdb"), format, QString(), QString(), QString()),
            expected);
  EXPECT_EQ(TMDBUtils::GetFileKind(expected), TDatabaseFileKind::SQLite);

  QTemporaryDir dir;
  const QString given = dir.filePath(QStringLiteral("mine.mdb"));
  // A given path takes precedence over the default place and is created when missing.
  EXPECT_EQ(LocateProgramDatabase(given, QStringLiteral("eu.mdb"), format, QString(), QString(), QString()), given);
  EXPECT_TRUE(QFile::exists(given));

  // An Access file at the given path is refused with its own clear message.
  const QString access = dir.filePath(QStringLiteral("old.mdb"));
  dbtest::writeAccessFile(access);
  try {
    LocateProgramDatabase(access, QStringLiteral("eu.mdb"), format, QString(), QString(), QString());
    ADD_FAILURE() << "no exception";
  } catch (const EDatabaseError& e) {
    EXPECT_TRUE(e.Message().contains(QStringLiteral("is an Access database"))) << e.Message().toStdString();
  }
  // Lies outside the temporary folder and would otherwise be found by other tests that expect a
  // fresh start.
  QFile::remove(expected);
}

TEST(DatabaseFileTest, FormatConnectionString) {
  // The first %s takes the file, the second the password, and a doubled percent sign becomes a
  // single one.
  EXPECT_EQ(FormatConnectionString(QStringLiteral("a=%s;b=\"%s\";c=100%%"), QStringLiteral("/x"), QStringLiteral("p")),
            QStringLiteral("a=/x;b=\"p\";c=100%"));
  // The path is quoted because of its semicolon, which would otherwise end the value after "/a".
  EXPECT_EQ(FormatConnectionString(QStringLiteral("Data Source=%s;"), QStringLiteral("/a;b/eu.mdb")),
            QStringLiteral("Data Source=\"/a;b/eu.mdb\";"));
}

TEST(DatabaseConnectionTest, OdbcFailuresAreErrorsWithoutThePassword) {
  // Loads the driver manager: the tests' own configuration is in place
  // before (TableTestSupport.h).
  ASSERT_TRUE(tablestest::kOdbcTestConfigurationInPlace);
  // The data source does not exist, so the driver manager refuses it. The password is part of the
  // connection string and must not show up in the message.
  TVantoConnection connection(QStringLiteral("Provider=MSDASQL;DSN=nowhere-zahlora;UID=me;PWD=topsecret"));
  try {
    connection.Open();
    ADD_FAILURE() << "opened";
  } catch (const EDatabaseError& e) {
    EXPECT_FALSE(e.Message().contains(QStringLiteral("topsecret")));
  }
  // An unsupported provider is noticed on Open; creating the object with such a string does not
  // raise.
  TVantoConnection unknown(QStringLiteral("Provider=SQLOLEDB;Data Source=server"));
  EXPECT_THROW(unknown.Open(), EDatabaseError);
}

}  // namespace

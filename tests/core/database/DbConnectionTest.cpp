/*
 * Opens the program's primary database in the states it can be found in and checks what the open
 * leaves on disk: no file, an older schema, older collations, an Access file, a damaged file or an
 * unreachable path. The fixture points shared options at a temporary folder, and the first
 * GetPrimaryDatabase call then locates, upgrades and opens the file. FreePrimaryDatabase has to
 * come before a test can see a new open, because the object is kept even after a failure. Helpers
 * build the old files through a plain connection, which bypasses the schema check. The last test
 * covers the version check of the SQLite driver.
 */
#include "core/database/DbConnection.h"

#include "core/data/CountryInfo.h"
#include "core/database/CollationUpgrade.h"
#include "core/database/DatabaseStructure.h"
#include "core/database/DatabaseTestSupport.h"
#include "core/database/VantoMDAC.h"
#include "platform/Prompter.h"
#include "platform/XdgFolders.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

using dbtest::openFile;
using dbtest::PrimaryDatabaseTest;

namespace {

// A missing key reads as an empty text, so a comparison with an expected version fails instead of
// throwing.
QString setting(TVantoConnection* db, const char* key) { return ReadSetting(db, QString::fromLatin1(key), QString()); }

// A database as an older release left it: DbVersion 0 and no table versions,
// tables without the columns added later.
void writeOldDatabase(const QString& file, bool withCentralBank) {
  // A plain connection leaves the schema as written here; the primary database would upgrade it at
  // once. A failing ASSERT_TRUE leaves this helper but not the calling test.
  auto db = openFile(file);
  QString accounts = DatabaseSchema::kCreateAccounts;
  // The text has to match the column's definition in kCreateAccounts character for character.
  // Otherwise replace() changes nothing and both variants hold the column.
  if (!withCentralBank) accounts.replace(QStringLiteral(", accCentralBank INTEGER"), QString());
  ASSERT_TRUE(ExecuteSQL(db.get(), accounts));
  // The table has no ctyCurrency and no rows, so the upgrade has to add the column as well as the
  // countries.
  ASSERT_TRUE(ExecuteSQL(db.get(), QStringLiteral("CREATE TABLE Country (ctyID INTEGER PRIMARY KEY AUTOINCREMENT, "
                                                  "ctyName TEXT COLLATE NOCASE, ctyPattern TEXT, ctyCode TEXT)")));
  ASSERT_TRUE(ExecuteSQL(db.get(), QStringLiteral("INSERT INTO Accounts (accName) VALUES ('Main')")));
  CreateSettingsTable(db.get());
}

// With neither a path nor a connection string in the options, the database is expected in its
// default place under the user's data folder.
TEST_F(PrimaryDatabaseTest, AFreshRunCreatesTheDatabaseAndASecondOpenChangesNothing) {
  const QString expected = platform::xdg::dataHome() + QStringLiteral("/Vanto Software/Zahlora/eu.mdb");
  // The file lies outside the temporary folder, so one left by another run would turn this into an
  // open of an existing database.
  QFile::remove(expected);
  TVantoConnection* db = GetPrimaryDatabase().GetConnection();
  EXPECT_EQ(options->GetExpandedFilePath(), expected);
  // The options keep the folder as a placeholder; GetExpandedFilePath returns the real path.
  EXPECT_EQ(options->FilePath(), QStringLiteral("%SF_APPDATA%/Vanto Software/Zahlora/eu.mdb"));
  // Only the owner may read and write the file.
  EXPECT_EQ(dbtest::fileMode(expected), 0600);
  for (const char* table : {"Accounts", "Country", "Transactions", "Settings"})
    EXPECT_TRUE(TableExists(db, QString::fromLatin1(table))) << table;
  EXPECT_EQ(GetRecordCount(db, QStringLiteral("Country")), 45);
  EXPECT_EQ(setting(db, "Accounts"), QStringLiteral("12"));
  EXPECT_EQ(setting(db, "Country"), QStringLiteral("11"));
  EXPECT_EQ(setting(db, "Transactions"), QStringLiteral("12"));
  EXPECT_EQ(setting(db, "DbVersion"), QStringLiteral("12"));
  // Three table versions and DbVersion make four rows; the count after the second open shows that
  // none was added twice.
  EXPECT_EQ(GetRecordCount(db, QStringLiteral("Settings")), 4);
  // Foreign keys are enforced: an order of an account that does not exist is refused.
  EXPECT_FALSE(ExecuteSQL(db, QStringLiteral("INSERT INTO Transactions (traAccountID) VALUES (99)")));

  FreePrimaryDatabase();
  db = GetPrimaryDatabase().GetConnection();
  EXPECT_EQ(GetRecordCount(db, QStringLiteral("Country")), 45);
  EXPECT_EQ(GetRecordCount(db, QStringLiteral("Settings")), 4);
  EXPECT_EQ(options->GetExpandedFilePath(), expected);
  // Opening a file that was already there compacts it first and leaves the former state as eu.bak.
  EXPECT_TRUE(QFile::exists(QFileInfo(expected).absolutePath() + QStringLiteral("/eu.bak")));
  FreePrimaryDatabase();
  QFile::remove(expected);
}

// Neither sub nor sub/folder exists yet, so the folders have to be created along with the file.
TEST_F(PrimaryDatabaseTest, AMissingFileAtTheGivenPathIsCreatedThere) {
  TVantoConnection* db = openPrimary(QStringLiteral("sub/folder/eu.mdb"));
  EXPECT_TRUE(QFile::exists(path(QStringLiteral("sub/folder/eu.mdb"))));
  EXPECT_EQ(GetRecordCount(db, QStringLiteral("Country")), 45);
  EXPECT_FALSE(QFile::exists(path(QStringLiteral("sub/folder/eu.bak"))));  // created, not compacted
}

TEST_F(PrimaryDatabaseTest, AConnectionStringIsUsedUnchangedAndTheSchemaIsStillChecked) {
  const QString file = path(QStringLiteral("other.db"));
  // Made beforehand but without tables: the 45 countries found below can only come from the schema
  // check.
  TMDBUtils::CreateMDBFile(file, true, false, QString());
  options->SetConnectionString(dbtest::jetConnectionString(file));
  TVantoConnection* db = GetPrimaryDatabase().GetConnection();
  EXPECT_EQ(db->ConnectionString(), dbtest::jetConnectionString(file));
  EXPECT_EQ(GetRecordCount(db, QStringLiteral("Country")), 45);
  // A connection string does not turn into a file path, and the missing other.bak shows that the
  // file was not compacted on this route.
  EXPECT_TRUE(options->FilePath().isEmpty());
  EXPECT_FALSE(QFile::exists(path(QStringLiteral("other.bak"))));
}

TEST_F(PrimaryDatabaseTest, AnOlderDatabaseGetsItsNewColumnsAndAnExistingColumnCountsAsAdded) {
  // The first pass lacks accCentralBank and needs it added. The second already has it although
  // DbVersion is 0, so adding it again must not count as a failure.
  for (bool withCentralBank : {false, true}) {
    const QString name = withCentralBank ? QStringLiteral("with.mdb") : QStringLiteral("without.mdb");
    writeOldDatabase(path(name), withCentralBank);
    TVantoConnection* db = openPrimary(name);
    EXPECT_EQ(setting(db, "DbVersion"), QStringLiteral("12"));
    EXPECT_EQ(setting(db, "Accounts"), QStringLiteral("12"));
    EXPECT_EQ(setting(db, "Country"), QStringLiteral("11"));
    // count() of a column skips NULL, so 0 means that the column exists and the one old account
    // has no value in it.
    EXPECT_EQ(QueryInteger(db, QStringLiteral("SELECT count(accCentralBank) FROM Accounts"), -1), 0);
    EXPECT_EQ(GetRecordCount(db, QStringLiteral("Country"), QStringLiteral("ctyCurrency = 'EUR'")) > 10, true);
    EXPECT_EQ(GetRecordCount(db, QStringLiteral("Accounts")), 1);
    // Ends the open on the first file before the next pass sets another path.
    FreePrimaryDatabase();
  }
}

TEST_F(PrimaryDatabaseTest, ACurrentDatabaseIsNeitherAlteredNorGivenCountries) {
  TVantoConnection* db = openPrimary();
  // One row less than the full list. Since the stored versions are current, the next open must
  // leave the 44 rows alone instead of filling the gap.
  ASSERT_TRUE(ExecuteSQL(db, QStringLiteral("DELETE FROM Country WHERE ctyCode = 'DE'")));
  FreePrimaryDatabase();
  db = GetPrimaryDatabase().GetConnection();
  EXPECT_EQ(GetRecordCount(db, QStringLiteral("Country")), 44);
}

TEST_F(PrimaryDatabaseTest, AFailedColumnUpgradeFailsTheOpenAndRunsAgainNextTime) {
  const QString file = path(QStringLiteral("eu.mdb"));
  writeOldDatabase(file, false);
  {
    // A view named like the new column's table makes the ALTER fail.
    auto db = openFile(file);
    // The rename frees the name Accounts for the view while the old table and its row stay in the
    // file.
    ASSERT_TRUE(ExecuteSQL(db.get(), QStringLiteral("ALTER TABLE Accounts RENAME TO AccountsOld")));
    ASSERT_TRUE(ExecuteSQL(db.get(), QStringLiteral("CREATE VIEW Accounts AS SELECT * FROM AccountsOld")));
  }
  // The path is set without openPrimary, because GetPrimaryDatabase itself is expected to throw.
  options->SetFilePath(file);
  try {
    GetPrimaryDatabase();
    ADD_FAILURE() << "opened";
  } catch (const EDatabaseError& e) {
    EXPECT_TRUE(e.Message().startsWith(QStringLiteral("The connection to the Database could not be established.")));
    EXPECT_TRUE(e.Message().contains(kTextStructureError64643));
  }
  // The object stays, with its connection object, and later calls do not open again.
  EXPECT_TRUE(GetPrimaryDatabase().IsOpen());
  FreePrimaryDatabase();
  // Read through a plain connection, since the primary database would start the upgrade again.
  // DbVersion is still 0, so the upgrade is not marked as done.
  auto db = openFile(file);
  EXPECT_EQ(setting(db.get(), "DbVersion"), QStringLiteral("0"));
}

TEST_F(PrimaryDatabaseTest, AnAccessFileIsRefusedWithAClearMessageAndNoPasswordIsShown) {
  const QString file = path(QStringLiteral("eu.mdb"));
  dbtest::writeAccessFile(file);
  // Taken before the open, to prove that refusing the file does not alter a byte of it.
  const QByteArray before = dbtest::readAll(file);
  options->SetFilePath(file);
  try {
    GetPrimaryDatabase();
    ADD_FAILURE() << "opened";
  } catch (const EDatabaseError& e) {
    EXPECT_TRUE(e.Message().contains(QStringLiteral("is an Access database"))) << e.Message().toStdString();
  }
  EXPECT_EQ(dbtest::readAll(file), before);
  EXPECT_FALSE(QFile::exists(path(QStringLiteral("eu.bak"))));
  // The failed object would otherwise be kept and the connection string set next would not be
  // tried.
  FreePrimaryDatabase();

  options->SetConnectionString(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + file +
                               QStringLiteral(";Jet OLEDB:Database Password=\"Geheim42\";"));
  try {
    GetPrimaryDatabase();
    ADD_FAILURE() << "opened";
  } catch (const EDatabaseError& e) {
    // The message has a place for the connection string, which must be empty here, so the password
    // cannot reach the user.
    EXPECT_TRUE(e.Message().contains(QStringLiteral(" conn: \r\n")));
    EXPECT_FALSE(e.Message().contains(QStringLiteral("Geheim42")));
  }
}

TEST_F(PrimaryDatabaseTest, ChangingThePathReopensAndKeepsAFileThatIsThere) {
  TVantoConnection* db = openPrimary(QStringLiteral("first.mdb"));
  ASSERT_TRUE(ExecuteSQL(db, QStringLiteral("INSERT INTO Accounts (accName) VALUES ('First')")));
  {
    // This file has an Accounts table of its own. Its row tells whether the change of path opened
    // it or replaced it with a copy of the first database.
    auto other = openFile(path(QStringLiteral("second.mdb")));
    ASSERT_TRUE(ExecuteSQL(other.get(), DatabaseSchema::kCreateAccounts));
    ASSERT_TRUE(ExecuteSQL(other.get(), QStringLiteral("INSERT INTO Accounts (accName) VALUES ('Second')")));
  }
  int closes = 0;
  int opens = 0;
  GetPrimaryDatabase().OnBeforeClose = [&](TDatabase&) { ++closes; };
  GetPrimaryDatabase().OnAfterOpen = [&](TDatabase&) { ++opens; };
  // Setting the path reopens the database at once, without a call of GetPrimaryDatabase: the
  // counters stand at one close and one open right after it.
  options->SetExpandedFilePath(path(QStringLiteral("second.mdb")));
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(opens, 1);
  // Fetched again after each change of path, because the pointer from before belongs to the
  // earlier open.
  db = GetPrimaryDatabase().GetConnection();
  EXPECT_EQ(QueryString(db, QStringLiteral("SELECT accName FROM Accounts"), QString()), QStringLiteral("Second"));

  // A new place without a file gets a copy of the current one.
  options->SetExpandedFilePath(path(QStringLiteral("third.mdb")));
  db = GetPrimaryDatabase().GetConnection();
  EXPECT_EQ(QueryString(db, QStringLiteral("SELECT accName FROM Accounts"), QString()), QStringLiteral("Second"));
}

TEST_F(PrimaryDatabaseTest, ConnectionAndNewRecord) {
  // Never opened, so asking for its connection has to raise an error instead of returning null.
  TDatabase unopened;
  try {
    unopened.GetConnection();
    ADD_FAILURE() << "no exception";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("The database must be opened before it is used"));
  }
  EXPECT_FALSE(unopened.IsOpen());

  openPrimary();
  TPrimaryDatabase& primary = GetPrimaryDatabase();
  // NewRecord returns the ID of the row it adds, 1 and then 2 in the empty table; an unknown
  // column raises.
  EXPECT_EQ(primary.NewRecord(QStringLiteral("accID"), QStringLiteral("accName"), QStringLiteral("Accounts")), 1);
  EXPECT_EQ(primary.NewRecord(QStringLiteral("accID"), QStringLiteral("accName"), QStringLiteral("Accounts")), 2);
  EXPECT_THROW(primary.NewRecord(QStringLiteral("accID"), QStringLiteral("nope"), QStringLiteral("Accounts")),
               EDatabaseError);

  int stateChanges = 0;
  primary.OnStateChanged = [&](TDatabase&) { ++stateChanges; };
  primary.CloseDatabase();
  EXPECT_FALSE(primary.IsOpen());
  EXPECT_EQ(stateChanges, 1);
  // Closing a closed database is allowed and reports no second change of state.
  primary.CloseDatabase();
  EXPECT_EQ(stateChanges, 1);
}

// A database of version 12 as releases before the Unicode-aware collation
// left it: every text column NOCASE.
void writeNoCaseDatabase(const QString& file) {
  auto db = openFile(file);
  // Takes its text by value because replace() works in place and the schema constants must stay as
  // they are.
  const auto old = [](QString create) {
    return create.replace(QStringLiteral("UNICODE_NOCASE"), QStringLiteral("NOCASE"));
  };
  // Declared after the connection and so destroyed before it. If an ASSERT_TRUE returns early, the
  // destructor rolls back and no half-built tables remain.
  TVantoTransaction transaction(*db);
  for (const QString& create :
       {DatabaseSchema::kCreateAccounts, DatabaseSchema::kCreateCountry, DatabaseSchema::kCreateTransactions,
        QStringLiteral("CREATE TABLE Settings (itemKey TEXT(255) COLLATE NOCASE PRIMARY KEY, "
                       "itemValue TEXT(255) COLLATE NOCASE)"),
        QStringLiteral("CREATE INDEX idxTransactionsAccount ON Transactions (traAccountID)")})
    ASSERT_TRUE(ExecuteSQL(db.get(), old(create))) << create.toStdString();
  // Countries come before the order below, which refers to country 2.
  TCountryData::InsertCountriesToDB(db.get());
  // The versions are current, so the column upgrade has no reason to run and the collation is what
  // remains to be changed.
  for (const char* key : {"Accounts", "Transactions", "DbVersion"})
    WriteSettingInt(db.get(), QString::fromLatin1(key), 12);
  WriteSettingInt(db.get(), QStringLiteral("Country"), 11);
  for (const char* name : {"Müller", "Second", "Third"})
    ASSERT_TRUE(ExecuteSQL(
        db.get(), QStringLiteral("INSERT INTO Accounts (accName) VALUES ('%1')").arg(QString::fromUtf8(name))));
  // Accounts 1 and 2 remain, but the counter of given IDs stays at 3. A rebuild that lost the
  // counter would hand out 3 again instead of 4.
  ASSERT_TRUE(ExecuteSQL(db.get(), QStringLiteral("DELETE FROM Accounts WHERE accID = 3")));
  // Refers to account 1 and country 2, so rebuilding those tables must not break or delete the
  // order.
  ASSERT_TRUE(ExecuteSQL(db.get(), QStringLiteral("INSERT INTO Transactions (traAccountID, traCountryCode, "
                                                  "traRecipientName1) VALUES (1, 2, 'Ørsted')")));
  transaction.Commit();
}

TEST_F(PrimaryDatabaseTest, ADatabaseWithNoCaseColumnsGainsTheUnicodeCollationAndKeepsItsRows) {
  writeNoCaseDatabase(path(QStringLiteral("eu.mdb")));
  TVantoConnection* db = openPrimary();

  const QStringList definitions =
      SelectAsStrings(db, QStringLiteral("sql"), QStringLiteral("sqlite_schema"), QStringLiteral("sql IS NOT NULL"));
  // The underscore counts as a word character, so the word boundary matches a bare NOCASE but not
  // the end of UNICODE_NOCASE.
  EXPECT_TRUE(definitions.filter(QRegularExpression(QStringLiteral("\\bNOCASE"))).isEmpty())
      << definitions.join("\n").toStdString();
  // One definition for each of the tables Accounts, Country, Transactions and Settings.
  EXPECT_EQ(definitions.filter(QStringLiteral("UNICODE_NOCASE")).size(), 4);
  EXPECT_EQ(definitions.filter(QStringLiteral("idxTransactionsAccount")).size(), 1);
  // The history's index is added to a database made without it.
  EXPECT_EQ(definitions.filter(QStringLiteral("idxTransactionsProcessed")).size(), 1);
  EXPECT_EQ(setting(db, "DbVersion"), QStringLiteral("12"));
  // Stored as "Country" and asked for in small letters: keys still ignore case after the table was
  // rebuilt.
  EXPECT_EQ(setting(db, "country"), QStringLiteral("11"));

  // The rows, their IDs and the counter of IDs given are kept.
  const auto count = [db](const char* table, const char* condition) {
    return GetRecordCount(db, QString::fromLatin1(table), QString::fromUtf8(condition));
  };
  EXPECT_EQ(count("Country", ""), 45);
  // SQLite's own NOCASE folds just the ASCII letters, so ü and Ü match here only under the new
  // collation.
  EXPECT_EQ(count("Accounts", "accName = 'MÜLLER' AND accID = 1"), 1);
  EXPECT_EQ(count("Transactions", "traRecipientName1 = 'ØRSTED' AND traAccountID = 1"), 1);
  EXPECT_EQ(TCountryData::GetCountryIdByName(QStringLiteral("DÄNEMARK")),
            TCountryData::GetCountryIdByCode(QStringLiteral("DK")));
  TPrimaryDatabase& primary = GetPrimaryDatabase();
  // Fails with 3 if the counter was not carried over, since account 3 was deleted before the
  // upgrade.
  EXPECT_EQ(primary.NewRecord(QStringLiteral("accID"), QStringLiteral("accName"), QStringLiteral("Accounts")), 4);
  // Foreign keys are enforced again.
  EXPECT_FALSE(ExecuteSQL(db, QStringLiteral("INSERT INTO Transactions (traAccountID) VALUES (99)")));
  EXPECT_EQ(QueryString(db, QStringLiteral("PRAGMA integrity_check"), QString()), QStringLiteral("ok"));
  // A further run finds nothing left to convert.
  EXPECT_EQ(AdoptUnicodeNoCase(db), 0);
}

TEST_F(PrimaryDatabaseTest, ADamagedFileIsNeitherCompactedNorCopiedOverItsBackup) {
  const QString file = path(QStringLiteral("eu.mdb"));
  const QString backup = path(QStringLiteral("eu.bak"));
  openPrimary();
  FreePrimaryDatabase();
  // The first open created the file without a backup, so a second one is needed to get eu.bak.
  GetPrimaryDatabase();  // compacts: the backup is a good copy
  FreePrimaryDatabase();
  const QByteArray goodCopy = dbtest::readAll(backup);
  ASSERT_FALSE(goodCopy.isEmpty());

  int pageSize = 0;
  int countryPage = 0;
  {
    // The block closes the connection before the file is overwritten directly.
    auto db = openFile(file);
    pageSize = QueryInteger(db.get(), QStringLiteral("PRAGMA page_size"), 0);
    countryPage =
        QueryInteger(db.get(), QStringLiteral("SELECT rootpage FROM sqlite_schema WHERE name = 'Country'"), 0);
  }
  // Page 1 holds the file header and the schema. Damage there would be another case than a table
  // page that cannot be read.
  ASSERT_GT(countryPage, 1);
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Pages are numbered from 1, so page n starts at (n - 1) times the page size: page 3 of 4096
    // bytes starts at byte 8192.
    ASSERT_TRUE(f.seek(qint64(countryPage - 1) * pageSize));
    f.write(QByteArray(pageSize, '\xff'));
  }
  const QByteArray damaged = dbtest::readAll(file);

  try {
    GetPrimaryDatabase();
    ADD_FAILURE() << "opened";
  } catch (const EDatabaseError& e) {
    EXPECT_TRUE(e.Message().contains(QStringLiteral("'%1' is damaged").arg(file))) << e.Message().toStdString();
    EXPECT_TRUE(e.Message().contains(QStringLiteral("its backup '%1' was left as it was").arg(backup)));
  }
  // The good copy must outlive the failed open, as it is what the user can go back to; copying the
  // damaged file over it would lose it.
  EXPECT_EQ(dbtest::readAll(backup), goodCopy);
  EXPECT_EQ(dbtest::readAll(file), damaged);
  // No half-finished copy stays beside the database.
  EXPECT_FALSE(QFile::exists(path(QStringLiteral("eu.$$$"))));
  FreePrimaryDatabase();

  // The backup put in place opens.
  ASSERT_TRUE(QFile::remove(file));
  ASSERT_TRUE(QFile::copy(backup, file));
  EXPECT_EQ(GetRecordCount(GetPrimaryDatabase().GetConnection(), QStringLiteral("Country")), 45);
}

TEST_F(PrimaryDatabaseTest, APathHoldingASemicolonIsQuotedAndOpens) {
  TVantoConnection* db = openPrimary(QStringLiteral("a;b/eu.mdb"));
  // Unquoted, the semicolon in the folder name would end the Data Source value after "a".
  EXPECT_EQ(
      db->ConnectionString(),
      QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;User ID=Admin;Data Source=\"%1\";").arg(path("a;b/eu.mdb")));
  EXPECT_EQ(GetRecordCount(db, QStringLiteral("Country")), 45);
  FreePrimaryDatabase();
  db = GetPrimaryDatabase().GetConnection();  // the second open compacts first
  EXPECT_EQ(GetRecordCount(db, QStringLiteral("Country")), 45);
  EXPECT_TRUE(QFile::exists(path(QStringLiteral("a;b/eu.bak"))));
}

TEST_F(PrimaryDatabaseTest, AFailureTextIsReportedAndNeverOpenedAsAConnectionString) {
  {
    QFile blocker(path(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  }
  // In the first path a plain file stands where a folder is needed. The second holds a semicolon
  // and a double quote together, and its open has to fail as well.
  const QString unreachable[] = {path(QStringLiteral("file/eu.mdb")), path(QStringLiteral("a;\"b/eu.mdb"))};
  for (const QString& file : unreachable) {
    options->SetFilePath(file);
    try {
      GetPrimaryDatabase();
      ADD_FAILURE() << "opened";
    } catch (const EDatabaseError& e) {
      EXPECT_TRUE(e.Message().startsWith(QStringLiteral("The connection to the Database could not be established.")));
      EXPECT_TRUE(e.Message().contains(file)) << e.Message().toStdString();
      // A mention of ODBC would mean that the failure text had been taken for a connection string
      // and handed to that driver.
      EXPECT_FALSE(e.Message().contains(QStringLiteral("ODBC"))) << e.Message().toStdString();
    }
    // The connection object exists after the failure but has no connection string, so opening it
    // by hand raises too.
    EXPECT_TRUE(GetPrimaryDatabase().GetConnection()->ConnectionString().isEmpty());
    EXPECT_THROW(GetPrimaryDatabase().GetConnection()->Open(), EDatabaseError);
    FreePrimaryDatabase();
  }
}

TEST(MDACUtilsTest, TheSQLiteDriverMustBePresentAndRecentEnough) {
  EXPECT_FALSE(TMDACUtils::GetMDACVersion().isEmpty());
  struct Case {
    const char* installed;
    // Versions compare by number: 3.26.0 is just below the limit of 3.27, 4.0 passes despite its
    // smaller second part, and an empty text fails.
    bool passes;
  } const cases[] = {{"3.26.0", false}, {"", false}, {"3.27", true}, {"3.40.1", true}, {"4.0", true}};
  for (const Case& c : cases) {
    // What the prompter reports becomes a test failure. For a version that passes no question is
    // registered.
    platform::ScriptedPrompter prompter([](const QString& m) { ADD_FAILURE() << m.toStdString(); });
    if (!c.passes) {
      prompter.expect(QStringLiteral("libqt6sql6-sqlite"), platform::PromptButton::Ok);
    }
    EXPECT_EQ(TMDACUtils::CheckVersion(QString::fromLatin1(c.installed)), c.passes) << c.installed;
    if (!c.passes) {
      // Must stop the test when it fails, since first() needs a list that is not empty.
      ASSERT_EQ(prompter.asked().size(), 1);
      const QString text = prompter.asked().first().describe();
      EXPECT_TRUE(text.contains(QStringLiteral("(3.27 or better)"))) << text.toStdString();
      EXPECT_EQ(prompter.asked().first().icon, platform::PromptIcon::Warning);
    }
  }
  // Asks the driver of the machine that runs the tests, so an SQLite below 3.27 fails here.
  EXPECT_TRUE(TMDACUtils::CheckMDACVersion());
}

}  // namespace

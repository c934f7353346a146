/*
 * Checks how the first version's settings, accounts and orders come into a program database.
 * installFirstVersion writes the old registry settings and an empty eu.mdb, and the table source
 * factory then answers the opening of that file with tables from memory, which a test may change
 * beforehand. What arrived is read back with SQL, through the data classes, from the banking
 * contacts and from the saved settings file. A failed import has to leave accounts, orders,
 * contacts and both marks of a finished import untouched, which expectNothingStored checks in one
 * place. A smaller fixture at the end works the registry functions alone.
 */
#include "core/import/ImportV1.h"

#include "core/banking/BankingTestSupport.h"
#include "core/data/AccountInfo.h"
#include "core/data/CountryInfo.h"
#include "core/data/TransactionInfo.h"
#include "core/database/DatabaseTestSupport.h"
#include "core/import/FirstVersionFixture.h"
#include "core/options/GOptions.h"
#include "platform/Clock.h"
#include "platform/ProgramInfo.h"
#include "platform/Registry.h"
#include "platform/tables/TableSourceError.h"

#include <QFile>
#include <QMap>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

using platform::RegRoot;
using platform::Registry;
using platform::TableRow;
using platform::TableValue;

namespace {

using namespace firstversiontest;

// ---------------------------------------------------------------- the old database

// Two accounts named "Giro", the first online, and orders of each, one of
// them of an account that is not in Kontos.
QMap<QString, FixtureTable> twoGiroAccounts() {
  // Both accounts have the same name, so the import has to tell them apart by "Nr", to which
  // "KontoID" of the orders refers. The second one leaves out several columns, among them
  // "Benutzerkennung", which makes them null.
  FixtureTable kontos{kKontos, {}};
  kontos.add({{"Nr", "7"}, {"Konto", "Giro"}, {"Auftraggeber", "Firma Adler"}, {"Auftraggeber2", "GmbH"},
              {"StrassePostfach", "Hauptstr. 1"}, {"Ort", "Berlin"}, {"KontoNr", "0532013000"},
              {"BLZ", "37040044"}, {"Kreditinstitut", "Alte Bank"}, {"Benutzerkennung", "adler7"},
              {"HBCITyp", "1"}, {"Waehrung", "EUR"}, {"Waehrungswahl", "-1"}, {"Firmennummer", "4711"},
              {"Bundeslandschluessel", "11"}});
  kontos.add({{"Nr", "9"}, {"Konto", "Giro"}, {"Auftraggeber", "Firma Biber"}, {"Ort", "Bonn"},
              {"KontoNr", "1234567890"}, {"BLZ", "22222222"}, {"HBCITyp", "0"}, {"Waehrung", "EUR"},
              {"Waehrungswahl", "0"}});
  FixtureTable buchungen{kBuchungen, {}};
  // Holds the values that need care: an amount with four decimals, an IBAN in groups, a creation
  // date with a time, and a gap at "Vwz3" before a filled "Vwz4".
  buchungen.add({{"Nr", "1"}, {"KontoID", "7"}, {"EmpfaengerName", "Anne Roux"}, {"EmpfaengerName2", "SARL"},
                 {"EmpfaengerStrasse", "1 rue X"}, {"EmpfaengerOrt", "Paris"}, {"EmpfaengerLand", "FR"},
                 {"EmpfaengerIBAN", "FR14 2004 1010 0505 0001 3M02 606"}, {"EmpfaengerBIC", "PSSTFRPPPAR"},
                 {"Betrag", "1234.5678"}, {"Waehrung", "EUR"}, {"Vwz1", "Rechnung 17"}, {"Vwz2", "Kunde 4"}, {"Vwz4", "Ende"},
                 {"Datum", "2009-03-02"}, {"Erstelldatum", "2009-02-27T14:30:00"}, {"Vorlage", "0"},
                 {"Offen", "-1"}});
  // "QQ" is no usable country code, while the IBAN starts with "AT". The order is a template and
  // no longer open, the reverse of the first one.
  buchungen.add({{"Nr", "2"}, {"KontoID", "9"}, {"EmpfaengerName", "Bruno Wald"}, {"EmpfaengerOrt", "Wien"},
                 {"EmpfaengerLand", "QQ"}, {"EmpfaengerIBAN", "AT61 1904 3002 3457 3201"}, {"Betrag", "50"},
                 {"Waehrung", "EUR"}, {"Datum", "2008-12-30"}, {"Erstelldatum", "2008-12-01"}, {"Vorlage", "-1"},
                 {"Offen", "0"}});
  // No account has the number 3, so this order has nowhere to go.
  buchungen.add({{"Nr", "3"}, {"KontoID", "3"}, {"EmpfaengerName", "Of no account"}, {"Betrag", "1"}});
  // Neither country nor IBAN is given, and the amount is the smallest in cents. This order is
  // stored all the same, but counts as not exportable.
  buchungen.add({{"Nr", "4"}, {"KontoID", "7"}, {"EmpfaengerName", "Carla Nix"}, {"EmpfaengerLand", ""},
                 {"Betrag", "0.01"}, {"Datum", "2010-01-04"}, {"Erstelldatum", "2010-01-04"}, {"Vorlage", "-1"},
                 {"Offen", "-1"}});
  return {{QStringLiteral("Kontos"), kontos}, {QStringLiteral("Buchungen"), buchungen}};
}

// ---------------------------------------------------------------- the test

struct OldSettings {
  // The tests name single members, as in {.dtaPath = ..., .dbPath = ...}, and keep the defaults
  // for the rest. Designated initializers have to follow the order of declaration, so moving a
  // member can break those calls.
  QString dtaPath = QStringLiteral("/srv/zahlungen/");
  QString dtaFilename = QStringLiteral("ALT.TXT");
  int anzZettel = 2;
  QString dbPath;  // empty: the test's folder of the old database
  bool zipDta = true;
  QString zipPassword = QStringLiteral("geheim");
  int zipEncryption = 3;
};

class ImportV1Test : public dbtest::PrimaryDatabaseTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    // The registry is redirected before anything else, so no later step of the setup can touch the
    // user's own settings.
    Registry::setRootDirectories(path(QStringLiteral("hkcu")), path(QStringLiteral("hklm")));
    // The program's settings, saved into the test's folder; the primary
    // database then goes back to the test's own options.
    GetGlobalOptions().SetFileName(settingsFile());
    PrimaryDatabaseTest::SetUp();
    db = openPrimary(QStringLiteral("program.db"));
    SetHBCIBanking(std::make_unique<THBCIBanking>(banking.setup()));
    tables = twoGiroAccounts();
    // Each opening copies `tables` as they are at that moment. A test can therefore change them
    // after SetUp, and even between two imports, without installing the factory again.
    SetFirstVersionTableSourceFactory([this](const QString& file) {
      // Counted so that a test can prove that the old database was not even opened.
      ++opened;
      return std::make_unique<FixtureSource>(file, tables);
    });
  }
  void TearDown() override {
    // The factory captures the fixture and has to go before it. Banking and options follow, then
    // the database, and the registry folders come last, so that they stay redirected while the
    // others are taken down.
    SetFirstVersionTableSourceFactory({});
    SetHBCIBanking(nullptr);
    FreeGlobalOptions();
    PrimaryDatabaseTest::TearDown();
    Registry::setRootDirectories({}, {});
  }

  QString settingsFile() const { return path(QStringLiteral("Zahlora.config")); }
  QString oldFolder() const { return path(QStringLiteral("v1/db")); }

  // The first version's registry key with these settings, and a file where
  // its database is looked for.
  void installFirstVersion(OldSettings settings = {}) {
    // The old settings are written through the class for the first version's options, so the
    // import finds them under the names and in the form that class uses.
    auto old = TZahlora1_GlobalOptions::CreateForRegistry();
    old->SetDTAPath(settings.dtaPath);
    old->SetDTAFilename(settings.dtaFilename);
    old->SetAnzZettel(settings.anzZettel);
    old->SetDBPath(settings.dbPath.isEmpty() ? oldFolder() : settings.dbPath);
    old->SetZipDTA(settings.zipDta);
    old->SetZipPassword(settings.zipPassword);
    old->SetZipEncryption(settings.zipEncryption);
    old->Save();
    ASSERT_TRUE(QDir().mkpath(oldFolder()));
    // Opening for writing is enough to create the file. It stays empty, as its content comes from
    // the factory; a test with the real reader replaces it.
    QFile file(oldFolder() + QStringLiteral("/eu.mdb"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }

  // The settings as the program will read them at its next start.
  std::unique_ptr<TGlobalOptions> savedSettings() const {
    // Builds new options from the file instead of asking GetGlobalOptions(), whose values in
    // memory would be right even if nothing had been saved.
    return TVantoGlobalOptions::Create<TGlobalOptions>(true, settingsFile(), 0, true);
  }

  int count(const char* table) {
    // The fallback of -1 keeps a query without a result apart from an empty table, which counts 0.
    return QueryInteger(db, QStringLiteral("SELECT COUNT(*) FROM ") + QString::fromLatin1(table), -1);
  }
  QString importedSetting() { return ReadSetting(db, QStringLiteral("ImportedV1"), QString()); }
  int contactCount() const { return banking.contacts()->Count(); }
  int accountId(const QString& name) {
    // 0 stands for "not found", so the same helper serves to show that an account does not exist.
    return QueryInteger(db, QStringLiteral("SELECT accID FROM Accounts WHERE accName = ") + SQLString(name), 0);
  }
  int orderId(const QString& recipient) {
    return QueryInteger(
        db, QStringLiteral("SELECT traID FROM Transactions WHERE traRecipientName1 = ") + SQLString(recipient), 0);
  }
  // Besides the rows and contacts, both marks of a finished import have to be missing:
  // "ImportedV1" in the program database and the flag in the registry. With either of them set, a
  // failed import could pass for a finished one.
  void expectNothingStored() {
    EXPECT_EQ(count("Accounts"), 0);
    EXPECT_EQ(count("Transactions"), 0);
    EXPECT_EQ(contactCount(), 0);
    EXPECT_EQ(importedSetting(), QString());
    EXPECT_FALSE(IsFirstVersionImported());
  }

  bankingtest::TemporaryBanking banking;
  TVantoConnection* db = nullptr;
  QMap<QString, FixtureTable> tables;
  int opened = 0;
};

TEST_F(ImportV1Test, WithoutTheFirstVersionsKeyNothingHappens) {
  EXPECT_FALSE(FirstVersionInstalled());
  EXPECT_FALSE(ImportFirstVersionData());
  // The missing registry key ends the import before the old database is looked for.
  EXPECT_EQ(opened, 0);
  EXPECT_FALSE(QFile::exists(settingsFile())) << "the settings were not touched";
  expectNothingStored();
}

TEST_F(ImportV1Test, AccountsComeOverWithTheirValuesAndOnlyOnlineOnesGetAContact) {
  installFirstVersion();
  ASSERT_TRUE(ImportFirstVersionData());

  ASSERT_EQ(count("Accounts"), 2);
  TAccountData giro;
  // Accounts are loaded by name, and the first "Giro" keeps the name unchanged.
  giro.Load(QStringLiteral("Giro"));
  EXPECT_EQ(giro.ClientName1(), QStringLiteral("Firma Adler"));
  EXPECT_EQ(giro.ClientName2(), QStringLiteral("GmbH"));
  EXPECT_EQ(giro.Address1(), QStringLiteral("Hauptstr. 1"));
  EXPECT_EQ(giro.Address2(), QStringLiteral("Berlin"));
  EXPECT_EQ(giro.AccountNo(), QStringLiteral("0532013000"));
  EXPECT_EQ(giro.BankNo(), QStringLiteral("37040044"));
  EXPECT_EQ(giro.StoredBankName(), QStringLiteral("Alte Bank"));
  EXPECT_EQ(giro.OnlineID(), QStringLiteral("adler7"));
  EXPECT_EQ(giro.OnlineType(), 1);
  EXPECT_EQ(giro.Currency(), QStringLiteral("EUR"));
  EXPECT_TRUE(giro.AllowCurrencyChange());
  EXPECT_EQ(giro.CompanyID(), 4711);
  EXPECT_EQ(giro.StateID(), 11);

  TAccountData second;
  second.Load(QStringLiteral("Giro_1"));
  ASSERT_TRUE(second.HasID()) << "the second \"Giro\" gets a name of its own";
  EXPECT_EQ(second.ClientName1(), QStringLiteral("Firma Biber"));
  // "Benutzerkennung" is null in the old table and arrives as an empty text.
  EXPECT_EQ(second.OnlineID(), QString());
  EXPECT_FALSE(second.AllowCurrencyChange());

  const auto contacts = banking.contacts();
  // Only the account with number 7 has a user ID and an online type other than 0, so two accounts
  // lead to one contact.
  ASSERT_EQ(contacts->Count(), 1) << "no contact for the account without user ID";
  EXPECT_EQ(contacts->Item(0)->UserID(), QStringLiteral("adler7"));
  EXPECT_EQ(contacts->Item(0)->BankCode(), QStringLiteral("37040044"));
  EXPECT_EQ(importedSetting(), QStringLiteral("1"));
}

TEST_F(ImportV1Test, OrdersKeepAmountDatesAndStateAndGoToTheirOwnAccount) {
  // An order that is no longer open gets the day of the import as its processing date. The clock
  // is fixed so that this day is known.
  const platform::ScopedFixedClock clock(QDateTime(QDate(2026, 5, 4), QTime(10, 0)));
  installFirstVersion();
  ASSERT_TRUE(ImportFirstVersionData());
  ASSERT_EQ(count("Transactions"), 3) << "the order of an account missing from Kontos is left out";
  EXPECT_EQ(orderId(QStringLiteral("Of no account")), 0);

  // The IDs are new ones given by the program database, not the old 7 and 9, so they are looked up
  // by name.
  const int giro = accountId(QStringLiteral("Giro")), second = accountId(QStringLiteral("Giro_1"));
  struct Case {
    const char* recipient;
    int account;
    const char* country;  // expected country code
    qint64 amountRaw;
    QDate date;
    QDate created;
    bool templateMark;
    bool open;
  };
  // Raw amounts are in ten-thousandths: 1234.5678 becomes 12345678, 50 becomes 500000 and 0.01
  // becomes 100. The countries show three cases: a known code is kept, "QQ" gives way to the "AT"
  // of the IBAN, and an order with neither ends up with "AD".
  const std::vector<Case> cases{
      {"Anne Roux", giro, "FR", 12345678, QDate(2009, 3, 2), QDate(2009, 2, 27), false, true},
      {"Bruno Wald", second, "AT", 500000, QDate(2008, 12, 30), QDate(2008, 12, 1), true, false},
      {"Carla Nix", giro, "AD", 100, QDate(2010, 1, 4), QDate(2010, 1, 4), true, true},
  };
  for (const Case& c : cases) {
    TTransactionData order;
    order.Load(orderId(QString::fromUtf8(c.recipient)));
    ASSERT_TRUE(order.HasID()) << c.recipient;
    EXPECT_EQ(order.traKind, traEuStd) << c.recipient;
    EXPECT_EQ(order.traAccountID, c.account) << c.recipient;
    EXPECT_EQ(order.GetCountry().Code(), QString::fromUtf8(c.country)) << c.recipient;
    EXPECT_EQ(order.traAmount.raw(), c.amountRaw) << c.recipient;
    EXPECT_EQ(order.traTransactionDate.date(), c.date) << c.recipient;
    // Only the days are compared. The first order was created at 14:30, a time that the expected
    // value does not mention.
    EXPECT_EQ(order.traCreationDate.date(), c.created) << c.recipient;
    EXPECT_EQ(order.traTemplate, c.templateMark) << c.recipient;
    EXPECT_EQ(order.traOpenProcess, c.open) << c.recipient;
    if (!c.open) {
      EXPECT_EQ(order.traOpenProcessDate.date(), QDate(2026, 5, 4)) << "processed on the import day";
    }
  }

  TTransactionData anne;
  anne.Load(orderId(QStringLiteral("Anne Roux")));
  EXPECT_EQ(anne.traRecipientName2, QStringLiteral("SARL"));
  EXPECT_EQ(anne.traAddress1, QStringLiteral("1 rue X"));
  EXPECT_EQ(anne.traAddress2, QStringLiteral("Paris"));
  // The blanks between the groups of the old IBAN are gone.
  EXPECT_EQ(anne.traIBAN, QStringLiteral("FR1420041010050500013M02606"));
  EXPECT_EQ(anne.traBIC, QStringLiteral("PSSTFRPPPAR"));
  EXPECT_EQ(anne.GetPurposeLine(1), QStringLiteral("Rechnung 17"));
  EXPECT_EQ(anne.GetPurposeLine(2), QStringLiteral("Kunde 4"));
  EXPECT_EQ(anne.GetPurposeLine(3), QStringLiteral("Ende")) << "an empty line closes up, as on every order";
  EXPECT_FALSE(anne.IsDirty(anne.ID()));
  TTransactionData carla;
  carla.Load(orderId(QStringLiteral("Carla Nix")));
  EXPECT_TRUE(carla.IsDirty(carla.ID())) << "stored as it was, marked as not exportable";
}

TEST_F(ImportV1Test, SettingsAreTakenOverAndSavedAlsoWithoutTheDatabase) {
  // Without the factory the import uses its regular reader. It is not reached, because the
  // database folder set below does not exist.
  SetFirstVersionTableSourceFactory({});
  installFirstVersion({.dbPath = path(QStringLiteral("nowhere"))});
  // Set to a known method first: the old settings carry an encryption of 3, and only a value
  // chosen beforehand shows that it was ignored.
  GetGlobalOptions().ZipFile()->SetMethod(TZipOptions::esAES128);
  // False says that no data was imported. The settings are taken over and saved nevertheless.
  EXPECT_FALSE(ImportFirstVersionData());

  const auto saved = savedSettings();
  EXPECT_EQ(saved->DtaZVOptions()->Path(), QStringLiteral("/srv/zahlungen/"));
  // The first version had one folder for its files; it now serves both kinds of export.
  EXPECT_EQ(saved->SepaOptions()->Path(), QStringLiteral("/srv/zahlungen/"));
  EXPECT_EQ(saved->DtaZVOptions()->FileName(), QStringLiteral("ALT.TXT"));
  EXPECT_EQ(saved->DtaZVOptions()->NumberReports(), 2);
  EXPECT_TRUE(saved->ZipFile()->Enabled());
  EXPECT_EQ(saved->ZipFile()->Password(), QStringLiteral("geheim"));
  EXPECT_EQ(saved->ZipFile()->Method(), TZipOptions::esAES128) << "the old encryption is not taken over";
  expectNothingStored();
}

TEST_F(ImportV1Test, WindowsFoldersOfTheFirstVersionAreNotUsed) {
  // The paths from before the import are the expected values, since a rejected folder has to leave
  // them as they were.
  const QString dtaZVPath = GetGlobalOptions().DtaZVOptions()->Path();
  const QString sepaPath = GetGlobalOptions().SepaOptions()->Path();
  // A bare drive, a drive with folders, and a path that starts like a Unix one but contains a
  // backslash: each of them is turned down.
  for (const char* windowsPath : {"A:\\", "C:\\Daten\\Zahlungen", "/srv\\x"}) {
    installFirstVersion({.dtaPath = QString::fromUtf8(windowsPath),
                         .dbPath = QStringLiteral("C:\\Programme\\Zahlora\\db")});
    EXPECT_FALSE(ImportFirstVersionData()) << windowsPath;
    const auto saved = savedSettings();
    EXPECT_EQ(saved->DtaZVOptions()->Path(), dtaZVPath) << windowsPath;
    EXPECT_EQ(saved->SepaOptions()->Path(), sepaPath) << windowsPath;
    EXPECT_EQ(saved->DtaZVOptions()->FileName(), QStringLiteral("ALT.TXT")) << "the rest is taken over";
  }
  // The database folder is a Windows path too, so no pass gets as far as opening it.
  EXPECT_EQ(opened, 0);
  expectNothingStored();
}

TEST_F(ImportV1Test, AFailureOnTheWayStoresNothingAndTheNextRunImportsOnce) {
  installFirstVersion();
  // The reader delivers two orders and throws at the third, so the error comes in the middle of
  // the table and not at its opening.
  tables[QStringLiteral("Buchungen")].failAtRow = 3;
  try {
    ImportFirstVersionData();
    // Reached only if the import does not throw; the failure is recorded and the test continues
    // with its checks.
    ADD_FAILURE() << "no error";
  } catch (const EFirstVersionImportError& e) {
    // The message has to name the file as well as the reason given by the reader.
    EXPECT_TRUE(e.Message().contains(oldFolder() + QStringLiteral("/eu.mdb"))) << e.Message().toStdString();
    EXPECT_TRUE(e.Message().contains(QStringLiteral("read error"))) << e.Message().toStdString();
  }
  expectNothingStored();

  // With the fault gone, the same installation is imported again, as at a later start of the
  // program.
  tables[QStringLiteral("Buchungen")].failAtRow = 0;
  ASSERT_TRUE(ImportFirstVersionData());
  EXPECT_EQ(count("Accounts"), 2);
  // If accounts had been left over from the failed run, the names "Giro" and "Giro_1" would be
  // taken and the new ones would go on to "Giro_2".
  EXPECT_EQ(accountId(QStringLiteral("Giro_2")), 0);
  EXPECT_EQ(count("Transactions"), 3);
  EXPECT_EQ(contactCount(), 1);
}

TEST_F(ImportV1Test, ASecondRunOverTheSameDatabaseStoresNothingNew) {
  installFirstVersion();
  ASSERT_TRUE(ImportFirstVersionData());
  // The registry flag was not written (the caller failed to, or was never
  // asked): the program database still knows.
  GetGlobalOptions().ZipFile()->SetPassword(QStringLiteral("changed since"));
  // True again, although nothing is imported: the answer means that the data is there, not that
  // this call brought it.
  EXPECT_TRUE(ImportFirstVersionData());
  EXPECT_EQ(count("Accounts"), 2);
  EXPECT_EQ(count("Transactions"), 3);
  EXPECT_EQ(contactCount(), 1);
  // Still the one opening of the first run, so the mark in the program database is checked before
  // the old file is touched.
  EXPECT_EQ(opened, 1);
  // A repeated run does not take the old settings over again, which would undo what the user has
  // changed since.
  EXPECT_EQ(GetGlobalOptions().ZipFile()->Password(), QStringLiteral("changed since"));
}

TEST_F(ImportV1Test, AnIncompleteOrForeignOldDatabaseStoresNothing) {
  struct Case {
    const char* label;
    std::function<void(QMap<QString, FixtureTable>&)> change;
    const char* named;  // what the message names
  };
  const std::vector<Case> cases{
      {"no Kontos", [](auto& t) { t.remove(QStringLiteral("Kontos")); }, "\"Kontos\""},
      {"no Betrag", [](auto& t) { t[QStringLiteral("Buchungen")].removeColumn("Betrag"); }, "\"Betrag\""},
      {"no Benutzerkennung", [](auto& t) { t[QStringLiteral("Kontos")].removeColumn("Benutzerkennung"); },
       "\"Benutzerkennung\""},
      {"an amount as text",
       [](auto& t) {
         // Index 9 is "Betrag" in the column list of "Buchungen" and rows[1] is the second order.
         // The message counts rows from 1 and so speaks of row 2.
         t[QStringLiteral("Buchungen")].rows[1][9] = TableValue::text(QStringLiteral("50,00"));
       },
       "Row 2 of table \"Buchungen\": the column \"Betrag\""},
  };
  installFirstVersion();
  // Each case damages a fresh copy, so a column removed in one case is back in the next.
  const QMap<QString, FixtureTable> complete = tables;
  for (const Case& c : cases) {
    tables = complete;
    c.change(tables);
    try {
      ImportFirstVersionData();
      ADD_FAILURE() << c.label << ": no error";
    } catch (const EFirstVersionImportError& e) {
      EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.named))) << c.label << ": " << e.Message().toStdString();
    }
    // Checked after each case, so something left behind is reported with the case that caused it
    // and does not add up.
    expectNothingStored();
  }
}

TEST_F(ImportV1Test, AnAccessFileWithoutTheTablesOrNoAccessFileAtAllIsAClearError) {
  // Turns the factory off, so the regular reader opens the actual file written below.
  SetFirstVersionTableSourceFactory({});
  installFirstVersion();
  const QString target = oldFolder() + QStringLiteral("/eu.mdb");
  struct Case {
    const char* label;
    QByteArray content;
    const char* named;
  };
  // The first file is a real Access database that lacks the expected tables, the second is no
  // database at all. The two lead to different messages.
  const std::vector<Case> cases{
      {"Access file of other tables",
       dbtest::readAll(QStringLiteral(ZAHLORA_SHARED_DIR "/fixtures/access/V1997_test.mdb")), "\"Kontos\""},
      {"text file", QByteArray("Nr;Konto\n1;Giro\n"), "could not be opened as a database"},
  };
  for (const Case& c : cases) {
    // Guards against a fixture file that could not be read: an empty content would fail for
    // another reason than the one tested.
    ASSERT_FALSE(c.content.isEmpty()) << c.label;
    QFile::remove(target);
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(c.content);
    // Closed before the import starts, so that the reader finds the whole content on disk.
    file.close();
    try {
      ImportFirstVersionData();
      ADD_FAILURE() << c.label << ": no error";
    } catch (const EFirstVersionImportError& e) {
      EXPECT_TRUE(e.Message().contains(target)) << c.label << ": " << e.Message().toStdString();
      EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.named))) << c.label << ": " << e.Message().toStdString();
    }
    expectNothingStored();
  }
}

// ---------------------------------------------------------------- the registry

class FirstVersionRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    Registry::setRootDirectories(dir.filePath(QStringLiteral("hkcu")), dir.filePath(QStringLiteral("hklm")));
  }
  void TearDown() override { Registry::setRootDirectories({}, {}); }
  QTemporaryDir dir;
};

TEST_F(FirstVersionRegistryTest, InstalledAndImportedRoundTrip) {
  EXPECT_FALSE(FirstVersionInstalled());
  // createKey returns 0 on success. The path is spelled out here instead of using the constant, so
  // a change of the constant is noticed.
  ASSERT_EQ(Registry::createKey(RegRoot::CurrentUser, QStringLiteral("Software\\Vanto Software\\ZahloraV1")), 0);
  EXPECT_TRUE(FirstVersionInstalled());
  EXPECT_FALSE(Registry::keyExists(RegRoot::LocalMachine, kFirstVersionRegPath));

  // Being installed and being imported are separate states: the key of the first version alone
  // does not count as an import.
  EXPECT_FALSE(IsFirstVersionImported());
  EXPECT_TRUE(SetFirstVersionImported());
  EXPECT_TRUE(IsFirstVersionImported());
  // The flag is a DWORD of 1 under the program's own key, not under that of the first version.
  EXPECT_EQ(Registry::readDword(RegRoot::CurrentUser, platform::programRegistryKey(), QStringLiteral("importedV1")),
            1u);
}

TEST_F(FirstVersionRegistryTest, AFlagThatCannotBeWrittenIsReported) {
  // The registry's folder lies below a file: nothing can be written there.
  QFile blocker(dir.filePath(QStringLiteral("file")));
  // Opening creates a regular file, and no folder can be made below one, so each write to the
  // current user's registry fails.
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  Registry::setRootDirectories(dir.filePath(QStringLiteral("file/hkcu")), dir.filePath(QStringLiteral("hklm")), 0);
  EXPECT_FALSE(SetFirstVersionImported());
  // After the failed write the flag also reads as not set, so the caller gets the same answer from
  // both functions.
  EXPECT_FALSE(IsFirstVersionImported());
}

}  // namespace

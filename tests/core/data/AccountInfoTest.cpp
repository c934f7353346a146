/*
 * Tests TAccountData, which keeps a client's bank account in the Accounts table, checks it before
 * an order is made and links it to an online banking contact. The fixture gives each test a
 * database and a banking object on a temporary contact store. Most tests fill an account with
 * fillComplete, change one detail and then look at the object, the table or the contacts. The
 * online tests reach the store through temp.contacts(), which shows what has been committed as
 * opposed to what an account object still holds. The current account and its source are
 * process-wide, so they are reset after each test.
 */
#include "core/data/AccountInfo.h"

#include "core/banking/BankingTestSupport.h"
#include "core/database/DatabaseTestSupport.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using bankingtest::TemporaryBanking;
using platform::banking::AccountRecord;

namespace {

// GoogleTest builds a new fixture object for each test, so rows and contacts do not carry over
// from one test to the next.
class AccountInfoTest : public dbtest::PrimaryDatabaseTest {
 protected:
  void SetUp() override {
    // The base class has to prepare the database before openPrimary can hand out the connection.
    PrimaryDatabaseTest::SetUp();
    db = openPrimary();
    SetHBCIBanking(std::make_unique<THBCIBanking>(temp.setup()));
  }
  void TearDown() override {
    // Taken down in reverse: the current account goes first, while the banking object and the
    // database it was loaded from still exist. The base class ends the database last.
    FreeCurrentAccount();
    SetLastAccountSource(nullptr);
    SetHBCIBanking(nullptr);
    PrimaryDatabaseTest::TearDown();
  }
  // A SEPA-ready account: name, German IBAN and BIC from the bank code.
  static void fillComplete(TAccountData& account) {
    account.SetName(QStringLiteral("Haupt"));
    account.SetClientName1(QStringLiteral("Firma"));
    account.SetAddress2(QStringLiteral("Berlin"));
    // No IBAN is stored, so GetIBAN has to derive it. This bank code and number give
    // DE89370400440532013000.
    account.SetBankNo(QStringLiteral("37040044"));
    account.SetAccountNo(QStringLiteral("0532013000"));
    account.SetBIC(QStringLiteral("COBADEFFXXX"));
  }
  int ordersOf(int accountId) {
    return QueryInteger(db, QStringLiteral("SELECT COUNT(*) FROM Transactions WHERE traAccountID = ") +
                                QString::number(accountId), -1);
  }
  void addOrder(int accountId) {
    // A failed assertion leaves only this helper; the calling test is marked as failed but runs
    // on.
    ASSERT_TRUE(ExecuteSQL(db, QStringLiteral("INSERT INTO Transactions (traRecipientName1, traAccountID) VALUES "
                                              "('x', ") + QString::number(accountId) + QStringLiteral(")")));
  }

  TemporaryBanking temp;
  TVantoConnection* db = nullptr;
};

TEST_F(AccountInfoTest, ValidationNamesTheMissingDataOfEachOrderKind) {
  // Held as QString so that the expected lists below can be built from them directly.
  const QString name = kTextClientNameEmpty, address = kTextClientAddressEmpty, number = kTextClientAccountNoEmpty,
                bank = kTextClientBankNoEmpty, noIban = kTextClientIbanEmpty, badIban = kTextClientIbanInvalid,
                noBic = kTextClientBicEmpty, badBic = kTextClientBicInvalid;
  struct Case {
    const char* label;
    // Applied after fillComplete, so each row shows only what differs from a valid account.
    std::function<void(TAccountData&)> change;
    TTransactionType kind;
    QStringList expected;
  };
  // The expected texts stand in the order of the checks: name, address, number and bank code, or
  // IBAN before BIC for SEPA. A missing value does not end the check, so one call can report
  // several.
  const std::vector<Case> cases{
      {"complete SEPA", [](TAccountData&) {}, traSepa, {}},
      {"complete EU standard", [](TAccountData&) {}, traEuStd, {}},
      {"complete DTA", [](TAccountData&) {}, traDTA, {}},
      {"name of blanks and tildes", [](TAccountData& a) { a.SetClientName1(QString::fromUtf8(" ~\t\u00a0~\x7f")); },
       traUnknown, {name}},
      {"name with text inside fill", [](TAccountData& a) { a.SetClientName1(QStringLiteral("~A~")); }, traUnknown, {}},
      {"EU standard without city, number and bank code",
       [](TAccountData& a) {
         a.SetAddress2(QString());
         // A lone tilde counts as fill, so this number is as good as empty.
         a.SetAccountNo(QStringLiteral("~"));
         a.SetBankNo(QString());
       },
       traEuStd, {address, number, bank}},
      {"DTA without number and bank code, no name",
       [](TAccountData& a) {
         a.SetClientName1(QString());
         a.SetAccountNo(QString());
         a.SetBankNo(QString());
         // The city is missing here as well, but a DTA order does not ask for it and no address
         // text is expected.
         a.SetAddress2(QString());
       },
       traDTA, {name, number, bank}},
      {"9-digit number: no IBAN", [](TAccountData& a) { a.SetAccountNo(QStringLiteral("532013000")); }, traSepa,
       {noIban}},
      {"bad stored IBAN", [](TAccountData& a) { a.SetIBAN(QStringLiteral("DE00370400440532013000")); }, traSepa,
       {badIban}},
      {"no BIC from an unknown bank code",
       [](TAccountData& a) {
         a.SetBIC(QString());
         // Any eight digits are enough to derive an IBAN, so the BIC is the only thing missing
         // although the directory does not know this bank.
         a.SetBankNo(QStringLiteral("12345678"));
       },
       traSepa, {noBic}},
      {"BIC taken from the directory",
       [](TAccountData& a) {
         a.SetBIC(QString());
         // The test directory knows this bank code, so the cleared BIC is filled from there and
         // nothing is reported.
         a.SetBankNo(QStringLiteral("22222222"));
       },
       traSepa, {}},
      {"bad BIC and no IBAN", [](TAccountData& a) {
         // A BIC has 8 or 11 characters; these 6 are reported as invalid, not as missing.
         a.SetBIC(QStringLiteral("COBADE"));
         a.SetAccountNo(QString());
       },
       traSepa, {noIban, badBic}},
  };
  for (const Case& c : cases) {
    TAccountData account;
    fillComplete(account);
    c.change(account);
    // The texts are joined with line breaks, and a complete account must yield an empty string.
    EXPECT_EQ(account.ValidateForTransaction(c.kind), c.expected.join(QStringLiteral("\r\n"))) << c.label;
  }
}

TEST_F(AccountInfoTest, TheIbanIsStoredOrMadeFromTenDigitsAndEightDigitBankCode) {
  struct Case {
    const char* stored;
    const char* bankNo;
    const char* accountNo;
    const char* expected;
  };
  // The check digits are 98 minus the remainder modulo 97 of bank code, account number and 131400
  // (DE as 1314, then 00). For 37040044 and 0532013000 the remainder is 9, giving 89; for the
  // first row it is 38, giving 60. Numbers of the wrong length are not padded and yield nothing. A
  // stored IBAN is returned as it stands, blanks included, even if it belongs to another bank code
  // and number.
  for (const Case& c : std::initializer_list<Case>{
           {"", "12345678", "0012345678", "DE60123456780012345678"},
           {"", "37040044", "0532013000", "DE89370400440532013000"},
           {"", "12345678", "012345678", ""},
           {"", "1234567", "0012345678", ""},
           {"DE02 1203 0000 0000 2020 51", "12345678", "0012345678", "DE02 1203 0000 0000 2020 51"},
       }) {
    TAccountData account;
    account.SetIBAN(QString::fromUtf8(c.stored));
    account.SetBankNo(QString::fromUtf8(c.bankNo));
    account.SetAccountNo(QString::fromUtf8(c.accountNo));
    EXPECT_EQ(account.GetIBAN(), QString::fromUtf8(c.expected)) << c.bankNo << "/" << c.accountNo;
  }
}

TEST_F(AccountInfoTest, ARowRoundTripsAndStoresTheDirectorysBankName) {
  TAccountData account;
  fillComplete(account);
  account.SetBankNo(QStringLiteral("22222222"));
  // The apostrophe would break a statement that put the text in unescaped, and the "ß" below
  // checks that non-ASCII text survives.
  account.SetClientName2(QStringLiteral("O'Neil"));
  account.SetAddress1(QStringLiteral("Straße 1"));
  account.SetOnlineType(1);
  // This and the following values differ from what a cleared account holds or are unlikely by
  // chance, so a column that is not written or read shows up.
  account.SetCurrency(QStringLiteral("USD"));
  account.SetAllowCurrencyChange(true);
  account.SetCompanyID(42);
  account.SetStateID(7);
  account.SetCentralBank(true);
  account.Save();

  TAccountData loaded;
  loaded.Load(account.ID());
  // The name was never set on the account: saving looked it up under bank code 22222222.
  EXPECT_EQ(loaded.StoredBankName(), QStringLiteral("Zweite Testbank"));
  EXPECT_EQ(loaded.StoredBIC(), QStringLiteral("COBADEFFXXX"));
  EXPECT_EQ(loaded.StoredIBAN(), QString()) << "written as stored, not derived";
  EXPECT_EQ(loaded.GetDebugData(),
            QStringLiteral("-- Account Data -- ID: %1\r\nName: Haupt\r\nClientName1: Firma\r\nClientName2: O'Neil\r\n"
                           "Address1: Straße 1\r\nAddress2: Berlin\r\nAccountNo: 0532013000\r\nBankNo: 22222222\r\n"
                           "BankName: Zweite Testbank\r\nIBAN: \r\nBIC: COBADEFFXXX\r\nOnlineID: \r\nOnlineUserID: \r\n"
                           "OnlineType: 1\r\nCurrency: USD\r\nAllowCurrencyChange: True\r\nCompanyID: 42\r\n"
                           "StateID: 7\r\nCentralBank: True")
                .arg(account.ID()));

  // Clearing brings back defaults, not just empty values: ID -1 for an account without a row, a
  // placeholder name and EUR.
  loaded.Clear();
  EXPECT_EQ(loaded.ID(), -1);
  EXPECT_EQ(loaded.Name(), QStringLiteral("Account"));
  EXPECT_EQ(loaded.Currency(), QStringLiteral("EUR"));
  EXPECT_FALSE(loaded.CentralBank());

  auto row = account.GetDataSet();
  ASSERT_FALSE(row->Eof());
  EXPECT_EQ(row->FieldByName(QStringLiteral("accCompanyID")).AsInteger(), 42);
}

TEST_F(AccountInfoTest, DeletingAnAccountDeletesItsOrdersAndNoOthers) {
  TAccountData kept;
  kept.SetName(QStringLiteral("Bleibt"));
  kept.Save();
  TAccountData doomed;
  doomed.SetName(QStringLiteral("Weg"));
  doomed.Save();
  // Kept aside because Delete sets the ID of the object back to -1.
  const int doomedId = doomed.ID();
  addOrder(kept.ID());
  addOrder(doomedId);
  addOrder(doomedId);

  doomed.Delete();

  // Two orders belonged to the deleted account and one to the other, so a deletion without the
  // account condition would show in the next count.
  EXPECT_EQ(ordersOf(doomedId), 0);
  EXPECT_EQ(ordersOf(kept.ID()), 1);
  EXPECT_EQ(QueryInteger(db, QStringLiteral("SELECT COUNT(*) FROM Accounts"), -1), 1);
  EXPECT_EQ(doomed.ID(), -1);
}

TEST_F(AccountInfoTest, AFailedAccountDeletionKeepsItsOrders) {
  TAccountData account;
  account.SetName(QStringLiteral("Haupt"));
  account.Save();
  addOrder(account.ID());
  // The account row cannot go: its orders stay too.
  ASSERT_TRUE(ExecuteSQL(db, QStringLiteral("CREATE TRIGGER keepAccounts BEFORE DELETE ON Accounts "
                                            "BEGIN SELECT RAISE(ABORT, 'kept'); END")));
  // The trigger aborts the DELETE on Accounts, and the error must reach the caller. The count
  // below also needs the object to keep its ID, since no order belongs to -1.
  EXPECT_ANY_THROW(account.Delete());
  EXPECT_EQ(ordersOf(account.ID()), 1);
}

TEST_F(AccountInfoTest, TheOnlineAccountIsCreatedWithTheAccountsBankData) {
  TAccountData account;
  fillComplete(account);
  account.SetOnlineID(QStringLiteral("kunde7"));

  // No contact exists for "kunde7" apart from the one made for this account, so the online account
  // is built from the account's own data: the holder is ClientName1, the contact is called after
  // Name, and the IBAN is the derived one.
  const auto online = account.GetHBCIAccount();
  ASSERT_TRUE(online);
  EXPECT_EQ(online, account.GetHBCIAccount()) << "cached";
  EXPECT_EQ(online->AccountNumber(), QStringLiteral("0532013000"));
  EXPECT_EQ(online->BankCode(), QStringLiteral("37040044"));
  EXPECT_EQ(online->HolderName(), QStringLiteral("Firma"));
  EXPECT_EQ(online->BIC(), QStringLiteral("COBADEFFXXX"));
  EXPECT_EQ(online->IBAN(), QStringLiteral("DE89370400440532013000"));
  EXPECT_EQ(online->Currency(), QStringLiteral("EUR"));
  ASSERT_TRUE(online->Owner());
  EXPECT_EQ(online->Owner()->UserID(), QStringLiteral("kunde7"));
  EXPECT_EQ(online->Owner()->Property(QStringLiteral("Contact")), QStringLiteral("Haupt"));
  EXPECT_EQ(temp.contacts()->Item(0)->AccountCount(), 0) << "stored with the contact's next commit";

  // The new online account hangs on the contact in memory, and saving that contact writes both to
  // the store.
  account.GetHBCIContact().Save();
  EXPECT_EQ(temp.contacts()->Item(0)->AccountCount(), 1);
}

TEST_F(AccountInfoTest, AnExistingOnlineAccountGetsIbanAndBicOnlyWhenTheBankGaveNone) {
  AccountRecord fromBank;
  // The bank leaves out the leading zero. The lookup for 0532013000 must still find this account,
  // otherwise a new one with the local BIC would be returned.
  fromBank.accountNumber = QStringLiteral("532013000");
  fromBank.bankCode = QStringLiteral("37040044");
  fromBank.iban = QStringLiteral("DE89370400440532013000");
  fromBank.bic = QStringLiteral("BANKBIC0XXX");
  // Must be set before Synchronize, which takes the accounts from this answer.
  temp.bank->answer.accounts = {fromBank};
  auto synchronised = temp.addContact({{"Contact", "Sync"}, {"BankCode", "37040044"}, {"UserID", "sync"}});
  ASSERT_EQ(synchronised->Synchronize(), 0);
  // Never synchronised, so its account has neither IBAN nor BIC from the bank and takes both from
  // the local data.
  temp.addContact({{"Contact", "Plain"}, {"BankCode", "37040044"}, {"UserID", "plain"}},
                  {{"532013000", "37040044", "plain", "", ""}});

  struct Case {
    const char* userId;
    const char* expectedBic;
    const char* expectedIban;
  };
  for (const Case& c : std::initializer_list<Case>{{"sync", "BANKBIC0XXX", "DE89370400440532013000"},
                                                   {"plain", "COBADEFFXXX", "DE89370400440532013000"}}) {
    TAccountData account;
    fillComplete(account);
    // Written with blanks, while the online account is expected to carry the IBAN without them.
    account.SetIBAN(QStringLiteral("DE89 3704 0044 0532 0130 00"));
    account.SetOnlineID(QString::fromUtf8(c.userId));
    const auto online = account.GetHBCIAccount();
    ASSERT_TRUE(online) << c.userId;
    EXPECT_EQ(online->BIC(), QString::fromUtf8(c.expectedBic)) << c.userId;
    EXPECT_EQ(online->IBAN(), QString::fromUtf8(c.expectedIban)) << c.userId;
  }
  EXPECT_EQ(temp.contacts()->Count(), 2) << "no contact was created";
}

TEST_F(AccountInfoTest, OnlineIdsAreCommittedToTheContactAtOnceAndOnlyWhenChanged) {
  TAccountData account;
  fillComplete(account);
  account.SetOnlineID(QStringLiteral("kunde7"));
  account.SetOnlineUserID(QStringLiteral("K-7"));
  // Nothing was saved explicitly: setting the two IDs alone has to create the contact and write
  // both values to it.
  auto contacts = temp.contacts();
  ASSERT_EQ(contacts->Count(), 1);
  EXPECT_EQ(contacts->Item(0)->UserID(), QStringLiteral("kunde7"));
  EXPECT_EQ(contacts->Item(0)->Property(QStringLiteral("CustomerID")), QStringLiteral("K-7"));

  // A changed contact in the store shows whether the same value writes again.
  contacts->Item(0)->SetProperty(QStringLiteral("CustomerID"), QStringLiteral("elsewhere"));
  // The store now differs from what the account remembers. Setting "K-7" again would overwrite
  // "elsewhere" if the setter did not compare with its old value first.
  contacts->Item(0)->Commit();
  account.SetOnlineUserID(QStringLiteral("K-7"));
  account.SetOnlineID(QStringLiteral("kunde7"));
  EXPECT_EQ(temp.contacts()->Item(0)->Property(QStringLiteral("CustomerID")), QStringLiteral("elsewhere"));

  // A really new ID renames the existing contact, so the count must stay at 1.
  account.SetOnlineID(QStringLiteral("kunde8"));
  EXPECT_EQ(temp.contacts()->Item(0)->UserID(), QStringLiteral("kunde8"));
  EXPECT_EQ(temp.contacts()->Count(), 1);
}

TEST_F(AccountInfoTest, ChangingAccountNumberDropsTheOnlineAccount) {
  TAccountData account;
  fillComplete(account);
  account.SetOnlineID(QStringLiteral("kunde7"));
  const auto first = account.GetHBCIAccount();
  // The cached online account carries the old number and must not be returned again.
  account.SetAccountNo(QStringLiteral("0532013001"));
  const auto second = account.GetHBCIAccount();
  EXPECT_NE(first, second);
  EXPECT_EQ(second->AccountNumber(), QStringLiteral("0532013001"));
}

// Needs neither database nor banking, hence no fixture. Values outside 0 to 2 read as "Not
// Online", and the joined list follows the type values, so a line's position equals its type.
TEST(AccountInfoTexts, OnlineTypesReadAsTheirNames) {
  for (const auto& [type, text] : std::initializer_list<std::pair<int, const char*>>{
           {0, "Not Online"}, {1, "PIN/TAN"}, {2, "RDH or Chip"}, {3, "Not Online"}, {-1, "Not Online"}})
    EXPECT_EQ(OnlineTypeToText(type), QString::fromUtf8(text)) << type;
  EXPECT_EQ(OnlineTypeTexts(), QStringLiteral("Not Online\r\nPIN/TAN\r\nRDH or Chip"));
}

TEST_F(AccountInfoTest, TheCurrentAccountStartsWithTheLastAccountUsed) {
  TAccountData saved;
  saved.SetName(QStringLiteral("Zuletzt"));
  saved.Save();
  // The source is asked for an ID when the current account is first needed, so it must be set
  // before the first CurrentAccount call.
  SetLastAccountSource([id = saved.ID()] { return id; });
  EXPECT_EQ(CurrentAccount().Name(), QStringLiteral("Zuletzt"));
  EXPECT_EQ(&CurrentAccount(), &CurrentAccount());
  // Without this the account already loaded would stay, and the new source would not be asked. No
  // row has ID 999, so the account remains an unsaved one with ID -1.
  FreeCurrentAccount();
  SetLastAccountSource([] { return 999; });
  EXPECT_EQ(CurrentAccount().ID(), -1);
}

}  // namespace

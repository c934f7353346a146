/*
 * Exercises the banking layer against throwaway data: finding and creating contacts, finding
 * accounts, synchronising with a bank, querying the bank directory, the start-up check and the
 * dialogs. A test typically seeds a contact store through TemporaryBanking, works on a
 * THBCIBanking built from its setup, and then checks the returned object or the store as read
 * again through contacts(). Faults enter through the same setup: a test takes a copy, replaces the
 * directory factory, the data path or the dialog runner, and only then constructs the object under
 * test. Pure rules, such as comparing account numbers, are called statically and need no store.
 */
#include "core/banking/HBCIBanking.h"

#include "core/banking/BankingTestSupport.h"
#include "platform/Prompter.h"
#include "platform/banking/BankingError.h"

#include <QFile>
#include <QDialog>
#include <QFileInfo>

#include <gtest/gtest.h>

using bankingtest::AccountValues;
using bankingtest::TemporaryBanking;
using platform::banking::AccountRecord;
using platform::banking::BlzInfo;
using platform::banking::EBankingError;
using platform::banking::NoBankConnection;

namespace {

// Turns a null contact into "-", so a table can state "nothing found" as an ordinary expected
// string. A contact with an empty name would give an empty string and stays distinguishable.
QString nameOf(const THBCIBanking::ContactPtr& contact) {
  return contact ? contact->Property(QStringLiteral("Contact")) : QStringLiteral("-");
}

// The holder name serves as a label here. Account numbers are deliberately repeated in some tests,
// so the number alone could not tell which account was picked.
QString holderOf(const THBCIBanking::AccountPtr& account) {
  return account ? account->HolderName() : QStringLiteral("-");
}

// googletest constructs a new fixture for each test, so contacts added in one test do not leak
// into the counts of another.
class HBCIBankingTest : public ::testing::Test {
 protected:
  TemporaryBanking temp;
  // Must stay below temp: members are initialised in declaration order and this initialiser
  // already calls temp.setup(). Destruction runs in reverse, so banking is gone before the
  // temporary data it works on.
  THBCIBanking banking{temp.setup()};
};

TEST_F(HBCIBankingTest, ContactsAreFoundByBankAndUserThenNameThenAccount) {
  // The three contacts overlap on purpose. Alpha and Beta share a bank code, so only the user ID
  // separates them; Gamma's user ID differs from Alpha's only in case, and Alpha alone owns an
  // account. A wrong lookup step therefore yields a different name.
  temp.addContact({{"Contact", "Alpha"}, {"BankCode", "11111111"}, {"UserID", "user1"}},
                  {{"1234567", "11111111", "alpha-account", "", ""}});
  temp.addContact({{"Contact", "Beta"}, {"BankCode", "11111111"}, {"UserID", "user2"}});
  temp.addContact({{"Contact", "Gamma"}, {"BankCode", "22222222"}, {"UserID", "USER1"}});

  struct Case {
    const char* bankCode;
    const char* userId;
    const char* accountNo;
    const char* name;
    const char* expected;
  };
  // In the fifth row user9 matches no user and "nobody" no name, so the account number decides:
  // 0001234567 without its leading zeros is 1234567, which belongs to Alpha. The last row fails at
  // each step and must give no contact.
  for (const Case& c : std::initializer_list<Case>{
           {"11111111", "user2", "", "Alpha", "Beta"},            // bank and user win over the name
           {"22222222", "USER1", "1234567", "Alpha", "Gamma"},    // ... and over the account
           {"11111111", "USER2", "", "nobody", "-"},              // the user ID compares exactly
           {"11111111", "user9", "", "bETA", "Beta"},             // the name compares without case
           {"11111111", "user9", "0001234567", "nobody", "Alpha"},  // the owner of the account
           {"99999999", "user9", "1234567", "nobody", "Alpha"},   // ... also under another bank code
           {"99999999", "user9", "7654321", "nobody", "-"},
       }) {
    // The third argument is the create flag. With false a failed search has to come back as null,
    // which nameOf shows as "-".
    EXPECT_EQ(nameOf(banking.GetContact(QString::fromUtf8(c.bankCode), QString::fromUtf8(c.userId), false,
                                        QString::fromUtf8(c.accountNo), QString::fromUtf8(c.name))),
              QString::fromUtf8(c.expected))
        << c.bankCode << "/" << c.userId << "/" << c.accountNo << "/" << c.name;
  }
  EXPECT_EQ(temp.contacts()->Count(), 3) << "nothing is created without the flag";
}

TEST_F(HBCIBankingTest, AMissingContactIsCreatedAsPinTanContactOfTheDirectorysBank) {
  // The store is empty, so no lookup can succeed and the true flag leads to creation. The bank
  // name, address and version expected below are not passed in; they come from the directory entry
  // for 22222222.
  const auto created = banking.GetContact(QStringLiteral("22222222"), QStringLiteral("kunde7"), true,
                                          QStringLiteral("12345"), QStringLiteral("Mein Konto"));
  ASSERT_TRUE(created);
  const auto contacts = temp.contacts();
  ASSERT_EQ(contacts->Count(), 1);
  // Reads the contact back from the store instead of inspecting the returned object, which proves
  // that creation also saved it. The ID comparison ties the two together.
  const THBCICustomerAdaptor stored(contacts->Item(0));
  EXPECT_EQ(stored.Contact()->ID(), created->ID());
  // Only the leading lines of the printout are compared, in order. "True" in the last one is
  // display text: the stored property has to be "1" to count as needing synchronisation.
  const QStringList expected{
      "Contact : Mein Konto",
      "SecurityProgID : DataDesign.BACSecurityTAN",
      "SecurityMediaID : ",
      "SecurityMediaType : 4",
      "CustomerSystemStatus : ",
      "BankName : Zweite Testbank",
      "UserID : kunde7",
      "CustomerID : ",
      "BankUserID : ",
      "CommunicationsService : 3",
      "CommunicationsAddress : https://zweite.example/a",
      "CommunicationsAddressSuffix : 64",
      "CustomerSystemID : ",
      "SignatureID : ",
      "HBCIVersion : 220",
      "NeedSynchronisation : True",
  };
  // Splitting leaves an empty piece after the final CR LF, so 33 lines give 33 + 1 = 34 entries,
  // and the last one must be empty.
  const QStringList lines = stored.ToString().split(QStringLiteral("\r\n"));
  ASSERT_EQ(lines.size(), 34) << "33 lines, each ending with CR LF";
  EXPECT_EQ(lines.mid(0, expected.size()), expected);
  EXPECT_EQ(lines.last(), QString());
  EXPECT_EQ(stored.Contact()->Property(QStringLiteral("BankCode")), QStringLiteral("22222222"));
  EXPECT_EQ(stored.Contact()->Property(QStringLiteral("CountryCode")), QStringLiteral("280"));
}

// A directory that fails on every question.
class FailingBlzInfo final : public BlzInfo {
 public:
  QString GetBankInfo(const QString&) override { throw EBankingError(QStringLiteral("Verzeichnis kaputt")); }
  QString QueryBankInfo(const QString&) override { throw EBankingError(QStringLiteral("Verzeichnis kaputt")); }
  QString EvaluateXPath(const QString&, const QString&) override { return {}; }
  // Reports "no result" through the flag instead of throwing, unlike the two query methods above.
  QString FindBIC(const QString&, bool& good) override {
    good = false;
    return {};
  }
};

// The directory throws in the middle of a creation, and CreateContact has to turn that into a null
// result. The older contact with the same bank code and user ID must survive, so nothing may be
// removed before the new contact is complete.
TEST_F(HBCIBankingTest, AFailedCreationGivesNoContactAndKeepsAnOlderOneOfTheSameUser) {
  temp.addContact({{"Contact", "Alt"}, {"BankCode", "22222222"}, {"UserID", "kunde7"}});
  // Changing this local copy leaves the fixture's own banking object with its working directory.
  THBCIBankingSetup setup = temp.setup();
  setup.createBlzInfo = [] { return std::make_shared<FailingBlzInfo>(); };
  THBCIBanking failing(setup);

  // The third argument switches the lookup off. With true the call would return the existing
  // contact "Alt" and the failing creation would not be tested.
  EXPECT_FALSE(failing.CreateContact(QStringLiteral("22222222"), QStringLiteral("kunde7"), false, QString(),
                                     QStringLiteral("Neu")));
  const auto contacts = temp.contacts();
  ASSERT_EQ(contacts->Count(), 1);
  EXPECT_EQ(nameOf(contacts->Item(0)), QStringLiteral("Alt"));
}

TEST_F(HBCIBankingTest, TheDirectoryIsMadeOnFirstUseAndAFailureIsNotCached) {
  int made = 0;
  bool fail = true;
  THBCIBankingSetup setup = temp.setup();
  // Captures by reference so the test can flip fail and read made while lazy holds the factory.
  // Both variables are declared before lazy and therefore outlive it.
  setup.createBlzInfo = [&]() -> std::shared_ptr<BlzInfo> {
    ++made;
    if (fail) throw EBankingError(QStringLiteral("Verzeichnis fehlt"));
    return bankingtest::fixtureBlzInfo();
  };
  THBCIBanking lazy(setup);
  // Construction alone must not load the directory; otherwise a missing directory would already
  // raise here.
  EXPECT_EQ(made, 0);
  EXPECT_THROW(lazy.GetInfomationForBLZ(QStringLiteral("22222222")), EBankingError);
  fail = false;
  EXPECT_EQ(lazy.GetInfomationForBLZ(QStringLiteral("22222222"))->GetName(), QStringLiteral("Zweite Testbank"));
  EXPECT_EQ(lazy.GetBankName(QStringLiteral("TESTDEFF222")), QStringLiteral("Zweite Testbank"));
  // One failed attempt plus one successful one make 2. The third query adds nothing because the
  // directory is kept after success; had the failure been kept, the second query could not have
  // worked.
  EXPECT_EQ(made, 2);
}

// Counterpart to creation without lookup: the existing contact wins, the new name "Neu" creates
// nothing and the count stays at 1. IDs are compared because the two pointers need not refer to
// the same object.
TEST_F(HBCIBankingTest, CreateContactWithLookUpReturnsTheExistingContact) {
  const auto existing = temp.addContact({{"Contact", "Alt"}, {"BankCode", "22222222"}, {"UserID", "kunde7"}});
  const auto found = banking.CreateContact(QStringLiteral("22222222"), QStringLiteral("kunde7"), true, QString(),
                                           QStringLiteral("Neu"));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->ID(), existing->ID());
  EXPECT_EQ(temp.contacts()->Count(), 1);
}

TEST_F(HBCIBankingTest, AccountsOfAContactAreFoundByIbanOrNumberPreferringTheBankCode) {
  // The number 1234567 occurs under two bank codes, so the bank code has to decide, and list order
  // settles the rest. The third account is the only one with an IBAN.
  const auto contact = temp.addContact(
      {{"Contact", "Alpha"}},
      {{"1234567", "11111111", "first", "", ""},
       {"1234567", "22222222", "second", "", ""},
       {"532013000", "37040044", "third", "DE89370400440532013000", ""}});
  struct Case {
    const char* number;
    const char* bankCode;
    const char* expected;
  };
  // An IBAN match ignores case and the bank code passed along, hence "third" even with 11111111.
  // The altered IBAN fails the modulo 97 check: raising the last digit by 1 adds 1000000, whose
  // remainder is 27, so the result is 28 instead of the required 1. It is then just a number that
  // matches no account.
  for (const Case& c : std::initializer_list<Case>{
           {"0001234567", "22222222", "second"},
           {"1234567", "", "first"},
           {"1234567", "99999999", "first"},  // no account under that bank code: any bank code
           {"1234567", "11111111", "first"},
           {"0532013000", "37040044", "third"},
           {"DE89370400440532013000", "", "third"},
           {"de89370400440532013000", "11111111", "third"},
           {"DE89370400440532013001", "", "-"},  // bad check digits: not taken as an IBAN
           {"7654321", "11111111", "-"},
           {"", "", "-"},
       }) {
    EXPECT_EQ(holderOf(THBCIBanking::GetContactAccount(contact, QString::fromUtf8(c.number),
                                                       QString::fromUtf8(c.bankCode))),
              QString::fromUtf8(c.expected))
        << c.number << "/" << c.bankCode;
  }
  // A null contact is valid input and gives a null account, so callers may pass on the result of a
  // failed contact search.
  EXPECT_EQ(holderOf(THBCIBanking::GetContactAccount(nullptr, QStringLiteral("1234567"), QString())), "-");
}

// Each contact has its own account, so a search that stopped at the first contact would miss
// "of-beta". "002" also has to match the stored number "2".
TEST_F(HBCIBankingTest, GetAccountSearchesEveryContactOfTheStore) {
  temp.addContact({{"Contact", "Alpha"}}, {{"1", "11111111", "of-alpha", "", ""}});
  temp.addContact({{"Contact", "Beta"}}, {{"2", "22222222", "of-beta", "", ""}});
  EXPECT_EQ(holderOf(banking.GetAccount(QStringLiteral("002"), QStringLiteral("22222222"))), "of-beta");
  EXPECT_EQ(holderOf(banking.GetAccount(QStringLiteral("3"), QString())), "-");
}

TEST(HBCIBankingRules, AccountNumbersCompareWithoutLeadingZerosAndCase) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  // Only zeros at the front are dropped: 1234560 keeps its last digit and differs from 123456. A
  // number made of zeros alone shrinks to nothing and so equals the empty one. Blanks inside a
  // number are significant.
  for (const Case& c : std::initializer_list<Case>{{"0001234567", "1234567", true},
                                                   {"1234567", "1234567", true},
                                                   {"12ab", "0012AB", true},
                                                   {"1234560", "123456", false},
                                                   {"000", "", true},
                                                   {"1 234", "1234", false}}) {
    EXPECT_EQ(THBCIBanking::SameAccountNo(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.same)
        << c.a << " / " << c.b;
  }
}

TEST_F(HBCIBankingTest, TheGiroAccountIsTheFirstWhoseTypeNamesOne) {
  // "giro" may stand at the end of the word, as in Privatgiro, but a blank inside it breaks the
  // match. The current account term counts only in its full form; "Kontokorrent" alone is rejected
  // below.
  for (const char* type : {"Girokonto", "Privatgiro", "KONTOKORRENTKONTO", "kontokorrentkonto"})
    EXPECT_TRUE(THBCIBanking::IsGiroAccountType(QString::fromUtf8(type))) << type;
  for (const char* type : {"Sparkonto", "Kontokorrent", "", "Gir o"})
    EXPECT_FALSE(THBCIBanking::IsGiroAccountType(QString::fromUtf8(type))) << type;

  // The savings account comes first and must be skipped; of the two giro accounts the earlier one
  // must be returned, which a search keeping the last match would get wrong.
  const auto contact = temp.addContact({{"Contact", "Alpha"}}, {{"1", "", "savings", "", "Sparkonto"},
                                                                {"2", "", "giro", "", "Girokonto"},
                                                                {"3", "", "giro2", "", "Girokonto"}});
  EXPECT_EQ(holderOf(THBCICustomerAdaptor(contact).GetGiroAccount()), "giro");
  EXPECT_EQ(holderOf(THBCICustomerAdaptor(nullptr).GetGiroAccount()), "-");
}

// A successful synchronisation takes over the bank's accounts, clears the flag and saves. A failed
// one returns false, leaves the flag set and adds no account, so it can be tried again later.
TEST_F(HBCIBankingTest, SynchronizeTakesTheBanksAccountsOrReportsFailure) {
  AccountRecord fromBank;
  fromBank.accountNumber = QStringLiteral("532013000");
  fromBank.bankCode = QStringLiteral("37040044");
  fromBank.accountType = QStringLiteral("Girokonto");
  fromBank.iban = QStringLiteral("DE89370400440532013000");
  fromBank.bic = QStringLiteral("COBADEFFXXX");
  temp.bank->answer.accounts = {fromBank};

  struct Case {
    const char* label;
    std::shared_ptr<platform::banking::BankConnection> connection;
    const char* failure;
    bool succeeds;
  };
  for (const Case& c : std::initializer_list<Case>{{"scripted bank", temp.bank, "", true},
                                                   {"failing bank", temp.bank, "Bank nicht erreichbar", false},
                                                   {"no bank connection", std::make_shared<NoBankConnection>(), "", false}}) {
    // A fresh store per case, so Item(0) further down is the contact created in this round.
    TemporaryBanking caseTemp;
    // Shares the one scripted bank that already holds the answer. The first two rows pass this
    // same object as their connection, so the failure text set next reaches the code under test;
    // an empty text means success.
    caseTemp.bank = temp.bank;
    caseTemp.bank->failure = QString::fromUtf8(c.failure);
    THBCIBanking caseBanking(caseTemp.setup(c.connection));
    const auto contact = caseBanking.CreateContact(QStringLiteral("37040044"), QStringLiteral("kunde"), false,
                                                   QString(), QStringLiteral("Sync"));
    ASSERT_TRUE(contact) << c.label;
    THBCICustomerAdaptor adaptor(contact);
    // A newly created contact starts out needing synchronisation. Without this check the flag test
    // after a successful run would prove nothing.
    EXPECT_TRUE(adaptor.GetNeedSynchronisation()) << c.label;

    EXPECT_EQ(adaptor.Synchronize(), c.succeeds) << c.label;

    // Goes back to the store, because the adaptor in memory would show the change even if
    // Synchronize had not saved it.
    const THBCICustomerAdaptor reloaded(caseTemp.contacts()->Item(0));
    EXPECT_EQ(reloaded.GetNeedSynchronisation(), !c.succeeds) << c.label;
    const auto account = reloaded.GetAccount(QStringLiteral("0532013000"), QStringLiteral("37040044"));
    // The account must be present exactly when synchronisation succeeded; the lookup uses a
    // leading zero the bank did not send.
    EXPECT_EQ(bool(account), c.succeeds) << c.label;
    if (account) {
      EXPECT_TRUE(account->IbanBicAvailable()) << c.label;
    }
  }
  EXPECT_FALSE(THBCICustomerAdaptor(nullptr).Synchronize());
}

// The stored text must be exactly "1". "True", the form shown in the printout, does not count, and
// a leading blank is not trimmed away.
TEST_F(HBCIBankingTest, OnlyOneCountsAsNeedingSynchronisation) {
  for (const auto& [value, expected] : std::initializer_list<std::pair<const char*, bool>>{
           {"1", true}, {"True", false}, {"0", false}, {"", false}, {" 1", false}}) {
    const auto contact = temp.addContact({{"NeedSynchronisation", value}});
    EXPECT_EQ(THBCICustomerAdaptor(contact).GetNeedSynchronisation(), expected) << value;
  }
}

// An adaptor around null accepts setters and Save without effect. The missing file proves that
// Save did not even write an empty store.
TEST_F(HBCIBankingTest, AnAdaptorWithoutContactReadsEmptyAndWritesNothing) {
  THBCICustomerAdaptor empty(nullptr);
  empty.SetUserID(QStringLiteral("x"));
  empty.SetCustomerID(QStringLiteral("y"));
  empty.Save();
  EXPECT_EQ(empty.GetUserID(), QString());
  EXPECT_FALSE(QFile::exists(temp.file->Path()));
}

TEST_F(HBCIBankingTest, SaveCommitsAndSwallowsAFailure) {
  const auto contact = temp.addContact({{"Contact", "Alpha"}, {"UserID", "alt"}});
  THBCICustomerAdaptor adaptor(contact);
  adaptor.SetUserID(QStringLiteral("neu"));
  adaptor.SetCustomerID(QStringLiteral("kunde"));
  adaptor.Save();
  // Reads through the store again, so both setters and Save have to work for the new values to
  // appear.
  const THBCICustomerAdaptor reloaded(temp.contacts()->Item(0));
  EXPECT_EQ(reloaded.GetUserID(), QStringLiteral("neu"));
  EXPECT_EQ(reloaded.GetCustomerID(), QStringLiteral("kunde"));

  // A folder where the file should be: the commit fails, Save does not raise.
  ASSERT_TRUE(QFile::remove(temp.file->Path()));
  // The file has to be removed first, since a folder cannot be created under a name that a file
  // still holds.
  ASSERT_TRUE(QDir().mkpath(temp.file->Path()));
  EXPECT_NO_THROW(adaptor.Save());
}

TEST_F(HBCIBankingTest, BicQueriesTakeOnlyLettersAndDigits) {
  struct Case {
    const char* bic;
    const char* bankCode;
  };
  // A shortened BIC matches by its beginning: TESTDEFF2 still leads to 22222222, while plain
  // TESTDEFF gives 11111111. Lower case, blanks, quotes and brackets make the query come back
  // empty, even where the text starts with a known BIC.
  for (const Case& c : std::initializer_list<Case>{{"TESTDEFF222", "22222222"},
                                                   {"TESTDEFF2", "22222222"},
                                                   {"TESTDEFF", "11111111"},
                                                   {"", ""},  // would match the first bank
                                                   {"TESTDEFF')]", ""},
                                                   {"TESTDEFF'", ""},
                                                   {"testdeff", ""},
                                                   {"TEST DEFF", ""},
                                                   {"NOBANKXX", ""}}) {
    // A failed query still returns an object, one with an empty bank code. Callers test GetBLZ()
    // rather than the pointer.
    const auto info = banking.GetInfomationForBIC(QString::fromUtf8(c.bic));
    EXPECT_EQ(info->GetBLZ(), QString::fromUtf8(c.bankCode)) << c.bic;
  }
  // GetBankName accepts a bank code as well as a BIC, and gives an empty name for an unknown bank.
  EXPECT_EQ(banking.GetBankName(QStringLiteral("22222222")), QStringLiteral("Zweite Testbank"));
  EXPECT_EQ(banking.GetBankName(QStringLiteral("TESTDEFF222")), QStringLiteral("Zweite Testbank"));
  EXPECT_EQ(banking.GetBankName(QStringLiteral("99999999")), QString());
}

TEST_F(HBCIBankingTest, FindBicIgnoresBlanksAndDoesNotAskForNothing) {
  bool good = true;
  // Blanks are removed throughout, not just at the ends: " 2222 2222 " becomes 22222222.
  EXPECT_EQ(banking.FindBIC(QStringLiteral(" 2222 2222 "), good), QStringLiteral("TESTDEFF222"));
  EXPECT_TRUE(good);
  // good is still true from the previous call, so this also checks that FindBIC clears the flag
  // itself when nothing remains to be asked.
  EXPECT_EQ(banking.FindBIC(QStringLiteral("   "), good), QString());
  EXPECT_FALSE(good);
  EXPECT_EQ(banking.FindBIC(QStringLiteral("33333333"), good), QString());
  EXPECT_FALSE(good);
}

TEST_F(HBCIBankingTest, PinTanNeedsAnAddressAndAnIdOtherThanNotAssigned) {
  struct Case {
    const char* xml;
    bool supports;
  };
  // A missing ID is no obstacle, as the first row shows; only the text "(nicht belegt)" rules the
  // service out. An empty address does so even with a valid ID.
  for (const Case& c : std::initializer_list<Case>{
           {"<BANK><PTAN><URL>https://x.example</URL></PTAN></BANK>", true},
           {"<BANK><PTAN><ID>1</ID><URL>https://x.example</URL></PTAN></BANK>", true},
           {"<BANK><PTAN><ID>(nicht belegt)</ID><URL>https://x.example</URL></PTAN></BANK>", false},
           {"<BANK><PTAN><ID>1</ID><URL></URL></PTAN></BANK>", false},
           {"<BANK><PTAN/></BANK>", false},
       }) {
    EXPECT_EQ(THBCIBlzBankInfo(banking.GetBlzInfo(), QString::fromUtf8(c.xml)).SupportsPinTan(), c.supports) << c.xml;
  }
  // The PIN/TAN service of a branch counts for its bank code.
  EXPECT_TRUE(banking.GetInfomationForBLZ(QStringLiteral("11111111"))->SupportsPinTan());
  // An unknown bank code also yields an object that can be queried, and it supports nothing.
  EXPECT_FALSE(banking.GetInfomationForBLZ(QStringLiteral("99999999"))->SupportsPinTan());
}

TEST_F(HBCIBankingTest, ADirectoryRecordPrintsAsThirteenLines) {
  // CR LF separates the thirteen lines but does not follow the last one, unlike the contact
  // printout. Empty fields keep their label, so the line count does not depend on the record.
  EXPECT_EQ(banking.GetInfomationForBLZ(QStringLiteral("22222222"))->ToString(),
            QStringLiteral("BLZ: 22222222\r\nNAME: Zweite Testbank\r\nBIC: TESTDEFF222\r\nHBCI_IP: \r\nHBCI_SFX: \r\n"
                           "HBCI_VER: \r\nHBCI_USR: \r\nHBCI_ID: \r\nPTAN_URL: https://zweite.example/a\r\n"
                           "PTAN_SFX: \r\nPTAN_VER: 220\r\nPTAN_USR: \r\nPTAN_ID: "));
}

TEST(HBCIBankingInstalledData, PinTanFollowsTheDirectorysServices) {
  // Stops here if the data package is not installed, since the checks below would otherwise fail
  // with misleading messages.
  ASSERT_TRUE(QFile::exists(QString::fromLatin1(platform::banking::BankDirectory::kInstalledPath)))
      << "package libaqbanking-data";
  TemporaryBanking temp;
  THBCIBankingSetup setup = temp.setup();
  // Replaces the fixture directory with the installed one; contacts still go to temporary data.
  // The expected values therefore depend on the package's content and can change with it.
  setup.createBlzInfo = [] { return platform::banking::CreateBlzInfo(); };
  THBCIBanking banking(setup);
  const auto postbank = banking.GetInfomationForBLZ(QStringLiteral("10010010"));
  EXPECT_EQ(postbank->GetBIC(), QStringLiteral("PBNKDEFFXXX"));
  EXPECT_TRUE(postbank->SupportsPinTan());
  const auto commerzbank = banking.GetInfomationForBLZ(QStringLiteral("37040044"));
  // This bank has an HBCI address but no usable PIN/TAN service, so an HBCI address alone must not
  // count as PIN/TAN support.
  EXPECT_EQ(commerzbank->GetHbciIP(), QStringLiteral("hbci.commerzbank.de"));
  EXPECT_FALSE(commerzbank->SupportsPinTan());
}

TEST(HBCIBankingStartUp, TheCheckReportsAnUnusableStoreOrAMissingDirectory) {
  {
    TemporaryBanking temp;
    // The baseline: an empty string means no fault. It shows that a store not yet written is
    // acceptable.
    EXPECT_EQ(THBCIBanking(temp.setup()).EnsureDDBACFunctional(), QString());
  }
  {
    TemporaryBanking temp;
    // Creates an ordinary file under the name of the store's folder, so the folder cannot be made
    // and the store has no place to live.
    QFile blocker(QFileInfo(temp.file->Path()).absolutePath());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_NE(THBCIBanking(temp.setup()).EnsureDDBACFunctional(), QString());
  }
  {
    TemporaryBanking temp;
    // Nothing has been saved yet, so the folder must be created before a file can be placed in it.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(temp.file->Path()).absolutePath()));
    QFile unreadable(temp.file->Path());
    ASSERT_TRUE(unreadable.open(QIODevice::WriteOnly));
    // The file can be opened and is well-formed XML, so the reported fault has to come from its
    // content and not from access to it.
    unreadable.write("<contacts version=\"999\"/>");
    unreadable.close();
    const QString fault = THBCIBanking(temp.setup()).EnsureDDBACFunctional();
    EXPECT_NE(fault, QString());
  }
  {
    TemporaryBanking temp;
    THBCIBankingSetup setup = temp.setup();
    setup.directoryDataPath = temp.dir.filePath(QStringLiteral("missing/banks.data"));
    // The message must name the package, so that the user learns what to install.
    EXPECT_TRUE(THBCIBanking(setup).EnsureDDBACFunctional().contains(QStringLiteral("libaqbanking-data")));
  }
}

}  // namespace

namespace {

// The components' dialogs run through the setup's runner; a runner that fails
// stands for a dialog that could not be opened.
TEST(HBCIBankingDialogs, RunThroughTheRunnerAndAFailureIsShownAsAnErrorBox) {
  TemporaryBanking temp;
  int runs = 0;
  bool fail = false;
  THBCIBankingSetup setup = temp.setup();
  // Only counts the call and does not execute the dialog, so no window waits for input. Returning
  // Rejected plays a user who cancels.
  setup.dialogRunner = [&](QDialog&) {
    ++runs;
    if (fail) throw EBankingError(QStringLiteral("Die Kontaktdatei ist gesperrt."));
    return int(QDialog::Rejected);
  };
  THBCIBanking banking(setup);

  // A cancelled wizard gives no contact. A failed one below also returns null, so the return value
  // alone does not tell the two apart.
  EXPECT_EQ(banking.RunNewContactWizard(), nullptr);
  banking.RunContactsCPL();
  EXPECT_EQ(runs, 2);

  fail = true;
  // The callback turns a complaint from the prompter into a test failure.
  platform::ScriptedPrompter prompter([](const QString& m) { ADD_FAILURE() << m.toStdString(); });
  // The expected text is a fixed sentence for the dialog concerned, CR LF, and then the
  // exception's own message. The expectations are listed in the order of the two calls that
  // follow.
  prompter.expect(QStringLiteral("Fehler beim Aufruf des Dialoges zur HBCI-Konto-Einrichtung.\r\nDie Kontaktdatei ist "
                                 "gesperrt."),
                  platform::PromptButton::Ok);
  prompter.expect(QStringLiteral("Fehler beim Aufruf des Dialoges zur erweiterten HBCI-Einrichtung.\r\nDie "
                                 "Kontaktdatei ist gesperrt."),
                  platform::PromptButton::Ok);
  EXPECT_EQ(banking.RunNewContactWizard(), nullptr);
  banking.RunContactsCPL();
}

}  // namespace

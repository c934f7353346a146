/*
 * Exercises the contact store through its public calls, against a real file in a temporary folder.
 * The usual path is to create a contact, set its properties, commit it, and then load the file
 * again into new objects, so that the expectations test what was stored and not what the first
 * objects still hold. The bank is replaced by a scripted connection, or by one that has no dialog
 * at all. The tests on concurrent and killed writers start child processes that run contactWriter
 * on the same file. Other tests overwrite the file by hand to see how loading and committing
 * react.
 */
#include "platform/banking/BankingError.h"
#include "platform/banking/ContactStore.h"
#include "support/ChildProcess.h"
#include "support/ScriptedBankConnection.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <sys/stat.h>

#include <csignal>

namespace {

using namespace platform::banking;

// Every call makes a ContactStoreFile of its own, so two stores made for one path meet only
// through that path. Without a connection argument the store cannot synchronise, which is enough
// for tests that just read and write.
ContactStore storeAt(const QString& path, std::shared_ptr<BankConnection> connection = std::make_shared<NoBankConnection>()) {
  return ContactStore(std::make_shared<ContactStoreFile>(path), std::move(connection));
}

// Builds a new collection on every call, so commits made just before are seen. An exception from
// Load passes through to the caller; the test with a newer file version relies on that.
std::shared_ptr<BACContacts> loaded(const ContactStore& store) {
  auto contacts = store.CreateContacts();
  contacts->Load();
  return contacts;
}

// Keeps the order of the collection and keeps duplicates. The two-process test needs the
// duplicates to notice a contact stored twice.
QStringList contactNames(const ContactStore& store) {
  QStringList names;
  const auto contacts = loaded(store);
  for (int i = 0; i < contacts->Count(); ++i) names << contacts->Item(i)->Property(QStringLiteral("Contact"));
  return names;
}

// Flattens an account into 13 texts, so one comparison covers all of them and a failure prints the
// whole account. The order is fixed, because the expected lists are written by position.
QStringList describe(const BACAccount& account) {
  QStringList fields{account.AccountNumber(), account.SubAccountFeature(), account.CountryCode(), account.BankCode(),
                     account.Currency(),      account.HolderName(),        account.HolderName2(), account.AccountType(),
                     account.IbanBicAvailable() ? QStringLiteral("flag") : QStringLiteral("-"),
                     account.IBAN(),          account.BIC()};
  for (const char* code : {"HKSAL", "HKCCM"}) {
    const auto version = account.ParameterVersion(QString::fromLatin1(code));
    // A missing version becomes "-", which stays distinct from a stored version 0, shown as
    // "HKSAL0".
    fields << (version ? QString::fromLatin1(code) + QString::number(*version) : QStringLiteral("-"));
  }
  return fields;
}

mode_t modeOf(const QString& path) {
  // Zeroed first, so that a failed stat gives mode 0, which matches neither 0700 nor 0600 and
  // fails the expectation.
  struct stat st {};
  ::stat(QFile::encodeName(path).constData(), &st);
  // Drops the file type bits and keeps the permissions with setuid, setgid and sticky, so a stray
  // special bit fails the comparison as well.
  return st.st_mode & 07777;
}

// A file that cannot be opened gives the same empty array as an empty file. The polling loop in
// the killed-writer test uses this while the file may not be there yet; where existence matters,
// ask QFile::exists.
QByteArray contentOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces the whole content, since WriteOnly truncates. The folder must exist already, so the
// tests commit a contact first. The ASSERT leaves only this helper: the calling test goes on after
// a failure here.
void writeContent(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// Child: commits COUNT new contacts named PREFIX0.. one at a time.
int contactWriter(const QStringList& args) {
  // The arguments are the path, PREFIX and COUNT. The exit code tells the parent what happened: 2
  // for a wrong number of arguments, 1 for an error from the store, 0 when all commits went
  // through.
  if (args.size() != 3) return 2;
  const ContactStore store = storeAt(args[0]);
  try {
    for (int i = 0; i < args[2].toInt(); ++i) {
      // A new contact each round, so that every commit adds an entry to a file that another
      // process may have changed since the last round.
      const auto contact = store.CreateContact();
      contact->SetProperty(QStringLiteral("Contact"), args[1] + QString::number(i));
      contact->Commit();
    }
  } catch (const EBankingError&) {
    return 1;
  }
  return 0;
}
// The name must equal the one the tests pass to startChild.
ZAHLORA_TEST_CHILD("contact-writer", contactWriter);

// Gives every test its own data folder, so no test touches the contacts of the user who runs it.
// The environment variable belongs to the whole process, which is why the old value is kept and
// put back.
class ContactStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    previousDataHome_ = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", dir_.path().toLocal8Bit());
    // Must come after the variable is set, because the default path is derived from it.
    path_ = ContactStoreFile::DefaultPath();
  }
  // A variable that was not set before comes back as an empty one, which the XDG rules treat the
  // same way.
  void TearDown() override { qputenv("XDG_DATA_HOME", previousDataHome_); }

  // Removes the folder with everything in it when the fixture is destroyed.
  QTemporaryDir dir_;
  QByteArray previousDataHome_;
  QString path_;
};

// Pins the default location: with a different one, contacts already stored would no longer be
// found.
TEST_F(ContactStoreTest, TheStoreLivesInTheDataFolder) {
  EXPECT_EQ(path_, dir_.path() + QStringLiteral("/Vanto Software/Zahlora/banking/contacts.xml"));
}

TEST_F(ContactStoreTest, AContactKeepsEverythingAcrossReload) {
  auto bank = std::make_shared<testsupport::ScriptedBankConnection>();
  BACSegment sal(QStringLiteral("HISALS"), 5, 12, 3);
  sal.SetElement(QStringLiteral("Maximale Anzahl Auftraege"), 1, QStringLiteral("1"));
  sal.SetElement(QStringLiteral("Parameter1"), QStringLiteral("Zeitraum1"), QStringLiteral("90"));
  // The length 5 is given because the array starts with a zero byte, where a C string would end.
  // Bytes 0 and 1 are not allowed in XML 1.0 text even when escaped, and the other three are
  // markup, so plain text storage would not bring them back.
  sal.SetElementBytes(QStringLiteral("Roh1"), 1, QByteArray("\x00\x01<&>", 5));
  BACSegment ccm(QStringLiteral("HICCMS"), 1, 13, 3);
  // The number in each pair is kept apart from the one inside the segment: ccm is built with 1 but
  // filed under 0. The lookups after the reload depend on this difference.
  bank->answer.bankParameters = {{5, sal}, {0, ccm}};
  AccountRecord giro;
  giro.accountNumber = QStringLiteral("0532013000");
  giro.countryCode = QStringLiteral("280");
  giro.bankCode = QStringLiteral("37040044");
  giro.currency = QStringLiteral("EUR");
  // Umlauts, angle brackets, ampersand and, below, quotes check both the encoding and the escaping
  // of the file.
  giro.holderName = QStringLiteral("Müller & Söhne <GmbH>");
  giro.holderName2 = QStringLiteral("z. Hd. \"Frau\" Meier");
  giro.accountType = QStringLiteral("Girokonto");
  giro.iban = QStringLiteral("DE89370400440532013000");
  giro.bic = QStringLiteral("COBADEFFXXX");
  giro.parameterVersions = {{QStringLiteral("HKSAL"), 5}, {QStringLiteral("HKCCM"), 1}};
  // Copied once giro is complete, so only the differences follow. A field set on giro below this
  // line would not reach savings.
  AccountRecord savings = giro;
  savings.accountNumber = QStringLiteral("0532013001");
  savings.subAccountFeature = QStringLiteral("01");
  savings.accountType = QStringLiteral("Sparkonto");
  savings.bic.clear();  // an IBAN alone does not set the flag
  // Contradicts the missing BIC on purpose. The account is expected back without the flag, while
  // giro, where the field is never touched, is expected with it: the flag follows from IBAN and
  // BIC both being present.
  savings.ibanBicAvailable = true;
  savings.parameterVersions.clear();
  bank->answer.accounts = {giro, savings};

  const ContactStore store = storeAt(path_, bank);
  const auto contact = store.CreateContact();
  // Used twice, to fill the contact and to check the reloaded one. The empty CustomerID is there
  // to show that an empty value reads back as empty.
  const QList<std::pair<QString, QString>> properties = {
      {QStringLiteral("Contact"), QStringLiteral("Firmenkonto <Müller & Söhne>")},
      {QStringLiteral("BankCode"), QStringLiteral("37040044")},
      {QStringLiteral("UserID"), QStringLiteral("user 1")},
      {QStringLiteral("CustomerID"), QString()},
      {QStringLiteral("CountryCode"), QStringLiteral("280")},
      {QStringLiteral("CommunicationsAddress"), QStringLiteral("https://bank.example/hbci?a=1&b=2")},
  };
  for (const auto& [name, value] : properties) contact->SetProperty(name, value);
  // Zero means success. The remaining checks need the scripted answer in the contact, so the test
  // stops here otherwise, with the reason in its output.
  ASSERT_EQ(contact->Synchronize(), 0) << contact->LastErrorText().toStdString();
  EXPECT_EQ(bank->asked, QStringList{QStringLiteral("37040044/user 1")});
  const auto added = store.CreateAccount();
  added->SetHolderName(QStringLiteral("Neu"));
  added->SetAccountNumber(QStringLiteral("42"));
  added->SetBankCode(QStringLiteral("37040044"));
  // Joins the contact's account list after the two accounts from the bank and so ends up at index
  // 2. The commit of the contact stores it; the account needs no commit of its own.
  added->SetOwner(contact);
  contact->Commit();

  // Read through another store with no bank behind it, so the parameters and accounts can only
  // come from the file.
  const auto contacts = loaded(storeAt(path_));
  ASSERT_EQ(contacts->Count(), 1);
  const auto reloaded = contacts->Item(0);
  EXPECT_EQ(reloaded->ID(), contact->ID());
  for (const auto& [name, value] : properties) EXPECT_EQ(reloaded->Property(name), value) << name.toStdString();
  EXPECT_EQ(reloaded->Property(QStringLiteral("NeedSynchronisation")), QStringLiteral("0"));
  EXPECT_EQ(reloaded->BankCode(), QStringLiteral("37040044"));
  EXPECT_EQ(reloaded->UserID(), QStringLiteral("user 1"));

  ASSERT_EQ(reloaded->BankParameterCount(), 2);
  EXPECT_EQ(reloaded->FindBankParameter(QStringLiteral("HISALS"), 5), 0);
  EXPECT_EQ(reloaded->FindBankParameter(QStringLiteral("HICCMS"), 0), 1);
  // The segment itself carries 1, but the search goes by the number it was filed under, which is
  // 0.
  EXPECT_EQ(reloaded->FindBankParameter(QStringLiteral("HICCMS"), 1), -1);
  EXPECT_EQ(*reloaded->BankParameter(0), sal);
  EXPECT_EQ(*reloaded->BankParameter(1), ccm);
  EXPECT_EQ(reloaded->BankParameterVersion(1), 0);

  ASSERT_EQ(reloaded->AccountCount(), 3);
  EXPECT_EQ(describe(*reloaded->Account(0)),
            QStringList({"0532013000", "", "280", "37040044", "EUR", "Müller & Söhne <GmbH>", "z. Hd. \"Frau\" Meier",
                         "Girokonto", "flag", "DE89370400440532013000", "COBADEFFXXX", "HKSAL5", "HKCCM1"}));
  EXPECT_EQ(describe(*reloaded->Account(1)),
            QStringList({"0532013001", "01", "280", "37040044", "EUR", "Müller & Söhne <GmbH>", "z. Hd. \"Frau\" Meier",
                         "Sparkonto", "-", "DE89370400440532013000", "", "-", "-"}));
  EXPECT_EQ(describe(*reloaded->Account(2)),
            QStringList({"42", "", "", "37040044", "", "Neu", "", "", "-", "", "", "-", "-"}));
  EXPECT_EQ(reloaded->Account(2)->Owner(), reloaded);
  // Three accounts have the indexes 0 to 2, so 3 is the first one out of range.
  EXPECT_THROW(reloaded->Account(3), EBankingError);
}

// Creating objects and linking them changes memory only. The file changes at a commit, and a
// second commit of the same contact updates its entry instead of adding another.
TEST_F(ContactStoreTest, ANewContactAndItsNewAccountAreStoredFromTheNextCommit) {
  const ContactStore store = storeAt(path_);
  const auto first = store.CreateContact();
  const auto second = store.CreateContact();
  EXPECT_EQ(first->Property(QStringLiteral("NeedSynchronisation")), QStringLiteral("1"));
  EXPECT_FALSE(first->ID().isEmpty());
  EXPECT_NE(first->ID(), second->ID());
  EXPECT_EQ(loaded(store)->Count(), 0);
  // Neither creating contacts nor loading an absent file may create one.
  EXPECT_FALSE(QFile::exists(path_));

  first->SetProperty(QStringLiteral("Contact"), QStringLiteral("Eins"));
  first->Commit();
  const auto account = store.CreateAccount();
  EXPECT_EQ(account->Owner(), nullptr);
  account->SetAccountNumber(QStringLiteral("1234567"));
  account->SetOwner(first);
  EXPECT_EQ(first->AccountCount(), 1);
  // The account already counts for the contact in memory, but the file still holds the state of
  // the last commit.
  EXPECT_EQ(loaded(store)->Item(0)->AccountCount(), 0);
  first->SetProperty(QStringLiteral("Contact"), QStringLiteral("Eins, geändert"));
  first->Commit();
  second->Commit();

  const auto contacts = loaded(store);
  // Three commits, two contacts: the repeated commit of the first one found its entry again.
  ASSERT_EQ(contacts->Count(), 2);
  EXPECT_EQ(contacts->Item(0)->Property(QStringLiteral("Contact")), QStringLiteral("Eins, geändert"));
  ASSERT_EQ(contacts->Item(0)->AccountCount(), 1);
  EXPECT_EQ(contacts->Item(0)->Account(0)->AccountNumber(), QStringLiteral("1234567"));
  EXPECT_EQ(contacts->Item(1)->Property(QStringLiteral("NeedSynchronisation")), QStringLiteral("1"));

  // An account moves with its owner.
  account->SetOwner(second);
  // An account is in one owner's list at a time, so setting the new owner must also take it out of
  // the old list.
  EXPECT_EQ(first->AccountCount(), 0);
  EXPECT_EQ(second->AccountCount(), 1);
  EXPECT_THROW(account->SetOwner(nullptr), EBankingError);
}

TEST_F(ContactStoreTest, TheFolderIsPrivateAndTheFileReadableByTheUserOnly) {
  // With this mask, files and folders created with the usual modes would come out as 0644 and
  // 0755. The stricter modes expected below must therefore be set by the store itself. The mask
  // applies to the whole process and is restored right after the commit.
  const mode_t previous = ::umask(022);
  storeAt(path_).CreateContact()->Commit();
  ::umask(previous);
  EXPECT_EQ(modeOf(QFileInfo(path_).absolutePath()), mode_t(0700));
  EXPECT_EQ(modeOf(path_), mode_t(0600));
  EXPECT_FALSE(QFile::exists(path_ + QStringLiteral(".lock")));
}

// Both children commit to one file at the same time. A commit that wrote back a list read before
// the other's last commit would drop that contact, and names would be missing at the end.
TEST_F(ContactStoreTest, TwoProcessesCommittingDifferentContactsLoseNeither) {
  constexpr int kPerWriter = 40;
  QProcess a, b;
  testsupport::startChild(a, QStringLiteral("contact-writer"), {path_, QStringLiteral("a"), QString::number(kPerWriter)});
  testsupport::startChild(b, QStringLiteral("contact-writer"), {path_, QStringLiteral("b"), QString::number(kPerWriter)});
  for (QProcess* child : {&a, &b}) {
    ASSERT_TRUE(child->waitForFinished(60000));
    EXPECT_EQ(child->exitCode(), 0) << child->readAllStandardError().constData();
  }
  const QStringList names = contactNames(storeAt(path_));
  QSet<QString> expected;
  for (int i = 0; i < kPerWriter; ++i) expected << QStringLiteral("a%1").arg(i) << QStringLiteral("b%1").arg(i);
  // The size reveals contacts stored twice, which the set below would swallow; the set reveals
  // missing or wrong names.
  EXPECT_EQ(names.size(), 2 * kPerWriter);
  EXPECT_EQ(QSet<QString>(names.cbegin(), names.cend()), expected);
}

TEST_F(ContactStoreTest, AKilledWriterLeavesAReadableFile) {
  const auto kept = storeAt(path_).CreateContact();
  kept->SetProperty(QStringLiteral("Contact"), QStringLiteral("bleibt"));
  kept->Commit();
  QProcess writer;
  // Far more contacts than can be written before the kill, so the writer is caught in the middle
  // of its work.
  testsupport::startChild(writer, QStringLiteral("contact-writer"), {path_, QStringLiteral("k"), QStringLiteral("1000000")});
  ASSERT_TRUE(writer.waitForStarted());
  // Kill it once it has written its first contacts, however busy the machine is.
  QDeadlineTimer started(30000);
  while (!started.hasExpired() && !contentOf(path_).contains("\"k3\"")) QThread::msleep(20);
  ::kill(pid_t(writer.processId()), SIGKILL);
  // The writer must be gone before the names are read: the last check counts on nobody else adding
  // contacts.
  ASSERT_TRUE(writer.waitForFinished(10000));

  const QStringList names = contactNames(storeAt(path_));
  EXPECT_TRUE(names.contains(QStringLiteral("bleibt")));
  // When the wait ends on k3, k0 is already three commits old.
  EXPECT_TRUE(names.contains(QStringLiteral("k0")));
  // A half-written file would have been moved aside and read as empty, so its absence shows that
  // the file still parsed.
  EXPECT_FALSE(QFile::exists(path_ + QStringLiteral(".corrupt")));
  // The killed writer's lock does not block the next commit.
  storeAt(path_).CreateContact()->Commit();
  EXPECT_EQ(contactNames(storeAt(path_)).size(), names.size() + 1);
}

TEST_F(ContactStoreTest, AnUnparsableFileIsKeptAsideAndTheStoreReadsEmpty) {
  // No content, no XML, XML cut off inside a tag, a wrong root element, and the right root without
  // a version. The last two are well-formed, so the store has to check more than the syntax.
  const QByteArray broken[] = {
      "",
      "not xml at all",
      "<?xml version=\"1.0\"?><contacts version=\"1\"><contact id=\"x\"><property name=\"Contact\"",
      "<?xml version=\"1.0\"?><kontakte version=\"1\"/>",
      "<?xml version=\"1.0\"?><contacts/>",
  };
  for (const QByteArray& content : broken) {
    const ContactStore store = storeAt(path_);
    // Creates the folder and the file, which writeContent then overwrites.
    store.CreateContact()->Commit();
    writeContent(path_, content);
    EXPECT_EQ(loaded(store)->Count(), 0) << content.constData();
    // Each round must replace the file set aside by the round before.
    EXPECT_EQ(contentOf(path_ + QStringLiteral(".corrupt")), content);
    EXPECT_FALSE(QFile::exists(path_));
    store.CreateContact()->Commit();
    // Exactly one: the contacts from before the damage are in the file set aside, and the new file
    // starts with this commit.
    EXPECT_EQ(loaded(store)->Count(), 1) << content.constData();
  }
}

// Well-formed but of version 2, so it is not damaged and must not be set aside. A commit has to
// fail too, because rewriting the file could lose what this version does not understand.
TEST_F(ContactStoreTest, AFileOfANewerVersionIsNeitherReadNorChanged) {
  const ContactStore store = storeAt(path_);
  store.CreateContact()->Commit();
  const QByteArray newer = "<?xml version=\"1.0\"?><contacts version=\"2\"><contact id=\"x\"/></contacts>";
  writeContent(path_, newer);
  EXPECT_THROW(loaded(store), EBankingError);
  EXPECT_THROW(store.CreateContact()->Commit(), EBankingError);
  EXPECT_EQ(contentOf(path_), newer);
  EXPECT_FALSE(QFile::exists(path_ + QStringLiteral(".corrupt")));
}

TEST_F(ContactStoreTest, TheCustomerStoreFindsByBankCodeAndUserIDOrByContactName) {
  const ContactStore store = storeAt(path_);
  const struct {
    const char* name;
    const char* bankCode;
    const char* userId;
    const char* country;
  } stored[] = {
      {"Upper", "10010010", "USER", "280"},
      {"Lower", "10010010", "user", "280"},
      {"Abroad", "10010010", "abroad", "040"},
  };
  for (const auto& s : stored) {
    const auto contact = store.CreateContact();
    contact->SetProperty(QStringLiteral("Contact"), QString::fromLatin1(s.name));
    contact->SetProperty(QStringLiteral("BankCode"), QString::fromLatin1(s.bankCode));
    contact->SetProperty(QStringLiteral("UserID"), QString::fromLatin1(s.userId));
    contact->SetProperty(QStringLiteral("CountryCode"), QString::fromLatin1(s.country));
    contact->Commit();
  }
  const auto banking = store.CreateBanking();
  const auto nameOf = [&](int index) { return banking->Customer(index)->Property(QStringLiteral("Contact")); };
  EXPECT_EQ(nameOf(banking->FindCustomer(280, QStringLiteral("10010010"), QStringLiteral("user"))), QStringLiteral("Lower"));
  EXPECT_EQ(nameOf(banking->FindCustomer(280, QStringLiteral("10010010"), QStringLiteral("USER"))), QStringLiteral("Upper"));
  // The contact exists, but with country 040, so the search for 280 must miss it.
  EXPECT_EQ(banking->FindCustomer(280, QStringLiteral("10010010"), QStringLiteral("abroad")), -1);
  EXPECT_FALSE(banking->LastErrorText().isEmpty());
  // Matches neither "USER" nor "user": upper and lower case count, and there is no fallback to a
  // near match.
  EXPECT_EQ(banking->FindCustomer(280, QStringLiteral("10010010"), QStringLiteral("User")), -1);
  EXPECT_EQ(nameOf(banking->FindCustomerByName(QStringLiteral("Lower"))), QStringLiteral("Lower"));
  EXPECT_EQ(banking->FindCustomerByName(QStringLiteral("lower")), -1);
  EXPECT_THROW(banking->Customer(5), EBankingError);

  EXPECT_TRUE(banking->RemoveCustomer(280, QStringLiteral("10010010"), QStringLiteral("user")));
  // The names are loaded from the file, so the removal was stored without a separate commit.
  // "Upper" stays although it differs only in case.
  EXPECT_EQ(contactNames(store), QStringList({"Upper", "Abroad"}));
  EXPECT_FALSE(banking->RemoveCustomer(280, QStringLiteral("10010010"), QStringLiteral("user")));
  EXPECT_FALSE(banking->LastErrorText().isEmpty());
}

TEST_F(ContactStoreTest, SynchronisingThatFailsKeepsTheReasonAndChangesNothing) {
  auto failing = std::make_shared<testsupport::ScriptedBankConnection>();
  failing->failure = QStringLiteral("Der Bankserver antwortet nicht.");
  // Runs the same checks for a connection without a dialog and for one that reports a failure. The
  // pairs name their types in full because both entries must have one type, although the
  // connections differ.
  for (const auto& [connection, reason] :
       {std::pair<std::shared_ptr<BankConnection>, QString>{std::make_shared<NoBankConnection>(),
                                                            NoBankConnection::kNoDialogReason},
        std::pair<std::shared_ptr<BankConnection>, QString>{failing, failing->failure}}) {
    const ContactStore store = storeAt(path_, connection);
    const auto contact = store.CreateContact();
    contact->SetProperty(QStringLiteral("BankCode"), QStringLiteral("10010010"));
    contact->Commit();
    // Taken after the commit, so any later difference comes from the failed attempts.
    const QByteArray before = contentOf(path_);
    EXPECT_NE(contact->Synchronize(), 0);
    EXPECT_TRUE(contact->LastErrorText().contains(reason)) << contact->LastErrorText().toStdString();
    EXPECT_EQ(contact->Property(QStringLiteral("NeedSynchronisation")), QStringLiteral("1"));
    const auto banking = store.CreateBanking();
    EXPECT_FALSE(banking->SynchronizeCustomer(contact));
    EXPECT_TRUE(banking->LastErrorText().contains(reason));
    // A null contact is answered with false, not with an exception.
    EXPECT_FALSE(banking->SynchronizeCustomer(nullptr));
    EXPECT_EQ(contentOf(path_), before);
  }
}

}  // namespace

/*
 * These tests drive the new contact wizard and the contacts administration dialog as a user would,
 * by typing into named child widgets and clicking buttons, and then check what reached the contact
 * store. Each test has its own contacts file in a temporary folder. Some tests build the dialog
 * directly; others start it through the banking object, whose DialogRunner callback receives the
 * dialog, operates it and returns its result. Results are read back through a newly made store, so
 * that a check sees committed data and not the objects the dialog was editing. Widgets are found
 * by object name, so renaming one in a dialog breaks the tests that use it.
 */
#include "support/LayoutFit.h"
#include "platform/Prompter.h"
#include "platform/banking/BACAccount.h"
#include "platform/banking/BlzInfo.h"
#include "platform/banking/ContactStore.h"
#include "platform/banking/ContactsAdministrationDialog.h"
#include "platform/banking/NewContactWizard.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace platform;
using namespace platform::banking;

// The name comes from the installed bank data, since the wizard tests use CreateBlzInfo without a
// directory of their own. It has to follow the data when the bank's entry changes there.
const QString kPostbank = QStringLiteral("Postbank Ndl der Deutsche Bank");

// Turns a complaint of the scripted prompter into a failure of the running test without ending it.
ScriptedPrompter::FailureReporter failTest() {
  return [](const QString& message) { ADD_FAILURE() << message.toStdString(); };
}

// Searches the whole widget tree below parent by object name and type. gtest's ASSERT macros need
// a function returning void, so a missing widget is reported with EXPECT and returned as null.
template <typename Widget>
Widget* child(QWidget& parent, const char* name) {
  auto* found = parent.findChild<Widget*>(QString::fromLatin1(name));
  EXPECT_NE(found, nullptr) << name;
  return found;
}

// Replaces the edit's text as typing does (textEdited fires).
void type(QLineEdit* edit, const QString& text) {
  // insert replaces the selection, so the new text takes the place of the old and an empty text
  // clears the edit. setText would not do here, because it does not emit textEdited.
  edit->selectAll();
  edit->insert(text);
}

QString labelText(QWidget& parent, const char* name) { return child<QLabel>(parent, name)->text(); }

void saveScreenshot(QWidget& widget, const QString& name) {
  const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
  // Saving an image does not create folders, so the path is made first.
  QDir().mkpath(folder);
  // The picture is taken before the layout check, so it shows the widget just as the test left it.
  EXPECT_TRUE(widget.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
  layoutfit::expectFieldsWholeAtBothSizes(&widget, name);
}

// All stores made within one test share the same contacts file object, which is how data committed
// by a dialog becomes visible to the checks. dir is declared before file because the file's path
// is taken from it.
class ContactDialogs : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  std::shared_ptr<ContactStoreFile> file = std::make_shared<ContactStoreFile>(dir.filePath(QStringLiteral("contacts.xml")));

  // Each call gives a new store over the shared file, with no real bank connection behind it. The
  // runner stands in for the user of a dialog; tests that do not open one through the banking
  // object leave it empty.
  ContactStore store(DialogRunner runner = {}) const {
    return ContactStore(file, std::make_shared<NoBankConnection>(), std::move(runner));
  }

  // Loads the contacts anew on each call. The shared pointers keep the contacts usable after the
  // collection they came from is gone.
  QList<std::shared_ptr<BACContact>> storedContacts() const {
    auto contacts = store().CreateContacts();
    contacts->Load();
    QList<std::shared_ptr<BACContact>> list;
    for (int i = 0; i < contacts->Count(); ++i) list << contacts->Item(i);
    return list;
  }

  QStringList storedNames() const {
    QStringList names;
    for (const auto& contact : storedContacts()) names << contact->Property(QStringLiteral("Contact"));
    return names;
  }

  // Two contacts; the second has an account and a bank parameter.
  void storeTwoContacts() {
    ContactRecord first{QStringLiteral("id-1"),
                        {{QStringLiteral("Contact"), QStringLiteral("Sparkasse privat")},
                         {QStringLiteral("BankCode"), QStringLiteral("37050198")},
                         {QStringLiteral("UserID"), QStringLiteral("anna")},
                         {QStringLiteral("CountryCode"), QStringLiteral("280")}},
                        {},
                        {}};
    // The administration test expects this segment back as one table row: the name HICCMS, the
    // number 3 it is stored under below, and its element as "MaximaleAnzahlAuftraege1 = 1".
    BACSegment parameter(QStringLiteral("HICCMS"), 1);
    parameter.SetElement(QStringLiteral("MaximaleAnzahlAuftraege1"), 1, QStringLiteral("1"));
    AccountRecord account;
    account.accountNumber = QStringLiteral("532013000");
    account.bankCode = QStringLiteral("37040044");
    account.currency = QStringLiteral("EUR");
    account.holderName = QStringLiteral("Anna Beispiel");
    account.accountType = QStringLiteral("Girokonto");
    account.iban = QStringLiteral("DE89370400440532013000");
    account.bic = QStringLiteral("COBADEFFXXX");
    ContactRecord second{QStringLiteral("id-2"),
                         {{QStringLiteral("Contact"), QStringLiteral("Firmenkonto")},
                          {QStringLiteral("BankCode"), QStringLiteral("37040044")},
                          {QStringLiteral("BankName"), QStringLiteral("Commerzbank")},
                          {QStringLiteral("UserID"), QStringLiteral("firma1")},
                          {QStringLiteral("CustomerID"), QStringLiteral("K-100")},
                          {QStringLiteral("CommunicationsAddress"), QStringLiteral("https://fints.example.de/fints")},
                          {QStringLiteral("HBCIVersion"), QStringLiteral("300")},
                          {QStringLiteral("CountryCode"), QStringLiteral("280")}},
                         {{3, parameter}},
                         {account}};
    // The IDs are fixed, so committing again replaces these contacts instead of adding more. The
    // deletion test relies on this when it calls the method in each round and still expects two
    // contacts.
    file->Commit(first);
    file->Commit(second);
  }
};

}  // namespace

// Walks through both pages once, from the bank code to the stored contact. The Next and Finish
// buttons serve as the sign of whether the input so far is acceptable.
TEST_F(ContactDialogs, TheWizardShowsTheBankOfTheTypedCodeAndFinishCommitsThePinTanContact) {
  NewContactWizard wizard(store(), CreateBlzInfo());
  wizard.show();
  QAbstractButton* next = wizard.button(QWizard::NextButton);
  EXPECT_FALSE(next->isEnabled());
  // The key file and chip card choices are visible but cannot be picked, which leaves PIN/TAN as
  // the preselected way.
  EXPECT_FALSE(child<QRadioButton>(wizard, "rbKeyFile")->isEnabled());
  EXPECT_FALSE(child<QRadioButton>(wizard, "rbChipCard")->isEnabled());
  EXPECT_TRUE(child<QRadioButton>(wizard, "rbPinTan")->isChecked());

  auto* bankCode = child<QLineEdit>(wizard, "edtBankCode");
  struct Case {
    const char* typed;
    QString name;
    bool usable;
  };
  // The rejected codes are too short, unknown or contain a letter. The usable one must stay last,
  // because the rest of the test goes on with the bank it leaves in the wizard.
  for (const Case& c : {Case{"1001001", QString(), false}, Case{"99999999", QString(), false},
                        Case{"1001001x", QString(), false}, Case{"10010010", kPostbank, true}}) {
    SCOPED_TRACE(c.typed);
    type(bankCode, QString::fromLatin1(c.typed));
    EXPECT_EQ(labelText(wizard, "txtBankName"), c.name);
    EXPECT_EQ(next->isEnabled(), c.usable);
  }
  EXPECT_EQ(bankCode->text(), QStringLiteral("10010010"));
  EXPECT_EQ(labelText(wizard, "txtBic"), QStringLiteral("PBNKDEFFXXX"));
  // Read from the label instead of being written out here, so the test follows the installed data.
  // The same text is expected later as the stored CommunicationsAddress.
  const QString pinTanAddress = labelText(wizard, "txtPinTanAddress");
  EXPECT_TRUE(pinTanAddress.startsWith(QStringLiteral("https://"))) << pinTanAddress.toStdString();
  saveScreenshot(wizard, QStringLiteral("NewContactWizard-bank"));

  next->click();
  auto* contactName = child<QLineEdit>(wizard, "edtContact");
  // The second page proposes the bank's name as the contact name, but Finish stays disabled
  // because there is no user ID yet.
  EXPECT_EQ(contactName->text(), kPostbank);
  QAbstractButton* finish = wizard.button(QWizard::FinishButton);
  EXPECT_FALSE(finish->isEnabled());
  type(child<QLineEdit>(wizard, "edtUserID"), QStringLiteral("1234567890"));
  type(contactName, QStringLiteral("Postbank Giro"));
  EXPECT_TRUE(finish->isEnabled());
  saveScreenshot(wizard, QStringLiteral("NewContactWizard-user"));
  finish->click();

  EXPECT_EQ(wizard.result(), QDialog::Accepted);
  // Ends the test here on failure, since the contact is dereferenced below.
  ASSERT_NE(wizard.Contact(), nullptr);
  const auto stored = storedContacts();
  ASSERT_EQ(stored.size(), 1);
  EXPECT_EQ(stored[0]->ID(), wizard.Contact()->ID());
  const auto directory = CreateBlzInfo();
  // The expected version is looked up rather than fixed, so it fits whatever the directory holds.
  // In the data as BankDirectoryTest expects it, this bank has no such value and the stored
  // HBCIVersion is empty too.
  const QString pinTanVersion =
      directory->EvaluateXPath(directory->GetBankInfo(QStringLiteral("10010010")), QStringLiteral("//BANK/PTAN/VER"));
  // CountryCode and NeedSynchronisation were not typed by the test; the wizard has to set them
  // itself. CustomerID was left blank and must be stored as empty, not filled with the user ID.
  const QList<std::pair<const char*, QString>> expected{{"Contact", QStringLiteral("Postbank Giro")},
                                                        {"BankCode", QStringLiteral("10010010")},
                                                        {"CountryCode", QStringLiteral("280")},
                                                        {"UserID", QStringLiteral("1234567890")},
                                                        {"CustomerID", QString()},
                                                        {"BankName", kPostbank},
                                                        {"CommunicationsAddress", pinTanAddress},
                                                        {"HBCIVersion", pinTanVersion},
                                                        {"NeedSynchronisation", QStringLiteral("1")}};
  for (const auto& [name, value] : expected) {
    EXPECT_EQ(stored[0]->Property(QString::fromLatin1(name)), value) << name;
  }
}

TEST_F(ContactDialogs, TheBankingObjectsWizardGivesTheCommittedContactAndNothingOnCancel) {
  // Captured by reference, so a single banking object can be cancelled on the first run and
  // finished on the second.
  bool finish = false;
  const auto banking = store([&finish](QDialog& dialog) {
                         // The runner gets a plain QDialog. The cast to a reference throws if the
                         // banking object opened something other than a wizard.
                         auto& wizard = dynamic_cast<QWizard&>(dialog);
                         wizard.show();
                         type(child<QLineEdit>(wizard, "edtBankCode"), QStringLiteral("10010010"));
                         wizard.next();
                         type(child<QLineEdit>(wizard, "edtUserID"), QStringLiteral("4711"));
                         type(child<QLineEdit>(wizard, "edtCustomerID"), QStringLiteral("K4711"));
                         if (finish) {
                           wizard.button(QWizard::FinishButton)->click();
                         } else {
                           wizard.button(QWizard::CancelButton)->click();
                         }
                         return wizard.result();
                       }).CreateBanking();

  // A cancelled wizard gives null and must leave nothing in the store, although all its fields
  // were filled in.
  EXPECT_EQ(banking->RunNewContactWizard(nullptr), nullptr);
  EXPECT_TRUE(storedContacts().isEmpty());

  finish = true;
  const auto contact = banking->RunNewContactWizard(nullptr);
  ASSERT_NE(contact, nullptr);
  // The contact is looked up by country, bank code and user ID in the same banking object that ran
  // the wizard, so it has to know the new contact without being created again.
  const int index = banking->FindCustomer(280, QStringLiteral("10010010"), QStringLiteral("4711"));
  ASSERT_GE(index, 0);
  EXPECT_EQ(banking->Customer(index)->ID(), contact->ID());
  EXPECT_EQ(banking->Customer(index)->Property(QStringLiteral("CustomerID")), QStringLiteral("K4711"));
}

TEST_F(ContactDialogs, TheAdministrationShowsAContactsDataAndCommitsEditsOnlyOnOk) {
  storeTwoContacts();
  // The cancelled round must come first. The contacts are stored once, before the loop, and both
  // rounds start by expecting the original values; after an OK round they would be gone.
  for (const bool ok : {false, true}) {
    SCOPED_TRACE(ok ? "OK" : "Abbrechen");
    const auto banking = store([&](QDialog& dialog) {
                           dialog.show();
                           auto* list = child<QListWidget>(dialog, "lstContacts");
                           EXPECT_EQ(list->count(), 2);
                           list->setCurrentRow(1);
                           EXPECT_EQ(labelText(dialog, "txtBankCode"), QStringLiteral("37040044 (Commerzbank)"));
                           EXPECT_EQ(child<QLineEdit>(dialog, "edtCustomerID")->text(), QStringLiteral("K-100"));
                           auto* accounts = child<QTableWidget>(dialog, "tblAccounts");
                           EXPECT_EQ(accounts->rowCount(), 1);
                           // Column 6 of the accounts table holds the IBAN.
                           EXPECT_EQ(accounts->item(0, 6)->text(), QStringLiteral("DE89370400440532013000"));
                           auto* parameters = child<QTableWidget>(dialog, "tblBankParameters");
                           EXPECT_EQ(parameters->rowCount(), 1);
                           EXPECT_EQ(parameters->item(0, 0)->text(), QStringLiteral("HICCMS"));
                           EXPECT_EQ(parameters->item(0, 1)->text(), QStringLiteral("3"));
                           EXPECT_EQ(parameters->item(0, 2)->text(), QStringLiteral("MaximaleAnzahlAuftraege1 = 1"));
                           // The pictures are taken in one round only and before any typing, so
                           // they show the stored data. Tab 1 holds the bank parameters.
                           if (ok) {
                             saveScreenshot(dialog, QStringLiteral("ContactsAdministrationDialog"));
                             child<QTabWidget>(dialog, "tabDetails")->setCurrentIndex(1);
                             saveScreenshot(dialog, QStringLiteral("ContactsAdministrationDialog-parameters"));
                           }

                           type(child<QLineEdit>(dialog, "edtContact"), QStringLiteral("Firmenkonto neu"));
                           type(child<QLineEdit>(dialog, "edtUserID"), QStringLiteral("firma2"));
                           // Typing an empty text clears the field, so the OK round also checks
                           // that a value can be removed.
                           type(child<QLineEdit>(dialog, "edtCustomerID"), QString());
                           type(child<QLineEdit>(dialog, "edtCommunicationsAddress"), QStringLiteral("https://neu.example.de"));
                           type(child<QLineEdit>(dialog, "edtHBCIVersion"), QStringLiteral("220"));
                           // The list entry follows the typed name at once, before anything is
                           // committed.
                           EXPECT_EQ(list->item(1)->text(), QStringLiteral("Firmenkonto neu"));
                           // Looking at another contact keeps the edits.
                           list->setCurrentRow(0);
                           // The fields must switch to the other contact's own user ID; the return
                           // to row 1 then shows that the typed values were kept for their
                           // contact.
                           EXPECT_EQ(child<QLineEdit>(dialog, "edtUserID")->text(), QStringLiteral("anna"));
                           list->setCurrentRow(1);
                           EXPECT_EQ(child<QLineEdit>(dialog, "edtUserID")->text(), QStringLiteral("firma2"));

                           auto* buttons = child<QDialogButtonBox>(dialog, "buttonBox");
                           buttons->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
                           return dialog.result();
                         }).CreateBanking();
    banking->RunContactsAdministration(nullptr);

    const auto stored = storedContacts();
    ASSERT_EQ(stored.size(), 2);
    // The first contact was selected but not edited, so it must come through both rounds
    // unchanged.
    EXPECT_EQ(stored[0]->UserID(), QStringLiteral("anna"));
    const QStringList second{stored[1]->Property(QStringLiteral("Contact")), stored[1]->UserID(),
                             stored[1]->Property(QStringLiteral("CustomerID")),
                             stored[1]->Property(QStringLiteral("CommunicationsAddress")),
                             stored[1]->Property(QStringLiteral("HBCIVersion"))};
    if (ok) {
      EXPECT_EQ(second, (QStringList{QStringLiteral("Firmenkonto neu"), QStringLiteral("firma2"), QString(),
                                     QStringLiteral("https://neu.example.de"), QStringLiteral("220")}));
      // Accounts and bank parameters cannot be edited in these fields, and a commit must carry
      // them along instead of writing a contact without them.
      EXPECT_EQ(stored[1]->AccountCount(), 1);
      EXPECT_EQ(stored[1]->BankParameterCount(), 1);
    } else {
      EXPECT_EQ(second, (QStringList{QStringLiteral("Firmenkonto"), QStringLiteral("firma1"), QStringLiteral("K-100"),
                                     QStringLiteral("https://fints.example.de/fints"), QStringLiteral("300")}));
    }
  }
}

// Deletion does not wait for the dialog's OK: the store is checked while the dialog is still open,
// right after the question was answered.
TEST_F(ContactDialogs, TheAdministrationDeletesAContactOnlyWhenTheUserAnswersYes) {
  struct Case {
    const char* name;
    PromptReply reply;
    QStringList remaining;
  };
  const QStringList both{QStringLiteral("Sparkasse privat"), QStringLiteral("Firmenkonto")};
  // Escape arrives as Cancel, which is not among the offered buttons, and must count as a refusal
  // just like No.
  for (const Case& c : {Case{"No", PromptReply::standard(PromptButton::No), both},
                        Case{"Escape", PromptReply::standard(PromptButton::Cancel), both},
                        Case{"Yes", PromptReply::standard(PromptButton::Yes), {QStringLiteral("Sparkasse privat")}}}) {
    SCOPED_TRACE(c.name);
    // Puts both contacts in place for each round, so that no round depends on the answer given in
    // the one before.
    storeTwoContacts();
    auto contacts = store().CreateContacts();
    contacts->Load();
    ContactsAdministrationDialog dialog(*contacts, file);
    dialog.show();
    auto* list = child<QListWidget>(dialog, "lstContacts");
    list->setCurrentRow(1);

    // Has to exist before the click, because the question is asked while click is still running.
    ScriptedPrompter prompter(failTest());
    prompter.expect(QStringLiteral("Soll der Kontakt \"Firmenkonto\" gelöscht werden?"), c.reply);
    child<QPushButton>(dialog, "btnDelete")->click();
    // The entries read below need exactly one recorded question, so the test stops here if there
    // is none.
    ASSERT_EQ(prompter.asked().size(), 1);
    EXPECT_EQ(prompter.asked()[0].buttons, (QList<PromptButton>{PromptButton::Yes, PromptButton::No}));
    EXPECT_EQ(prompter.asked()[0].defaultButton, PromptButton::No);

    EXPECT_EQ(storedNames(), c.remaining);
    EXPECT_EQ(list->count(), c.remaining.size());
    // After a refusal the second contact stays selected. After Yes the selection moves to the one
    // that is left, and the edit fields must follow it; in both cases that is the last remaining
    // name.
    EXPECT_EQ(list->currentItem()->text(), c.remaining.last());
    EXPECT_EQ(child<QLineEdit>(dialog, "edtContact")->text(), c.remaining.last());
  }
}

TEST_F(ContactDialogs, TheAdministrationOfAnEmptyStoreOffersNothingToEditOrDelete) {
  auto contacts = store().CreateContacts();
  contacts->Load();
  ContactsAdministrationDialog dialog(*contacts, file);
  // With no contact there is no current row, so the button and the name field must be disabled
  // from the start. The dialog need not be shown for this check.
  EXPECT_FALSE(child<QPushButton>(dialog, "btnDelete")->isEnabled());
  EXPECT_FALSE(child<QLineEdit>(dialog, "edtContact")->isEnabled());
}

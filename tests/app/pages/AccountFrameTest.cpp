#include "app/DataMod.h"
#include "app/pages/AccountFrame.h"
#include "app/pages/ActionList.h"
#include "common/controls/ControlsTestSupport.h"
#include "common/controls/VantoEdit.h"
#include "common/controls/VantoListBox.h"
#include "common/controls/VantoValidationEdit.h"
#include "common/support/VantoUtils.h"
#include "core/data/TransactionTestSupport.h"
#include "core/options/GOptions.h"
#include "platform/Prompter.h"
#include "platform/banking/BankDirectory.h"
#include "platform/banking/BlzInfo.h"
#include "platform/banking/BACDialog.h"
#include "support/ScriptedBankConnection.h"
#include "support/ScriptedPinPrompter.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using controlstest::typeText;
using platform::PromptButton;
using platform::ScriptedPrompter;

namespace {

using platform::banking::AccountRecord;

// Made of DE, the check digits 89, the bank code 37040044 and the account number 0532013000. The
// tests expect exactly these parts when an IBAN is split or put together, so the values have to
// change together.
const QString kCommerzbankIban = QStringLiteral("DE89370400440532013000");

// The accounts page on a temporary database and contact store, the installed
// bank directory and a scripted bank.
class AccountFrameTest : public ordertest::TransactionTest {
 protected:
  // A missing directory file ends SetUp() at the assertion, and gtest then skips the test body.
  // The account is loaded last; a test that needs another one frees and loads again before it
  // calls show().
  void SetUp() override {
    GetGlobalOptions();
    TransactionTest::SetUp();
    ASSERT_TRUE(QFile::exists(QString::fromLatin1(platform::banking::BankDirectory::kInstalledPath)));
    installBanking();
    FreeCurrentAccount();
    CurrentAccount().Load(accountId);
  }
  // The online-banking object on the installed directory; the scripted bank
  // unless another connection is given.
  void installBanking(std::shared_ptr<platform::banking::BankConnection> connection = nullptr) {
    THBCIBankingSetup setup = banking.setup(std::move(connection));
    // The static directory is created on the first call and shared as a const object by the later
    // ones, so the file is not opened anew for each test. Each call still gets its own BlzInfo on
    // top of it.
    setup.createBlzInfo = [] {
      static const auto directory = std::make_shared<const platform::banking::BankDirectory>(
          QString::fromLatin1(platform::banking::BankDirectory::kInstalledPath));
      return platform::banking::CreateBlzInfo(directory);
    };
    setup.directoryDataPath = QString::fromLatin1(platform::banking::BankDirectory::kInstalledPath);
    // The fixture keeps its own pointer to the same prompter, so a test can change the PIN or
    // reset the counter after the banking object is installed.
    setup.pinPrompter = pins;
    // The components' dialogs are noted and closed at once.
    setup.dialogRunner = [this](QDialog& dialog) {
      // No dialog is executed: its class name is recorded and the caller sees a cancelled dialog.
      // A test can therefore count the dialogs, but never gets past one.
      dialogs << QString::fromLatin1(dialog.metaObject()->className());
      return int(QDialog::Rejected);
    };
    SetHBCIBanking(std::make_unique<THBCIBanking>(setup));
  }
  // The page goes first, while the current account and the database it works on still exist; the
  // base class takes down its part last.
  void TearDown() override {
    frame.reset();
    FreeCurrentAccount();
    TransactionTest::TearDown();
  }

  // Builds a new page on whatever CurrentAccount() holds now. A page still held would be destroyed
  // only after the new one is constructed, so tests that show twice call frame.reset() in between.
  TAccountFrame& show() {
    frame = std::make_unique<TAccountFrame>();
    frame->resize(900, 640);
    frame->show();
    frame->activateWindow();
    // Several tests depend on focus moving between fields, and Qt delivers focus events only in an
    // active window. This is EXPECT and not ASSERT because a gtest ASSERT cannot be used in a
    // function that returns a value.
    EXPECT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    frame->ShowFrame();
    return *frame;
  }

  // Searches the whole widget tree by object name and type. Renaming a widget or changing its
  // class therefore shows up when the test runs, not when it is compiled.
  template <class W = QWidget>
  W* get(const char* name) {
    W* widget = frame->findChild<W*>(QString::fromLatin1(name));
    EXPECT_TRUE(widget) << name;
    return widget;
  }
  // A validation edit is a composite whose inner editor takes keys and focus, so that one is
  // returned; other widgets are returned as they are.
  QWidget* input(const char* name) {
    auto* w = get(name);
    if (auto* v = qobject_cast<TVantoValidationEdit*>(w)) return v->Edit();
    return w;
  }
  // Reads both kinds of text field. Anything that is not a validation edit has to be a QLineEdit
  // here, so combo and check boxes are read through get() instead.
  QString text(const char* name) {
    auto* w = get(name);
    if (auto* v = qobject_cast<TVantoValidationEdit*>(w)) return v->Text();
    return qobject_cast<QLineEdit*>(w)->text();
  }
  // Types at the cursor without clearing the field, so calls add up: "3704004" followed by "4"
  // leaves 37040044. Tests that need a fresh value empty the field with setText() first.
  void type(const char* name, const QString& typed) {
    QWidget* w = input(name);
    w->setFocus();
    typeText(w, typed);
  }
  // Puts the value in at once, without key presses. Tests use it to prepare a state and type()
  // where the page has to react to a user's input.
  void setText(const char* name, const QString& value) {
    auto* w = get(name);
    if (auto* v = qobject_cast<TVantoValidationEdit*>(w))
      v->SetText(value);
    else
      qobject_cast<TVantoEdit*>(w)->SetText(value);
  }
  QAction* action(const char* name) { return get<QAction>(name); }

  // An account of the database, with the values given, as the current one.
  int addAccountWith(const QString& name, const QString& bankCode, const QString& accountNo, int onlineType = 0,
                     const QString& onlineId = QString()) {
    // Only this local object is saved. A test that wants the new account as the current one passes
    // the returned id to CurrentAccount().Load() itself. IBAN, BIC and bank name are left unset,
    // so what the page later shows there was not given here.
    TAccountData account;
    account.SetName(name);
    account.SetBankNo(bankCode);
    account.SetAccountNo(accountNo);
    account.SetOnlineType(onlineType);
    account.SetStoredOnlineID(onlineId);
    account.Save();
    return account.ID();
  }

  TDataMod dataMod;
  std::shared_ptr<testsupport::ScriptedPinPrompter> pins = std::make_shared<testsupport::ScriptedPinPrompter>();
  // Whatever the prompter complains about becomes a test failure, but the test runs on. Tests
  // queue an answer with expect() and check pending() for 0 to see that it was used.
  ScriptedPrompter prompter{[](const QString& m) { ADD_FAILURE() << m.toStdString(); }};
  std::unique_ptr<TAccountFrame> frame;
  // Class names of the dialogs that were closed, in the order they came up.
  QStringList dialogs;
};

// ---- loading and saving

TEST_F(AccountFrameTest, EveryFieldSurvivesSaveAndReload) {
  // Follows the values the whole way: fields, SaveData(), current account, database, a newly
  // loaded account, LoadData() and back to the fields.
  show();
  setText("edt_einsktoname", QStringLiteral("Geschäft"));
  setText("edt_einsname", QStringLiteral("MUELLER GMBH"));
  setText("edt_einsname2", QStringLiteral("ABT. EINKAUF"));
  setText("edt_einsstrasse", QStringLiteral("Hauptstr. 1"));
  setText("edt_einsort", QStringLiteral("50667 Köln"));
  setText("edt_einskto", QStringLiteral("0532013000"));
  setText("edt_einsblz", QStringLiteral("37040044"));
  setText("IbanEdit", kCommerzbankIban);
  setText("BicEdit", QStringLiteral("COBADEFFXXX"));
  setText("edt_einsinst", QStringLiteral("EIGENER NAME"));
  setText("OnlineBankingID", QStringLiteral("user1"));
  setText("OnlineBankingUserID", QStringLiteral("kunde1"));
  get<QComboBox>("OnlineBankingType")->setCurrentIndex(2);
  get<QCheckBox>("AllowCurrencyChoose")->setChecked(true);
  get<QComboBox>("CurrencyCombo")->setCurrentText(QStringLiteral("EUR"));
  setText("StateCode", QStringLiteral("99"));
  setText("CompanyCode", QStringLiteral("99999999"));
  get<QCheckBox>("FileForFederalOrStateBanksCb")->setChecked(true);
  frame->SaveData();
  // Set directly in the account after SaveData(), while the combo box still shows EUR. The reload
  // then has to bring XTS into the combo box, and the last SaveData() has to hand it back
  // unchanged.
  CurrentAccount().SetCurrency(QStringLiteral("XTS"));  // no country of the table has it
  CurrentAccount().Save();

  // A separate object reads the stored record, so these checks do not depend on what the page or
  // the current account holds in memory.
  TAccountData stored;
  stored.Load(accountId);
  EXPECT_EQ(stored.StoredIBAN(), kCommerzbankIban) << "kept without the blanks the edit shows";
  EXPECT_EQ(stored.StateID(), 99);
  EXPECT_EQ(stored.CompanyID(), 99999999);

  // Dropping the current account makes the following load read the database again.
  FreeCurrentAccount();
  CurrentAccount().Load(accountId);
  frame->LoadData();
  EXPECT_EQ(text("edt_einsktoname"), QStringLiteral("Geschäft"));
  EXPECT_EQ(text("edt_einsname"), QStringLiteral("MUELLER GMBH"));
  EXPECT_EQ(text("edt_einsname2"), QStringLiteral("ABT. EINKAUF"));
  EXPECT_EQ(text("edt_einsstrasse"), QStringLiteral("Hauptstr. 1"));
  EXPECT_EQ(text("edt_einsort"), QStringLiteral("50667 Köln"));
  EXPECT_EQ(text("edt_einskto"), QStringLiteral("0532013000"));
  EXPECT_EQ(text("edt_einsblz"), QStringLiteral("37040044"));
  // The edit groups the 22 characters in fours, which gives five full groups and a last one of
  // two, while the stored value has no blanks.
  EXPECT_EQ(text("IbanEdit"), QStringLiteral("DE89 3704 0044 0532 0130 00"));
  EXPECT_EQ(text("BicEdit"), QStringLiteral("COBADEFFXXX"));
  EXPECT_EQ(text("edt_einsinst"), QStringLiteral("EIGENER NAME"));
  EXPECT_EQ(text("OnlineBankingID"), QStringLiteral("user1"));
  EXPECT_EQ(text("OnlineBankingUserID"), QStringLiteral("kunde1"));
  EXPECT_EQ(get<QComboBox>("OnlineBankingType")->currentIndex(), 2);
  EXPECT_TRUE(get<QCheckBox>("AllowCurrencyChoose")->isChecked());
  EXPECT_EQ(get<QComboBox>("CurrencyCombo")->currentText(), QStringLiteral("XTS")) << "an unlisted currency stays";
  EXPECT_EQ(text("StateCode"), QStringLiteral("99"));
  EXPECT_EQ(text("CompanyCode"), QStringLiteral("99999999"));
  EXPECT_TRUE(get<QCheckBox>("FileForFederalOrStateBanksCb")->isChecked());
  // Writes the values just loaded straight back. A field whose shown form differs from the stored
  // one, such as the grouped IBAN, must be converted back, or the account would count as modified.
  frame->SaveData();
  EXPECT_EQ(CurrentAccount().Currency(), QStringLiteral("XTS"));
  EXPECT_FALSE(CurrentAccount().Modified()) << "loading marks nothing modified";
}

TEST_F(AccountFrameTest, CodesTakeNoMoreDigitsThanTheForeignTransferFileHolds) {
  show();
  // Emptied first, so that the result consists of typed digits alone. Digits past the limit are
  // dropped at the end: of 1234567890 the company code keeps 12345678.
  setText("StateCode", QString());
  setText("CompanyCode", QString());
  type("StateCode", QStringLiteral("1234"));
  type("CompanyCode", QStringLiteral("1234567890"));
  EXPECT_EQ(text("StateCode"), QStringLiteral("12"));
  EXPECT_EQ(text("CompanyCode"), QStringLiteral("12345678"));
}

TEST_F(AccountFrameTest, TheFederalBankBoxAloneEnablesSaveAndSurvivesAReload) {
  show();
  QAction* save = action("SaveAction");
  frame->Actions()->UpdateActions();
  EXPECT_FALSE(save->isEnabled());
  // click() emits clicked() as a user's click does, which setChecked() would not. Save has to
  // become enabled from this alone, since UpdateActions() is not called again.
  get<QCheckBox>("FileForFederalOrStateBanksCb")->click();
  EXPECT_TRUE(save->isEnabled());
  save->trigger();
  EXPECT_FALSE(CurrentAccount().Modified());
  FreeCurrentAccount();
  CurrentAccount().Load(accountId);
  frame->LoadData();
  EXPECT_TRUE(get<QCheckBox>("FileForFederalOrStateBanksCb")->isChecked());
}

// ---- completion while typing

TEST_F(AccountFrameTest, BankCodeAndAccountNumberCompleteBankNameBicAndIban) {
  show();
  // Seven digits find nothing; the eighth makes 37040044 and brings bank name and BIC. The IBAN
  // needs the account number as well and stays empty until that is typed.
  type("edt_einsblz", QStringLiteral("3704004"));
  EXPECT_EQ(text("edt_einsinst"), QString());
  type("edt_einsblz", QStringLiteral("4"));
  EXPECT_EQ(text("edt_einsinst"), QStringLiteral("COMMERZBANK"));
  EXPECT_EQ(text("BicEdit"), QStringLiteral("COBADEFFXXX"));
  EXPECT_EQ(text("IbanEdit"), QString());
  type("edt_einskto", QStringLiteral("0532013000"));
  EXPECT_EQ(text("IbanEdit"), QStringLiteral("DE89 3704 0044 0532 0130 00"));
  EXPECT_TRUE(CurrentAccount().Modified());

  // A typed IBAN is not replaced.
  setText("edt_einskto", QString());
  // All four fields are emptied, so that nothing left from the first part can fill the others.
  setText("edt_einsblz", QString());
  setText("IbanEdit", QString());
  setText("BicEdit", QString());
  type("IbanEdit", QStringLiteral("AT611904300234573201"));
  // This bank code and account number would be enough for a German IBAN, so the Austrian one stays
  // only if the page respects a filled IBAN field.
  type("edt_einsblz", QStringLiteral("10010010"));
  type("edt_einskto", QStringLiteral("1234567890"));
  // The blanks are removed because the edit shows the IBAN in groups.
  EXPECT_EQ(text("IbanEdit").remove(u' '), QStringLiteral("AT611904300234573201"));
}

// The name found has 45 characters. The page may fill it in uncut, while keys typed into the field
// at that length are refused, so the text is the same before and after "(x".
TEST_F(AccountFrameTest, TheDirectorysBankNameIsShownWhole) {
  show();
  type("edt_einsblz", QStringLiteral("10030500"));
  EXPECT_EQ(text("edt_einsinst"), QStringLiteral("M.M. WARBURG & CO (VORMALS BANKHAUS LÖBBECKE)"));
  type("edt_einsinst", QStringLiteral("(x"));
  EXPECT_EQ(text("edt_einsinst"), QStringLiteral("M.M. WARBURG & CO (VORMALS BANKHAUS LÖBBECKE)"))
      << "typing keeps to the limit";
}

TEST_F(AccountFrameTest, APastedIbanFillsTheNationalFieldsOnlyWhenGerman) {
  show();
  // Goes through the clipboard and PasteFrom(), since the national fields are to follow a paste.
  // The eight digits after DE89 become the bank code, the remaining ten the account number, and
  // the bank code in turn gives name and BIC.
  QGuiApplication::clipboard()->setText(kCommerzbankIban);
  qobject_cast<TVantoEdit*>(input("IbanEdit"))->PasteFrom(QClipboard::Clipboard);
  EXPECT_EQ(text("edt_einsblz"), QStringLiteral("37040044"));
  EXPECT_EQ(text("edt_einskto"), QStringLiteral("0532013000"));
  EXPECT_EQ(text("edt_einsinst"), QStringLiteral("COMMERZBANK"));
  EXPECT_EQ(text("BicEdit"), QStringLiteral("COBADEFFXXX"));

  frame.reset();
  FreeCurrentAccount();
  // A new account without bank code and account number, so that the empty fields below cannot come
  // from, or hide behind, older values.
  CurrentAccount().Load(addAccountWith(QStringLiteral("Wien"), QString(), QString()));
  show();
  QGuiApplication::clipboard()->setText(QStringLiteral("AT611904300234573201"));
  // The digits at the German positions would read 19043002 here; the country code has to keep them
  // from being taken as a bank code.
  qobject_cast<TVantoEdit*>(input("IbanEdit"))->PasteFrom(QClipboard::Clipboard);
  EXPECT_EQ(text("IbanEdit").remove(u' '), QStringLiteral("AT611904300234573201"));
  EXPECT_EQ(text("edt_einsblz"), QString());
  EXPECT_EQ(text("edt_einskto"), QString());
  EXPECT_EQ(text("edt_einsinst"), QString());
}

// The reverse lookup, from BIC to bank code, fills only an empty field. In the second half
// 37040044 is already there, and the same BIC must not replace it with 10010010.
TEST_F(AccountFrameTest, AFullBicWithoutBankCodeGivesTheBankCode) {
  show();
  type("BicEdit", QStringLiteral("PBNKDEFFXXX"));
  EXPECT_EQ(text("edt_einsblz"), QStringLiteral("10010010"));
  setText("edt_einsblz", QStringLiteral("37040044"));
  setText("BicEdit", QString());
  type("BicEdit", QStringLiteral("PBNKDEFFXXX"));
  EXPECT_EQ(text("edt_einsblz"), QStringLiteral("37040044")) << "a bank code present stays";
}

TEST_F(AccountFrameTest, TheOnlineIdFollowsTheAccountNumberItEqualled) {
  show();
  // In the first round the online id equals the old number 1234567 and has to change with it to
  // 7654321. In the second it is a text of its own and has to stay.
  for (const auto& [onlineId, expected] : {std::pair{"1234567", "7654321"}, std::pair{"other", "other"}}) {
    setText("edt_einskto", QStringLiteral("1234567"));
    setText("OnlineBankingID", QString::fromLatin1(onlineId));
    QWidget* number = input("edt_einskto");
    number->setFocus();
    // With everything selected, the typed number replaces the old one instead of being added to
    // it.
    qobject_cast<QLineEdit*>(number)->selectAll();
    typeText(number, QStringLiteral("7654321"));
    // Takes the focus out of the number field, so the result is checked once the user has finished
    // there and not in the middle of typing.
    input("edt_einsname")->setFocus();
    EXPECT_EQ(text("OnlineBankingID"), QString::fromLatin1(expected)) << onlineId;
  }
}

// Typing and pasting are checked separately, because they reach the edit by different ways and
// each has to replace the character: A&B becomes AandB and C&D becomes CandD.
TEST_F(AccountFrameTest, AnAmpersandInTheAccountNameBecomesAnd) {
  show();
  setText("edt_einsktoname", QString());
  type("edt_einsktoname", QStringLiteral("A&B"));
  EXPECT_EQ(text("edt_einsktoname"), QStringLiteral("AandB"));
  setText("edt_einsktoname", QString());
  QGuiApplication::clipboard()->setText(QStringLiteral("C&D"));
  get<TVantoEdit>("edt_einsktoname")->setFocus();
  get<TVantoEdit>("edt_einsktoname")->PasteFrom(QClipboard::Clipboard);
  EXPECT_EQ(text("edt_einsktoname"), QStringLiteral("CandD"));
}

TEST_F(AccountFrameTest, EnteringAnEmptyOwnerNameOffersTheAccountName) {
  show();
  // The focus is put on another field first, so that the next line is a real entry into the owner
  // name. The account name Haupt is offered there in capitals and fully selected, so the next key
  // would replace it.
  input("edt_einsktoname")->setFocus();
  input("edt_einsname")->setFocus();
  EXPECT_EQ(text("edt_einsname"), QStringLiteral("HAUPT"));
  EXPECT_EQ(qobject_cast<QLineEdit*>(input("edt_einsname"))->selectedText(), QStringLiteral("HAUPT"));
}

TEST_F(AccountFrameTest, TheCustomerIdRowShowsOnlyForAPinTanBank) {
  // The bank code alone decides between the two rounds; the accounts are otherwise built the same
  // way, and the page is built anew for each.
  for (const auto& [bankCode, shown] : {std::pair{"10010010", true}, std::pair{"37040044", false}}) {
    FreeCurrentAccount();
    CurrentAccount().Load(addAccountWith(QString::fromLatin1(bankCode), QString::fromLatin1(bankCode),
                                         QStringLiteral("1234")));
    show();
    // isVisible() is true only if all parents are visible too, so this check needs the page on
    // screen, which show() provides.
    EXPECT_EQ(get("OnlineBankingUserID")->isVisible(), shown) << bankCode;
    EXPECT_EQ(get("OnlineBankingUserID")->isEnabled(), shown) << bankCode;
    frame.reset();
  }
}

// ---- the list and the record

class AccountListTest : public AccountFrameTest {
 protected:
  // The second account is only stored. Haupt stays the current one until a test clicks the other
  // in the list or deletes it.
  void SetUp() override {
    AccountFrameTest::SetUp();
    secondId = addAccountWith(QStringLiteral("Zweit"), QStringLiteral("37040044"), QStringLiteral("1"));
  }
  // Selecting an item in code is not a click, so the signal is emitted by hand after the selection
  // has moved, the order a user's click gives. The name must be in the list, as first() needs a
  // match.
  void clickAccount(const QString& name) {
    auto* list = get<TVantoListBox>("AccountListBox");
    list->setCurrentItem(list->findItems(name, Qt::MatchExactly).first());
    emit list->OnClick();
  }
  // Loads the record into an object of its own, so an unsaved change in the current account does
  // not show here.
  QString storedStreet(int id) {
    TAccountData stored;
    stored.Load(id);
    return stored.Address1();
  }
  int secondId = 0;
};

TEST_F(AccountListTest, ClickingAnotherAccountAsksAboutTheModifiedOne) {
  const QString question = QStringLiteral("Save changes made to \"Haupt\"?");
  for (PromptButton answer : {PromptButton::Yes, PromptButton::No, PromptButton::Cancel}) {
    // The round answered with Yes stores X as the street. Without this reset the No and Cancel
    // rounds would find it and could not show that nothing was saved.
    TAccountData reset;
    reset.Load(accountId);
    reset.SetAddress1(QString());
    reset.Save();
    // The current account is reloaded after the reset, since it would otherwise still hold the
    // values of the last round.
    FreeCurrentAccount();
    CurrentAccount().Load(accountId);
    show();
    type("edt_einsstrasse", QStringLiteral("X"));
    prompter.expect(question, answer);
    clickAccount(QStringLiteral("Zweit"));
    const auto* list = get<TVantoListBox>("AccountListBox");
    // The click has already moved the selection to Zweit when the question comes. On Cancel the
    // page has to put it back to Haupt and must not reload the fields, or the typed text would be
    // lost.
    if (answer == PromptButton::Cancel) {
      EXPECT_EQ(CurrentAccount().ID(), accountId);
      EXPECT_EQ(list->currentItem()->text(), QStringLiteral("Haupt")) << "selected again";
      EXPECT_EQ(text("edt_einsstrasse"), QStringLiteral("X")) << "the typed text stays";
    } else {
      EXPECT_EQ(CurrentAccount().ID(), secondId);
      EXPECT_EQ(text("edt_einsktoname"), QStringLiteral("Zweit"));
      EXPECT_EQ(list->currentItem()->text(), QStringLiteral("Zweit"));
    }
    // Only Yes writes the street; No and Cancel leave the stored one empty.
    EXPECT_EQ(storedStreet(accountId), answer == PromptButton::Yes ? QStringLiteral("X") : QString());
    EXPECT_EQ(prompter.pending(), 0);
    frame.reset();
  }
}

TEST_F(AccountListTest, NewAsksAboutTheModifiedAccountFirst) {
  show();
  type("edt_einsstrasse", QStringLiteral("X"));
  // Cancel stops before anything is created: the same account stays current, still modified, and
  // the list keeps its two entries.
  prompter.expect(QStringLiteral("Save changes made to \"Haupt\"?"), PromptButton::Cancel);
  action("NewAction")->trigger();
  EXPECT_EQ(CurrentAccount().ID(), accountId);
  EXPECT_TRUE(CurrentAccount().Modified());
  EXPECT_EQ(get<TVantoListBox>("AccountListBox")->count(), 2);

  // Replaces the input box for the name by a function that answers at once. It is set outside the
  // fixture, so it is taken back right after use.
  SetNameInputBox([](const QString&, const QString&, const QString&) { return QStringLiteral("Neu"); });
  // The account is still modified from before, so the same question comes again. Yes saves it
  // first, and then the new account makes three entries.
  prompter.expect(QStringLiteral("Save changes made to \"Haupt\"?"), PromptButton::Yes);
  action("NewAction")->trigger();
  SetNameInputBox({});
  EXPECT_EQ(storedStreet(accountId), QStringLiteral("X"));
  EXPECT_EQ(text("edt_einsktoname"), QStringLiteral("Neu"));
  EXPECT_EQ(get<TVantoListBox>("AccountListBox")->count(), 3);
}

TEST_F(AccountListTest, DeleteTakesTheOrdersAndSelectsTheFirstAccount) {
  addOrder(traSepa, QStringLiteral("EMPFAENGER"));
  // This order belongs to the second account, so the test can tell deleting one account's orders
  // from deleting them all.
  const int kept = addOrder(traSepa, QStringLiteral("ANDERER"), 1000, secondId);
  show();
  prompter.expect(QStringLiteral("Do you really want to delete \"Haupt\"?"), PromptButton::Yes);
  action("DeleteAction")->trigger();
  EXPECT_EQ(count(QStringLiteral("traAccountID = %1").arg(accountId)), 0);
  EXPECT_EQ(count(QStringLiteral("traID = %1").arg(kept)), 1);
  EXPECT_EQ(CurrentAccount().ID(), secondId);
  EXPECT_EQ(get<TVantoListBox>("AccountListBox")->count(), 1);
  EXPECT_EQ(text("edt_einsktoname"), QStringLiteral("Zweit"));
}

// The return value of HideFrame() says whether the page may be left. Cancel gives false and keeps
// the actions running; No gives true, suspends them and drops the typed street without saving.
TEST_F(AccountListTest, LeavingThePageCanBeCancelled) {
  show();
  type("edt_einsstrasse", QStringLiteral("X"));
  prompter.expect(QStringLiteral("Save changes made to \"Haupt\"?"), PromptButton::Cancel);
  EXPECT_FALSE(frame->HideFrame());
  EXPECT_FALSE(frame->Actions()->Suspended());
  prompter.expect(QStringLiteral("Save changes made to \"Haupt\"?"), PromptButton::No);
  EXPECT_TRUE(frame->HideFrame());
  EXPECT_TRUE(frame->Actions()->Suspended());
  EXPECT_EQ(storedStreet(accountId), QString());
}

// ---- outside input

TEST_F(AccountFrameTest, AnEcCardReplacesTheAccountAndItsDerivedBankData) {
  // The account starts with a full set of data for another bank, so that any value the card data
  // fails to replace would be noticed.
  CurrentAccount().SetBankNo(QStringLiteral("10010010"));
  CurrentAccount().SetAccountNo(QStringLiteral("1234"));
  CurrentAccount().SetIBAN(QStringLiteral("DE16100100100000001234"));
  CurrentAccount().SetBIC(QStringLiteral("PBNKDEFFXXX"));
  CurrentAccount().SetBankName(QStringLiteral("POSTBANK"));
  CurrentAccount().Save();
  show();
  // Data of another kind must leave the account untouched and unmodified.
  frame->PostData(cDataKindClipboard, QStringLiteral("anything"));
  EXPECT_FALSE(CurrentAccount().Modified());
  EXPECT_EQ(text("edt_einsblz"), QStringLiteral("10010010"));

  // Track 3 of a German debit card: bank code 37040044, account 0532013000.
  frame->PostData(cDataKindEC, QStringLiteral("`015937040044=0532013000=9999_"));
  // Before the first "=" stand twelve digits, 0159 and then the bank code 37040044; the account
  // number lies between the two "=" signs.
  EXPECT_EQ(text("edt_einsblz"), QStringLiteral("37040044"));
  EXPECT_EQ(text("edt_einskto"), QStringLiteral("0532013000"));
  EXPECT_EQ(text("edt_einsinst"), QStringLiteral("COMMERZBANK"));
  EXPECT_EQ(text("BicEdit"), QStringLiteral("COBADEFFXXX"));
  // Unlike an account number typed by hand, a card does replace the IBAN already there, because
  // that one belongs to the former account.
  EXPECT_EQ(text("IbanEdit"), QStringLiteral("DE89 3704 0044 0532 0130 00"));
  EXPECT_TRUE(CurrentAccount().Modified());
}

// ---- online banking

TEST_F(AccountFrameTest, ChoosingPinTanCreatesTheContactLoadingDoesNot) {
  // The stored account already has online type 1, so showing it goes through the loading path with
  // that type set, and no contact may come of it.
  FreeCurrentAccount();
  CurrentAccount().Load(addAccountWith(QStringLiteral("Online"), QStringLiteral("37040044"),
                                       QStringLiteral("0532013000"), 1, QStringLiteral("user1")));
  show();
  EXPECT_EQ(banking.contacts()->Count(), 0);
  auto* type = get<QComboBox>("OnlineBankingType");
  type->setCurrentIndex(1);
  // Qt emits activated() only when a user chooses an entry, not for setCurrentIndex(), so the test
  // emits it. The index was 1 before as well, which leaves this signal as what creates the
  // contact.
  emit type->activated(1);
  ASSERT_EQ(banking.contacts()->Count(), 1);
  EXPECT_EQ(banking.contacts()->Item(0)->BankCode(), QStringLiteral("37040044"));
  EXPECT_TRUE(action("SynchronizeAction")->isEnabled());
  type->setCurrentIndex(0);
  emit type->activated(0);
  EXPECT_FALSE(action("SynchronizeAction")->isEnabled());
  EXPECT_FALSE(get("BalanceButton")->isEnabled());
}

TEST_F(AccountFrameTest, RdhOrChipRunsTheNewContactWizardAndKeepsTheType) {
  FreeCurrentAccount();
  CurrentAccount().Load(addAccountWith(QStringLiteral("Online"), QStringLiteral("37040044"),
                                       QStringLiteral("0532013000"), 0, QStringLiteral("user1")));
  show();
  auto* type = get<QComboBox>("OnlineBankingType");
  type->setCurrentIndex(2);
  emit type->activated(2);
  // The dialog runner turns the wizard down, so no contact is created. The chosen type has to
  // survive that and be stored with the account.
  EXPECT_EQ(dialogs.size(), 1);
  EXPECT_EQ(banking.contacts()->Count(), 0) << "the wizard was left";
  action("SaveAction")->trigger();
  TAccountData stored;
  stored.Load(CurrentAccount().ID());
  EXPECT_EQ(stored.OnlineType(), 2);

  // Emptied so that the next count covers just the dialog opened by AdvancedAction.
  dialogs.clear();
  action("AdvancedAction")->trigger();
  EXPECT_EQ(dialogs.size(), 1) << "the contact administration";
}

TEST_F(AccountFrameTest, OnlineBankingNeedsBankCodeAccountNumberAndOnlineId) {
  struct Case {
    const char *bankCode, *accountNo, *onlineId;
    QString warning;
  };
  show();
  // Each case breaks one condition: a bank code of seven digits, one of eight that the directory
  // lacks, an account number that is too short, and no online id. Synchronising and the balance
  // must both stop at the same warning, hence two queued answers per case.
  for (const Case& c : {Case{"3704004", "0532013000", "u", kTextAccountBankCodeLength},
                        Case{"99999999", "0532013000", "u", kTextAccountBankCodeUnknown},
                        Case{"37040044", "1", "u", kTextAccountNumberLength},
                        Case{"37040044", "0532013000", "", kTextAccountOnlineIdEmpty}}) {
    setText("edt_einsblz", QString::fromLatin1(c.bankCode));
    setText("edt_einskto", QString::fromLatin1(c.accountNo));
    setText("OnlineBankingID", QString::fromLatin1(c.onlineId));
    prompter.expect(c.warning, PromptButton::Ok);
    frame->Synchronize();
    prompter.expect(c.warning, PromptButton::Ok);
    frame->AccountBalance();
    EXPECT_EQ(prompter.pending(), 0) << c.bankCode;
  }
  // None of the eight attempts may have reached the bank.
  EXPECT_TRUE(banking.bank->asked.isEmpty());
}

// Starts from a stored online account without owner names, IBAN or BIC, and a contact with the
// same bank code and user id. The account has online type 2 while the contact's media type 4 leads
// to type 1, so a successful synchronisation can be seen in the combo box.
class SynchronizeTest : public AccountFrameTest {
 protected:
  void SetUp() override {
    AccountFrameTest::SetUp();
    FreeCurrentAccount();
    CurrentAccount().Load(addAccountWith(QStringLiteral("Online"), QStringLiteral("37040044"),
                                         QStringLiteral("0532013000"), 2, QStringLiteral("user1")));
    banking.addContact({{"BankCode", "37040044"}, {"UserID", "user1"}, {"SecurityMediaType", "4"}});
  }
  // Builds an account as the bank would report it. The second holder name and the IBAN and BIC
  // with their flag are not set here; tests that need them fill them in.
  static AccountRecord record(const char* number, const char* type, const char* holder = "MUELLER GMBH") {
    AccountRecord r;
    r.accountNumber = QString::fromLatin1(number);
    r.countryCode = QStringLiteral("280");
    r.bankCode = QStringLiteral("37040044");
    r.currency = QStringLiteral("EUR");
    r.holderName = QString::fromLatin1(holder);
    r.accountType = QString::fromLatin1(type);
    return r;
  }
};

TEST_F(SynchronizeTest, TheBanksAccountFillsTheEmptyFields) {
  AccountRecord found = record("0532013000", "Girokonto");
  found.holderName2 = QStringLiteral("ZWEIGSTELLE");
  banking.bank->answer.accounts = {found};
  show();
  // The number equals that of the current account, so the data is taken over without a question.
  // No answer is queued, and a message box would fail the test.
  frame->Synchronize();
  EXPECT_EQ(text("edt_einsname"), QStringLiteral("MUELLER GMBH"));
  EXPECT_EQ(text("edt_einsname2"), QStringLiteral("ZWEIGSTELLE"));
  EXPECT_EQ(get<QComboBox>("OnlineBankingType")->currentIndex(), 1) << "media type 4 is PIN/TAN";
  EXPECT_EQ(text("BicEdit"), QStringLiteral("COBADEFFXXX")) << "without the flag the bank's IBAN and BIC are not taken";
  EXPECT_EQ(banking.bank->asked, QStringList{QStringLiteral("37040044/user1")});
}

TEST_F(SynchronizeTest, IbanAndBicAreTakenOnlyWhenTheBankSentThem) {
  AccountRecord found = record("0532013000", "Girokonto");
  // The IBAN and BIC belong to bank code 10010010, not to the account's 37040044, so they can only
  // have come from the bank's answer.
  found.ibanBicAvailable = true;
  found.iban = QStringLiteral("DE16100100100000001234");
  found.bic = QStringLiteral("PBNKDEFFXXX");
  banking.bank->answer.accounts = {found};
  show();
  frame->Synchronize();
  EXPECT_EQ(text("IbanEdit"), QStringLiteral("DE16 1001 0010 0000 0012 34"));
  EXPECT_EQ(text("BicEdit"), QStringLiteral("PBNKDEFFXXX"));
}

TEST_F(SynchronizeTest, AGiroAccountIsTakenOnlyOnYes) {
  // The bank knows no 0532013000, only a giro account with another number. On No nothing may
  // change, not even the online type; on Yes number and owner are both taken over.
  banking.bank->answer.accounts = {record("999", "Girokonto")};
  show();
  const QString question = QStringLiteral("The system found a giro account with the number 999.");
  prompter.expect(question, PromptButton::No);
  frame->Synchronize();
  EXPECT_EQ(text("edt_einskto"), QStringLiteral("0532013000"));
  EXPECT_EQ(text("edt_einsname"), QString());
  EXPECT_EQ(get<QComboBox>("OnlineBankingType")->currentIndex(), 2);

  prompter.expect(question, PromptButton::Yes);
  frame->Synchronize();
  EXPECT_EQ(text("edt_einskto"), QStringLiteral("999"));
  EXPECT_EQ(text("edt_einsname"), QStringLiteral("MUELLER GMBH"));
}

TEST_F(SynchronizeTest, NoAccountAtAllIsReported) {
  // Neither the number nor the account type fits, so there is nothing to offer and the page only
  // reports it.
  banking.bank->answer.accounts = {record("777", "Sparkonto")};
  show();
  prompter.expect(QStringLiteral("No account or giro account was found"), PromptButton::Ok);
  frame->Synchronize();
  EXPECT_EQ(prompter.pending(), 0);
}

TEST_F(SynchronizeTest, DifferingOwnerNamesAreAskedAbout) {
  banking.bank->answer.accounts = {[] {
    AccountRecord r = record("0532013000", "Girokonto", "BANK NAME");
    r.holderName2 = QStringLiteral("BANK ZUSATZ");
    return r;
  }()};
  show();
  setText("edt_einsname", QStringLiteral("MEIN NAME"));
  setText("edt_einsname2", QStringLiteral("MEIN ZUSATZ"));
  // The two name lines are compared and asked about one after the other, and each answer counts
  // for its own line: Yes takes the bank's first name, No keeps the user's second one.
  prompter.expect(QStringLiteral("The name of the account owner (MEIN NAME) does not match the owner registered by "
                                 "the bank (BANK NAME)."),
                  PromptButton::Yes);
  prompter.expect(QStringLiteral("(MEIN ZUSATZ) does not match the owner registered by the bank (BANK ZUSATZ)"),
                  PromptButton::No);
  frame->Synchronize();
  EXPECT_EQ(text("edt_einsname"), QStringLiteral("BANK NAME"));
  EXPECT_EQ(text("edt_einsname2"), QStringLiteral("MEIN ZUSATZ"));
}

TEST_F(SynchronizeTest, AFailureShowsTheReason) {
  banking.bank->failure = QStringLiteral("Kein Bankserver erreichbar.");
  show();
  prompter.expect(kTextAccountSyncFailed, PromptButton::Ok);
  frame->Synchronize();
  // Asserted before first() is used, which needs a non-empty list.
  ASSERT_EQ(prompter.asked().size(), 1);
  EXPECT_TRUE(prompter.asked().first().describe().contains(QStringLiteral("Kein Bankserver erreichbar.")))
      << prompter.asked().first().describe().toStdString();
  // overrideCursor() is null only when each cursor set has been restored, so the failure path has
  // to restore it too.
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the hourglass is gone";
}

// The production connection reaches no bank: synchronising and the balance
// say so in the one sentence, before a PIN is asked for.
TEST_F(SynchronizeTest, WithoutABankServerEachOnlineActionSaysSoBeforeAnyPin) {
  // Replaces the scripted connection from SetUp(); the page has to be shown after this.
  installBanking(std::make_shared<platform::banking::NoBankConnection>());
  // A PIN is available, so the count of 0 below means that nobody asked for it, not that asking
  // failed.
  pins->pin = QStringLiteral("12345");
  show();
  const std::pair<const char*, void (TAccountFrame::*)()> actions[] = {
      {"synchronise", &TAccountFrame::Synchronize}, {"balance", &TAccountFrame::AccountBalance}};
  for (const auto& [what, run] : actions) {
    SCOPED_TRACE(what);
    prompter.expect(platform::banking::NoBankConnection::kNoDialogReason, PromptButton::Ok);
    (frame.get()->*run)();
    EXPECT_EQ(prompter.pending(), 0);
    ASSERT_FALSE(prompter.asked().isEmpty());
    const QString shown = prompter.asked().last().describe();
    // The reason has to stand alone, not under the general message for a failed synchronisation.
    EXPECT_FALSE(shown.contains(kTextAccountSyncFailed)) << shown.toStdString();
  }
  // One message for each of the two actions.
  EXPECT_EQ(prompter.asked().size(), 2);
  EXPECT_EQ(pins->asked, 0);
  EXPECT_EQ(get<QComboBox>("OnlineBankingType")->currentIndex(), 2) << "nothing taken over";
}

TEST_F(SynchronizeTest, BalanceAsksToSynchroniseFirstAndNoEndsIt) {
  auto contacts = banking.contacts();
  // Marks the contact itself as needing a synchronisation. The balance request asks about that
  // first, and No ends it before the bank is contacted.
  contacts->Item(0)->SetProperty(QStringLiteral("NeedSynchronisation"), QStringLiteral("1"));
  contacts->Item(0)->Commit();
  show();
  prompter.expect(kTextAccountNeedsSync, PromptButton::No);
  frame->AccountBalance();
  EXPECT_EQ(prompter.pending(), 0);
  EXPECT_TRUE(banking.bank->asked.isEmpty());
}

TEST_F(SynchronizeTest, ViewAvailableTransactionsListsTheSegments) {
  show();
  EXPECT_FALSE(action("ViewTransactionsAction")->isVisible()) << "only in debug mode";
  // The contact has not been synchronised in this test, so each of the six segments is listed as
  // not supported. The action is hidden here, which is why the method is called directly.
  prompter.expect(QStringLiteral("Supports Segments:\r\n\r\nHKSPA : False\r\nHKCCM : False\r\nHKCCS : False\r\n"
                                 "HKAUB : False\r\nHKSTP : False\r\nHKSAL : False"),
                  PromptButton::Ok);
  frame->ViewAvailableTransactions();
  EXPECT_EQ(prompter.pending(), 0);
}

// Adds to the contact a finished synchronisation, which the balance request needs, and scripts the
// bank's reply to the balance order.
class BalanceTest : public SynchronizeTest {
 protected:
  // The page after a synchronisation that gave the account and the balance order.
  void showSynchronised() {
    QList<platform::banking::BankParameter> parameters;
    for (const char* name : {"HISALS", "HICCMS"})
      parameters.append({5, platform::banking::BACSegment(QString::fromLatin1(name), 5)});
    banking.bank->answer = {parameters, {record("0532013000", "Girokonto")}};
    show();
    frame->Synchronize();
    // The synchronisation must have run without a message, so that whatever is asked afterwards
    // belongs to the balance request.
    ASSERT_EQ(prompter.asked().size(), 0);
  }
  // A reply of three segments: one return value for the whole message, the given values for the
  // order, and the balance. The last two carry the order's segment number, which ties them to the
  // request; the first has 0.
  static testsupport::ScriptedBankConnection::Answer answered(const QList<testsupport::ReturnValue>& values,
                                                              const char* balance) {
    constexpr int kOrder = platform::banking::BACDialog::kOrderSegmentNumber;
    return {{testsupport::returnSegment(QStringLiteral("HIRMG"), 0, {{"0010", "Nachricht entgegengenommen.", ""}}),
             testsupport::returnSegment(QStringLiteral("HIRMS"), kOrder, values),
             testsupport::balanceSegment(kOrder, QStringLiteral("C"), QString::fromLatin1(balance))},
            {},
            {}};
  }
};

TEST_F(BalanceTest, TheAnswerGoesToTheBoxTheSuccessFlagChooses) {
  // An empty refuse lets the dialog with the bank begin; a pin without a value stands for a
  // cancelled PIN dialog.
  struct Case {
    const char* what;
    QList<testsupport::ReturnValue> values;
    QString refuse;
    std::optional<QString> pin;
    QString shown;
  };
  const QString ok = QStringLiteral("The balance for account 0532013000\r\n\r\nEUR ");
  const QString canceled = QStringLiteral("The balance request for account 0532013000 was canceled\r\n");
  // The amount 12,5 is shown as 12,50. With the additional value 3076 the bank's message follows
  // the prefix instead of the amount. A refusal adds its reason to the cancel text, while a
  // cancelled PIN dialog shows that text without one.
  const Case cases[] = {
      {"balance", {{"0020", "Auftrag ausgeführt.", ""}}, {}, QStringLiteral("12345"), ok + QStringLiteral("12,50")},
      {"led by a bank message",
       {{"0020", "Auftrag ausgeführt.", ""}, {"3076", "Keine starke Authentifizierung erforderlich.", ""}},
       {},
       QStringLiteral("12345"),
       ok + QStringLiteral("Keine starke Authentifizierung erforderlich.")},
      {"refused", {}, QStringLiteral("PIN falsch."), QStringLiteral("12345"),
       canceled + QStringLiteral("Authentication failed\r\nPIN falsch.")},
      {"PIN dialog cancelled", {}, {}, std::nullopt, canceled},
  };
  showSynchronised();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    banking.bank->answers[QStringLiteral("HKSAL")] = answered(c.values, "12,5");
    banking.bank->refuseBegin = c.refuse;
    pins->pin = c.pin;
    pins->asked = 0;
    prompter.expect(c.shown, PromptButton::Ok);
    frame->AccountBalance();
    EXPECT_EQ(prompter.pending(), 0);
    // The PIN is asked for exactly once in each round, also when the bank refuses it or the user
    // cancels.
    EXPECT_EQ(pins->asked, 1) << "asked through the PIN dialog";
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the hourglass is gone";
  }
}

// ---- picture

TEST_F(AccountFrameTest, Screenshot) {
  // Takes a picture for people to look at. The test compares nothing; it only needs the folder
  // beside the test program and the file to be writable.
  FreeCurrentAccount();
  CurrentAccount().Load(addAccountWith(QStringLiteral("Geschäftskonto"), QStringLiteral("10010010"),
                                       QStringLiteral("0532013000"), 1, QStringLiteral("0532013000")));
  show();
  const QDir folder(QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots"));
  // mkpath(".") creates the folder itself with any missing parents and also succeeds when it
  // already exists.
  ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
  EXPECT_TRUE(frame->grab().save(folder.filePath(QStringLiteral("AccountFrame.png"))));
}

}  // namespace

/*
 * Edits the account held in the shared record that CurrentAccount() returns: LoadData copies the
 * record into the controls, SaveData copies the controls back. Between the two, change handlers
 * complete fields from one another, such as the IBAN from bank code and account number, and keep
 * still while the program-wide loading counter is up. Commands that need the typed values run
 * SaveData first, and those that replace the record end in LoadData. The online banking commands
 * work through the contact that the record supplies and put what the bank reports into the
 * controls, so it is stored only when the account is saved.
 */
#include "app/pages/AccountFrame.h"

#include "ui_AccountFrame.h"

#include "app/DataMod.h"
#include "app/entry/BaseTraFrame.h"
#include "app/pages/ActionList.h"
#include "common/controls/VantoEdit.h"
#include "common/controls/VantoListBox.h"
#include "common/controls/VantoValidationEdit.h"
#include "common/support/VantoEurekaLog.h"
#include "common/support/VantoStringUtils.h"
#include "common/support/VantoUtils.h"
#include "core/banking/HBCIBanking.h"
#include "core/cardreader/ECCard.h"
#include "core/data/AccountInfo.h"
#include "core/data/CountryInfo.h"
#include "core/iban/IbanBicLib.h"
#include "core/options/GOptions.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>

namespace {

// An entry reads "from=to", as in "&=and" further down; with nothing to the right of the sign the
// blank is dropped, so a pasted "123 456" becomes "123456".
const QStringList kRemoveBlanks = {QStringLiteral(" =")};
// The characters the bank name takes (letters include the umlauts, which the
// replacement list turns into two letters).
const QString kBankNameChars =
    QStringLiteral(" $%&*+,-./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyzÄÖÜßäöü");
const QString kLettersAndDigits =
    QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");

// The difference of 50 pixels is the room for the customer-ID row, which
// UpdateOnlineBankingControls shows or hides.
constexpr int kGroupHeightWithCustomerId = 162;
constexpr int kGroupHeightWithoutCustomerId = 112;

// The program's loading counter, so that the change handlers keep still while
// the controls are filled.
class TLoading {
 public:
  // Scopes may nest: LoadData holds one while RefreshAccountList opens a second, and the handlers
  // stay quiet until the outer one has ended too.
  TLoading() { GetGlobalOptions().BeginLoading(); }
  ~TLoading() { GetGlobalOptions().EndLoading(); }
  // A copy would call EndLoading a second time for a single BeginLoading and upset the count.
  TLoading(const TLoading&) = delete;
  TLoading& operator=(const TLoading&) = delete;
};

// The counter belongs to the global options, so loading done elsewhere in the program silences
// this page's handlers as well.
bool IsLoading() { return GetGlobalOptions().IsLoading(); }

// The hourglass, restored on every way out.
class THourglass {
 public:
  // Qt keeps override cursors on a stack, so each set needs exactly one restore. The callers that
  // show a message afterwards close the scope first, so that the message box does not appear under
  // an hourglass.
  THourglass() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~THourglass() { QApplication::restoreOverrideCursor(); }
  THourglass(const THourglass&) = delete;
  THourglass& operator=(const THourglass&) = delete;
};

// Trimmed of control characters, blanks, "~", DEL and the no-break space.
QString TrimAccountNo(const QString& pText) {
  auto trimmed = [](QChar c) {
    return c.unicode() <= 32 || c == u'~' || c.unicode() == 127 || c.unicode() == 160;
  };
  // Both indexes move inwards until they meet a character to keep: " 12 34~" gives first 1 and
  // last 6, hence "12 34" with its inner blank. Text made up of trimmed characters alone ends with
  // first equal to last and gives an empty result.
  qsizetype first = 0;
  qsizetype last = pText.size();
  while (first < last && trimmed(pText[first])) ++first;
  while (last > first && trimmed(pText[last - 1])) --last;
  return pText.mid(first, last - first);
}

// Works on a copy because remove() changes the string in place. Only the ordinary blank goes; a
// no-break space stays.
QString WithoutBlanks(const QString& pText) { return QString(pText).remove(u' '); }

// A bank name the program sets is shown whole, in upper case: the directory's
// names are often longer than 35 characters and hold brackets, and the edit's
// length limit and character filter are for what the user types.
void ShowBankName(TVantoEdit* pEdit, const QString& pName) {
  // Converted character by character so that the length stays the same: QString::toUpper would
  // turn "ß" into "SS", while QChar::toUpper leaves it as it is. Setting the text still raises
  // textChanged, so outside of loading the account gets marked as modified.
  QString upper(pName);
  for (QChar& ch : upper) ch = ch.toUpper();
  pEdit->setText(upper);
}

void Inform(const QString& pText) { ShowMessageOrLog(pText, mtInformation, {mbOK}); }
void Warn(const QString& pText) { ShowMessageOrLog(pText, mtWarning, {mbOK}); }
// Every answer other than Yes counts as a refusal.
bool AskYes(const QString& pText) { return ShowMessageOrLog(pText, mtConfirmation, {mbYes, mbNo}) == mrYes; }

}  // namespace

// The order matters: the controls must exist before the actions, toolbar and connections refer to
// them, and the connections are made before InitControls fills the controls. The actions, toolbar
// and menus have the page or one of its panels as parent, so Qt deletes them along with it.
TAccountFrame::TAccountFrame(QWidget* pParent)
    : TBaseValidationFrame(pParent), ui(std::make_unique<Ui::TAccountFrame>()) {
  ui->setupUi(this);

  actions_ = new ActionList(this, nullptr);
  auto makeAction = [this](const QString& pName, const QString& pText, const QKeySequence& pShortcut) {
    auto* action = new QAction(pText, this);
    action->setObjectName(pName);
    action->setShortcut(pShortcut);
    // Ties a shortcut to the focus being within a widget that carries the action, instead of to
    // the whole window.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    return action;
  };
  newAction_ = actions_->Add(makeAction(QStringLiteral("NewAction"), QStringLiteral("New"), QKeySequence(Qt::CTRL | Qt::Key_N)),
                             [this] { NewAccount(); });
  // Save is enabled by the record's modified flag, which is why whoever sets that flag here also
  // runs UpdateActions.
  saveAction_ = actions_->Add(
      makeAction(QStringLiteral("SaveAction"), QStringLiteral("Save"), QKeySequence(Qt::CTRL | Qt::Key_S)),
      [this] { SaveAccount(); }, [](QAction& a) { a.setEnabled(CurrentAccount().Modified()); });
  deleteAction_ = actions_->Add(
      makeAction(QStringLiteral("DeleteAction"), QStringLiteral("Delete"), QKeySequence(Qt::CTRL | Qt::Key_D)),
      [this] { DeleteAccount(); });
  // Shared by the three actions that need an online banking type; with the first entry of the box
  // chosen they are disabled. It reads the box, not the record, so a new choice counts before it
  // is saved.
  auto online = [this](QAction& a) { a.setEnabled(ui->OnlineBankingType->currentIndex() > 0); };
  synchronizeAction_ = actions_->Add(makeAction(QStringLiteral("SynchronizeAction"),
                                                QStringLiteral("Synchronize - Test Account"),
                                                QKeySequence(Qt::CTRL | Qt::Key_T)),
                                     [this] { Synchronize(); }, online);
  advancedAction_ = actions_->Add(
      makeAction(QStringLiteral("AdvancedAction"), QStringLiteral("Advanced Options"), QKeySequence()),
      [this] { AdvancedOptions(); }, online);
  balanceAction_ = actions_->Add(
      makeAction(QStringLiteral("BalanceAction"), QStringLiteral("Account Balance"), QKeySequence()),
      [this] { AccountBalance(); }, online);
  viewTransactionsAction_ = actions_->Add(makeAction(QStringLiteral("ViewTransactionsAction"),
                                                     QStringLiteral("View Available Transactions"),
                                                     QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_H)),
                                          [this] { ViewAvailableTransactions(); });
  for (QAction* action : actions_->Actions()) action->setProperty("category", QStringLiteral("Accounts"));
  // Without the data module the actions simply stay without icons.
  if (DataMod) {
    const TGlobalImages& images = DataMod->GlobalImages();
    newAction_->setIcon(images.Icon(TGlobalImage::New));
    saveAction_->setIcon(images.Icon(TGlobalImage::Save));
    deleteAction_->setIcon(images.Icon(TGlobalImage::Delete));
  }

  toolBar_ = new QToolBar(ui->ClientPanel);
  toolBar_->setObjectName(QStringLiteral("ToolBar"));
  toolBar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  toolBar_->addAction(newAction_);
  toolBar_->addAction(saveAction_);
  toolBar_->addAction(deleteAction_);
  ui->lay_Client->insertWidget(0, toolBar_);

  // The menus hold the same QAction objects as the toolbar, so enabling or disabling an action
  // shows in both places.
  accountMenu_ = new QMenu(QStringLiteral("Account"), this);
  accountMenu_->setObjectName(QStringLiteral("AccountMenu"));
  accountMenu_->addActions({newAction_, saveAction_, deleteAction_});
  onlineMenu_ = new QMenu(QStringLiteral("Online Banking"), this);
  onlineMenu_->setObjectName(QStringLiteral("OnlineBankingMenu"));
  onlineMenu_->addActions({synchronizeAction_, balanceAction_, advancedAction_, viewTransactionsAction_});

  // The buttons trigger the actions instead of calling the methods, so a disabled action cannot be
  // run through its button.
  connect(ui->SynchronizeButton, &QPushButton::clicked, synchronizeAction_, &QAction::trigger);
  connect(ui->AdvancedButton, &QPushButton::clicked, advancedAction_, &QAction::trigger);
  connect(ui->BalanceButton, &QPushButton::clicked, balanceAction_, &QAction::trigger);
  for (QAction* action : {synchronizeAction_, advancedAction_, balanceAction_}) {
    QPushButton* button = action == synchronizeAction_ ? ui->SynchronizeButton
                          : action == advancedAction_  ? ui->AdvancedButton
                                                       : ui->BalanceButton;
    // The signal comes only when the state changes, so this connection has to stand before
    // InitControls, where the first UpdateActions may already disable the actions.
    connect(action, &QAction::enabledChanged, button, &QWidget::setEnabled);
  }

  // Handlers.
  auto mark = guarded([this] { MarkAccountModified(); });
  // These fields need the modified mark and nothing else; the fields that complete others get
  // handlers of their own below. textChanged also fires for text set by the program, which is why
  // MarkAccountModified checks the loading counter.
  for (TVantoEdit* edit : {ui->edt_einsktoname, ui->edt_einsinst, ui->OnlineBankingID, ui->OnlineBankingUserID,
                           ui->edt_einsname2, ui->edt_einsstrasse, ui->StateCode, ui->CompanyCode})
    connect(edit, &QLineEdit::textChanged, this, mark);
  for (TVantoValidationEdit* edit : {ui->edt_einsname, ui->edt_einsort})
    connect(edit, &TVantoValidationEdit::OnChange, this, mark);
  connect(ui->edt_einsblz, &TVantoValidationEdit::OnChange, this, guarded([this] { BankCodeChange(); }));
  connect(ui->edt_einskto, &TVantoValidationEdit::OnChange, this, guarded([this] { AccountNoChange(); }));
  connect(ui->IbanEdit, &TVantoValidationEdit::OnChange, this, guarded([this] { IbanChange(); }));
  connect(ui->BicEdit, &TVantoValidationEdit::OnChange, this, guarded([this] { BicChange(); }));
  connect(ui->edt_einskto, &TVantoValidationEdit::OnEnter, this, guarded([this] { AccountNoEnter(); }));
  connect(ui->edt_einskto, &TVantoValidationEdit::OnExit, this, guarded([this] { AccountNoExit(); }));
  connect(ui->edt_einsname, &TVantoValidationEdit::OnEnter, this, guarded([this] { OwnerNameEnter(); }));
  // activated is raised by the user's choice only, not by setCurrentIndex. LoadData and the
  // synchronization can therefore set the type without creating a contact or opening the wizard.
  // The clicked signals of the check boxes below are likewise not raised by setChecked.
  connect(ui->OnlineBankingType, &QComboBox::activated, this, guarded([this](int) { OnlineBankingTypeChange(); }));
  connect(ui->AllowCurrencyChoose, &QCheckBox::clicked, this, guarded([this](bool) { AllowCurrencyChooseClick(); }));
  connect(ui->FileForFederalOrStateBanksCb, &QCheckBox::clicked, this, mark);
  connect(ui->CurrencyCombo, &QComboBox::activated, this, mark);
  connect(ui->AccountListBox, &TVantoListBox::OnClick, this, guarded([this] { AccountListClick(); }));
  // An ampersand typed into the account name becomes the word.
  ui->edt_einsktoname->SetCharReplacements({QStringLiteral("&=and")});

  // Held to the end of the constructor, so that the first filling does not mark the account as
  // modified or start bank lookups.
  TLoading loading;
  InitControls();
}

TAccountFrame::~TAccountFrame() = default;

void TAccountFrame::InitControls() {
  // Debug mode is read here once; switching it later does not change this page.
  viewTransactionsAction_->setVisible(DebugMode.load());
  ui->AccoutOwnerPageControl->setCurrentIndex(0);

  for (TVantoValidationEdit* edit : {ui->edt_einskto, ui->edt_einsblz, ui->BicEdit})
    edit->Edit()->SetCharReplacements(kRemoveBlanks);
  // The limits of 10 and 8 digits set here are the lengths at which the change handlers take an
  // account number or bank code as complete.
  ui->edt_einskto->SetValidChars(cDigits);
  ui->edt_einskto->SetMaxLength(10);
  ui->edt_einsblz->SetValidChars(cDigits);
  ui->edt_einsblz->SetMaxLength(8);
  ui->BicEdit->SetValidChars(kLettersAndDigits);
  ui->BicEdit->SetCharCase(TVantoEdit::ecUpperCase);
  ui->BicEdit->SetMaxLength(11);
  // The IBAN edit shows groups of four: blanks are taken and not counted.
  ui->IbanEdit->SetValidChars(cIbanSet);
  ui->IbanEdit->SetCharCase(TVantoEdit::ecUpperCase);
  // 34 counts the characters without the group blanks: a German IBAN takes up 27 places on screen,
  // 22 characters and 5 blanks, and counts as 22.
  ui->IbanEdit->SetMaxLength(34);
  ui->IbanEdit->Edit()->SetUncountedChars(QStringLiteral(" "));

  ui->edt_einsinst->SetValidChars(kBankNameChars);
  ui->edt_einsinst->SetCharCase(TVantoEdit::ecUpperCase);
  ui->edt_einsinst->SetMaxLength(35);
  ui->edt_einsinst->SetCharReplacements(cUmlautReplacements);
  ui->edt_einsname->Edit()->SetCharReplacements(cUmlautReplacements);
  ui->edt_einsname->SetCharCase(TVantoEdit::ecUpperCase);
  ui->edt_einsname->SetMaxLength(35);
  ui->edt_einsname2->SetCharCase(TVantoEdit::ecUpperCase);
  ui->edt_einsname2->SetMaxLength(35);
  ui->edt_einsstrasse->SetMaxLength(35);
  ui->edt_einsort->SetMaxLength(35);
  // The writer of EU standard transfers takes two digits of state code and
  // eight of company number.
  ui->StateCode->SetValidChars(cDigits);
  ui->StateCode->SetMaxLength(2);
  ui->CompanyCode->SetValidChars(cDigits);
  ui->CompanyCode->SetMaxLength(8);

  // These four use validators of the base class; bank code and city follow with rules of this
  // page.
  HookValidation(ui->edt_einskto, &TBaseValidationFrame::doDataFieldRequired);
  HookValidation(ui->edt_einsname, &TBaseValidationFrame::doDataFieldRequired);
  HookValidation(ui->BicEdit, &TBaseValidationFrame::doBICValidate);
  HookValidation(ui->IbanEdit, &TBaseValidationFrame::doIBANValidate);
  ui->edt_einsblz->OnValidate = [this](QObject* pSender, int& pState) { BankCodeValidate(pSender, pState); };
  ui->edt_einsort->OnValidate = [this](QObject* pSender, int& pState) { CityValidate(pSender, pState); };
  for (TVantoValidationEdit* edit :
       {ui->edt_einskto, ui->edt_einsblz, ui->BicEdit, ui->IbanEdit, ui->edt_einsname, ui->edt_einsort}) {
    if (DataMod) edit->SetImageList(DataMod->ValidationImages());
  }
  // The same state that CityValidate gives an empty city.
  ui->edt_einsort->SetCurrentState(3);
  ui->NationalPage->setProperty("helpContext", 50);
  ui->InternationalPage->setProperty("helpContext", 50);

  ui->OnlineBankingType->clear();
  // The position in the box is the value stored as the account's online type, and other code here
  // tests it against 0 and 1. Another order would give stored accounts a different type.
  ui->OnlineBankingType->addItems({OnlineTypeToText(0), OnlineTypeToText(1), OnlineTypeToText(2)});
  ui->OnlineBankingUserID->setEnabled(false);
  ui->BankingInfoControl->setCurrentIndex(0);
  ui->WarningImage->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(16, 16));

  // Keeps the table's currencies as the base list; SelectCurrency adds an unknown one to a copy,
  // so it does not stay for the next account.
  currencies_ = TCountryData::GetAvailableCurrenciesAsCSV().split(u',', Qt::SkipEmptyParts);
  SelectCurrency(QStringLiteral("EUR"));

  // When the record already has an ID, only the name list is filled here and the fields wait for
  // the LoadData in ShowFrame. Otherwise the first account of the list is loaded.
  RefreshAccountList();
  if (!CurrentAccount().HasID()) SelectFirstAccount();
}

// Rebuilds the box only when its entries differ from those wanted. With a table of EUR and USD and
// an account in DEM the box holds EUR, USD, DEM and index 2 is chosen; a following account in EUR
// drops DEM again. An empty currency is not found, so indexOf gives -1 and nothing is selected.
void TAccountFrame::SelectCurrency(const QString& pCurrency) {
  QStringList items = currencies_;
  // A currency the table does not know stays the account's.
  if (!pCurrency.isEmpty() && !items.contains(pCurrency)) items.append(pCurrency);
  // The entries are compared one by one only if the counts match, so the loop stays within both
  // lists.
  if (ui->CurrencyCombo->count() != items.size() || [&] {
        for (int i = 0; i < items.size(); ++i)
          if (ui->CurrencyCombo->itemText(i) != items[i]) return true;
        return false;
      }()) {
    ui->CurrencyCombo->clear();
    ui->CurrencyCombo->addItems(items);
  }
  ui->CurrencyCombo->setCurrentIndex(static_cast<int>(items.indexOf(pCurrency)));
}

// Rebuilds the list from the stored names and marks the current account by its exact name. If the
// name is not in the list, as with a new account not yet saved, no entry is marked. Also called to
// put the mark back after the user has declined to leave an account.
void TAccountFrame::RefreshAccountList() {
  TLoading loading;
  const QStringList names = CurrentAccount().GetNameList();
  ui->AccountListBox->clear();
  ui->AccountListBox->addItems(names);
  const auto found = ui->AccountListBox->findItems(CurrentAccount().Name(), Qt::MatchExactly);
  if (!found.isEmpty()) ui->AccountListBox->setCurrentItem(found.first());
}

// With an empty list no account is loaded, but the fields are still refreshed from the record as
// it stands.
void TAccountFrame::SelectFirstAccount() {
  if (ui->AccountListBox->count() > 0) {
    ui->AccountListBox->setCurrentRow(0);
    CurrentAccount().Load(ui->AccountListBox->item(0)->text());
  }
  LoadData();
}

void TAccountFrame::LoadData() {
  // Without this scope the first SetText would mark the account as modified, and setting the bank
  // code could replace the stored bank name with the directory's.
  TLoading loading;
  RefreshAccountList();
  TAccountData& account = CurrentAccount();
  ui->edt_einsktoname->SetText(account.Name());
  ui->edt_einsname->SetText(account.ClientName1());
  ui->edt_einsname2->SetText(account.ClientName2());
  ui->edt_einsstrasse->SetText(account.Address1());
  ui->edt_einsort->SetText(account.Address2());
  ui->edt_einskto->SetText(account.AccountNo());
  ui->edt_einsblz->SetText(account.BankNo());
  ui->IbanEdit->SetText(account.GetIBAN());
  ui->BicEdit->SetText(account.GetBIC());
  ShowBankName(ui->edt_einsinst, account.GetBankName());
  ui->OnlineBankingID->SetText(account.OnlineID());
  ui->OnlineBankingUserID->SetText(account.OnlineUserID());
  const int type = account.OnlineType();
  // A stored type outside the box's three entries, such as -1 or 3, is shown as the first one.
  ui->OnlineBankingType->setCurrentIndex(type >= 0 && type < ui->OnlineBankingType->count() ? type : 0);
  ui->AllowCurrencyChoose->setChecked(account.AllowCurrencyChange());
  SelectCurrency(account.Currency());
  ui->StateCode->SetText(QString::number(account.StateID()));
  ui->CompanyCode->SetText(QString::number(account.CompanyID()));
  ui->FileForFederalOrStateBanksCb->setChecked(account.CentralBank());
  // Has to come after the check box and the currency are set: it reads the box and puts the
  // currency back to EUR when the choice is off.
  UpdateOnlineBankingControls();
  // Comes last because the update functions read the type box filled above.
  actions_->UpdateActions();
}

// Copies the fields to the record in memory only; writing to storage is left to the record's Save.
// Callers run it before they test or prompt for changes, so that text just typed is taken into
// account.
void TAccountFrame::SaveData() {
  TAccountData& account = CurrentAccount();
  account.SetName(ui->edt_einsktoname->Text());
  account.SetClientName1(ui->edt_einsname->Text());
  account.SetClientName2(ui->edt_einsname2->Text());
  account.SetAddress1(ui->edt_einsstrasse->Text());
  account.SetAddress2(ui->edt_einsort->Text());
  account.SetAccountNo(ui->edt_einskto->Text());
  account.SetBankNo(ui->edt_einsblz->Text());
  // The edit shows the IBAN in groups of four; it is kept without blanks.
  account.SetIBAN(WithoutBlanks(ui->IbanEdit->Text()));
  account.SetBIC(ui->BicEdit->Text());
  account.SetBankName(ui->edt_einsinst->Text());
  account.SetOnlineID(ui->OnlineBankingID->Text());
  account.SetOnlineUserID(ui->OnlineBankingUserID->Text());
  account.SetOnlineType(ui->OnlineBankingType->currentIndex());
  account.SetAllowCurrencyChange(ui->AllowCurrencyChoose->isChecked());
  account.SetCurrency(ui->CurrencyCombo->currentText());
  bool good = false;
  // An empty or unreadable number is kept as 0, so a field left empty comes back as "0" after the
  // next LoadData.
  const int state = ui->StateCode->Text().toInt(&good);
  account.SetStateID(good ? state : 0);
  const int company = ui->CompanyCode->Text().toInt(&good);
  account.SetCompanyID(good ? company : 0);
  account.SetCentralBank(ui->FileForFederalOrStateBanksCb->isChecked());
}

void TAccountFrame::MarkAccountModified() {
  // Filling the controls raises the same signals as typing; without this check an untouched
  // account would offer Save.
  if (IsLoading()) return;
  CurrentAccount().SetModified(true);
  actions_->UpdateActions();
}

void TAccountFrame::UpdateOnlineBankingControls() {
  // Asks the record and not the edits, so the placeholders and the customer-ID row follow the bank
  // code last written to the record.
  THBCIBlzBankInfo& info = CurrentAccount().BankingInfo();
  ui->OnlineBankingID->setPlaceholderText(info.GetPtanUsr());
  ui->OnlineBankingUserID->setPlaceholderText(info.GetPtanID());
  const bool pinTan = info.SupportsPinTan();
  ui->OnlineBankingUserID->setEnabled(pinTan);
  // The group grows by the customer-ID row only where the bank has one.
  ui->OnlineBankingUserID->setVisible(pinTan);
  ui->lab_OnlineBankingUserID->setVisible(pinTan);
  ui->OnlineBankingGroup->setMinimumHeight(pinTan ? kGroupHeightWithCustomerId : kGroupHeightWithoutCustomerId);

  const bool currencyChoice = ui->AllowCurrencyChoose->isChecked();
  ui->CurrencyCombo->setEnabled(currencyChoice);
  // Taking the tick away puts the box back to EUR, and the next SaveData stores that. Ticking
  // again starts from EUR, not from the former currency.
  if (!currencyChoice) SelectCurrency(QStringLiteral("EUR"));
  ui->WarningImage->setVisible(currencyChoice);
  ui->WarningLabel->setVisible(currencyChoice);
}

void TAccountFrame::AllowCurrencyChooseClick() {
  UpdateOnlineBankingControls();
  MarkAccountModified();
}

// ---- completion between the fields

void TAccountFrame::BankCodeChange() {
  // Nothing is looked up before the code has 8 digits. The bank name then follows the code,
  // whereas BIC and IBAN are filled only when empty, so that the user's own entries stay.
  if (IsLoading()) return;
  MarkAccountModified();
  const QString bankCode = ui->edt_einsblz->Text();
  if (bankCode.size() != 8) return;
  THBCIBanking& banking = GetHBCIBanking();
  ShowBankName(ui->edt_einsinst, banking.GetBankName(bankCode));
  if (ui->BicEdit->Text().isEmpty()) ui->BicEdit->SetText(banking.FindBIC(bankCode));
  const QString accountNo = ui->edt_einskto->Text();
  // The account number is not padded here: "1234567" yields no IBAN, "0001234567" does.
  if (accountNo.size() == 10 && WithoutBlanks(ui->IbanEdit->Text()).isEmpty())
    ui->IbanEdit->SetText(GenerateIBAN(QStringLiteral("DE"), bankCode, accountNo, QString()));
}

// Counterpart of BankCodeChange: whichever of the two numbers is completed last generates the
// IBAN.
void TAccountFrame::AccountNoChange() {
  if (IsLoading()) return;
  MarkAccountModified();
  const QString accountNo = ui->edt_einskto->Text();
  const QString bankCode = ui->edt_einsblz->Text();
  if (accountNo.size() == 10 && bankCode.size() == 8 && WithoutBlanks(ui->IbanEdit->Text()).isEmpty())
    ui->IbanEdit->SetText(GenerateIBAN(QStringLiteral("DE"), bankCode, accountNo, QString()));
}

void TAccountFrame::IbanChange() {
  if (IsLoading()) return;
  MarkAccountModified();
  // The edit's text holds group blanks, which have to go before the IBAN is checked and split.
  // Until the IBAN is valid the other fields stay untouched.
  const QString iban = WithoutBlanks(ui->IbanEdit->Text());
  if (!IsIBANValid(iban)) return;
  THBCIBanking& banking = GetHBCIBanking();
  if (ui->BicEdit->Text().isEmpty()) ui->BicEdit->SetText(banking.FindBIC(iban));
  QString country, bankCode, accountNo;
  SplitIBAN(iban, country, bankCode, accountNo);
  // Only a German IBAN holds bank code and account number; a foreign one
  // leaves the national fields as they are.
  if (bankCode.isEmpty()) return;
  ShowBankName(ui->edt_einsinst, banking.GetBankName(bankCode));
  // A German IBAN is "DE", two check digits, 8 digits of bank code and 10 of account number. The
  // IBAN field is filled at this point, so the change handlers of both fields do not generate
  // another one.
  ui->edt_einskto->SetText(accountNo);
  ui->edt_einsblz->SetText(bankCode);
}

void TAccountFrame::BicChange() {
  if (IsLoading()) return;
  MarkAccountModified();
  const QString bic = ui->BicEdit->Text();
  // Only a BIC of full length is looked up, so one of 8 characters yields no bank code, and a bank
  // code already present wins. The bank name is left to BankCodeChange, which reacts to the new
  // code.
  if (bic.size() != 11 || !ui->edt_einsblz->Text().isEmpty()) return;
  if (auto info = GetHBCIBanking().GetInfomationForBIC(bic)) ui->edt_einsblz->SetText(info->GetBLZ());
}

// Remembers the number on entry so that AccountNoExit can tell whether the online ID was just a
// copy of it.
void TAccountFrame::AccountNoEnter() { enteredAccountNo_ = TrimAccountNo(ui->edt_einskto->Text()); }

void TAccountFrame::AccountNoExit() {
  const QString accountNo = TrimAccountNo(ui->edt_einskto->Text());
  // The online ID follows the account number only while the two were equal: with "123" in both,
  // changing the number to "456" changes the ID too, while an ID of "789" stays. An empty ID next
  // to a formerly empty number is filled in the same way.
  if (accountNo != enteredAccountNo_ && ui->OnlineBankingID->Text() == enteredAccountNo_)
    ui->OnlineBankingID->SetText(accountNo);
  // The new number becomes the base for comparison, so a further exit without a change does
  // nothing.
  enteredAccountNo_ = accountNo;
}

// Offers the account's name as the owner if none is given. The text is selected, so typing
// replaces it at once.
void TAccountFrame::OwnerNameEnter() {
  if (!ui->edt_einsname->Text().isEmpty()) return;
  ui->edt_einsname->SetText(ui->edt_einsktoname->Text());
  ui->edt_einsname->SelectAll();
}

// A partly typed code of, say, 7 digits gets the same verdict as an empty field.
void TAccountFrame::BankCodeValidate(QObject* Sender, int& State) {
  const bool good = ui->edt_einsblz->Text().size() == 8;
  Apply(Sender, good ? TFieldVerdict{1, QString(), {}} : TFieldVerdict{4, kTextFieldRequired, {}}, State);
}

// A missing city gets state 3, not the 4 of a missing bank code, and a text of its own.
void TAccountFrame::CityValidate(QObject* Sender, int& State) {
  const bool good = !ui->edt_einsort->Text().isEmpty();
  Apply(Sender, good ? TFieldVerdict{1, QString(), {}} : TFieldVerdict{3, kTextAccountCityRequired, {}}, State);
}

void TAccountFrame::OnlineBankingTypeChange() {
  const int type = ui->OnlineBankingType->currentIndex();
  if (type > 0) {
    THBCIBanking& banking = GetHBCIBanking();
    const QString bankCode = ui->edt_einsblz->Text();
    const QString onlineId = ui->OnlineBankingID->Text();
    const QString accountNo = ui->edt_einskto->Text();
    const QString name = ui->edt_einsktoname->Text();
    // Works with the edits, so the record need not be saved first. Only when no contact fits the
    // typed values is one made: directly for type 1, through the wizard for the other.
    if (!banking.GetContact(bankCode, onlineId, false, accountNo, name)) {
      if (type == 1)
        banking.CreateContact(bankCode, onlineId, true, accountNo, name);
      else
        banking.RunNewContactWizard(this);
      CurrentAccount().ResetHBCIInfo();
    }
  }
  MarkAccountModified();
  // Needed although MarkAccountModified updates the actions too: that one returns early during
  // loading, and the online actions depend on the type just chosen.
  actions_->UpdateActions();
}

// ---- online banking

bool TAccountFrame::ValidateOnlineBankingSettings() {
  // Checks the edits before the callers run SaveData, so refused input does not reach the record.
  // It stops at the first failure, so the user sees one warning at a time.
  const QString bankCode = ui->edt_einsblz->Text();
  if (bankCode.size() != 8) {
    Warn(kTextAccountBankCodeLength);
    return false;
  }
  // An empty name from the directory is the sign that the bank code is unknown.
  if (GetHBCIBanking().GetBankName(bankCode).isEmpty()) {
    Warn(kTextAccountBankCodeUnknown);
    return false;
  }
  const qsizetype accountLength = ui->edt_einskto->Text().size();
  // Accepts 2 to 10 digits, so "12" passes although the IBAN completion waits for the full 10.
  if (accountLength < 2 || accountLength > 10) {
    Warn(kTextAccountNumberLength);
    return false;
  }
  if (ui->OnlineBankingID->Text().isEmpty()) {
    Warn(kTextAccountOnlineIdEmpty);
    return false;
  }
  return true;
}

namespace {

// The failure text with the banking layer's reason on its own line.
QString SyncFailure(const THBCICustomerAdaptor& pContact) {
  const QString reason = pContact.LastErrorText();
  return reason.isEmpty() ? kTextAccountSyncFailed : kTextAccountSyncFailed + QStringLiteral("\r\n") + reason;
}

}  // namespace

// Checks that online banking is available and the fields are usable, writes them to the record,
// then synchronizes its contact. The outcome goes into the controls and marks the account as
// modified; it is not stored here.
void TAccountFrame::Synchronize() {
  if (const QString reason = GetHBCIBanking().OnlineBankingUnavailableReason(); !reason.isEmpty()) {
    Inform(reason);
    return;
  }
  if (!ValidateOnlineBankingSettings()) return;
  // Comes before the contact is fetched, so that the record it is asked of holds the typed values.
  SaveData();
  TAccountData& account = CurrentAccount();
  THBCICustomerAdaptor& contact = account.GetHBCIContact();
  if (!contact.Contact()) {
    Inform(kTextAccountNotFound);
    return;
  }
  bool synchronized = false;
  {
    THourglass hourglass;
    // Gives the contact the values just saved before the bank is asked.
    GetHBCIBanking().EnsureContactData(contact.Contact(), account.Name(), account.AccountNo(), account.BankNo(),
                                       account.OnlineID(), account.OnlineUserID());
    synchronized = contact.Synchronize();
  }
  if (!synchronized) {
    Inform(SyncFailure(contact));
    return;
  }
  ApplySynchronizedAccountData(contact);
  // Only after the results are applied, because contact is a reference obtained from this account
  // and is still read there.
  account.ResetHBCIInfo();
}

// Looks for the typed account number among the contact's accounts and otherwise offers the giro
// account. If there is none, or the user declines, no field is changed.
void TAccountFrame::ApplySynchronizedAccountData(THBCICustomerAdaptor& pContact) {
  THBCIBanking::AccountPtr bankAccount = pContact.GetAccount(ui->edt_einskto->Text(), QString());
  if (!bankAccount) {
    THBCIBanking::AccountPtr giro = pContact.GetGiroAccount();
    if (!giro) {
      Inform(kTextAccountNoneFound);
      return;
    }
    if (!AskYes(kTextAccountUseGiro.arg(giro->AccountNumber()))) return;
    ui->edt_einskto->SetText(giro->AccountNumber());
    bankAccount = giro;
  }
  // Empty owner fields are filled first, so a difference found below means that the user had
  // entered another name.
  ui->edt_einsname->SetTextToEmptyControl(bankAccount->HolderName());
  if (ui->edt_einsname2->Text().isEmpty()) ui->edt_einsname2->SetText(bankAccount->HolderName2());
  // Case is ignored because the edit holds upper case: "FIRST OWNER" and "First Owner" raise no
  // question. Otherwise the user's name is replaced only after a Yes.
  if (ui->edt_einsname->Text().compare(bankAccount->HolderName(), Qt::CaseInsensitive) != 0 &&
      AskYes(kTextAccountOwnerMismatch.arg(ui->edt_einsname->Text(), bankAccount->HolderName())))
    ui->edt_einsname->SetText(bankAccount->HolderName());
  if (ui->edt_einsname2->Text().compare(bankAccount->HolderName2(), Qt::CaseInsensitive) != 0 &&
      AskYes(kTextAccountOwnerMismatch.arg(ui->edt_einsname2->Text(), bankAccount->HolderName2())))
    ui->edt_einsname2->SetText(bankAccount->HolderName2());
  ui->OnlineBankingID->SetText(pContact.GetUserID());
  ui->OnlineBankingUserID->SetText(pContact.GetCustomerID());
  // Setting the index does not raise activated, so OnlineBankingTypeChange does not run and no
  // contact is created.
  ui->OnlineBankingType->setCurrentIndex(pContact.GetSecurityMediaType() == QLatin1String("4") ? 1 : 2);
  // When the bank supplies no IBAN and BIC, those in the fields are kept.
  if (bankAccount->IbanBicAvailable()) {
    ui->IbanEdit->SetText(bankAccount->IBAN());
    ui->BicEdit->SetText(bankAccount->BIC());
  }
  // Marked explicitly because a changed type box alone does not do it.
  MarkAccountModified();
}

// Starts with the same checks as Synchronize, but synchronizes only if the contact needs it and
// the user agrees. Saving first matters here too, since the bank account is looked up by the
// record's account number.
void TAccountFrame::AccountBalance() {
  if (const QString reason = GetHBCIBanking().OnlineBankingUnavailableReason(); !reason.isEmpty()) {
    Inform(reason);
    return;
  }
  if (!ValidateOnlineBankingSettings()) return;
  SaveData();
  TAccountData& account = CurrentAccount();
  THBCICustomerAdaptor& contact = account.GetHBCIContact();
  if (!contact.Contact()) {
    Inform(kTextAccountNotFound);
    return;
  }
  if (contact.GetNeedSynchronisation()) {
    if (!AskYes(kTextAccountNeedsSync)) return;
    bool synchronized = false;
    {
      THourglass hourglass;
      synchronized = contact.Synchronize();
    }
    if (!synchronized) {
      Inform(SyncFailure(contact));
      return;
    }
  }
  THBCIBanking::AccountPtr bankAccount = contact.GetAccount(account.AccountNo(), QString());
  if (!bankAccount) {
    Inform(kTextAccountNotFound);
    return;
  }
  bool success = false;
  // Holds the balance on success and the text shown below the cancellation message otherwise.
  QString answer;
  {
    THourglass hourglass;
    answer = GetHBCIBanking().GetAccountBalance(contact.Contact(), bankAccount, QString(), success);
  }
  // The success flag decides: a balance may well be led by a bank message.
  if (success)
    Inform(kTextAccountBalance.arg(bankAccount->AccountNumber(), bankAccount->Currency(), answer));
  else
    Inform(kTextAccountBalanceCanceled.arg(bankAccount->AccountNumber()) + QStringLiteral("\r\n") + answer);
}

void TAccountFrame::AdvancedOptions() {
  // The fields are not validated here, so the contact administration opens even for an incomplete
  // account; without a contact only the step of updating its data is left out.
  SaveData();
  TAccountData& account = CurrentAccount();
  THBCIBanking& banking = GetHBCIBanking();
  THBCICustomerAdaptor& contact = account.GetHBCIContact();
  if (contact.Contact())
    banking.EnsureContactData(contact.Contact(), account.Name(), account.AccountNo(), account.BankNo(),
                              account.OnlineID(), account.OnlineUserID());
  banking.RunContactsCPL(this);
  // The user may have changed contacts in the dialog, so what the account holds about them is
  // reset.
  account.ResetHBCIInfo();
}

void TAccountFrame::ViewAvailableTransactions() {
  THBCIBanking& banking = GetHBCIBanking();
  const THBCIBanking::ContactPtr contact = CurrentAccount().GetHBCIContact().Contact();
  QString text = QStringLiteral("Supports Segments:\r\n");
  for (const char* segment : {"HKSPA", "HKCCM", "HKCCS", "HKAUB", "HKSTP", "HKSAL"}) {
    const QString code = QString::fromLatin1(segment);
    // Without a contact the banking layer is not asked and each segment is listed as False.
    const bool supported = contact && banking.SupportesTransactionSegment(contact, code);
    text += QStringLiteral("\r\n") + code + QStringLiteral(" : ") +
            (supported ? QStringLiteral("True") : QStringLiteral("False"));
  }
  ShowMessageOrLog(text, mtCustom, {mbOK});
}

// ---- the list and the record

void TAccountFrame::AccountListClick() {
  // Must come before the name comparison and the prompt, since both work on the record and not on
  // the fields.
  SaveData();
  TAccountData& account = CurrentAccount();
  QListWidgetItem* item = ui->AccountListBox->currentItem();
  if (item && item->text() == account.Name()) return;
  // True means the account may be left. Otherwise the list already shows the clicked entry, and
  // RefreshAccountList moves the mark back to the account still being edited.
  if (account.PromptForSave()) {
    if (item) {
      THourglass hourglass;
      CurrentAccount().Load(item->text());
    }
    LoadData();
  } else {
    RefreshAccountList();
  }
}

void TAccountFrame::NewAccount() {
  // A modified account is not replaced unasked.
  SaveData();
  if (!CurrentAccount().PromptForSave()) {
    RefreshAccountList();
    return;
  }
  CurrentAccount().New(true);
  LoadData();
}

void TAccountFrame::SaveAccount() {
  SaveData();
  TAccountData& account = CurrentAccount();
  // Accounts are listed and loaded by name, so one without a name is not saved. If the user gives
  // none, the typed values remain in the record and the fields.
  if (account.Name().isEmpty() && !account.PromptForName()) return;
  account.Save();
  // Refreshes the list as well, where a new or changed name has to appear.
  LoadData();
}

void TAccountFrame::DeleteAccount() {
  if (!CurrentAccount().PromptForDelete()) return;
  // The list has to be rebuilt first, because SelectFirstAccount loads whatever stands in its
  // first row.
  RefreshAccountList();
  SelectFirstAccount();
}

// ---- page protocol

void TAccountFrame::SetActionManager(ActionManager* pActionManager) {
  TBaseValidationFrame::SetActionManager(pActionManager);
  actions_->SetActionManager(pActionManager);
}

// The page remains the owner of both menus; the pointers are good only as long as it exists.
QList<QMenu*> TAccountFrame::GetMainMenu() { return {accountMenu_, onlineMenu_}; }

void TAccountFrame::ShowFrame() {
  const int width = GetGlobalOptions().Design()->AccountSidebarSize();
  const int total = ui->ListSplitter->width();
  // The second size is kept from going negative: a stored width of 300 in a splitter of 200 gives
  // 300 and 0, not -100.
  ui->ListSplitter->setSizes({width, qMax(0, total - width)});
  // Lifted before LoadData, whose last step updates these actions.
  actions_->SetSuspended(false);
  LoadData();
}

bool TAccountFrame::HideFrame() {
  GetGlobalOptions().Design()->SetAccountSidebarSize(ui->RightPanel->width());
  // Brings the last typed text into the record before its modified flag is tested.
  SaveData();
  const bool leave = CurrentAccount().Modified() ? CurrentAccount().PromptForSave() : true;
  // If the user refuses to leave, the page stays in view and its actions have to keep working.
  if (leave) actions_->SetSuspended(true);
  return leave;
}

void TAccountFrame::PostData(const QString& pDataKind, const QString& pData) {
  // Other kinds of data, such as the clipboard's text, are ignored by this page.
  if (pDataKind != cDataKindEC) return;
  const TECCardInfo card(pData);
  if (!card.IsECCard()) return;
  // What was typed so far stays.
  SaveData();
  TAccountData& account = CurrentAccount();
  account.SetAccountNo(card.AccountNo());
  account.SetBankNo(card.BankNo());
  // IBAN, BIC and bank name belonged to the former account: cleared, they
  // are derived from the card's bank code and account number.
  account.SetIBAN(QString());
  account.SetBIC(QString());
  account.SetBankName(QString());
  // Runs under the loading counter, so setting the card's numbers does not start the change
  // handlers.
  LoadData();
  // For the same reason the account has to be marked by hand, and the actions updated once more,
  // as LoadData updated them before the mark was set.
  account.SetModified(true);
  actions_->UpdateActions();
}

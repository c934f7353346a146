/*
 * Moves one payment order between its record and the entry controls, and fills it from templates.
 * LoadSharedControls and SaveSharedControls carry the common fields, while edits travel through
 * doDataChanged, which stays silent as long as the global options report loading. Opening the
 * template box fetches the list, and a choice then finds its id by row number in that same list,
 * so the two steps depend on each other. BindSharedControls must run before the shared fields are
 * loaded or saved, because those methods use the control pointers without testing them.
 */
#include "app/entry/BaseTraFrame.h"

#include "app/DataMod.h"
#include "app/entry/TypedAmount.h"
#include "app/entry/ZahloraSynMemo.h"
#include "common/controls/FocusReasons.h"
#include "common/controls/VantoComboBox.h"
#include "common/controls/VantoValidationEdit.h"
#include "common/support/Currency.h"
#include "common/support/VantoEurekaLog.h"
#include "common/support/VantoUtils.h"
#include "core/data/AccountInfo.h"
#include "core/data/TransactionInfo.h"
#include "core/options/GOptions.h"
#include "core/paymentfiles/Utils.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDateEdit>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>

std::optional<Currency> EnteredAmount(const QString& pText, const QLocale& pLocale) {
  const TTypedAmount typed(pText, TTypedAmount::kCentDecimals, pLocale);
  if (typed.IsEmpty()) return Currency();
  return typed.Value();
}

TFieldVerdict CheckAmount(const QString& pText, bool pAboveFiftyThousand, const QLocale& pLocale) {
  static constexpr Currency kMinimum = Currency::fromUnits(1);
  static constexpr Currency kFiftyThousand = Currency::fromUnits(50000);
  static constexpr Currency kMaximum = Currency::fromCents(99999999999);
  const std::optional<Currency> amount = EnteredAmount(pText, pLocale);
  if (!amount) return {4, TTypedAmount(pText, TTypedAmount::kCentDecimals, pLocale).Refusal(), {}};
  if (*amount < kMinimum) return {4, kTextAmountMinimum, {}};
  if (*amount <= kFiftyThousand) return {1, QString(), {}};
  if (!pAboveFiftyThousand) return {4, kTextAmountRangeEuStd, {}};
  if (*amount <= kMaximum) return {1, QString(), {}};
  return {4, kTextAmountRangeLarge, {}};
}

// Wrapping comes before stripping, so a blank that lands at the end of a piece goes too: "ABCD
// EFG" at width 5 is cut into "ABCD " and "EFG" and leaves "ABCD" and "EFG".
QString WrapPurposeLines(const QString& pCrLfText, int pWidth) {
  QString wrapped;
  WrapLongLines(pCrLfText, pWidth, wrapped);
  QStringList lines = memotext::Lines(wrapped);
  for (QString& line : lines) line = RemoveTrailingString(line, QStringLiteral(" "));
  return lines.join(memotext::CrLf);
}

// The loading state lives in the global options, not in the frame, so a bracket held by one frame
// also silences the others. The destructor ends it on every way out of the scope, including an
// exception.
TBaseTransactionFrame::TLoadingBracket::TLoadingBracket() { GetGlobalOptions().BeginLoading(); }

TBaseTransactionFrame::TLoadingBracket::~TLoadingBracket() { GetGlobalOptions().EndLoading(); }

TBaseTransactionFrame::TBaseTransactionFrame(QWidget* pParent) : TBaseValidationFrame(pParent) {}

bool TBaseTransactionFrame::GetKeepData() { return shared_.KeepData && shared_.KeepData->isChecked(); }

void TBaseTransactionFrame::SetKeepData(bool pValue) {
  if (shared_.KeepData) shared_.KeepData->setChecked(pValue);
}

int TBaseTransactionFrame::GetSelectedTemplate() { return SelectedTemplateID(); }

// isVisible is also false while a parent is hidden, so the focus moves only when the frame is
// already on screen.
void TBaseTransactionFrame::ShowFrame() {
  if (shared_.FirstField && shared_.FirstField->isVisible()) shared_.FirstField->setFocus();
}

void TBaseTransactionFrame::initControls() {}

// A null pointer keeps the order shown before. The frame stores only the pointer, so the order
// must outlive its use here.
void TBaseTransactionFrame::Load(TTransactionData* pTransactionData) {
  if (pTransactionData) transaction_ = pTransactionData;
}

void TBaseTransactionFrame::Save() {}

// Needed before an order is stored, because SaveSharedControls skips an unreadable amount without
// a word and the old amount would be stored in its place.
bool TBaseTransactionFrame::AcceptTypedAmount() {
  // An amount the user did not change is the order's own, whatever it holds.
  if (!amountEdit_ || !transaction_ || !transaction_->Modified() || EnteredAmount(amountEdit_->Text())) return true;
  ShowMessageOrLog(TTypedAmount(amountEdit_->Text()).Refusal(), mtWarning, {mbOK});
  amountEdit_->SetFocus();
  amountEdit_->SelectAll();
  return false;
}

void TBaseTransactionFrame::doDataChanged() {
  if (GetGlobalOptions().IsLoading()) return;
  if (OnDataChanged) OnDataChanged(this);
}

// Only KeepData and FirstField may stay null, since their users test for it; the other controls
// are used directly here or when loading and saving.
void TBaseTransactionFrame::BindSharedControls(const TSharedControls& pControls, const TPurposeRules& pPurposes) {
  shared_ = pControls;
  TZahloraSynMemo* memo = pControls.Purposes;
  memo->SetValidChars(pPurposes.ValidChars);
  memo->SetCharReplacements(pPurposes.Replacements);
  memo->SetCharCase(TZahloraSynMemo::ecUpperCase);
  memo->SetMaxLines(pPurposes.Lines);
  memo->SetMaxCharsPerLine(pPurposes.Width);
  pControls.Amount->SetValidChars(cAmountSet);
  BindAmountEdit(pControls.Amount);
  pControls.TemplateCombo->SetCharCase(TVantoComboBox::ecUpperCase);

  // The template box is left out on purpose of this list's meaning: choosing a template is handled
  // by doTemplateSelectSelect and not reported as an edit. KeepData is no part of the order
  // either.
  for (QWidget* control : std::initializer_list<QWidget*>{pControls.Amount, memo, pControls.Date, pControls.IsTemplate})
    WatchDataControl(control);
  BindTemplateCombo(pControls.TemplateCombo);
  BindPurposesMemo(memo, pPurposes.Width);
  SetupDatePicker(pControls.Date);
  FitMemoToLines(memo, pPurposes.Lines);
}

void TBaseTransactionFrame::SetupNameEdit(TVantoEdit* pEdit, const QString& pValidChars, int pMaxLength,
                                          const QStringList& pReplacements) {
  pEdit->SetValidChars(pValidChars);
  pEdit->SetCharReplacements(pReplacements);
  pEdit->SetCharCase(TVantoEdit::ecUpperCase);
  pEdit->SetMaxLength(pMaxLength);
}

void TBaseTransactionFrame::SetupIbanBicEdits(TVantoValidationEdit* pIban, TVantoValidationEdit* pBic) {
  pIban->SetValidChars(cIbanSet);
  pIban->SetCharCase(TVantoEdit::ecUpperCase);
  pIban->SetMaxLength(34);
  // The blanks between the groups must not use up the limit: an IBAN of 34 characters in groups of
  // four carries 8 of them.
  pIban->Edit()->SetUncountedChars(QStringLiteral(" "));
  pIban->SetAutoValidationList({QStringLiteral("(.*)S=3")});
  pIban->SetTextHint(QStringLiteral("Enter the correct IBAN"));
  pBic->SetCharCase(TVantoEdit::ecUpperCase);
  pBic->SetMaxLength(11);
  HookValidation(pIban, &TBaseValidationFrame::doIBANValidate);
  HookValidation(pBic, &TBaseValidationFrame::doBICValidate);
}

void TBaseTransactionFrame::ShowValidationImages(std::initializer_list<TVantoValidationEdit*> pEdits) {
  if (!DataMod) return;
  for (TVantoValidationEdit* edit : pEdits) edit->SetImageList(DataMod->ValidationImages());
}

void TBaseTransactionFrame::LoadSharedControls(const TTransactionData& pOrder) {
  // Written in the default locale, the same one EnteredAmount reads with, so the text can be
  // turned back into the amount.
  shared_.Amount->SetText(pOrder.traAmount.toAmountText(QLocale()));
  shared_.Purposes->SetText(pOrder.GetFormatedPurposes(QStringLiteral("\r\n"), false));
  // An order without a valid date leaves the picker as it stands, and the next save writes the
  // picker's date into the order.
  if (pOrder.traTransactionDate.isValid()) shared_.Date->setDate(pOrder.traTransactionDate.date());
  shared_.IsTemplate->setChecked(pOrder.traTemplate);
}

void TBaseTransactionFrame::SaveSharedControls(TTransactionData& pOrder) {
  if (const std::optional<Currency> amount = EnteredAmount(shared_.Amount->Text())) pOrder.traAmount = *amount;
  pOrder.SetFormatedPurposes(shared_.Purposes->Text(), QStringLiteral("\r\n"));
  pOrder.traTransactionDate = WithDate(pOrder.traTransactionDate, shared_.Date->date());
  pOrder.traTemplate = shared_.IsTemplate->isChecked();
}

void TBaseTransactionFrame::ShowInstructingAccount(TAccountData& pAccount, QLabel* pName, QLabel* pBankCode,
                                                   QLabel* pBankName, QLabel* pAccountNo) {
  pName->setText(pAccount.ClientName1());
  QString bankCode;
  InsertSeparatorEvery(pAccount.BankNo(), 3, u' ', bankCode);
  pBankCode->setText(bankCode);
  pBankName->setText(pAccount.GetBankName());
  pAccountNo->setText(pAccount.AccountNo());
}

// The control's type selects the signal; a null pointer or a type not listed is left unwatched.
// Most of these signals also fire when code sets the value, which is why loading needs the
// bracket. A combo box is watched through activated, which only the user's choice raises, so
// filling it by code reports nothing.
void TBaseTransactionFrame::WatchDataControl(QWidget* pControl) {
  const auto changed = guarded([this] { doDataChanged(); });
  if (auto* validationEdit = qobject_cast<TVantoValidationEdit*>(pControl))
    connect(validationEdit, &TVantoValidationEdit::OnChange, this, changed);
  else if (auto* edit = qobject_cast<QLineEdit*>(pControl))
    connect(edit, &QLineEdit::textChanged, this, changed);
  else if (auto* memo = qobject_cast<QPlainTextEdit*>(pControl))
    connect(memo, &QPlainTextEdit::textChanged, this, changed);
  else if (auto* button = qobject_cast<QAbstractButton*>(pControl))
    connect(button, &QAbstractButton::toggled, this, changed);
  else if (auto* date = qobject_cast<QDateTimeEdit*>(pControl))
    connect(date, &QDateTimeEdit::dateChanged, this, changed);
  else if (auto* combo = qobject_cast<QComboBox*>(pControl))
    connect(combo, &QComboBox::activated, this, changed);
}

void TBaseTransactionFrame::BindTemplateCombo(TVantoComboBox* pCombo) {
  templateCombo_ = pCombo;
  connect(pCombo, &TVantoComboBox::OnDropDown, this, guarded([this] { doTemplateDropDown(); }));
  // currentIndexChanged would not do here: it also fires when doTemplateDropDown clears and
  // refills the box, and stays silent when the user picks the current row again.
  connect(pCombo, &QComboBox::activated, this, guarded([this] { doTemplateSelectSelect(); }));
}

void TBaseTransactionFrame::BindPurposesMemo(TZahloraSynMemo* pMemo, int pWidth) {
  purposesMemo_ = pMemo;
  purposeWidth_ = pWidth;
  pMemo->installEventFilter(this);
}

void TBaseTransactionFrame::PurposesMemoExit() {
  if (!purposesMemo_) return;
  const QString current = purposesMemo_->Text();
  // At width 35 a line of 40 characters becomes one of 35 and one of 5 and is written back; short
  // lines without trailing blanks leave the memo untouched.
  const QString wrapped = WrapPurposeLines(current, purposeWidth_);
  // Putting back unchanged lines would mark the order modified; a break
  // after the last line is no change of the lines.
  if (wrapped != memotext::Lines(current).join(memotext::CrLf)) purposesMemo_->SetText(wrapped);
}

// Only listens: the event is passed on to the base afterwards, so the memo's own focus handling is
// not cut off here. The type test must precede the cast, which is valid for focus events only.
bool TBaseTransactionFrame::eventFilter(QObject* pWatched, QEvent* pEvent) {
  if (pWatched == purposesMemo_ && pEvent->type() == QEvent::FocusOut &&
      controls::IsEnterOrExit(static_cast<QFocusEvent*>(pEvent)->reason()))
    guarded([this] { PurposesMemoExit(); })();
  return TBaseValidationFrame::eventFilter(pWatched, pEvent);
}

// Measured once from the current font, so the font must be set beforehand. Four lines of 15
// pixels, a document margin of 4 and contents margins of 1 give 60 + 8 + 1 + 1 + 2 = 72.
void TBaseTransactionFrame::FitMemoToLines(TZahloraSynMemo* pMemo, int pLines) {
  const QFontMetrics metrics(pMemo->font());
  const QMargins margins = pMemo->contentsMargins();
  const int height = pLines * metrics.lineSpacing() + int(2 * pMemo->document()->documentMargin()) + margins.top() +
                     margins.bottom() + 2;
  pMemo->setFixedHeight(height);
  // A memo whose policy still says it could grow would make its box grow instead.
  pMemo->setSizePolicy(pMemo->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
}

void TBaseTransactionFrame::SetupDatePicker(QDateEdit* pPicker) {
  QString format = QLocale().dateFormat(QLocale::ShortFormat);
  // "dd.MM.yy" becomes "dd.MM.yyyy". A format that already has four digits must be skipped,
  // because both of its "yy" pairs would be doubled.
  if (!format.contains(QLatin1String("yyyy"))) format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
  pPicker->setDisplayFormat(format);
  pPicker->setCalendarPopup(true);
}

void TBaseTransactionFrame::PaintBackground(const QList<QWidget*>& pWidgets, const QColor& pColour) {
  for (QWidget* widget : pWidgets) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, pColour);
    widget->setPalette(palette);
    // Without this a plain widget or label does not paint the palette's window colour.
    widget->setAutoFillBackground(true);
  }
}

QDateTime TBaseTransactionFrame::WithDate(const QDateTime& pStored, const QDate& pDate) {
  return QDateTime(pDate, pStored.isValid() ? pStored.time() : QTime(0, 0));
}

void TBaseTransactionFrame::doTemplateDropDown() {
  // Dropped before anything else, so that an early return leaves no old list from which a choice
  // could take a wrong id.
  templateList_.reset();
  if (!transaction_ || !templateCombo_) return;
  templateList_ = transaction_->GetTemplatesList();
  QStringList names;
  names.reserve(templateList_->size());
  // Names keep the order of templateList_, because the choice is looked up by row number.
  // "Rent=17" is shown as "Rent".
  for (const QString& line : *templateList_) names.append(line.section(u'=', 0, 0));
  // Has to be read before clear, which also empties the edit text.
  const QString typed = templateCombo_->currentText();
  templateCombo_->clear();
  templateCombo_->addItems(names);
  // An editable box keeps what the user typed until a template is chosen.
  if (templateCombo_->isEditable()) templateCombo_->setEditText(typed);
}

// Takes the id from the fetched list, "Rent=17" giving 17, and stops without touching the order
// when there is no list, no such row or no positive id.
void TBaseTransactionFrame::doTemplateSelectSelect() {
  selectedTemplate_ = -1;
  if (!transaction_ || !templateCombo_) return;
  const int index = templateCombo_->currentIndex();
  if (index < 0 || !templateList_ || index >= templateList_->size()) return;
  bool isNumber = false;
  const int id = templateList_->at(index).section(u'=', 1).toInt(&isNumber);
  selectedTemplate_ = isNumber ? id : -1;
  // Copying from a row that does not exist would empty the order.
  if (selectedTemplate_ <= 0) return;
  // The order may be stored below: never with an amount the user did not type.
  if (!AcceptTypedAmount()) return;

  // Brings the typed fields into the order first, since the recipient test and PromptForSave work
  // on the order and not on the controls.
  Save();
  TTransactionData& order = *transaction_;
  const bool hasRecipient = !order.traRecipientName1.isEmpty() || !order.traIBAN.isEmpty() || !order.GetBIC().isEmpty();
  bool copied = false;
  // Yes starts a new order from the template, but only if PromptForSave agrees; otherwise the
  // current order stays and nothing is copied. With No, or without a recipient to lose, the
  // template overwrites the current order.
  if (hasRecipient && ShowMessageOrLog(kTextNewFromTemplate, mtConfirmation, {mbYes, mbNo}) == mrYes) {
    if (order.PromptForSave()) {
      order.NewFrom(selectedTemplate_, false);
      copied = true;
    }
  } else {
    order.CopyFrom(selectedTemplate_, false);
    // Templates may be processed orders; the copy is an open order all the same.
    order.ResetProcessed();
    copied = true;
  }
  templateList_.reset();
  // Runs even when nothing was copied, so the controls show what the order now holds. The
  // workspace hears of it only after a copy.
  Load(transaction_);
  if (copied && OnTransactionReplaced) OnTransactionReplaced(this);
}

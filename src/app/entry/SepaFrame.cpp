#include "app/entry/SepaFrame.h"

#include "ui_SepaFrame.h"

#include "app/DataMod.h"
#include "common/support/VantoEurekaLog.h"
#include "core/data/AccountInfo.h"
#include "core/data/TransactionInfo.h"
#include "core/iban/IbanBicLib.h"
#include "core/paymentfiles/SepaText.h"
#include "platform/ProgramInfo.h"

namespace {

const QColor kSepaPaper(255, 236, 204);

}  // namespace

TSepaTransactionFrame::TSepaTransactionFrame(QWidget* pParent)
    : TBaseTransactionFrame(pParent), ui(std::make_unique<Ui::TSepaTransactionFrame>()) {
  ui->setupUi(this);
  initControls();
}

TSepaTransactionFrame::~TSepaTransactionFrame() = default;

bool TSepaTransactionFrame::GetKeepData() { return ui->chk_vwzbeh->isChecked(); }

void TSepaTransactionFrame::SetKeepData(bool pValue) { ui->chk_vwzbeh->setChecked(pValue); }

int TSepaTransactionFrame::GetSelectedTemplate() { return SelectedTemplateID(); }

void TSepaTransactionFrame::initControls() {
  ui->lab_h1->setText(platform::applicationTitle());
  ui->edt_empName->SetValidChars(cNameSetSEPA);
  ui->edt_empName->SetCharReplacements(cUmlautReplacements);
  ui->edt_empName->SetCharCase(TVantoEdit::ecUpperCase);
  ui->edt_empName->SetMaxLength(35);
  ui->PurposesMemo->SetValidChars(cNameSetSEPA);
  ui->PurposesMemo->SetCharReplacements(cUmlautReplacements);
  ui->PurposesMemo->SetCharCase(TZahloraSynMemo::ecUpperCase);
  ui->PurposesMemo->SetMaxLines(4);
  ui->PurposesMemo->SetMaxCharsPerLine(35);

  ui->edt_empIBAN->SetValidChars(cIbanSet);
  ui->edt_empIBAN->SetCharCase(TVantoEdit::ecUpperCase);
  ui->edt_empIBAN->SetMaxLength(34);
  ui->edt_empIBAN->Edit()->SetUncountedChars(QStringLiteral(" "));
  ui->edt_empIBAN->SetAutoValidationList({QStringLiteral("(.*)S=3")});
  ui->edt_empIBAN->SetTextHint(QStringLiteral("Enter the correct IBAN"));
  ui->edt_empBIC->SetCharCase(TVantoEdit::ecUpperCase);
  ui->edt_empBIC->SetMaxLength(11);
  ui->edt_betrag->SetValidChars(cAmountSet);
  BindAmountEdit(ui->edt_betrag);
  ui->cmb_nameausvorlage->SetCharCase(TVantoComboBox::ecUpperCase);
  ui->cmb_nameausvorlage->SetMaxLength(35);

  HookValidation(ui->edt_empIBAN, &TBaseValidationFrame::doIBANValidate);
  HookValidation(ui->edt_empBIC, &TBaseValidationFrame::doBICValidate);
  ui->edt_betrag->OnValidate = [this](QObject* pSender, int& pState) { edt_betragValidate(pSender, pState); };
  ui->lab_purposeTooLong->setText(kTextPurposeTooLongSepa);
  QPalette warning = ui->lab_purposeTooLong->palette();
  warning.setColor(QPalette::WindowText, Qt::red);
  ui->lab_purposeTooLong->setPalette(warning);
  connect(ui->PurposesMemo, &QPlainTextEdit::textChanged, this, guarded([this] { PurposesMemoValidate(); }));
  for (TVantoValidationEdit* edit : {ui->edt_empIBAN, ui->edt_empBIC, ui->edt_betrag})
    if (DataMod) edit->SetImageList(DataMod->ValidationImages());

  for (QWidget* control : std::initializer_list<QWidget*>{ui->edt_empName, ui->edt_empIBAN, ui->edt_empBIC,
                                                          ui->edt_betrag, ui->PurposesMemo, ui->dtp_termin,
                                                          ui->chk_vorlage})
    WatchDataControl(control);
  BindTemplateCombo(ui->cmb_nameausvorlage);
  BindPurposesMemo(ui->PurposesMemo, 35);
  SetupDatePicker(ui->dtp_termin);
  FitMemoToLines(ui->PurposesMemo, 4);
  PaintBackground({ui->ShapeName, ui->ShapeIBAN, ui->ShapeBIC, ui->ShapeBetrag, ui->ShapeTermin, ui->ShapePurpose,
                   ui->ShapeAuftragg},
                  kSepaPaper);
  PaintBackground({ui->instructingParty, ui->InstructingIban, ui->dbl_hinst, ui->instructingBic}, Qt::white);
}

void TSepaTransactionFrame::edt_betragValidate(QObject* Sender, int& State) {
  Apply(Sender, CheckAmount(ui->edt_betrag->Text(), true), State);
}

void TSepaTransactionFrame::PurposesMemoValidate() {
  ui->lab_purposeTooLong->setVisible(SepaPurpose(ui->PurposesMemo->Lines()).size() > kSepaPurposeLength);
}

void TSepaTransactionFrame::Load(TTransactionData* pTransactionData) {
  TBaseTransactionFrame::Load(pTransactionData);
  if (!Transaction()) return;
  TTransactionData& order = *Transaction();
  TLoadingBracket loading;
  ui->edt_empName->SetText(order.traRecipientName1);
  ui->edt_empIBAN->SetText(FormatIBAN(order.traIBAN));
  ui->edt_empBIC->SetText(order.GetBIC());
  ui->edt_betrag->SetText(order.traAmount.toAmountText(QLocale()));
  ui->PurposesMemo->SetText(order.GetFormatedPurposes(QStringLiteral("\r\n"), false));
  PurposesMemoValidate();
  if (order.traTransactionDate.isValid()) ui->dtp_termin->setDate(order.traTransactionDate.date());
  ui->chk_vorlage->setChecked(order.traTemplate);

  TAccountData& account = order.GetAccount();
  ui->instructingParty->setText(account.ClientName1());
  ui->instructingBic->setText(account.GetBIC());
  ui->dbl_hinst->setText(account.GetBankName());
  ui->InstructingIban->setText(FormatIBAN(account.GetIBAN()));
}

void TSepaTransactionFrame::Save() {
  if (!Transaction()) return;
  TTransactionData& order = *Transaction();
  // The kind first: it decides the width of the purpose lines.
  order.traKind = traSepa;
  order.SetRecipientName1(ui->edt_empName->Text());
  order.SetIBAN(ui->edt_empIBAN->Text());
  order.traBIC = ui->edt_empBIC->Text();
  if (const std::optional<Currency> amount = EnteredAmount(ui->edt_betrag->Text())) order.traAmount = *amount;
  order.SetFormatedPurposes(ui->PurposesMemo->Text(), QStringLiteral("\r\n"));
  order.traTransactionDate = WithDate(order.traTransactionDate, ui->dtp_termin->date());
  order.traTemplate = ui->chk_vorlage->isChecked();
}

void TSepaTransactionFrame::ShowFrame() {
  if (ui->edt_empName->isVisible()) ui->edt_empName->setFocus();
}

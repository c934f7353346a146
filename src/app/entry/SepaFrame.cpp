/*
 * Fills the form of a SEPA transfer from a transaction, checks it and writes it back. The purpose
 * text has a check of its own besides the field checks: its problem text goes to
 * ShowPurposeProblem, which shows or hides the warning. While the user edits, the check reads the
 * memo's lines; on loading it reads those of the order. Load and Save stop early when there is no
 * transaction.
 */
#include "app/entry/SepaFrame.h"

#include "ui_SepaFrame.h"

#include "app/DataMod.h"
#include "common/support/VantoEurekaLog.h"
#include "core/data/AccountInfo.h"
#include "core/data/TransactionInfo.h"
#include "core/iban/IbanBicLib.h"
#include "platform/ProgramInfo.h"

namespace {

const QColor kSepaPaper(255, 236, 204);
constexpr int kPurposeLineWidth = 35;
// "&" is let in as the "+" the file writes for it.
const QString kNameSetTyped = cNameSetSEPA + u'&';

}  // namespace

TSepaTransactionFrame::TSepaTransactionFrame(QWidget* pParent)
    : TBaseTransactionFrame(pParent), ui(std::make_unique<Ui::TSepaTransactionFrame>()) {
  ui->setupUi(this);
  initControls();
}

// Stands here, where ui_SepaFrame.h is included, because deleting the form through the unique_ptr
// needs its complete type.
TSepaTransactionFrame::~TSepaTransactionFrame() = default;

void TSepaTransactionFrame::initControls() {
  ui->lab_h1->setText(platform::applicationTitle());
  BindSharedControls({ui->chk_vwzbeh, ui->cmb_nameausvorlage, ui->edt_betrag, ui->PurposesMemo, ui->dtp_termin,
                      ui->chk_vorlage, ui->edt_empName},
                     {kNameSetTyped, 4, kPurposeLineWidth, cForeignReplacements});
  // The typed set is used for the name as well as for the memo, so "&" can be entered in both.
  SetupNameEdit(ui->edt_empName, kNameSetTyped, 35, cForeignReplacements);
  SetupIbanBicEdits(ui->edt_empIBAN, ui->edt_empBIC);
  // The same limit as the name field, so a name from one fits the other.
  ui->cmb_nameausvorlage->SetMaxLength(35);

  ui->edt_betrag->OnValidate = [this](QObject* pSender, int& pState) { edt_betragValidate(pSender, pState); };
  // The palette is copied, changed and set again, so only the text colour differs from the label's
  // own palette.
  QPalette warning = ui->lab_purposeTooLong->palette();
  warning.setColor(QPalette::WindowText, Qt::red);
  ui->lab_purposeTooLong->setPalette(warning);
  // Runs on every change of the memo's text, pasted text and changes made in code included, unlike
  // a check tied to key presses.
  connect(ui->PurposesMemo, &QPlainTextEdit::textChanged, this, guarded([this] { PurposesMemoValidate(); }));
  ShowValidationImages({ui->edt_empIBAN, ui->edt_empBIC, ui->edt_betrag});

  for (QWidget* control : std::initializer_list<QWidget*>{ui->edt_empName, ui->edt_empIBAN, ui->edt_empBIC})
    WatchDataControl(control);
  PaintBackground({ui->ShapeName, ui->ShapeIBAN, ui->ShapeBIC, ui->ShapeBetrag, ui->ShapeTermin, ui->ShapePurpose,
                   ui->ShapeAuftragg},
                  kSepaPaper);
  PaintBackground({ui->instructingParty, ui->InstructingIban, ui->dbl_hinst, ui->instructingBic}, Qt::white);
}

void TSepaTransactionFrame::edt_betragValidate(QObject* Sender, int& State) {
  Apply(Sender, CheckAmount(ui->edt_betrag->Text(), true), State);
}

// Lines are handed over as they stand in the memo, together with the width used to set it up, so
// both sides count with the same 35 characters.
void TSepaTransactionFrame::PurposesMemoValidate() {
  ShowPurposeProblem(TTransactionData::SepaPurposeProblem(ui->PurposesMemo->Lines(), kPurposeLineWidth));
}

// An empty problem clears the label as well as hiding it, so no old warning is left behind in it.
void TSepaTransactionFrame::ShowPurposeProblem(const QString& pProblem) {
  ui->lab_purposeTooLong->setText(pProblem);
  ui->lab_purposeTooLong->setVisible(!pProblem.isEmpty());
}

void TSepaTransactionFrame::Load(TTransactionData* pTransactionData) {
  TBaseTransactionFrame::Load(pTransactionData);
  if (!Transaction()) return;
  TTransactionData& order = *Transaction();
  TLoadingBracket loading;
  ui->edt_empName->SetText(order.traRecipientName1);
  ui->edt_empIBAN->SetText(FormatIBAN(order.traIBAN));
  ui->edt_empBIC->SetText(order.GetBIC());
  // Has to come before the purpose check below: filling the memo can raise PurposesMemoValidate,
  // which judges the memo's text and would replace the result for the order's own lines.
  LoadSharedControls(order);
  // The memo holds no more than fits its lines, so a purpose that is too
  // long once its letters are written out is told by the order's own.
  ShowPurposeProblem(TTransactionData::SepaPurposeProblem(order.GetPurposeLines(), kPurposeLineWidth));

  // The account's data is only displayed; Save does not read these four fields back.
  TAccountData& account = order.GetAccount();
  ui->instructingParty->setText(account.ClientName1());
  ui->instructingBic->setText(account.GetBIC());
  ui->dbl_hinst->setText(account.GetBankName());
  ui->InstructingIban->setText(FormatIBAN(account.GetIBAN()));
}

// Writes into the order object that Load showed. The instructing account and the currency are not
// set here.
void TSepaTransactionFrame::Save() {
  if (!Transaction()) return;
  TTransactionData& order = *Transaction();
  // The kind first: it decides the width of the purpose lines.
  order.traKind = traSepa;
  order.SetRecipientName1(ui->edt_empName->Text());
  order.SetIBAN(ui->edt_empIBAN->Text());
  order.traBIC = ui->edt_empBIC->Text();
  SaveSharedControls(order);
}

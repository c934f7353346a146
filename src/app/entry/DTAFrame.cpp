/*
 * Fills the entry form of a domestic order from a transaction, checks it as the user types and
 * writes it back. The constructor runs initControls once, which sets the field limits and hooks up
 * the checks; Load and Save then work on the current order and stop early when Transaction() is
 * null. The selected entry of the kind list is the state the methods share: SelectedKind
 * translates it through kKinds, UpdateLayout derives labels and colours from it, and Save stores
 * it.
 */
#include "app/entry/DTAFrame.h"

#include "ui_DTAFrame.h"

#include "app/DataMod.h"
#include "common/support/VantoEurekaLog.h"
#include "core/banking/HBCIBanking.h"
#include "core/data/AccountInfo.h"
#include "core/data/TransactionInfo.h"
#include "core/paymentfiles/Utils.h"

#include <algorithm>
#include <array>

namespace {

const QColor kCreditColour(255, 255, 128);
const QColor kDebitColour(255, 198, 198);

// The order kinds in the order of the list.
constexpr std::array<TExtendedTransactionType, 5> kKinds = {xtraCredit, xtraDebit, xtraSalary, xtraVermLeist,
                                                            xtraDebitMandate};

}  // namespace

// Emptiness is tested first so that a missing code gets its own text. After that the length alone
// decides: "1002003" has seven characters and is refused, while any eight pass, so the limit to
// digits has to come from the field's SetValidChars.
TFieldVerdict CheckBankNo(const QString& pText) {
  if (pText.isEmpty()) return {4, kTextBankNoRequired, {}};
  if (pText.size() == 8) return {1, QString(), {}};
  return {4, kTextBankNoInvalid, {}};
}

TDTAOrder::TDTAOrder(QWidget* pParent) : TBaseTransactionFrame(pParent), ui(std::make_unique<Ui::TDTAOrder>()) {
  ui->setupUi(this);
  initControls();
}

// Defined here because the header only forward declares Ui::TDTAOrder, and the unique_ptr needs
// the complete type to delete it.
TDTAOrder::~TDTAOrder() = default;

void TDTAOrder::initControls() {
  BindSharedControls({ui->chk_vwzbeh, ui->cmb_nameausvorlage, ui->edt_betrag, ui->PurposesMemo, ui->dtp_termin,
                      ui->chk_vorlage, ui->edt_empname},
                     {cNameSetDTA, 14, 27, {}});
  SetupNameEdit(ui->edt_empname, cNameSetDTA, 27, {});
  ui->edt_empkto->SetValidChars(cDigits);
  ui->edt_empkto->SetMaxLength(10);
  ui->edt_empkto->SetTextHint(QStringLiteral("Enter the account number"));
  ui->edt_empblz->SetValidChars(cDigits);
  ui->edt_empblz->SetMaxLength(8);
  // Room for the largest amount with its group separators ("999.999.999,99"):
  // a shorter limit would cut a pasted amount into a different one.
  ui->edt_betrag->SetMaxLength(14);
  // The entries must stay in the order of kKinds, since SelectedKind and Load convert between the
  // two by index: entry 2, the wage order, is xtraSalary.
  ui->lab_h1_cb->addItems({QStringLiteral("transfer order to"), QStringLiteral("debit order from"),
                           QStringLiteral("wage/ salary order to"), QStringLiteral("capital-forming payment to"),
                           QStringLiteral("debit mandate order from")});

  HookValidation(ui->edt_empkto, &TBaseValidationFrame::doDataFieldRequired);
  ui->edt_empblz->OnValidate = [this](QObject* pSender, int& pState) { edt_empblzValidate(pSender, pState); };
  ui->edt_betrag->OnValidate = [this](QObject* pSender, int& pState) { edt_betragValidate(pSender, pState); };
  ShowValidationImages({ui->edt_empkto, ui->edt_empblz, ui->edt_betrag});

  for (QWidget* control : std::initializer_list<QWidget*>{ui->edt_empname, ui->edt_empkto}) WatchDataControl(control);
  connect(ui->edt_empblz, &TVantoValidationEdit::OnChange, this, guarded([this] { edt_empblzChange(); }));
  // The signal activated comes from a choice by the user and not from setCurrentIndex, so Load has
  // to call UpdateLayout itself.
  connect(ui->lab_h1_cb, &QComboBox::activated, this, guarded([this] { lab_h1_cbChange(); }));
  // These two fields are not in UpdateLayout's list, so they stay white when the kind changes.
  PaintBackground({ui->dbl_hinst, ui->dbl_hblz}, Qt::white);
  UpdateLayout();
}

void TDTAOrder::edt_betragValidate(QObject* Sender, int& State) {
  Apply(Sender, CheckAmount(ui->edt_betrag->Text(), true), State);
}

void TDTAOrder::edt_empblzValidate(QObject* Sender, int& State) { Apply(Sender, CheckBankNo(ui->edt_empblz->Text()), State); }

// The bank name is looked up only once the code has its full eight characters; a shorter or empty
// code shows the invalid text without a query.
void TDTAOrder::edt_empblzChange() {
  doDataChanged();
  const QString code = ui->edt_empblz->Text();
  if (code.size() != 8) {
    ui->lab_inst->setText(kTextInvalidBankNumber);
    return;
  }
  const QString name = GetHBCIBanking().GetBankName(code);
  ui->lab_inst->setText(name.isEmpty() ? kTextUnknownBankNumber : name);
}

void TDTAOrder::lab_h1_cbChange() {
  doDataChanged();
  UpdateLayout();
}

// A list without a selection has index -1 and counts as xtraCredit; the upper bound keeps the
// index inside kKinds.
TExtendedTransactionType TDTAOrder::SelectedKind() const {
  const int index = ui->lab_h1_cb->currentIndex();
  return index >= 0 && index < int(kKinds.size()) ? kKinds[index] : xtraCredit;
}

// The two debit kinds turn the other party into the payer and the user's side into the receiving
// party; the remaining kinds, salary included, share the layout of a credit.
void TDTAOrder::UpdateLayout() {
  const TExtendedTransactionType kind = SelectedKind();
  const bool debit = kind == xtraDebit || kind == xtraDebitMandate;
  if (debit) {
    ui->lab_empname->setText(QStringLiteral(" Payer: Name, Forename "));
    ui->lab_empkto->setText(QStringLiteral(" Account Number "));
    ui->lab_gebname->setText(QStringLiteral("Receiving Party"));
  } else {
    ui->lab_empname->setText(QStringLiteral(" Recipient: Name, Forename "));
    ui->lab_empkto->setText(QStringLiteral(" Account Number "));
    ui->lab_gebname->setText(QStringLiteral("Instructing Party"));
  }
  PaintBackground({ui->lab_currency, ui->lab_empname, ui->lab_empkto, ui->lab_empblz, ui->lab_betrag, ui->lab_termin,
                   ui->Label4, ui->dbl_auftragg, ui->dbl_ktonr, ui->ShapeFormBG, ui->ShapeCurrency, ui->ShapeTermin,
                   ui->ShapeBetrag, ui->ShapeBLZ, ui->ShapeKtoNr, ui->ShapeName},
                  debit ? kDebitColour : kCreditColour);
}

void TDTAOrder::Load(TTransactionData* pTransactionData) {
  TBaseTransactionFrame::Load(pTransactionData);
  if (!Transaction()) return;
  TTransactionData& order = *Transaction();
  // Lives until Load returns, so the fields below are filled inside the bracket.
  TLoadingBracket loading;
  // The position in kKinds is the list index, so xtraDebitMandate selects entry 4. A type outside
  // the table selects entry 0.
  const auto kind = std::find(kKinds.begin(), kKinds.end(), order.GetExtendedType());
  ui->lab_h1_cb->setCurrentIndex(kind != kKinds.end() ? int(kind - kKinds.begin()) : 0);
  UpdateLayout();
  ui->edt_empname->SetText(order.traRecipientName1);
  ui->edt_empkto->SetText(order.GetAccountNo());
  ui->edt_empblz->SetText(order.GetBankNo());
  LoadSharedControls(order);
  ShowInstructingAccount(order.GetAccount(), ui->dbl_auftragg, ui->dbl_hblz, ui->dbl_hinst, ui->dbl_ktonr);
}

void TDTAOrder::Save() {
  if (!Transaction()) return;
  TTransactionData& order = *Transaction();
  // The kind first: it decides the width of the purpose lines.
  order.traKind = traDTA;
  order.SetRecipientName1(ui->edt_empname->Text());
  // The account number goes into a German IBAN with the stored bank code;
  // the bank code itself is kept in the BIC column.
  order.SetAccountNo(ui->edt_empkto->Text());
  order.SetBankNo(ui->edt_empblz->Text());
  SaveSharedControls(order);
  order.SetExtendedType(SelectedKind());
}

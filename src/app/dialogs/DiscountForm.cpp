/*
 * Asks for an amount and a percentage and works out the discount from them. The caller sets the
 * amount and currency before showing the form, because showEvent chooses the focus by what is
 * filled in. A click on OK parses both fields and stores them together; the getters calculate from
 * these stored values, not from the text in the fields.
 */
#include "app/dialogs/DiscountForm.h"

#include "app/dialogs/DialogHelp.h"
#include "app/entry/TypedAmount.h"
#include "common/controls/Beep.h"
#include "common/support/VantoEurekaLog.h"
#include "common/support/VantoUtils.h"
#include "ui_DiscountForm.h"

#include <QLocale>

TDiscountForm::TDiscountForm(QWidget* parent) : TVantoForm(parent), ui_(std::make_unique<Ui::TDiscountForm>()) {
  ui_->setupUi(this);
  ui_->edt_skbetrag->SetValidChars(QStringLiteral("0123456789,."));
  ui_->edt_skproz->SetValidChars(QStringLiteral("0123456789,."));
  // Four characters are enough for an entry such as "2,25".
  ui_->edt_skproz->SetMaxLength(4);
  // The largest amount shows whole.
  ui_->edt_skbetrag->setMinimumWidth(EditWidthForText(ui_->edt_skbetrag, QStringLiteral("999.999.999,99")));
  setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowTitleHint);
  SetBorderStyle(bsSingle);
  connect(ui_->btn_skontook, &QPushButton::clicked, this, guarded([this] { btn_skontookClick(); }));
  // This button answers mrAbort, unlike Escape and the close button, which go through reject().
  connect(ui_->btn_skontoabb, &QPushButton::clicked, this, [this] { done(mrAbort); });
  connect(ui_->btn_skontohilfe, &QPushButton::clicked, this, [this] { ShowDialogHelp(QStringLiteral("discount_dialog.html"), this); });
}

TDiscountForm::~TDiscountForm() = default;

void TDiscountForm::SetAmount(Currency pAmount) { ui_->edt_skbetrag->SetText(pAmount.toAmountText(QLocale())); }

void TDiscountForm::SetCurrency(const QString& pCurrency) { ui_->lab_skwaehrung->setText(pCurrency); }

QString TDiscountForm::GetCurrency() const { return ui_->lab_skwaehrung->text(); }

void TDiscountForm::showEvent(QShowEvent* event) {
  TVantoForm::showEvent(event);
  // A form shown again starts without the percentage of the last time, while the amount stays.
  ui_->edt_skproz->clear();
  if (ui_->edt_skbetrag->text().isEmpty())
    ui_->edt_skbetrag->setFocus();
  else
    ui_->edt_skproz->setFocus();
}

void TDiscountForm::btn_skontookClick() {
  // A text that is no amount keeps the dialog open: a discount of nothing
  // would set the order's amount to 0.
  const TTypedAmount amount(ui_->edt_skbetrag->text());
  const TTypedAmount percentage(ui_->edt_skproz->text(), kPercentageDecimals);
  if (!amount.Value() || !percentage.Value()) {
    // When both fields are wrong the amount is dealt with first. It gets a message with the
    // reason, a wrong percentage just a beep.
    TVantoEdit* wrong = amount.Value() ? ui_->edt_skproz : ui_->edt_skbetrag;
    if (amount.Value())
      controls::Beep();
    else
      ShowMessageOrLog(amount.Refusal(), mtWarning, {mbOK});
    wrong->setFocus();
    wrong->selectAll();
    return;
  }
  // Reached only when both values are valid, so a refused click leaves the stored pair as it was.
  amount_ = *amount.Value();
  percentage_ = *percentage.Value();
  done(mrOk);
}

namespace {
__extension__ typedef __int128 Int128;
}  // namespace

Currency TDiscountForm::Discount(Currency amount, Currency percentage) {
  // amount × percentage / 100 in cents is raw × raw / 10^8; the product of two
  // raw values can leave 64 bits.
  constexpr Int128 kDivisor = Int128(Currency::kScale) * Currency::kScale;
  // Raw values count ten-thousandths: 1.000,00 at 3 percent is 10,000,000 × 30,000 = 3 × 10^11,
  // and divided by 10^8 that is 3,000 cents.
  const Int128 product = Int128(amount.raw()) * percentage.raw();
  Int128 cents = product / kDivisor;
  const Int128 rest = product % kDivisor;  // the sign of product
  const Int128 twice = (rest < 0 ? -rest : rest) * 2;
  // Division cuts towards zero, so rounding moves away from zero by the product's sign. At 1
  // percent, 0,50 gives half a cent and stays at 0, while 1,50 gives one and a half and becomes 2.
  if (twice > kDivisor || (twice == kDivisor && (cents % 2) != 0)) cents += product < 0 ? -1 : 1;
  return Currency::fromCents(std::int64_t(cents));
}

Currency TDiscountForm::GetDiscount() const { return Discount(amount_, percentage_); }

QString TDiscountForm::GetDiscountText() const {
  const QLocale locale;
  return kTextDiscount.arg(percentage_.toText(locale), GetDiscount().format(locale, 2, false), GetCurrency());
}

// Escape and the window's close button answer Cancel.
void TDiscountForm::reject() { done(mrCancel); }

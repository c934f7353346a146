/*
 * Builds the PIN entry form from a contact's properties and holds the accepted PIN until the
 * caller collects it. The constructor sets the length and digit limits, and updateOk keeps the OK
 * button in step with the typed length. Closing runs through done, which copies the PIN before it
 * wipes the field. TakePin then moves that copy out, and the destructor wipes a copy nobody took.
 */
#include "platform/banking/PinDialog.h"

#include "ui_PinDialog.h"

#include "platform/SecretText.h"

#include <QPushButton>
#include <QRegularExpressionValidator>

namespace platform::banking {

PinDialog::PinDialog(const BACContact& contact, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::PinDialog>()) {
  ui_->setupUi(this);
  ui_->buttonBox->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
  ui_->buttonBox->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
  connect(ui_->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(ui_->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);

  ui_->txtContact->setText(contact.Property(QStringLiteral("Contact")));
  const QString bankName = contact.Property(QStringLiteral("BankName"));
  ui_->txtBank->setText(bankName.isEmpty() ? contact.BankCode()
                                           : bankName + QStringLiteral(" (") + contact.BankCode() + QLatin1Char(')'));
  ui_->txtUserID->setText(contact.UserID());

  // Text that is no number converts to 0, which means no minimum; OK is then enabled even for an
  // empty field.
  minLength_ = std::max(0, contact.Property(QStringLiteral("MinPinLength")).toInt());
  const int maxLength = contact.Property(QStringLiteral("MaxPinLength")).toInt();
  // A maximum below the minimum would make OK unreachable: with 6 and 4 the field takes 6
  // characters.
  if (maxLength > 0) ui_->edtPin->setMaxLength(std::max(maxLength, minLength_));
  if (contact.Property(QStringLiteral("PinOnlyNumeric")) == QLatin1String("1")) {
    ui_->edtPin->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), ui_->edtPin));
  }
  connect(ui_->edtPin, &QLineEdit::textChanged, this, &PinDialog::updateOk);
  updateOk();
}

PinDialog::~PinDialog() { WipeSecretText(pin_); }

void PinDialog::updateOk() {
  ui_->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(ui_->edtPin->text().size() >= minLength_);
}

void PinDialog::done(int result) {
  if (result == QDialog::Accepted) {
    const QString typed = ui_->edtPin->text();
    // Too short a PIN leaves the dialog open with its text intact.
    if (typed.size() < minLength_) return;
    // A buffer of its own: the edit's is overwritten below.
    pin_ = QString(typed.constData(), typed.size());
  }
  WipeLineEdit(*ui_->edtPin);
  QDialog::done(result);
}

QString PinDialog::TakePin() { return std::exchange(pin_, QString()); }

}  // namespace platform::banking

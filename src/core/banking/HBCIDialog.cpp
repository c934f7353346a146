/*
 * Wraps one bank dialog around a contact held by an adaptor. NewDialog or NewDialogUI must succeed
 * first, since BeginDialog and ExecuteSegment reach the dialog through dialog(), which throws
 * while none is open. EndDialog and State test the pointer themselves and so may be called at any
 * time.
 */
#include "core/banking/HBCIDialog.h"

#include "platform/banking/BankingError.h"

using platform::banking::BACDialog;
using platform::banking::EBankingError;

THBCIDialog::THBCIDialog(THBCIBanking::ContactPtr contact)
    : adaptor_(std::make_unique<THBCICustomerAdaptor>(std::move(contact))) {}

THBCIDialog::~THBCIDialog() {
  // The dialog is released before the adaptor whose contact opened it. No EndDialog is sent here,
  // so ending a begun dialog is up to the caller.
  dialog_.reset();
  adaptor_.reset();
}

bool THBCIDialog::opened(std::shared_ptr<BACDialog> dialog) {
  // A failed attempt also drops the dialog held before, and a successful one clears the earlier
  // reason.
  dialog_ = std::move(dialog);
  refusalReason_ = dialog_ ? QString() : adaptor_->Contact()->LastErrorText();
  return bool(dialog_);
}

bool THBCIDialog::NewDialog(const QString& pin) {
  if (!adaptor_->Contact()) throw EBankingError(QStringLiteral("Es wurde kein Kontakt angegeben."));
  return opened(adaptor_->Contact()->OpenDialog(pin));
}

bool THBCIDialog::NewDialogUI() {
  if (!adaptor_->Contact()) throw EBankingError(QStringLiteral("Es wurde kein Kontakt angegeben."));
  return opened(adaptor_->Contact()->OpenDialogUI());
}

BACDialog& THBCIDialog::dialog() const {
  if (!dialog_) throw EBankingError(QStringLiteral("Es wurde kein Dialog mit der Bank geöffnet."));
  return *dialog_;
}

void THBCIDialog::BeginDialog() {
  const QString customerId = adaptor_->GetCustomerID();
  dialog().BeginDialog(1, customerId.isEmpty() ? adaptor_->GetUserID() : customerId, 0);
}

std::shared_ptr<platform::banking::BACMessage> THBCIDialog::ExecuteSegment(
    const std::shared_ptr<platform::banking::BACSegment>& segment) {
  return dialog().ExecuteSegment(segment);
}

void THBCIDialog::EndDialog() {
  if (dialog_ && dialog_->State() == BACDialog::kBegun) dialog_->EndDialog();
}

int THBCIDialog::State() const { return dialog_ ? dialog_->State() : 0; }

/*
 * Leads one bank session through a single begin, any number of orders and an end, with state_
 * deciding which call is allowed. A refused begin or an exception from the session sets kFailed,
 * after which no order can be sent; another attempt needs a new object.
 */
#include "platform/banking/BACDialog.h"

#include "platform/SecretText.h"
#include "platform/banking/BankingError.h"

namespace platform::banking {

// A PIN handed over alone is taken as it is; one the caller keeps is copied,
// so that wiping this dialog's copy leaves the caller's intact.
BACDialog::BACDialog(std::unique_ptr<BankSession> session, QString pin)
    : session_(std::move(session)), pin_(pin.isDetached() ? std::move(pin) : QString(pin.constData(), pin.size())) {}

BACDialog::~BACDialog() { WipeSecretText(pin_); }

void BACDialog::BeginDialog(int syncMode, const QString& customerId, int flags) {
  if (state_ != kOpened) throw EBankingError(QStringLiteral("Der Dialog kann nur einmal begonnen werden."));
  QString refusal;
  try {
    // Refusal comes back as text, with empty meaning accepted; a broken line arrives as an
    // exception.
    refusal = session_->Begin(syncMode, customerId, flags, pin_);
  } catch (...) {
    failed();
    throw;
  }
  if (!refusal.isEmpty()) {
    failed();
    throw EBankingError(refusal);
  }
  state_ = kBegun;
}

std::shared_ptr<BACMessage> BACDialog::ExecuteSegment(const std::shared_ptr<BACSegment>& segment) {
  if (state_ != kBegun) throw EBankingError(QStringLiteral("Der Dialog mit der Bank wurde nicht begonnen."));
  if (!segment) throw EBankingError(QStringLiteral("Es wurde kein Segment angegeben."));
  // Renumbers the caller's own segment, and it keeps that number even if sending fails.
  segment->SetNumber(kOrderSegmentNumber);
  std::optional<BankAnswer> answer;
  try {
    answer = session_->Execute(*segment, pin_);
  } catch (...) {
    failed();
    throw;
  }
  // No answer leaves the state at kBegun, so further orders and EndDialog() remain possible.
  if (!answer) return {};
  return std::make_shared<BACMessage>(segment, answer->sentWithOrder, answer->segments);
}

void BACDialog::EndDialog() {
  // Returns silently if never begun, failed or already ended, so clean-up code can call it in
  // whatever state the dialog is.
  if (state_ != kBegun) return;
  try {
    session_->End();
  } catch (...) {
    failed();
    throw;
  }
  state_ = kEnded;
}

}  // namespace platform::banking

#pragma once
// One dialog with the bank for one contact: opened (state 1), begun (4), one
// order executed at a time, ended (5); a refused begin or a lost line leaves
// it failed (9). The PIN it was opened with stays inside this object and the
// line below it; it never reaches a segment, a response or a message.

#include "platform/banking/BACMessage.h"
#include "platform/banking/BankConnection.h"

#include <memory>

namespace platform::banking {

class BACDialog {
 public:
  enum State : int { kOpened = 1, kBegun = 4, kEnded = 5, kFailed = 9 };
  // The order segment's number in the message; the message header and the
  // signature head come before it.
  static constexpr int kOrderSegmentNumber = 3;

  BACDialog(std::unique_ptr<BankSession> session, QString pin);
  ~BACDialog();
  BACDialog(const BACDialog&) = delete;
  BACDialog& operator=(const BACDialog&) = delete;

  // Raises EBankingError (state 9) when the bank refuses or the line fails.
  void BeginDialog(int syncMode, const QString& customerId, int flags);
  // Sends the segment under kOrderSegmentNumber; empty when the bank did not
  // answer. Raises EBankingError outside state 4, and when the line fails
  // (state 9).
  std::shared_ptr<BACMessage> ExecuteSegment(const std::shared_ptr<BACSegment>& segment);
  int State() const { return state_; }
  // Acts only in state 4.
  void EndDialog();

 private:
  void failed() { state_ = kFailed; }

  std::unique_ptr<BankSession> session_;
  QString pin_;
  int state_ = kOpened;
};

}  // namespace platform::banking

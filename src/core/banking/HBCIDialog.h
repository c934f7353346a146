#pragma once
// One dialog with the bank for one contact and one order: opened with a PIN
// or with one the user is asked for, begun, one segment executed, ended.

#include "core/banking/HBCIBanking.h"
#include "platform/banking/BACDialog.h"

#include <memory>

class THBCIDialog {
 public:
  explicit THBCIDialog(THBCIBanking::ContactPtr contact);
  ~THBCIDialog();
  THBCIDialog(const THBCIDialog&) = delete;
  THBCIDialog& operator=(const THBCIDialog&) = delete;

  // False when no dialog could be had: RefusalReason() tells why, and is ""
  // when the user cancelled the PIN question. The line's failures are raised.
  bool NewDialog(const QString& pin);
  bool NewDialogUI();
  const QString& RefusalReason() const { return refusalReason_; }

  // With the contact's customer ID, or its user ID when that is empty.
  void BeginDialog();
  // Empty when the bank did not answer.
  std::shared_ptr<platform::banking::BACMessage> ExecuteSegment(
      const std::shared_ptr<platform::banking::BACSegment>& segment);
  // Acts only on a begun dialog.
  void EndDialog();
  // The dialog's state; 0 before one was opened.
  int State() const;

 private:
  bool opened(std::shared_ptr<platform::banking::BACDialog> dialog);
  platform::banking::BACDialog& dialog() const;

  std::unique_ptr<THBCICustomerAdaptor> adaptor_;
  std::shared_ptr<platform::banking::BACDialog> dialog_;
  QString refusalReason_;
};

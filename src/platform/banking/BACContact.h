#pragma once
// A contact (one bank access of a user) with its customer part, as the
// banking components hand it out.

#include "platform/banking/BACSegment.h"

#include <QString>

#include <memory>

namespace platform::banking {

class BACAccount;
class BACDialog;

class BACContact {
 public:
  virtual ~BACContact() = default;

  // The store's own identifier of the contact.
  virtual QString ID() const = 0;

  // Named text properties; one never written reads "".
  virtual QString Property(const QString& name) const = 0;
  virtual void SetProperty(const QString& name, const QString& value) = 0;
  // The properties "BankCode" and "UserID".
  virtual QString BankCode() const = 0;
  virtual QString UserID() const = 0;

  // The bank's parameter segments, each under the version the bank lists.
  virtual int BankParameterCount() const = 0;
  virtual std::shared_ptr<const BACSegment> BankParameter(int index) const = 0;
  virtual int BankParameterVersion(int index) const = 0;
  // The index of the parameter segment with that code and listed version; -1 when absent.
  virtual int FindBankParameter(const QString& name, int version) const = 0;

  virtual int AccountCount() const = 0;
  virtual std::shared_ptr<BACAccount> Account(int index) const = 0;

  // Stores the contact with its accounts. Raises EBankingError.
  virtual void Commit() = 0;
  // Fetches bank parameters and accounts from the bank and commits them.
  // 0 on success; otherwise LastErrorText() tells why.
  virtual int Synchronize() = 0;

  // A dialog with the contact's bank, opened with the PIN. Empty when none can
  // be had; LastErrorText() then tells why. Raises EBankingError when the
  // line to the bank fails.
  virtual std::shared_ptr<BACDialog> OpenDialog(const QString& pin) = 0;
  // The same with a PIN the user is asked for, unless no dialog can be had at
  // all. Empty with LastErrorText() "" when the user cancelled.
  virtual std::shared_ptr<BACDialog> OpenDialogUI() = 0;

  // The reason of the last call that answered with a failure.
  virtual QString LastErrorText() const = 0;
};

}  // namespace platform::banking

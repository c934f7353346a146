#pragma once
// The banking object: order segments and its customer store.

#include "platform/banking/BACSegment.h"

#include <QString>

#include <memory>

class QWidget;

namespace platform::banking {

class BACContact;

class BACBanking {
 public:
  virtual ~BACBanking() = default;

  virtual std::shared_ptr<BACSegment> CreateSegment(const QString& code, int version) = 0;

  // Customer store. Each find reads the store anew; the index it gives
  // (-1 when absent) is valid for Customer() until the next find.
  virtual int FindCustomer(int countryCode, const QString& bankCode, const QString& userId) = 0;
  // Compares the property "Contact" exactly.
  virtual int FindCustomerByName(const QString& name) = 0;
  // Raises EBankingError for an index the last find did not give.
  virtual std::shared_ptr<BACContact> Customer(int index) const = 0;
  // True when a customer was removed; otherwise LastErrorText() tells why.
  virtual bool RemoveCustomer(int countryCode, const QString& bankCode, const QString& userId) = 0;
  // True on success; otherwise LastErrorText() tells why.
  virtual bool SynchronizeCustomer(const std::shared_ptr<BACContact>& customer) = 0;

  // The contacts administration dialog, shown modally. Raises EBankingError
  // when the store cannot be read.
  virtual void RunContactsAdministration(QWidget* owner) = 0;
  // The new-contact wizard, shown modally: the committed contact, or empty
  // when the user cancelled.
  virtual std::shared_ptr<BACContact> RunNewContactWizard(QWidget* owner) = 0;

  // The reason of the last call that answered with a failure.
  virtual QString LastErrorText() const = 0;
};

}  // namespace platform::banking

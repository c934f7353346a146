#pragma once
// An account of a contact, as the banking components hand it out.

#include <QString>

#include <memory>
#include <optional>

namespace platform::banking {

class BACContact;

class BACAccount {
 public:
  virtual ~BACAccount() = default;

  // The contact the account belongs to; empty before one is set.
  virtual std::shared_ptr<BACContact> Owner() const = 0;
  // The account is stored with the owner's next commit. Raises EBankingError
  // for a contact that is not one of the contact store's.
  virtual void SetOwner(const std::shared_ptr<BACContact>& contact) = 0;

  virtual QString AccountNumber() const = 0;
  virtual void SetAccountNumber(const QString& value) = 0;
  virtual QString SubAccountFeature() const = 0;
  virtual void SetSubAccountFeature(const QString& value) = 0;
  virtual QString CountryCode() const = 0;
  virtual void SetCountryCode(const QString& value) = 0;
  virtual QString BankCode() const = 0;
  virtual void SetBankCode(const QString& value) = 0;
  virtual QString Currency() const = 0;
  virtual void SetCurrency(const QString& value) = 0;
  virtual QString HolderName() const = 0;
  virtual void SetHolderName(const QString& value) = 0;
  virtual QString HolderName2() const = 0;
  virtual void SetHolderName2(const QString& value) = 0;
  virtual QString AccountType() const = 0;
  virtual void SetAccountType(const QString& value) = 0;
  // True only when IBAN and BIC came from the bank.
  virtual bool IbanBicAvailable() const = 0;
  virtual QString IBAN() const = 0;
  virtual void SetIBAN(const QString& value) = 0;
  virtual QString BIC() const = 0;
  virtual void SetBIC(const QString& value) = 0;

  // The version of its account-parameter entry for a segment code, if any.
  virtual std::optional<int> ParameterVersion(const QString& segmentCode) const = 0;
};

}  // namespace platform::banking

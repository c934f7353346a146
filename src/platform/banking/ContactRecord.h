#pragma once
// The stored data of contacts and their accounts, as the contact store keeps
// them and a bank connection delivers them.

#include "platform/banking/BACSegment.h"

#include <QList>
#include <QMap>
#include <QString>

#include <utility>

namespace platform::banking {

struct AccountRecord {
  QString accountNumber;
  QString subAccountFeature;
  QString countryCode;
  QString bankCode;
  QString currency;
  QString holderName;
  QString holderName2;
  QString accountType;  // the bank's type text, e.g. "Girokonto"
  // True only when IBAN and BIC came from the bank.
  bool ibanBicAvailable = false;
  QString iban;
  QString bic;
  QMap<QString, int> parameterVersions;  // segment code -> version the bank allows for the account
  bool operator==(const AccountRecord&) const = default;
};

// A parameter segment as the bank lists it, under the version it lists it with.
struct BankParameter {
  int listedVersion = 0;
  BACSegment segment{QString(), 0};
  bool operator==(const BankParameter&) const = default;
};

struct ContactRecord {
  QString id;
  QList<std::pair<QString, QString>> properties;  // in the order first written
  QList<BankParameter> bankParameters;
  QList<AccountRecord> accounts;
  bool operator==(const ContactRecord&) const = default;
};

}  // namespace platform::banking

#pragma once
// The seam where a contact meets its bank. Synchronising a contact fetches
// the bank's parameters and the accounts the user may use.

#include "platform/banking/ContactRecord.h"

namespace platform::banking {

class BACContact;

struct BankSynchronisation {
  QList<BankParameter> bankParameters;
  QList<AccountRecord> accounts;
};

class BankConnection {
 public:
  virtual ~BankConnection() = default;
  // Raises EBankingError with the reason when the bank cannot be asked.
  virtual BankSynchronisation Synchronise(const BACContact& contact) = 0;
};

// No bank server is reachable from here: every synchronisation fails.
class NoBankConnection final : public BankConnection {
 public:
  BankSynchronisation Synchronise(const BACContact& contact) override;
};

}  // namespace platform::banking

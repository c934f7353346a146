#include "platform/banking/BankConnection.h"

#include "platform/banking/BACContact.h"
#include "platform/banking/BankingError.h"

namespace platform::banking {

BankSynchronisation NoBankConnection::Synchronise(const BACContact& contact) {
  throw EBankingError(
      QStringLiteral("Die Bank %1 kann nicht erreicht werden: von diesem Rechner aus ist kein Bankserver erreichbar.")
          .arg(contact.BankCode()));
}

}  // namespace platform::banking

#include "platform/banking/BankConnection.h"

#include "platform/banking/BACContact.h"
#include "platform/banking/BankingError.h"

namespace platform::banking {

const QString NoBankConnection::kNoDialogReason =
    QStringLiteral("Zahlora kann auf diesem System keine Verbindung zu einem Bankserver aufbauen.");

BankSynchronisation NoBankConnection::Synchronise(const BACContact& contact) {
  throw EBankingError(
      QStringLiteral("Die Bank %1 kann nicht erreicht werden: von diesem Rechner aus ist kein Bankserver erreichbar.")
          .arg(contact.BankCode()));
}

QString NoBankConnection::DialogUnavailableReason(const BACContact&) const { return kNoDialogReason; }

std::unique_ptr<BankSession> NoBankConnection::OpenSession(const BACContact&) { throw EBankingError(kNoDialogReason); }

}  // namespace platform::banking

/*
 * Answers for a program without a bank line. The two reason queries return kNoDialogReason as
 * text, while Synchronise and OpenSession throw it as EBankingError, so a caller that did not ask
 * first gets the same explanation.
 */
#include "platform/banking/BankConnection.h"

#include "platform/banking/BACContact.h"
#include "platform/banking/BankingError.h"

namespace platform::banking {

const QString NoBankConnection::kNoDialogReason = QStringLiteral(
    "Online banking is not available: no bank server can be reached from this program (no banking transport is "
    "installed).");

QString NoBankConnection::UnavailableReason() const { return kNoDialogReason; }

BankSynchronisation NoBankConnection::Synchronise(const BACContact&) { throw EBankingError(kNoDialogReason); }

QString NoBankConnection::DialogUnavailableReason(const BACContact&) const { return kNoDialogReason; }

std::unique_ptr<BankSession> NoBankConnection::OpenSession(const BACContact&) { throw EBankingError(kNoDialogReason); }

}  // namespace platform::banking

#include "support/ScriptedBankConnection.h"

#include "platform/banking/BACContact.h"
#include "platform/banking/BankingError.h"

namespace testsupport {

platform::banking::BankSynchronisation ScriptedBankConnection::Synchronise(const platform::banking::BACContact& contact) {
  asked.append(contact.BankCode() + QLatin1Char('/') + contact.UserID());
  if (!failure.isEmpty()) throw platform::banking::EBankingError(failure);
  return answer;
}

}  // namespace testsupport

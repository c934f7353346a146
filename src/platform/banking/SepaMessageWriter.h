#pragma once
// Writes a pain.001.001.02 credit-transfer message: group header with the
// control sum, one payment block (execution date, the debtor's name, IBAN and
// BIC, charges shared), one transaction per credit transfer with the end-to-end
// reference NOTPROVIDED and unstructured remittance text only where there is text.

#include "platform/banking/BACSepaMessage.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QIODevice>

#include <vector>

namespace platform::banking {

struct SepaMessageHeader {
  QString messageId;
  QDateTime createdAt;
  QDate executionDate;
};

// A message ID no other message of this or another process shares: the
// clock's time to the millisecond, the process ID and a running number.
QString newSepaMessageId(const QDateTime& now);

// The exact decimal text of an amount in ten-thousandths: at least two
// decimals, more only where they are not zero ("12.50", "12.345", "-0.01").
QString formatSepaAmount(qint64 tenThousandths);

QByteArray writeSepaMessage(const SepaMessageHeader& header, const SepaAccount& debtor,
                            const std::vector<SepaCreditTransfer>& transfers);
// The same bytes, written to `device` as they come; false when a write failed.
bool writeSepaMessage(QIODevice& device, const SepaMessageHeader& header, const SepaAccount& debtor,
                      const std::vector<SepaCreditTransfer>& transfers);

}  // namespace platform::banking

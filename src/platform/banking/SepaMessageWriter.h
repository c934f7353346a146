#pragma once
// Writes a pain.001.001.09 credit-transfer message: group header with the
// count and control sum of all payments, one payment block per execution
// date (its own count and control sum, the debtor's name, IBAN and BIC or
// NOTPROVIDED, charges shared), one transaction per credit transfer with the
// end-to-end reference NOTPROVIDED, the creditor's agent only where there is
// a BIC, and unstructured remittance text only where there is text.

#include "platform/banking/BACSepaMessage.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QIODevice>

#include <cstddef>
#include <vector>

namespace platform::banking {

struct SepaMessageHeader {
  QString messageId;
  QDateTime createdAt;
  QDate executionDate;  // the earliest a payment may have: the creation day
};

// The transfers the bank is to execute on one day.
struct SepaPaymentBatch {
  QDate executionDate;
  std::vector<std::size_t> transfers;  // indexes, in the order the transfers were added
  qint64 controlSum = 0;               // ten-thousandths
};

// The payment blocks of a message in the order of their dates; a transfer
// without a date or with one before `earliest` goes into the block of `earliest`.
std::vector<SepaPaymentBatch> sepaPaymentBatches(const QDate& earliest, const std::vector<SepaCreditTransfer>& transfers);

// The payment blocks with the position of each block's first payment in the
// order the message holds its payments: block after block.
struct SepaPaymentOrder {
  SepaPaymentOrder(const QDate& earliest, const std::vector<SepaCreditTransfer>& transfers);

  // The number of the block holding the payment at `position` (below `payments`).
  std::size_t BatchAt(std::size_t position) const;

  std::vector<SepaPaymentBatch> batches;
  std::vector<std::size_t> starts;
  std::size_t payments = 0;
};

// A message ID no other message of this or another process shares: the
// clock's time to the millisecond, the process ID and a running number; at
// most 28 characters, so that a payment block's ID can add its number.
QString newSepaMessageId(const QDateTime& now);
// The ID of the message's payment block `number` (from 1).
QString sepaPaymentInfoId(const QString& messageId, std::size_t number);

// The exact decimal text of an amount in ten-thousandths: at least two
// decimals, more only where they are not zero ("12.50", "12.345", "-0.01").
QString formatSepaAmount(qint64 tenThousandths);

// An IBAN as the message carries it: its letters in capitals, as its
// electronic form has them and the schema wants the country.
QString sepaIbanAsWritten(const QString& iban);

// True when the text holds nothing but white space: such a remittance text is
// not written.
bool sepaTextIsBlank(QStringView text);

QByteArray writeSepaMessage(const SepaMessageHeader& header, const SepaAccount& debtor,
                            const std::vector<SepaCreditTransfer>& transfers);
// The same bytes, written to `device` as they come; false when a write failed.
bool writeSepaMessage(QIODevice& device, const SepaMessageHeader& header, const SepaAccount& debtor,
                      const std::vector<SepaCreditTransfer>& transfers);

}  // namespace platform::banking

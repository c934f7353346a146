#include "platform/banking/SepaMessageWriter.h"

#include <QBuffer>
#include <QXmlStreamWriter>

#include <atomic>
#include <map>
#include <unistd.h>

namespace platform::banking {

namespace {

const QString kSepaNotProvided = QStringLiteral("NOTPROVIDED");

void writeSepaAccount(QXmlStreamWriter& xml, const QString& element, const QString& iban) {
  xml.writeStartElement(element);
  xml.writeStartElement(QStringLiteral("Id"));
  xml.writeTextElement(QStringLiteral("IBAN"), iban);
  xml.writeEndElement();
  xml.writeEndElement();
}

// The agent by its BIC, or as not provided where there is none.
void writeSepaAgent(QXmlStreamWriter& xml, const QString& element, const QString& bic) {
  xml.writeStartElement(element);
  xml.writeStartElement(QStringLiteral("FinInstnId"));
  if (bic.isEmpty()) {
    xml.writeStartElement(QStringLiteral("Othr"));
    xml.writeTextElement(QStringLiteral("Id"), kSepaNotProvided);
    xml.writeEndElement();
  } else {
    xml.writeTextElement(QStringLiteral("BICFI"), bic);
  }
  xml.writeEndElement();
  xml.writeEndElement();
}

void writeSepaParty(QXmlStreamWriter& xml, const QString& element, const QString& name) {
  xml.writeStartElement(element);
  xml.writeTextElement(QStringLiteral("Nm"), name);
  xml.writeEndElement();
}

void writeSepaTransfer(QXmlStreamWriter& xml, const SepaCreditTransfer& transfer) {
  xml.writeStartElement(QStringLiteral("CdtTrfTxInf"));
  xml.writeStartElement(QStringLiteral("PmtId"));
  xml.writeTextElement(QStringLiteral("EndToEndId"), kSepaNotProvided);
  xml.writeEndElement();
  xml.writeStartElement(QStringLiteral("Amt"));
  xml.writeStartElement(QStringLiteral("InstdAmt"));
  xml.writeAttribute(QStringLiteral("Ccy"), transfer.currency);
  xml.writeCharacters(formatSepaAmount(transfer.amount));
  xml.writeEndElement();
  xml.writeEndElement();
  if (!transfer.creditor.bic.isEmpty()) writeSepaAgent(xml, QStringLiteral("CdtrAgt"), transfer.creditor.bic);
  writeSepaParty(xml, QStringLiteral("Cdtr"), transfer.creditor.holderName);
  writeSepaAccount(xml, QStringLiteral("CdtrAcct"), transfer.creditor.iban);
  if (!transfer.remittanceText.trimmed().isEmpty()) {
    xml.writeStartElement(QStringLiteral("RmtInf"));
    xml.writeTextElement(QStringLiteral("Ustrd"), transfer.remittanceText);
    xml.writeEndElement();
  }
  xml.writeEndElement();
}

void writeSepaPaymentBatch(QXmlStreamWriter& xml, const QString& paymentInfoId, const SepaPaymentBatch& batch,
                           const SepaAccount& debtor, const std::vector<SepaCreditTransfer>& transfers) {
  xml.writeStartElement(QStringLiteral("PmtInf"));
  xml.writeTextElement(QStringLiteral("PmtInfId"), paymentInfoId);
  xml.writeTextElement(QStringLiteral("PmtMtd"), QStringLiteral("TRF"));
  xml.writeTextElement(QStringLiteral("NbOfTxs"), QString::number(batch.transfers.size()));
  xml.writeTextElement(QStringLiteral("CtrlSum"), formatSepaAmount(batch.controlSum));
  xml.writeStartElement(QStringLiteral("PmtTpInf"));
  xml.writeStartElement(QStringLiteral("SvcLvl"));
  xml.writeTextElement(QStringLiteral("Cd"), QStringLiteral("SEPA"));
  xml.writeEndElement();
  xml.writeEndElement();
  xml.writeStartElement(QStringLiteral("ReqdExctnDt"));
  xml.writeTextElement(QStringLiteral("Dt"), batch.executionDate.toString(Qt::ISODate));
  xml.writeEndElement();
  writeSepaParty(xml, QStringLiteral("Dbtr"), debtor.holderName);
  writeSepaAccount(xml, QStringLiteral("DbtrAcct"), debtor.iban);
  writeSepaAgent(xml, QStringLiteral("DbtrAgt"), debtor.bic);
  xml.writeTextElement(QStringLiteral("ChrgBr"), QStringLiteral("SLEV"));
  for (const std::size_t index : batch.transfers) writeSepaTransfer(xml, transfers[index]);
  xml.writeEndElement();
}

QString sepaBase36(quint64 number) { return QString::number(number, 36).toUpper(); }

}  // namespace

std::vector<SepaPaymentBatch> sepaPaymentBatches(const QDate& earliest,
                                                 const std::vector<SepaCreditTransfer>& transfers) {
  std::map<qint64, SepaPaymentBatch> byDay;
  for (std::size_t index = 0; index < transfers.size(); ++index) {
    const QDate wanted = transfers[index].executionDate;
    const QDate day = wanted.isValid() && wanted > earliest ? wanted : earliest;
    SepaPaymentBatch& batch = byDay[day.toJulianDay()];
    batch.executionDate = day;
    batch.transfers.push_back(index);
    batch.controlSum += transfers[index].amount;
  }
  std::vector<SepaPaymentBatch> batches;
  batches.reserve(byDay.size());
  for (auto& [day, batch] : byDay) batches.push_back(std::move(batch));
  return batches;
}

QString newSepaMessageId(const QDateTime& now) {
  static std::atomic<quint32> running{0};
  // 17 + 1 + at most 5 (a process ID below 36^5) + 1 + at most 4 characters.
  const quint32 number = ++running % (36u * 36u * 36u * 36u);
  return QStringLiteral("%1-%2-%3")
      .arg(now.toString(QStringLiteral("yyyyMMddHHmmsszzz")), sepaBase36(quint64(::getpid()) % 60466176u), sepaBase36(number));
}

QString sepaPaymentInfoId(const QString& messageId, std::size_t number) {
  return messageId + QLatin1Char('-') + sepaBase36(number);
}

QString formatSepaAmount(qint64 tenThousandths) {
  const bool negative = tenThousandths < 0;
  const quint64 magnitude = negative ? 0 - quint64(tenThousandths) : quint64(tenThousandths);
  QString fraction = QStringLiteral("%1").arg(magnitude % 10000, 4, 10, QLatin1Char('0'));
  while (fraction.size() > 2 && fraction.endsWith(QLatin1Char('0'))) fraction.chop(1);
  return QStringLiteral("%1%2.%3").arg(negative ? QStringLiteral("-") : QString()).arg(magnitude / 10000).arg(fraction);
}

QByteArray writeSepaMessage(const SepaMessageHeader& header, const SepaAccount& debtor,
                            const std::vector<SepaCreditTransfer>& transfers) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  writeSepaMessage(buffer, header, debtor, transfers);
  return bytes;
}

bool writeSepaMessage(QIODevice& device, const SepaMessageHeader& header, const SepaAccount& debtor,
                      const std::vector<SepaCreditTransfer>& transfers) {
  const SepaFormat& format = SepaFormat::Pain00100109();
  const std::vector<SepaPaymentBatch> batches = sepaPaymentBatches(header.executionDate, transfers);
  qint64 controlSum = 0;
  for (const SepaPaymentBatch& batch : batches) controlSum += batch.controlSum;

  QXmlStreamWriter xml(&device);
  xml.setAutoFormatting(true);
  xml.setAutoFormattingIndent(2);
  xml.writeStartDocument();
  xml.writeDefaultNamespace(format.namespaceUri);
  xml.writeNamespace(QStringLiteral("http://www.w3.org/2001/XMLSchema-instance"), QStringLiteral("xsi"));
  xml.writeStartElement(format.namespaceUri, QStringLiteral("Document"));
  xml.writeAttribute(QStringLiteral("http://www.w3.org/2001/XMLSchema-instance"), QStringLiteral("schemaLocation"),
                     format.namespaceUri + QStringLiteral(" pain.001.001.09.xsd"));
  xml.writeStartElement(format.messageElement);

  xml.writeStartElement(QStringLiteral("GrpHdr"));
  xml.writeTextElement(QStringLiteral("MsgId"), header.messageId);
  xml.writeTextElement(QStringLiteral("CreDtTm"), header.createdAt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
  xml.writeTextElement(QStringLiteral("NbOfTxs"), QString::number(transfers.size()));
  xml.writeTextElement(QStringLiteral("CtrlSum"), formatSepaAmount(controlSum));
  writeSepaParty(xml, QStringLiteral("InitgPty"), debtor.holderName);
  xml.writeEndElement();

  for (std::size_t n = 0; n < batches.size(); ++n) {
    writeSepaPaymentBatch(xml, sepaPaymentInfoId(header.messageId, n + 1), batches[n], debtor, transfers);
  }

  xml.writeEndElement();  // CstmrCdtTrfInitn
  xml.writeEndElement();  // Document
  xml.writeEndDocument();
  return !xml.hasError();
}

}  // namespace platform::banking

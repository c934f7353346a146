#include "platform/banking/SepaMessageWriter.h"

#include <QBuffer>
#include <QXmlStreamWriter>

#include <atomic>
#include <unistd.h>

namespace platform::banking {

namespace {

const QString kNamespace = QStringLiteral("urn:sepade:xsd:pain.001.001.02");

void writeAccount(QXmlStreamWriter& xml, const QString& element, const QString& iban) {
  xml.writeStartElement(element);
  xml.writeStartElement(QStringLiteral("Id"));
  xml.writeTextElement(QStringLiteral("IBAN"), iban);
  xml.writeEndElement();
  xml.writeEndElement();
}

void writeAgent(QXmlStreamWriter& xml, const QString& element, const QString& bic) {
  xml.writeStartElement(element);
  xml.writeStartElement(QStringLiteral("FinInstnId"));
  xml.writeTextElement(QStringLiteral("BIC"), bic);
  xml.writeEndElement();
  xml.writeEndElement();
}

void writeParty(QXmlStreamWriter& xml, const QString& element, const QString& name) {
  xml.writeStartElement(element);
  xml.writeTextElement(QStringLiteral("Nm"), name);
  xml.writeEndElement();
}

void writeTransfer(QXmlStreamWriter& xml, const SepaCreditTransfer& transfer) {
  xml.writeStartElement(QStringLiteral("CdtTrfTxInf"));
  xml.writeStartElement(QStringLiteral("PmtId"));
  xml.writeTextElement(QStringLiteral("EndToEndId"), QStringLiteral("NOTPROVIDED"));
  xml.writeEndElement();
  xml.writeStartElement(QStringLiteral("Amt"));
  xml.writeStartElement(QStringLiteral("InstdAmt"));
  xml.writeAttribute(QStringLiteral("Ccy"), transfer.currency);
  xml.writeCharacters(formatSepaAmount(transfer.amount));
  xml.writeEndElement();
  xml.writeEndElement();
  writeAgent(xml, QStringLiteral("CdtrAgt"), transfer.creditor.bic);
  writeParty(xml, QStringLiteral("Cdtr"), transfer.creditor.holderName);
  writeAccount(xml, QStringLiteral("CdtrAcct"), transfer.creditor.iban);
  if (!transfer.remittanceText.trimmed().isEmpty()) {
    xml.writeStartElement(QStringLiteral("RmtInf"));
    xml.writeTextElement(QStringLiteral("Ustrd"), transfer.remittanceText);
    xml.writeEndElement();
  }
  xml.writeEndElement();
}

}  // namespace

QString newSepaMessageId(const QDateTime& now) {
  static std::atomic<quint32> running{0};
  const quint32 number = ++running % 1000000000u;
  // 17 + 1 + at most 7 + 1 + at most 9 characters: within the 35 allowed.
  return QStringLiteral("%1-%2-%3")
      .arg(now.toString(QStringLiteral("yyyyMMddHHmmsszzz")))
      .arg(qint64(::getpid()) % 10000000)
      .arg(number);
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
  qint64 controlSum = 0;
  for (const SepaCreditTransfer& transfer : transfers) controlSum += transfer.amount;

  QXmlStreamWriter xml(&device);
  xml.setAutoFormatting(true);
  xml.setAutoFormattingIndent(2);
  xml.writeStartDocument();
  xml.writeDefaultNamespace(kNamespace);
  xml.writeNamespace(QStringLiteral("http://www.w3.org/2001/XMLSchema-instance"), QStringLiteral("xsi"));
  xml.writeStartElement(kNamespace, QStringLiteral("Document"));
  xml.writeAttribute(QStringLiteral("http://www.w3.org/2001/XMLSchema-instance"), QStringLiteral("schemaLocation"),
                     kNamespace + QStringLiteral(" sepade.pain.001.001.02.xsd"));
  xml.writeStartElement(QStringLiteral("pain.001.001.02"));

  xml.writeStartElement(QStringLiteral("GrpHdr"));
  xml.writeTextElement(QStringLiteral("MsgId"), header.messageId);
  xml.writeTextElement(QStringLiteral("CreDtTm"), header.createdAt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
  xml.writeTextElement(QStringLiteral("NbOfTxs"), QString::number(transfers.size()));
  xml.writeTextElement(QStringLiteral("CtrlSum"), formatSepaAmount(controlSum));
  xml.writeTextElement(QStringLiteral("Grpg"), QStringLiteral("GRPD"));
  writeParty(xml, QStringLiteral("InitgPty"), debtor.holderName);
  xml.writeEndElement();

  xml.writeStartElement(QStringLiteral("PmtInf"));
  xml.writeTextElement(QStringLiteral("PmtMtd"), QStringLiteral("TRF"));
  xml.writeStartElement(QStringLiteral("PmtTpInf"));
  xml.writeStartElement(QStringLiteral("SvcLvl"));
  xml.writeTextElement(QStringLiteral("Cd"), QStringLiteral("SEPA"));
  xml.writeEndElement();
  xml.writeEndElement();
  xml.writeTextElement(QStringLiteral("ReqdExctnDt"), header.executionDate.toString(Qt::ISODate));
  writeParty(xml, QStringLiteral("Dbtr"), debtor.holderName);
  writeAccount(xml, QStringLiteral("DbtrAcct"), debtor.iban);
  writeAgent(xml, QStringLiteral("DbtrAgt"), debtor.bic);
  xml.writeTextElement(QStringLiteral("ChrgBr"), QStringLiteral("SLEV"));
  for (const SepaCreditTransfer& transfer : transfers) writeTransfer(xml, transfer);
  xml.writeEndElement();

  xml.writeEndElement();  // pain.001.001.02
  xml.writeEndElement();  // Document
  xml.writeEndDocument();
  return !xml.hasError();
}

}  // namespace platform::banking

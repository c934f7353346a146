#include "platform/banking/SepaMessageVerifier.h"

#include <QRegularExpression>

#include <utility>

namespace platform::banking {

namespace {

qsizetype characterCount(const QString& text) { return text.toUcs4().size(); }

QString charactersOutsideSepaSet(const QString& text) {
  static const QString allowedPunctuation = QStringLiteral(" /-?:().,'+");
  QString offending;
  for (const char32_t c : text.toUcs4()) {
    const bool allowed = (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9') ||
                         (c < 0x80 && allowedPunctuation.contains(QChar(char16_t(c))));
    const QString character = QString::fromUcs4(&c, 1);
    if (!allowed && !offending.contains(character)) offending += character;
  }
  return offending;
}

// Collects the lines of one part of the message (the debtor or a payment).
class RuleChecker {
 public:
  RuleChecker(QStringList& lines, QString subject) : lines_(lines), subject_(std::move(subject)) {}

  void fail(const QString& problem) { lines_ << subject_ + QStringLiteral(": ") + problem; }

  // Required text of 1 to maxLength characters in the SEPA character set.
  void text(const QString& label, const QString& value, int maxLength, bool required = true) {
    if (value.isEmpty()) {
      if (required) fail(QStringLiteral("%1 fehlt.").arg(label));
      return;
    }
    if (characterCount(value) > maxLength) {
      fail(QStringLiteral("%1 ist länger als %2 Zeichen (%3 Zeichen).").arg(label).arg(maxLength).arg(characterCount(value)));
    }
    const QString offending = charactersOutsideSepaSet(value);
    if (!offending.isEmpty()) {
      fail(QStringLiteral("%1 enthält Zeichen außerhalb des SEPA-Zeichensatzes: %2").arg(label, offending));
    }
  }

  void iban(const QString& value) {
    static const QRegularExpression pattern(QStringLiteral("^[a-zA-Z]{2}[0-9]{2}[a-zA-Z0-9]{1,30}$"));
    if (value.isEmpty()) {
      fail(QStringLiteral("Die IBAN fehlt."));
    } else if (!pattern.match(value).hasMatch()) {
      fail(QStringLiteral("Die IBAN \"%1\" hat nicht die Form einer IBAN.").arg(value));
    } else if (!sepaIbanCheckDigitsValid(value)) {
      fail(QStringLiteral("Die Prüfziffern der IBAN \"%1\" stimmen nicht.").arg(value));
    }
  }

  void bic(const QString& value) {
    static const QRegularExpression pattern(QStringLiteral("^[A-Z]{6}[A-Z2-9][A-NP-Z0-9]([A-Z0-9]{3})?$"));
    if (value.isEmpty()) {
      fail(QStringLiteral("Die BIC fehlt."));
    } else if (!pattern.match(value).hasMatch()) {
      fail(QStringLiteral("Die BIC \"%1\" hat nicht die Form einer BIC.").arg(value));
    }
  }

  void amount(const SepaXmlElement* instructed) {
    if (!instructed) {
      fail(QStringLiteral("Der Betrag fehlt."));
      return;
    }
    const QString currency = instructed->attributes.value(QStringLiteral("Ccy"));
    if (currency.isEmpty()) {
      fail(QStringLiteral("Die Währung fehlt."));
    } else if (currency != QLatin1String("EUR")) {
      fail(QStringLiteral("Die Währung %1 ist nicht erlaubt, nur EUR.").arg(currency));
    }
    const QString value = instructed->stringValue().trimmed();
    static const QRegularExpression number(QStringLiteral("^[+-]?(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)$"));
    static const QRegularExpression decimal(QStringLiteral("^([+-]?)0*([0-9]*)(?:\\.([0-9]*))?$"));
    const QRegularExpressionMatch m = decimal.match(value);
    if (!number.match(value).hasMatch() || !m.hasMatch()) {
      fail(QStringLiteral("Der Betrag \"%1\" ist keine Zahl.").arg(value));
      return;
    }
    const bool negative = m.captured(1) == QLatin1String("-");
    const QString whole = m.captured(2);
    QString fraction = m.captured(3);
    while (fraction.endsWith(QLatin1Char('0'))) fraction.chop(1);
    if (fraction.size() > 2) fail(QStringLiteral("Der Betrag %1 hat mehr als zwei Nachkommastellen.").arg(value));
    const bool zero = whole.isEmpty() && fraction.isEmpty();
    const bool belowOneCent = negative || zero || (whole.isEmpty() && fraction.leftJustified(2, QLatin1Char('0')) < QLatin1String("01"));
    const bool aboveMaximum = !negative && (whole.size() > 9 || (whole == QLatin1String("999999999") && fraction > QLatin1String("99")));
    if (belowOneCent || aboveMaximum) {
      fail(QStringLiteral("Der Betrag %1 liegt nicht zwischen 0,01 und 999.999.999,99 EUR.").arg(value));
    }
  }

 private:
  QStringList& lines_;
  QString subject_;
};

void verifyTransfer(QStringList& lines, int number, const SepaXmlElement& transfer) {
  const QString name = transfer.valueAt({"Cdtr", "Nm"});
  RuleChecker check(lines, name.isEmpty() ? QStringLiteral("Überweisung %1").arg(number)
                                          : QStringLiteral("Überweisung %1 an \"%2\"").arg(number).arg(name));
  check.text(QStringLiteral("Die Referenz (EndToEndId)"), transfer.valueAt({"PmtId", "EndToEndId"}), 35);
  const SepaXmlElement* amount = transfer.child(QStringLiteral("Amt"));
  check.amount(amount ? amount->child(QStringLiteral("InstdAmt")) : nullptr);
  check.bic(transfer.valueAt({"CdtrAgt", "FinInstnId", "BIC"}));
  check.text(QStringLiteral("Der Name des Empfängers"), name, 70);
  check.iban(transfer.valueAt({"CdtrAcct", "Id", "IBAN"}));
  if (const SepaXmlElement* remittance = transfer.child(QStringLiteral("RmtInf"))) {
    if (!remittance->child(QStringLiteral("Ustrd"))) {
      check.fail(QStringLiteral("Der Verwendungszweck ist nicht unstrukturiert (Ustrd)."));
    } else {
      check.text(QStringLiteral("Der Verwendungszweck"), remittance->valueAt({"Ustrd"}), 140);
    }
  }
}

const QString kMessageSubject = QStringLiteral("Nachricht");
const QString kNoTransfer = QStringLiteral("Es ist keine Überweisung enthalten.");

void verifyHeaderAndDebtor(QStringList& lines, const SepaXmlElement& message) {
  RuleChecker header(lines, kMessageSubject);
  header.text(QStringLiteral("Die Nachrichtenkennung (MsgId)"), message.valueAt({"GrpHdr", "MsgId"}), 35);

  RuleChecker debtor(lines, QStringLiteral("Auftraggeber"));
  debtor.text(QStringLiteral("Der Name des Auftraggebers"), message.valueAt({"PmtInf", "Dbtr", "Nm"}), 70);
  debtor.iban(message.valueAt({"PmtInf", "DbtrAcct", "Id", "IBAN"}));
  debtor.bic(message.valueAt({"PmtInf", "DbtrAgt", "FinInstnId", "BIC"}));
}

// The elements as a reader of the written message would see them: XML reads
// every line end as a line feed.
SepaXmlElement element(const char* name, std::vector<SepaXmlElement> children = {}) {
  SepaXmlElement e;
  e.name = QString::fromLatin1(name);
  e.children = std::move(children);
  return e;
}

SepaXmlElement leaf(const char* name, const QString& text) {
  SepaXmlElement e = element(name);
  e.text = text;
  if (e.text.contains(u'\r')) e.text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
  return e;
}

// The CdtTrfTxInf element the writer makes of a transfer.
SepaXmlElement transferElement(const SepaCreditTransfer& transfer) {
  SepaXmlElement amount = leaf("InstdAmt", formatSepaAmount(transfer.amount));
  amount.attributes.insert(QStringLiteral("Ccy"), transfer.currency);
  SepaXmlElement result = element(
      "CdtTrfTxInf", {element("PmtId", {leaf("EndToEndId", QStringLiteral("NOTPROVIDED"))}),
                      element("Amt", {std::move(amount)}),
                      element("CdtrAgt", {element("FinInstnId", {leaf("BIC", transfer.creditor.bic)})}),
                      element("Cdtr", {leaf("Nm", transfer.creditor.holderName)}),
                      element("CdtrAcct", {element("Id", {leaf("IBAN", transfer.creditor.iban)})})});
  if (!transfer.remittanceText.trimmed().isEmpty()) {
    result.children.push_back(element("RmtInf", {leaf("Ustrd", transfer.remittanceText)}));
  }
  return result;
}

}  // namespace

bool sepaIbanCheckDigitsValid(const QString& iban) {
  if (iban.size() < 5) return false;
  const QString rearranged = (iban.mid(4) + iban.left(4)).toUpper();
  int remainder = 0;
  for (const QChar c : rearranged) {
    int value;
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
      value = c.unicode() - '0';
      remainder = (remainder * 10 + value) % 97;
    } else if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) {
      value = c.unicode() - 'A' + 10;
      remainder = (remainder * 100 + value) % 97;
    } else {
      return false;
    }
  }
  return remainder == 1;
}

QStringList verifySepaMessage(const SepaXmlElement& message) {
  QStringList lines;
  verifyHeaderAndDebtor(lines, message);
  const SepaXmlElement* payments = message.child(QStringLiteral("PmtInf"));
  const auto transfers = payments ? payments->childrenNamed(QStringLiteral("CdtTrfTxInf"))
                                  : std::vector<const SepaXmlElement*>{};
  if (transfers.empty()) RuleChecker(lines, kMessageSubject).fail(kNoTransfer);
  int number = 0;
  for (const SepaXmlElement* transfer : transfers) verifyTransfer(lines, ++number, *transfer);
  return lines;
}

QStringList verifySepaMessage(const SepaMessageHeader& header, const SepaAccount& debtor,
                              const std::vector<SepaCreditTransfer>& transfers) {
  SepaXmlElement message = element("pain.001.001.02");
  message.children.push_back(element("GrpHdr", {leaf("MsgId", header.messageId)}));
  message.children.push_back(element(
      "PmtInf", {element("Dbtr", {leaf("Nm", debtor.holderName)}),
                 element("DbtrAcct", {element("Id", {leaf("IBAN", debtor.iban)})}),
                 element("DbtrAgt", {element("FinInstnId", {leaf("BIC", debtor.bic)})})}));
  QStringList lines;
  verifyHeaderAndDebtor(lines, message);
  if (transfers.empty()) RuleChecker(lines, kMessageSubject).fail(kNoTransfer);
  int number = 0;
  for (const SepaCreditTransfer& transfer : transfers) verifyTransfer(lines, ++number, transferElement(transfer));
  return lines;
}

}  // namespace platform::banking

/*
 * Turns bank directory records into <BANK> XML text and reads single values back out of such text.
 * A lookup goes to the shared BankDirectory, the record found (or a blank one) is written by
 * bankXml, and the caller hands that text to EvaluateXPath to pick a value. FindBIC goes around
 * the XML and takes the BIC straight from the record. Between calls only the pointer to the
 * read-only directory is kept.
 */
#include "platform/banking/BlzInfo.h"

#include "platform/banking/BankingError.h"

#include <QRegularExpression>
#include <QStringList>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace platform::banking {

namespace {

QString bankXml(const BankRecord& record) {
  QString xml;
  QXmlStreamWriter writer(&xml);
  writer.writeStartElement(QStringLiteral("BANK"));
  writer.writeTextElement(QStringLiteral("BLZ"), record.bankCode);
  writer.writeTextElement(QStringLiteral("BIC"), record.bic);
  writer.writeTextElement(QStringLiteral("NAME"), record.name);
  writer.writeStartElement(QStringLiteral("HBCI"));
  // BankRecord has no field for ID, SFX and USR; they are written empty so that the element's
  // layout is the same for every bank.
  writer.writeTextElement(QStringLiteral("ID"), QString());
  writer.writeTextElement(QStringLiteral("IP"), record.hbciAddress);
  writer.writeTextElement(QStringLiteral("SFX"), QString());
  writer.writeTextElement(QStringLiteral("USR"), QString());
  writer.writeTextElement(QStringLiteral("VER"), record.hbciVersion);
  writer.writeEndElement();
  writer.writeStartElement(QStringLiteral("PTAN"));
  writer.writeTextElement(QStringLiteral("ID"), QString());
  writer.writeTextElement(QStringLiteral("SFX"), QString());
  writer.writeTextElement(QStringLiteral("URL"), record.pinTanAddress);
  writer.writeTextElement(QStringLiteral("USR"), QString());
  writer.writeTextElement(QStringLiteral("VER"), record.pinTanVersion);
  writer.writeEndElement();
  writer.writeEndElement();
  return xml;
}

// An unknown bank becomes a blank record, so the caller gets a complete element with empty values
// and EvaluateXPath works on it as on any other.
QString bankXml(const BankRecord* record) { return bankXml(record ? *record : BankRecord{}); }

EBankingError unsupportedXPath(const QString& xpath) {
  return EBankingError(QStringLiteral("Der XPath-Ausdruck \"%1\" wird vom Bankverzeichnis nicht unterstützt.").arg(xpath));
}

// The bank code of a German IBAN with valid check digits; "" otherwise.
QString bankCodeOfIban(const QString& iban) {
  static const QRegularExpression germanIban(QStringLiteral("^DE[0-9]{20}$"));
  if (!germanIban.match(iban).hasMatch()) return {};
  // Check digits: the IBAN with its first four characters moved to the end,
  // letters as 10..35, is 1 modulo 97.
  const QString rearranged = iban.mid(4) + iban.left(4);
  // The rearranged number has 24 digits, too many for an int, so only the running remainder is
  // carried from character to character. The pattern above leaves D and E as the only letters,
  // here 13 and 14.
  int remainder = 0;
  for (const QChar c : rearranged) {
    const int value = c.isDigit() ? c.digitValue() : c.unicode() - 'A' + 10;
    // A letter adds two decimal digits, hence the factor 100: remainder 5 followed by D gives 513,
    // which leaves 28.
    remainder = (value >= 10 ? remainder * 100 : remainder * 10) + value;
    remainder %= 97;
  }
  // The bank code is the eight digits after "DE" and the check digits: DE89370400440532013000
  // gives 37040044.
  return remainder == 1 ? iban.mid(4, 8) : QString();
}

class DirectoryBlzInfo final : public BlzInfo {
 public:
  explicit DirectoryBlzInfo(std::shared_ptr<const BankDirectory> directory) : directory_(std::move(directory)) {}

  QString GetBankInfo(const QString& bankCode) override { return bankXml(directory_->ForBankCode(bankCode.trimmed())); }

  QString QueryBankInfo(const QString& xpath) override {
    // The prefix runs up to the closing apostrophe and so cannot contain one;
    // "//BANK[starts-with(BIC,'ABCD')]" captures ABCD.
    static const QRegularExpression bicPrefix(QStringLiteral(R"(^//BANK\[starts-with\(BIC,'([^']*)'\)\]$)"));
    const QRegularExpressionMatch match = bicPrefix.match(xpath);
    if (!match.hasMatch()) throw unsupportedXPath(xpath);
    return bankXml(directory_->FirstWithBicPrefix(match.captured(1)));
  }

  QString EvaluateXPath(const QString& xml, const QString& xpath) override {
    static const QRegularExpression valuePath(QStringLiteral("^//BANK(/[A-Za-z_][A-Za-z0-9_]*){1,2}$"));
    if (!valuePath.match(xpath).hasMatch()) throw unsupportedXPath(xpath);
    // "//BANK/HBCI/IP" becomes BANK, HBCI, IP.
    const QStringList wanted = xpath.mid(2).split(QLatin1Char('/'));

    QXmlStreamReader reader(xml);
    // Names of the elements open at the reader's position, outermost first; the end of the list is
    // compared with the wanted names.
    QStringList path;
    while (!reader.atEnd()) {
      reader.readNext();
      if (reader.isStartElement()) {
        path.append(reader.name().toString());
        // "//BANK" matches a BANK element at any depth.
        if (path.size() >= wanted.size() && path.mid(path.size() - wanted.size()) == wanted) {
          // The first match in document order decides, and what follows it is not read.
          return reader.readElementText(QXmlStreamReader::IncludeChildElements);
        }
      } else if (reader.isEndElement()) {
        path.removeLast();
      }
    }
    if (reader.hasError()) {
      throw EBankingError(QStringLiteral("Die Antwort des Bankverzeichnisses ist kein gültiges XML: %1").arg(reader.errorString()));
    }
    // Well-formed XML without the wanted element gives "", the same as an empty element.
    return {};
  }

  // Blanks and lower case are accepted. Eight digits are taken as a bank code, anything else must
  // pass as a German IBAN. `good` is set on every return, and is false also for a known bank whose
  // record has no BIC.
  QString FindBIC(const QString& ibanOrBankCode, bool& good) override {
    QString text = ibanOrBankCode.toUpper();
    static const QRegularExpression blanks(QStringLiteral("\\s"));
    text.remove(blanks);
    static const QRegularExpression bankCode(QStringLiteral("^[0-9]{8}$"));
    const QString code = bankCode.match(text).hasMatch() ? text : bankCodeOfIban(text);
    const BankRecord* record = code.isEmpty() ? nullptr : directory_->ForBankCode(code);
    const QString bic = record ? record->bic : QString();
    good = !bic.isEmpty();
    return bic;
  }

 private:
  std::shared_ptr<const BankDirectory> directory_;
};

}  // namespace

std::shared_ptr<BlzInfo> CreateBlzInfo(std::shared_ptr<const BankDirectory> directory) {
  return std::make_shared<DirectoryBlzInfo>(std::move(directory));
}

}  // namespace platform::banking

#include "platform/banking/SepaMessageVerifier.h"

#include "platform/banking/SepaRuns.h"

#include <QRegularExpression>

#include <algorithm>
#include <optional>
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

// A decimal value trims XML white space (blank, tab, CR, LF) and nothing else.
QString withoutSepaXmlWhiteSpace(const QString& text) {
  const auto isXmlSpace = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && isXmlSpace(text[begin])) ++begin;
  while (end > begin && isXmlSpace(text[end - 1])) --end;
  return text.mid(begin, end - begin);
}

// A decimal number as written in the message: sign, whole digits without
// leading zeros, fraction digits without trailing zeros.
struct SepaDecimal {
  bool negative = false;
  QString whole;
  QString fraction;

  // The value in cents; nothing when it has more than two decimals or is too large to add up.
  std::optional<qint64> cents() const {
    if (fraction.size() > 2 || whole.size() > 15) return std::nullopt;
    const qint64 value = whole.toLongLong() * 100 + QString(fraction).leftJustified(2, u'0').toLongLong();
    return negative ? -value : value;
  }
};

std::optional<SepaDecimal> parseSepaDecimal(const QString& text) {
  static const QRegularExpression decimal(QStringLiteral("\\A([+-]?)0*([0-9]*)(?:\\.([0-9]*))?\\z"));
  static const QRegularExpression someDigit(QStringLiteral("[0-9]"));
  const QRegularExpressionMatch m = decimal.match(text);
  if (!m.hasMatch() || !text.contains(someDigit)) return std::nullopt;
  SepaDecimal value;
  value.negative = m.captured(1) == QLatin1String("-");
  value.whole = m.captured(2);
  value.fraction = m.captured(3);
  while (value.fraction.endsWith(QLatin1Char('0'))) value.fraction.chop(1);
  return value;
}

QString formatSepaCents(qint64 cents) { return formatSepaAmount(cents * 100); }

// The date part of xs:date and xs:dateTime ("2024-03-01", a year of four or
// more digits, optionally negative): a day the calendar has.
bool isSepaXmlDate(QStringView year, QStringView month, QStringView day) {
  if (year.startsWith(u'-')) year = year.mid(1);
  if (year.size() > 4 && year.startsWith(u'0')) return false;
  bool ok = false;
  const qint64 y = year.size() <= 9 ? year.toLongLong(&ok) : 0;
  if (!ok || y == 0) return false;
  const int m = month.toInt();
  const int d = day.toInt();
  if (m < 1 || m > 12 || d < 1) return false;
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return d <= kDays[m - 1] && (m != 2 || d <= 28 || leap);
}

// A time zone of xs:date and xs:dateTime: none, "Z" or "+hh:mm" up to 14:00.
bool isSepaXmlTimeZone(QStringView zone) {
  if (zone.isEmpty() || zone == u"Z") return true;
  const int hours = zone.mid(1, 2).toInt();
  const int minutes = zone.mid(4, 2).toInt();
  return minutes <= 59 && (hours < 14 || (hours == 14 && minutes == 0));
}

// xs:date as the schemas take it (white space around it collapses).
bool isSepaXmlDate(const QString& text) {
  static const QRegularExpression date(
      QStringLiteral("\\A(-?[0-9]{4,})-([0-9]{2})-([0-9]{2})(Z|[+-][0-9]{2}:[0-9]{2})?\\z"));
  const QRegularExpressionMatch m = date.match(withoutSepaXmlWhiteSpace(text));
  return m.hasMatch() && isSepaXmlDate(m.capturedView(1), m.capturedView(2), m.capturedView(3)) &&
         isSepaXmlTimeZone(m.capturedView(4));
}

// xs:dateTime as the schemas take it: "2024-03-01T10:00:00", optionally with
// a fraction of a second and a time zone; 24:00:00 is the end of the day.
bool isSepaXmlDateTime(const QString& text) {
  static const QRegularExpression dateTime(QStringLiteral(
      "\\A(-?[0-9]{4,})-([0-9]{2})-([0-9]{2})T([0-9]{2}):([0-9]{2}):([0-9]{2})(?:\\.([0-9]+))?"
      "(Z|[+-][0-9]{2}:[0-9]{2})?\\z"));
  const QRegularExpressionMatch m = dateTime.match(withoutSepaXmlWhiteSpace(text));
  if (!m.hasMatch() || !isSepaXmlDate(m.capturedView(1), m.capturedView(2), m.capturedView(3)) ||
      !isSepaXmlTimeZone(m.capturedView(8))) {
    return false;
  }
  const int hours = m.capturedView(4).toInt();
  const int minutes = m.capturedView(5).toInt();
  const int seconds = m.capturedView(6).toInt();
  const bool endOfDay = hours == 24 && minutes == 0 && seconds == 0 &&
                        std::all_of(m.capturedView(7).begin(), m.capturedView(7).end(), [](QChar c) { return c == u'0'; });
  return endOfDay || (hours <= 23 && minutes <= 59 && seconds <= 59);
}

// Collects the lines of one part of the message (the header, a payment block,
// the debtor or a payment).
class RuleChecker {
 public:
  RuleChecker(QStringList& lines, QString subject) : lines_(lines), subject_(std::move(subject)) {}

  void fail(const QString& problem) {
    const QString line = subject_ + QStringLiteral(": ") + problem;
    if (!onlyOnce_ || !lines_.contains(line)) lines_ << line;
  }
  // Leaves out lines already given: the debtor is the same in every payment block.
  void setOnlyOnce() { onlyOnce_ = true; }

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

  // An element the schema requires: present, and a leaf with text.
  void required(const SepaXmlElement* parent, const QString& path) {
    const SepaXmlElement* at = parent;
    for (const QString& step : path.split(QLatin1Char('/'))) at = at ? at->child(step) : nullptr;
    if (!at || (at->children.empty() && withoutSepaXmlWhiteSpace(at->text).isEmpty())) {
      fail(QStringLiteral("Das Pflichtelement %1 fehlt.").arg(path));
    }
  }

  // The stated number of payments (NbOfTxs) against those contained; a
  // missing one has a line of its own where it is required.
  void count(const SepaXmlElement* stated, std::size_t contained) {
    if (!stated) return;
    static const QRegularExpression numeric(QStringLiteral("\\A[0-9]{1,15}\\z"));
    const QString value = stated->stringValue();
    if (!numeric.match(value).hasMatch()) {
      fail(QStringLiteral("Die Anzahl der Überweisungen (NbOfTxs) \"%1\" ist keine Zahl.").arg(value));
    } else if (value != QString::number(contained)) {
      fail(QStringLiteral("Die Anzahl der Überweisungen (NbOfTxs) ist \"%1\", enthalten sind %2.")
               .arg(value)
               .arg(contained));
    }
  }

  // The stated control sum (CtrlSum) against the sum of the amounts; nothing
  // to compare when an amount is no amount (it has a line of its own).
  void controlSum(const SepaXmlElement* stated, const std::optional<qint64>& sumCents) {
    if (!stated) return;
    const QString value = withoutSepaXmlWhiteSpace(stated->stringValue());
    const std::optional<SepaDecimal> decimal = parseSepaDecimal(value);
    if (!decimal) {
      fail(QStringLiteral("Die Kontrollsumme (CtrlSum) \"%1\" ist keine Zahl.").arg(value));
      return;
    }
    if (!sumCents) return;
    if (decimal->cents() != sumCents) {
      fail(QStringLiteral("Die Kontrollsumme (CtrlSum) \"%1\" ist nicht die Summe der Beträge %2.")
               .arg(value, formatSepaCents(*sumCents)));
    }
  }

  // A code of which the rules allow one value only.
  void code(const QString& label, const SepaXmlElement* stated, QLatin1StringView allowed) {
    if (!stated) return;  // missing: a line of its own
    const QString value = stated->stringValue();
    if (value != allowed) fail(QStringLiteral("%1 \"%2\" ist nicht erlaubt, nur %3.").arg(label, value, allowed));
  }

  void dateTime(const QString& label, const SepaXmlElement* stated) {
    if (stated && !isSepaXmlDateTime(stated->stringValue())) {
      fail(QStringLiteral("%1 \"%2\" ist kein Zeitpunkt.").arg(label, stated->stringValue()));
    }
  }

  void date(const QString& label, const SepaXmlElement* stated) {
    if (stated && !isSepaXmlDate(stated->stringValue())) {
      fail(QStringLiteral("%1 \"%2\" ist kein Datum.").arg(label, stated->stringValue()));
    }
  }

  void iban(const QString& value, const SepaFormat& format) {
    // The older format also takes the country in small letters.
    static const QRegularExpression pattern(QStringLiteral("\\A[A-Z]{2}[0-9]{2}[a-zA-Z0-9]{1,30}\\z"));
    static const QRegularExpression olderPattern(QStringLiteral("\\A[a-zA-Z]{2}[0-9]{2}[a-zA-Z0-9]{1,30}\\z"));
    if (value.isEmpty()) {
      fail(QStringLiteral("Die IBAN fehlt."));
    } else if (!(format == SepaFormat::Pain00100109() ? pattern : olderPattern).match(value).hasMatch()) {
      fail(QStringLiteral("Die IBAN \"%1\" hat nicht die Form einer IBAN.").arg(value));
    } else if (!sepaIbanCheckDigitsValid(value)) {
      fail(QStringLiteral("Die Prüfziffern der IBAN \"%1\" stimmen nicht.").arg(value));
    }
  }

  void bic(const QString& value) {
    static const QRegularExpression pattern(QStringLiteral("\\A[A-Z]{6}[A-Z2-9][A-NP-Z0-9]([A-Z0-9]{3})?\\z"));
    if (value.isEmpty()) {
      fail(QStringLiteral("Die BIC fehlt."));
    } else if (!pattern.match(value).hasMatch()) {
      fail(QStringLiteral("Die BIC \"%1\" hat nicht die Form einer BIC.").arg(value));
    }
  }

  // The amount in cents when it is one the message may carry.
  std::optional<qint64> amount(const SepaXmlElement* instructed) {
    if (!instructed) {
      fail(QStringLiteral("Der Betrag fehlt."));
      return std::nullopt;
    }
    const QString currency = instructed->attributes.value(QStringLiteral("Ccy"));
    if (currency.isEmpty()) {
      fail(QStringLiteral("Die Währung fehlt."));
    } else if (currency != QLatin1String("EUR")) {
      fail(QStringLiteral("Die Währung %1 ist nicht erlaubt, nur EUR.").arg(currency));
    }
    const QString value = withoutSepaXmlWhiteSpace(instructed->stringValue());
    const std::optional<SepaDecimal> decimal = parseSepaDecimal(value);
    if (!decimal) {
      fail(QStringLiteral("Der Betrag \"%1\" ist keine Zahl.").arg(value));
      return std::nullopt;
    }
    const bool moreDecimals = decimal->fraction.size() > 2;
    if (moreDecimals) fail(QStringLiteral("Der Betrag %1 hat mehr als zwei Nachkommastellen.").arg(value));
    const bool zero = decimal->whole.isEmpty() && decimal->fraction.isEmpty();
    const bool belowOneCent = decimal->negative || zero ||
                              (decimal->whole.isEmpty() && decimal->fraction.leftJustified(2, QLatin1Char('0')) < QLatin1String("01"));
    const bool aboveMaximum = !decimal->negative && (decimal->whole.size() > 9 || (decimal->whole == QLatin1String("999999999") &&
                                                                                   decimal->fraction > QLatin1String("99")));
    if (belowOneCent || aboveMaximum) {
      fail(QStringLiteral("Der Betrag %1 liegt nicht zwischen 0,01 und 999.999.999,99 EUR.").arg(value));
    }
    if (moreDecimals || belowOneCent || aboveMaximum) return std::nullopt;
    return decimal->cents();
  }

 private:
  QStringList& lines_;
  QString subject_;
  bool onlyOnce_ = false;
};

// Adds a payment's cents to a sum; the sum is lost with a payment that is no amount.
void addToSepaSum(std::optional<qint64>& sum, const std::optional<qint64>& cents) {
  if (sum && cents && !__builtin_add_overflow(*sum, *cents, &*sum)) return;
  sum.reset();
}

const QString kMessageSubject = QStringLiteral("Nachricht");
const QString kNoTransfer = QStringLiteral("Es ist keine Überweisung enthalten.");

// The element when it holds something: an element required and left empty
// has the line of a missing one.
const SepaXmlElement* filled(const SepaXmlElement* element) {
  if (!element || (element->children.empty() && withoutSepaXmlWhiteSpace(element->text).isEmpty())) return nullptr;
  return element;
}

// The requested execution date: a date of its own in the older format, a
// choice of a date (Dt) or a date and time (DtTm) in the newer one.
void verifyExecutionDate(RuleChecker& block, const SepaXmlElement* stated, const SepaFormat& format) {
  if (!stated) return;  // missing: a line of its own
  if (format != SepaFormat::Pain00100109()) {
    block.date(QStringLiteral("Das Ausführungsdatum (ReqdExctnDt)"), stated);
  } else if (const SepaXmlElement* date = stated->child(QStringLiteral("Dt"))) {
    block.date(QStringLiteral("Das Ausführungsdatum (ReqdExctnDt/Dt)"), date);
  } else if (const SepaXmlElement* dateTime = stated->child(QStringLiteral("DtTm"))) {
    block.dateTime(QStringLiteral("Der Ausführungszeitpunkt (ReqdExctnDt/DtTm)"), dateTime);
  } else {
    block.fail(QStringLiteral("Das Pflichtelement ReqdExctnDt/Dt fehlt."));
  }
}

std::optional<qint64> verifyTransfer(QStringList& lines, int number, const SepaXmlElement& transfer,
                                     const SepaFormat& format) {
  const QString name = transfer.valueAt({"Cdtr", "Nm"});
  RuleChecker check(lines, name.isEmpty() ? QStringLiteral("Überweisung %1").arg(number)
                                          : QStringLiteral("Überweisung %1 an \"%2\"").arg(number).arg(name));
  check.text(QStringLiteral("Die Referenz (EndToEndId)"), transfer.valueAt({"PmtId", "EndToEndId"}), 35);
  const SepaXmlElement* amount = transfer.child(QStringLiteral("Amt"));
  const std::optional<qint64> cents = check.amount(amount ? amount->child(QStringLiteral("InstdAmt")) : nullptr);
  const SepaXmlElement* agent = transfer.child(QStringLiteral("CdtrAgt"));
  const SepaXmlElement* institution = agent ? agent->child(QStringLiteral("FinInstnId")) : nullptr;
  const SepaXmlElement* bic = institution ? institution->child(format.bicElement) : nullptr;
  check.bic(bic ? bic->stringValue() : QString());
  check.text(QStringLiteral("Der Name des Empfängers"), name, 70);
  check.iban(transfer.valueAt({"CdtrAcct", "Id", "IBAN"}), format);
  if (const SepaXmlElement* remittance = transfer.child(QStringLiteral("RmtInf"))) {
    if (!remittance->child(QStringLiteral("Ustrd"))) {
      check.fail(QStringLiteral("Der Verwendungszweck ist nicht unstrukturiert (Ustrd)."));
    } else {
      check.text(QStringLiteral("Der Verwendungszweck"), remittance->valueAt({"Ustrd"}), 140);
    }
  }
  return cents;
}

// `batch` is a payment block (PmtInf); its agent may be given as not provided.
void verifyDebtor(QStringList& lines, const SepaXmlElement& batch, const SepaFormat& format) {
  RuleChecker debtor(lines, QStringLiteral("Auftraggeber"));
  debtor.setOnlyOnce();
  debtor.text(QStringLiteral("Der Name des Auftraggebers"), batch.valueAt({"Dbtr", "Nm"}), 70);
  debtor.iban(batch.valueAt({"DbtrAcct", "Id", "IBAN"}), format);
  const SepaXmlElement* agent = batch.child(QStringLiteral("DbtrAgt"));
  const SepaXmlElement* institution = agent ? agent->child(QStringLiteral("FinInstnId")) : nullptr;
  const SepaXmlElement* bic = institution ? institution->child(format.bicElement) : nullptr;
  const bool notProvided = !bic && format == SepaFormat::Pain00100109() && institution &&
                           institution->valueAt({"Othr", "Id"}) == QLatin1String("NOTPROVIDED");
  if (!notProvided) debtor.bic(bic ? bic->stringValue() : QString());
}

// The quick look at a payment before the message is written: true when
// every rule plainly holds, which spares building its elements. Anything
// else (a rule broken, or a text outside plain ASCII) takes the full check,
// which words the lines.
bool sepaCharacterPlain(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u' ' ||
         c == u'/' || c == u'-' || c == u'?' || c == u':' || c == u'(' || c == u')' || c == u'.' || c == u',' ||
         c == u'\'' || c == u'+';
}

bool sepaTextPlainlyValid(QStringView text, qsizetype maxLength) {
  if (text.isEmpty() || text.size() > maxLength) return false;
  for (const QChar c : text) {
    if (!sepaCharacterPlain(c.unicode())) return false;
  }
  return true;
}

bool sepaUpperLetter(char16_t c) { return c >= u'A' && c <= u'Z'; }
bool sepaDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool sepaAsciiLetter(char16_t c) { return sepaUpperLetter(c) || (c >= u'a' && c <= u'z'); }

bool sepaBicPlainlyValid(QStringView bic) {
  if (bic.size() != 8 && bic.size() != 11) return false;
  for (qsizetype i = 0; i < 6; ++i) {
    if (!sepaUpperLetter(bic[i].unicode())) return false;
  }
  const char16_t location = bic[6].unicode();
  const char16_t place = bic[7].unicode();
  if (!sepaUpperLetter(location) && !(location >= u'2' && location <= u'9')) return false;
  if (!(sepaUpperLetter(place) && place != u'O') && !sepaDigit(place)) return false;
  for (qsizetype i = 8; i < bic.size(); ++i) {
    if (!sepaUpperLetter(bic[i].unicode()) && !sepaDigit(bic[i].unicode())) return false;
  }
  return true;
}

bool sepaIbanPlainlyValid(QStringView iban) {
  if (iban.size() < 5 || iban.size() > 34) return false;
  // Small letters are written as capitals.
  if (!sepaAsciiLetter(iban[0].unicode()) || !sepaAsciiLetter(iban[1].unicode()) || !sepaDigit(iban[2].unicode()) ||
      !sepaDigit(iban[3].unicode())) {
    return false;
  }
  int remainder = 0;
  for (qsizetype n = 0; n < iban.size(); ++n) {
    const char16_t c = iban[(n + 4) % iban.size()].unicode();
    if (sepaDigit(c)) {
      remainder = (remainder * 10 + (c - u'0')) % 97;
    } else if (sepaAsciiLetter(c)) {
      remainder = (remainder * 100 + ((c | 0x20) - u'a' + 10)) % 97;
    } else {
      return false;
    }
  }
  return remainder == 1;
}

bool sepaTransferPlainlyValid(const SepaCreditTransfer& transfer) {
  constexpr qint64 kOneCent = 100;                   // in ten-thousandths
  constexpr qint64 kMaximum = 9999999999900;         // 999,999,999.99
  if (transfer.currency != QLatin1StringView("EUR")) return false;
  if (transfer.amount < kOneCent || transfer.amount > kMaximum || transfer.amount % kOneCent != 0) return false;
  if (!sepaBicPlainlyValid(transfer.creditor.bic) || !sepaTextPlainlyValid(transfer.creditor.holderName, 70) ||
      !sepaIbanPlainlyValid(transfer.creditor.iban)) {
    return false;
  }
  // Blank text is not written; plain text is blank only when all blanks.
  const QString& remittance = transfer.remittanceText;
  if (remittance.isEmpty()) return true;
  if (!sepaTextPlainlyValid(remittance, remittance.size())) return false;
  return remittance.size() <= 140 || sepaTextIsBlank(remittance);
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

SepaXmlElement agentElement(const char* name, const QString& bic) {
  return element(name, {element("FinInstnId", {bic.isEmpty() ? element("Othr", {leaf("Id", QStringLiteral("NOTPROVIDED"))})
                                                             : leaf("BICFI", bic)})});
}

// The CdtTrfTxInf element the writer makes of a transfer.
SepaXmlElement transferElement(const SepaCreditTransfer& transfer) {
  SepaXmlElement amount = leaf("InstdAmt", formatSepaAmount(transfer.amount));
  amount.attributes.insert(QStringLiteral("Ccy"), transfer.currency);
  SepaXmlElement result = element("CdtTrfTxInf", {element("PmtId", {leaf("EndToEndId", QStringLiteral("NOTPROVIDED"))}),
                                                  element("Amt", {std::move(amount)})});
  if (!transfer.creditor.bic.isEmpty()) result.children.push_back(agentElement("CdtrAgt", transfer.creditor.bic));
  result.children.push_back(element("Cdtr", {leaf("Nm", transfer.creditor.holderName)}));
  result.children.push_back(element("CdtrAcct", {element("Id", {leaf("IBAN", sepaIbanAsWritten(transfer.creditor.iban))})}));
  if (!sepaTextIsBlank(transfer.remittanceText)) {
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

QStringList verifySepaMessage(const SepaXmlElement& message, const SepaFormat& format) {
  const std::vector<const SepaXmlElement*> batches = message.childrenNamed(QStringLiteral("PmtInf"));
  // The payments' lines come after those of the header, whose sums need them first.
  QStringList batchLines;
  std::size_t count = 0;
  std::optional<qint64> sum = 0;
  int number = 0;
  for (std::size_t n = 0; n < batches.size(); ++n) {
    const SepaXmlElement& batch = *batches[n];
    RuleChecker block(batchLines, QStringLiteral("Zahlungsblock %1").arg(n + 1));
    // The older format may leave the block's reference out.
    const SepaXmlElement* id = batch.child(QStringLiteral("PmtInfId"));
    block.text(QStringLiteral("Die Kennung des Zahlungsblocks (PmtInfId)"), id ? id->stringValue() : QString(), 35,
               id || format == SepaFormat::Pain00100109());
    for (const char* path : {"PmtMtd", "PmtTpInf", "ReqdExctnDt", "ChrgBr"}) block.required(&batch, QString::fromLatin1(path));
    block.code(QStringLiteral("Die Zahlungsart (PmtMtd)"), filled(batch.child(QStringLiteral("PmtMtd"))), QLatin1StringView("TRF"));
    verifyExecutionDate(block, filled(batch.child(QStringLiteral("ReqdExctnDt"))), format);
    block.code(QStringLiteral("Die Entgeltverrechnung (ChrgBr)"), filled(batch.child(QStringLiteral("ChrgBr"))),
               QLatin1StringView("SLEV"));
    verifyDebtor(batchLines, batch, format);
    const std::vector<const SepaXmlElement*> transfers = batch.childrenNamed(QStringLiteral("CdtTrfTxInf"));
    std::optional<qint64> batchSum = 0;
    // The block's own lines go before its payments'.
    QStringList transferLines;
    for (const SepaXmlElement* transfer : transfers) {
      addToSepaSum(batchSum, verifyTransfer(transferLines, ++number, *transfer, format));
    }
    if (transfers.empty()) block.fail(kNoTransfer);
    block.count(batch.child(QStringLiteral("NbOfTxs")), transfers.size());
    block.controlSum(batch.child(QStringLiteral("CtrlSum")), batchSum);
    batchLines << transferLines;
    count += transfers.size();
    addToSepaSum(sum, batchSum);
  }

  QStringList lines;
  RuleChecker header(lines, kMessageSubject);
  const SepaXmlElement* group = message.child(QStringLiteral("GrpHdr"));
  if (!group) {
    header.fail(QStringLiteral("Das Pflichtelement GrpHdr fehlt."));
  } else {
    header.text(QStringLiteral("Die Nachrichtenkennung (MsgId)"), group->valueAt({"MsgId"}), 35);
    for (const char* path : {"CreDtTm", "NbOfTxs", "CtrlSum", "InitgPty"}) header.required(group, QString::fromLatin1(path));
    header.dateTime(QStringLiteral("Der Erstellungszeitpunkt (CreDtTm)"), filled(group->child(QStringLiteral("CreDtTm"))));
    header.count(filled(group->child(QStringLiteral("NbOfTxs"))), count);
    header.controlSum(filled(group->child(QStringLiteral("CtrlSum"))), sum);
  }
  if (count == 0) header.fail(kNoTransfer);
  return lines + batchLines;
}

QStringList verifySepaMessage(const SepaMessageHeader& header, const SepaAccount& debtor,
                              const std::vector<SepaCreditTransfer>& transfers) {
  const SepaFormat& format = SepaFormat::Pain00100109();
  QStringList lines;
  RuleChecker(lines, kMessageSubject).text(QStringLiteral("Die Nachrichtenkennung (MsgId)"), header.messageId, 35);
  if (transfers.empty()) RuleChecker(lines, kMessageSubject).fail(kNoTransfer);
  verifyDebtor(lines,
               element("PmtInf", {element("Dbtr", {leaf("Nm", debtor.holderName)}),
                                  element("DbtrAcct", {element("Id", {leaf("IBAN", sepaIbanAsWritten(debtor.iban))})}),
                                  agentElement("DbtrAgt", debtor.bic)}),
               format);
  // Numbered as the written message holds them: block after block.
  const SepaPaymentOrder order(header.executionDate, transfers);
  const auto verifyRun = [&](const SepaRun& run, QStringList& runLines) {
    if (run.begin >= run.end) return;
    std::size_t position = run.begin;
    for (std::size_t n = order.BatchAt(run.begin); position < run.end; ++n) {
      const std::vector<std::size_t>& indexes = order.batches[n].transfers;
      const std::size_t first = order.starts[n];
      for (; position < std::min(first + indexes.size(), run.end); ++position) {
        const SepaCreditTransfer& transfer = transfers[indexes[position - first]];
        if (!sepaTransferPlainlyValid(transfer)) {
          verifyTransfer(runLines, int(position + 1), transferElement(transfer), format);
        }
      }
    }
  };
  const bool inRuns = takeSepaRunsInOrder<QStringList>(
      order.payments,
      [&verifyRun](const SepaRun& run, QStringList& runLines) {
        runLines.clear();
        verifyRun(run, runLines);
      },
      [&lines](QStringList& runLines) {
        lines << runLines;
        return true;
      });
  if (!inRuns) verifyRun({0, order.payments}, lines);
  return lines;
}

}  // namespace platform::banking

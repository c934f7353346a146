// Filling an order from pasted bank details (an invoice, an e-mail).

#include "core/data/CountryInfo.h"
#include "core/data/TransactionInfo.h"

#include <QLocale>
#include <QRegularExpression>

namespace {

// Bank details never need more; a pasted log must not stall the program.
constexpr qsizetype kLongestParsedText = 64 * 1024;
constexpr int kFieldLength = 35;

const QString kLabelGap = QStringLiteral("[\\t| ]*:?[\\t| ]*");
const QString kValue = QStringLiteral("(.[^\\r|^\\n]*)");

// "\w" and "\d" stay ASCII: umlauts are no word characters here.
QRegularExpressionMatch firstMatch(const QString& pattern, const QString& text) {
  const QRegularExpression expression(
      pattern, QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
  return expression.match(text);
}

bool isTrimmed(QChar c) { return c.unicode() <= 32 || c.unicode() == 127 || c.isSpace(); }

// Blanks and control characters around a value are no part of it.
QString trimmedValue(const QString& value) {
  qsizetype begin = 0, end = value.size();
  while (begin < end && isTrimmed(value.at(begin))) ++begin;
  while (end > begin && isTrimmed(value.at(end - 1))) --end;
  return value.mid(begin, end - begin);
}

// The value group `group` of the first match, trimmed; nullopt when the
// expression does not match or the value is empty.
std::optional<QString> valueOf(const QString& pattern, int group, const QString& text) {
  const QRegularExpressionMatch match = firstMatch(pattern, text);
  if (!match.hasMatch()) return std::nullopt;
  QString value = trimmedValue(match.captured(group));
  if (value.isEmpty()) return std::nullopt;
  return value;
}

// The lines end where they ended; a tab is a blank, and every other control
// character (a NUL among them) is no part of the text.
QString pastedTextWithoutControls(const QString& text) {
  QString result;
  result.reserve(text.size());
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (u == u'\t')
      result += QLatin1Char(' ');
    else if (u >= 0x20 && u != 0x7F)
      result += c;
    else if (u == u'\r' || u == u'\n')
      result += c;
  }
  return result;
}

// Only the letters a to z are upper-cased.
QString upperAsciiLetters(QString text) {
  for (QChar& c : text)
    if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) c = QChar(char16_t(c.unicode() - u'a' + u'A'));
  return text;
}

bool allDigits(QStringView text) {
  if (text.isEmpty()) return false;
  for (const QChar c : text)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  return true;
}

// An amount of digits and "." or "," separators in any customary notation:
// with both separators the last one is the decimal point and the others
// group thousands; one separator followed by exactly three digits groups
// thousands when it is the locale's group separator; a repeated single
// separator only ever groups thousands.
std::optional<Currency> readAmount(const QString& text, const QLocale& locale) {
  QList<QStringView> groups;
  QString separators;
  qsizetype start = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text.at(i) == QLatin1Char('.') || text.at(i) == QLatin1Char(',')) {
      groups.append(QStringView(text).mid(start, i - start));
      separators += text.at(i);
      start = i + 1;
    }
  }
  groups.append(QStringView(text).mid(start));
  for (const QStringView group : groups)
    if (!allDigits(group)) return std::nullopt;

  const auto thousands = [&](qsizetype from, qsizetype to) {  // groups [from, to) after the first
    if (groups.first().size() > 3) return false;
    for (qsizetype i = from; i < to; ++i)
      if (groups[i].size() != 3) return false;
    return true;
  };
  QString integerPart = groups.first().toString();
  QString decimals;
  if (separators.isEmpty()) {
    // a whole amount
  } else if (separators.size() == 1) {
    const bool grouping = groups.last().size() == 3 && locale.groupSeparator() == QString(separators.at(0));
    if (grouping)
      integerPart += groups.last();
    else
      decimals = groups.last().toString();
  } else {
    const QChar decimal = separators.back();
    const QString leading = separators.left(separators.size() - 1);
    const bool mixed = leading.count(decimal) == 0 && leading.count(leading.at(0)) == leading.size();
    const bool sameOnly = separators.count(decimal) == separators.size();
    if (mixed && thousands(1, groups.size() - 1)) {
      for (qsizetype i = 1; i < groups.size() - 1; ++i) integerPart += groups[i];
      decimals = groups.last().toString();
    } else if (sameOnly && thousands(1, groups.size())) {
      for (qsizetype i = 1; i < groups.size(); ++i) integerPart += groups[i];
    } else {
      return std::nullopt;
    }
  }
  return Currency::parse(decimals.isEmpty() ? integerPart : integerPart + QLatin1Char('.') + decimals);
}

}  // namespace

bool TTransactionData::ParseDataString(const QString& pDataString) {
  if (pDataString.size() > kLongestParsedText) return false;
  const QString text = pastedTextWithoutControls(pDataString);
  if (!firstMatch(QStringLiteral("((SWIFT-)?BIC)|Bank Identifier Code") + kLabelGap +
                      QStringLiteral("(\\w{8}|\\w{11}|\\w{3} \\w{3} \\w{2}|\\w{3} \\w{3} \\w{3} \\w{2})"),
                  text)
           .hasMatch())
    return false;
  const QString ibanPattern =
      QStringLiteral("(IBAN|International Bank Account (Number|No.))") + kLabelGap + QStringLiteral("(\\w{5,34})");
  if (!firstMatch(ibanPattern, text).hasMatch()) return false;

  if (const auto name = valueOf(QStringLiteral("(Name(,? ?Vorname)?|.*nhaber)") + kLabelGap + kValue, 3, text)) {
    SetRecipientName1(upperAsciiLetters(name->left(kFieldLength)));
    if (name->size() > kFieldLength) traRecipientName2 = upperAsciiLetters(name->mid(kFieldLength, kFieldLength));
  }
  if (const auto iban = valueOf(ibanPattern, 3, text)) SetIBAN(*iban);
  if (const auto bic = valueOf(QStringLiteral("(((SWIFT-)?BIC)|Bank Identifier Code)") + kLabelGap +
                                   QStringLiteral("(\\w{11}|\\w{8}|\\w{3} \\w{3} \\w{3} \\w{2}|\\w{3} \\w{3} \\w{2})"),
                               4, text))
    traBIC = QString(*bic).remove(QLatin1Char(' '));
  if (const auto address = valueOf(QStringLiteral("(Ort|Adresse)") + kLabelGap + kValue, 2, text)) {
    traAddress1 = upperAsciiLetters(address->left(kFieldLength));
    if (address->size() > kFieldLength) traAddress2 = upperAsciiLetters(address->mid(kFieldLength, kFieldLength));
  }
  if (const auto country = valueOf(QStringLiteral("(Land)") + kLabelGap + kValue, 2, text)) {
    const int countryId = TCountryData::GetCountryIdByName(*country);
    if (countryId != 0) SetCountryCode(countryId);
  }
  const QRegularExpressionMatch amount =
      firstMatch(QStringLiteral("(Betrag|Summe)") + kLabelGap +
                     QStringLiteral("(\\d+(?:[.,]\\d+)*)( ?)(BGN ?|CHF ?|CYP ?|DKK ?|EEK ?|EUR ?|GBP ?|HUF ?|ISK ?|"
                                    "LTL ?|LVL ?|MTL ?|NOK ?|PLN ?|RON ?|SEK ?|SKK ?|USD ?)?"),
                 text);
  if (amount.hasMatch()) {
    if (const std::optional<Currency> value = readAmount(amount.captured(2), QLocale())) {
      traAmount = *value;
      const QString code = trimmedValue(amount.captured(4));
      if (!code.isEmpty()) traCurrency = code;
    }
  }
  const QString purposeLabel = QStringLiteral("V(wz\\.?|erwendungszweck)");
  if (const auto purpose =
          valueOf(QStringLiteral("V(wz\\.?|erwendungszweck|erw) ?1?") + kLabelGap + kValue, 2, text))
    SetPurposeLine(1, purpose->left(kFieldLength));
  for (int line = 2; line <= 4; ++line) {
    if (const auto purpose =
            valueOf(purposeLabel + QStringLiteral(" ?") + QString::number(line) + kLabelGap + kValue, 2, text))
      SetPurposeLine(line, purpose->left(kFieldLength));
  }
  return true;
}

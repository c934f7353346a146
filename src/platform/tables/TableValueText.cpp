/*
 * Turns a table value into text, branching on its kind. Numbers are first built as plain digits
 * with a point, and withLocaleSigns then puts in the locale's decimal point and minus sign; this
 * keeps group separators and exponents out. tableValueShownText adds leading zeros to integers
 * that carry a digit count and passes everything else on to tableValueText.
 */
#include "platform/tables/TableValueText.h"

#include <QRegularExpression>

#include <charconv>
#include <cmath>

namespace platform {
namespace {

// Digits and the point in fixed notation (no sign), from the 15 significant
// digits of a double: 0.30000000000000004 gives "0.3", 1e20 gives
// "100000000000000000000".
QString fixedFifteenDigits(double magnitude) {
  // "d.dddddddddddddde+XX" with a point whatever the C library's locale.
  char buffer[40];
  // Precision 14 counts the digits after the point, so 15 in all, and to_chars does the rounding:
  // 1234.5 becomes "1.23450000000000e+03".
  const char* const end =
      std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, 14).ptr;
  QString digits;
  const char* p = buffer;
  for (; p != end && *p != 'e'; ++p) {
    if (*p != '.') digits += QLatin1Char(*p);
  }
  int exponent = 0;
  // from_chars accepts a minus but no plus, so a plus is stepped over.
  if (p != end) std::from_chars(p + (p[1] == '+' ? 2 : 1), end, exponent);
  while (digits.size() > 1 && digits.endsWith(QLatin1Char('0'))) digits.chop(1);
  // 0.05 has the digits "5" and exponent -2: one zero goes between the point and the digits.
  if (exponent < 0) return QStringLiteral("0.") + QString(-exponent - 1, QLatin1Char('0')) + digits;
  const int integerDigits = exponent + 1;
  if (digits.size() <= integerDigits) return digits + QString(integerDigits - digits.size(), QLatin1Char('0'));
  // 1234.5 has the digits "12345" and exponent 3, so the point goes after four of them.
  return digits.left(integerDigits) + QLatin1Char('.') + digits.mid(integerDigits);
}

QString withLocaleSigns(QString text, bool negative, const QLocale& locale) {
  text.replace(QLatin1Char('.'), locale.decimalPoint());
  return negative ? locale.negativeSign() + text : text;
}

QString decimalText(double value, const QLocale& locale) {
  if (!std::isfinite(value)) return locale.toString(value);
  if (value == 0) return QStringLiteral("0");
  return withLocaleSigns(fixedFifteenDigits(std::fabs(value)), value < 0, locale);
}

QString currencyText(std::int64_t tenThousandths, const QLocale& locale) {
  const bool negative = tenThousandths < 0;
  // Negating in unsigned arithmetic also holds for the smallest int64, whose magnitude does not
  // fit a signed one.
  const auto magnitude = negative ? 0 - static_cast<std::uint64_t>(tenThousandths) : static_cast<std::uint64_t>(tenThousandths);
  QString text = QString::number(magnitude / 10000);
  // Padding to four digits keeps the place values: 10500 gives "1" and "0500", trimmed to "1.05";
  // 20000 leaves no fraction and gives "2".
  QString fraction = QStringLiteral("%1").arg(magnitude % 10000, 4, 10, QLatin1Char('0'));
  while (fraction.endsWith(QLatin1Char('0'))) fraction.chop(1);
  if (!fraction.isEmpty()) text += QLatin1Char('.') + fraction;
  return withLocaleSigns(text, negative, locale);
}

QString shortDateFormatWithFullYear(const QLocale& locale) {
  // Matches a whole run of y, so yy and yyyy both end up as yyyy.
  static const QRegularExpression years(QStringLiteral("y+"));
  return locale.dateFormat(QLocale::ShortFormat).replace(years, QStringLiteral("yyyy"));
}

QString shortTimeFormat(const QLocale& locale, bool withSeconds) {
  QString format = locale.timeFormat(QLocale::ShortFormat);
  if (withSeconds && !format.contains(QLatin1Char('s'))) format.replace(QStringLiteral("mm"), QStringLiteral("mm:ss"));
  return format;
}

}  // namespace

QString tableValueText(const TableValue& value, const QLocale& locale) {
  switch (value.kind()) {
    case TableValue::Kind::Null:
      return {};
    case TableValue::Kind::Text:
      return value.asText();
    case TableValue::Kind::Integer: {
      const std::int64_t n = value.asInteger();
      const auto magnitude = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
      return withLocaleSigns(QString::number(magnitude), n < 0, locale);
    }
    case TableValue::Kind::Decimal:
      return decimalText(value.asDecimal(), locale);
    case TableValue::Kind::Currency:
      return currencyText(value.asCurrencyRaw(), locale);
    // asTime gives midnight for a plain Date, so both kinds share this branch and a date gets no
    // time.
    case TableValue::Kind::Date:
    case TableValue::Kind::DateTime: {
      QString text = locale.toString(value.asDate(), shortDateFormatWithFullYear(locale));
      const QTime time = value.asTime();
      if (time != QTime(0, 0)) {
        text += QLatin1Char(' ') + locale.toString(time, shortTimeFormat(locale, time.second() != 0));
      }
      return text;
    }
    case TableValue::Kind::Boolean:
      return value.asBoolean() ? QStringLiteral("True") : QStringLiteral("False");
    case TableValue::Kind::Error:
      return value.asErrorName();
  }
  return {};
}

QString tableValueShownText(const TableValue& value, const QLocale& locale) {
  const int digits = value.shownDigits();
  if (digits == 0) return tableValueText(value, locale);
  const std::int64_t n = value.asInteger();
  const auto magnitude = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  // The minus sign is added after the padding and does not count as a digit: -42 shown with 5
  // digits has the digits 00042.
  return withLocaleSigns(QStringLiteral("%1").arg(magnitude, digits, 10, QLatin1Char('0')), n < 0, locale);
}

}  // namespace platform

/*
 * Reads, rounds and prints fixed-point amounts. The parse functions and readTyped differ only in
 * the Notation they hand to parseWith, which does all reading in one pass over the text. Printing
 * goes the other way: format(int) makes the C-locale text, and the locale variants rewrite that
 * text. Rounding in cents and format goes through divideRounded, so it stays in integers.
 */
#include "common/support/Currency.h"

#include <cmath>
#include <limits>

namespace {

// Divides rounding by `mode`; the divisor is positive.
std::int64_t divideRounded(std::int64_t value, std::int64_t divisor, CentRounding mode) {
  // Integer division cuts toward zero, and the remainder decides whether to step one further from
  // zero. For 2.125, 21250 / 100 gives q 212 and r 50, an exact half: HalfAwayFromZero steps to
  // 213, HalfToEven keeps the even 212.
  std::int64_t q = value / divisor;
  const std::int64_t r = value % divisor;  // same sign as value
  const std::int64_t twice = 2 * (r < 0 ? -r : r);
  const int sign = value < 0 ? -1 : 1;
  if (twice > divisor || (twice == divisor && (mode == CentRounding::HalfAwayFromZero || (q % 2) != 0))) {
    q += sign;
  }
  return q;
}

struct Notation {
  QChar decimalPoint = QLatin1Char('.');
  QChar groupSeparator;  // null: no grouping
  QChar minus = QLatin1Char('-');
  QChar plus = QLatin1Char('+');
  // Decimals kept. A further decimal is refused as too many with
  // refusedBeyond; else a zero there is accepted and any other digit makes
  // the text no number.
  int decimals = 4;
  bool refusedBeyond = false;
};

Notation notationOf(const QLocale& locale) {
  // The parser compares single characters, so a longer locale text falls back to the ASCII sign,
  // or to no grouping at all.
  auto single = [](const QString& s, QChar fallback) { return s.size() == 1 ? s.front() : fallback; };
  Notation n;
  n.decimalPoint = single(locale.decimalPoint(), QLatin1Char('.'));
  n.groupSeparator = single(locale.groupSeparator(), QChar());
  n.minus = single(locale.negativeSign(), QLatin1Char('-'));
  n.plus = single(locale.positiveSign(), QLatin1Char('+'));
  return n;
}

// Narrow no-break spaces and no-break spaces are typed as plain blanks too.
QString withLocaleBlanks(QStringView text, const Notation& n) {
  QString normalized = text.toString();
  // Blanks around the amount become separators here too, but parseWith trims them, as no-break
  // spaces count as white space.
  if (n.groupSeparator == QChar(0x202F) || n.groupSeparator == QChar(0x00A0))
    normalized.replace(QChar(0x202F), n.groupSeparator).replace(QLatin1Char(' '), n.groupSeparator);
  return normalized;
}

Currency::Typed parseWith(QStringView text, const Notation& n) {
  using Typed = Currency::Typed;
  const Typed none{Typed::NotAnAmount, {}};
  text = text.trimmed();
  if (text.isEmpty()) return none;
  bool negative = false;
  // The ASCII signs are taken beside the locale's own, since some locales write the minus as
  // another character than the one on the keyboard.
  if (text.front() == n.minus || text.front() == QLatin1Char('-')) {
    negative = true;
    text = text.mid(1);
  } else if (text.front() == n.plus || text.front() == QLatin1Char('+')) {
    text = text.mid(1);
  }
  std::int64_t units = 0;
  std::int64_t fraction = 0;
  int fractionDigits = 0;
  int digits = 0;
  bool inFraction = false;
  bool tooManyDecimals = false;
  // Grouping: "1.234.567" only; the first group holds one to three digits,
  // every later one exactly three.
  bool grouped = false;
  int groupDigits = 0;
  constexpr std::int64_t kMaxUnits = std::numeric_limits<std::int64_t>::max() / Currency::kScale;
  for (const QChar c : text) {
    // isDigit also accepts digits of other scripts, for which subtracting '0' would give a wrong
    // value.
    if (c.isDigit() && c.unicode() < 128) {
      const int d = c.unicode() - '0';
      ++digits;
      if (inFraction) {
        if (fractionDigits < n.decimals) {
          fraction = fraction * 10 + d;
          ++fractionDigits;
        } else if (n.refusedBeyond) {
          // Only noted, so that the rest is still checked: a stray letter further on makes the
          // text NotAnAmount rather than TooManyDecimals.
          tooManyDecimals = true;
        } else if (d != 0) {
          return none;  // not representable exactly
        }
      } else {
        // Tested before the multiplication, so units never exceeds kMaxUnits and units * kScale
        // cannot overflow below.
        if (units > (kMaxUnits - d) / 10) return none;
        units = units * 10 + d;
        ++groupDigits;
      }
    } else if (c == n.decimalPoint && !inFraction) {
      if (grouped && groupDigits != 3) return none;
      inFraction = true;
    } else if (!n.groupSeparator.isNull() && c == n.groupSeparator && !inFraction) {
      // The separator closes a group: "1234.567" in German fails here with four digits before it.
      if (groupDigits == 0 || groupDigits > 3 || (grouped && groupDigits != 3)) return none;
      grouped = true;
      groupDigits = 0;
    } else {
      return none;
    }
  }
  // The last group has no character after it to close it, so it is checked here: "12.50" in German
  // ends with a group of two.
  if (grouped && !inFraction && groupDigits != 3) return none;
  if (digits == 0) return none;
  if (tooManyDecimals) return Typed{Typed::TooManyDecimals, {}};
  // Brings the decimals to ten-thousandths: "12.5" has fraction 5, which becomes 5000, and raw
  // 125000.
  while (fractionDigits < 4) {
    fraction *= 10;
    ++fractionDigits;
  }
  // At the largest units value only part of the decimals still fits: 922337203685477.5807 is the
  // highest amount read.
  if (fraction > std::numeric_limits<std::int64_t>::max() - units * Currency::kScale) return none;
  const std::int64_t raw = units * Currency::kScale + fraction;
  return Typed{Typed::Amount, Currency::fromRaw(negative ? -raw : raw)};
}

// Two, or as many as the exact value needs (up to four).
int exactCentsDecimals(std::int64_t raw) {
  if (raw % 100 == 0) return 2;
  return raw % 10 == 0 ? 3 : 4;
}

std::optional<Currency> amountOf(const Currency::Typed& reading) {
  if (reading.verdict != Currency::Typed::Amount) return std::nullopt;
  return reading.amount;
}

}  // namespace

std::optional<Currency> Currency::fromDouble(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  const double scaled = std::round(value * double(kScale));
  // Casting a double outside the 64-bit range is undefined; 9.2e18 stays a little below the limit
  // of about 9.223e18.
  if (std::fabs(scaled) >= 9.2e18) return std::nullopt;
  return Currency(static_cast<std::int64_t>(scaled));
}

std::optional<Currency> Currency::parse(QStringView text) { return amountOf(parseWith(text, Notation{})); }

std::optional<Currency> Currency::parse(QStringView text, const QLocale& locale) {
  const Notation n = notationOf(locale);
  return amountOf(parseWith(withLocaleBlanks(text, n), n));
}

Currency::Typed Currency::readTyped(QStringView text, const QLocale& locale, int decimals) {
  Notation n = notationOf(locale);
  n.decimals = qBound(0, decimals, 4);
  n.refusedBeyond = true;
  return parseWith(withLocaleBlanks(text, n), n);
}

std::optional<Currency> Currency::parseTyped(QStringView text, const QLocale& locale, int decimals) {
  return amountOf(readTyped(text, locale, decimals));
}

std::int64_t Currency::cents(CentRounding mode) const { return divideRounded(value_, 100, mode); }

QString Currency::format(int decimals) const {
  decimals = qBound(0, decimals, 4);
  static constexpr std::int64_t kPow[] = {10000, 1000, 100, 10, 1};
  const std::int64_t scaled = divideRounded(value_, kPow[decimals], CentRounding::HalfAwayFromZero);
  // Negating the smallest 64-bit value would overflow, so one is added before the negation and
  // again after it, unsigned.
  const std::uint64_t magnitude = scaled < 0 ? std::uint64_t(-(scaled + 1)) + 1 : std::uint64_t(scaled);
  std::uint64_t divisor = 1;
  for (int i = 0; i < decimals; ++i) divisor *= 10;
  QString s = QString::number(magnitude / divisor);
  if (decimals > 0) {
    s += QLatin1Char('.') + QString::number(magnitude % divisor).rightJustified(decimals, QLatin1Char('0'));
  }
  // The sign comes from the rounded value, so -0.001 with two decimals prints as "0.00" without a
  // minus.
  return scaled < 0 ? QLatin1Char('-') + s : s;
}

QString Currency::format(const QLocale& locale, int decimals, bool groupSeparators) const {
  QString c = format(decimals);
  const bool negative = c.startsWith(QLatin1Char('-'));
  if (negative) c.remove(0, 1);
  const qsizetype dot = c.indexOf(QLatin1Char('.'));
  QString intPart = dot < 0 ? c : c.left(dot);
  const QString fracPart = dot < 0 ? QString() : c.mid(dot + 1);
  if (groupSeparators && !locale.groupSeparator().isEmpty() &&
      !(locale.numberOptions() & QLocale::OmitGroupSeparator)) {
    // Works from the right, so an insertion does not shift the positions still to come: "1234567"
    // becomes "1234.567", then "1.234.567".
    for (qsizetype pos = intPart.size() - 3; pos > 0; pos -= 3) intPart.insert(pos, locale.groupSeparator());
  }
  QString out = intPart;
  if (!fracPart.isEmpty()) out += locale.decimalPoint() + fracPart;
  return negative ? locale.negativeSign() + out : out;
}

QString Currency::toText(const QLocale& locale) const {
  int decimals = 4;
  std::int64_t rest = value_;
  // 12.5 is 125000: three zeros go, leaving one decimal. Stopping at no decimals keeps the zeros
  // of 1000, and ends the loop for zero.
  while (decimals > 0 && rest % 10 == 0) {
    rest /= 10;
    --decimals;
  }
  return format(locale, decimals, false);
}

QString Currency::toAmountText(const QLocale& locale) const { return format(locale, exactCentsDecimals(value_), false); }

QString Currency::toString() const { return format(exactCentsDecimals(value_)); }

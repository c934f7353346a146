#include "common/support/Currency.h"

#include <cmath>
#include <limits>

namespace {

// Divides rounding by `mode`; the divisor is positive.
std::int64_t divideRounded(std::int64_t value, std::int64_t divisor, CentRounding mode) {
  std::int64_t q = value / divisor;
  const std::int64_t r = value % divisor;  // same sign as value
  const std::int64_t twice = 2 * (r < 0 ? -r : r);
  const int sign = value < 0 ? -1 : 1;
  if (twice > divisor || (twice == divisor && (mode == CentRounding::HalfAwayFromZero || (q % 2) != 0))) {
    q += sign;
  }
  return q;
}

std::optional<Currency> parseWith(QStringView text, QChar decimalPoint, QChar groupSeparator,
                                  QChar minus, QChar plus) {
  text = text.trimmed();
  if (text.isEmpty()) return std::nullopt;
  bool negative = false;
  if (text.front() == minus || text.front() == QLatin1Char('-')) {
    negative = true;
    text = text.mid(1);
  } else if (text.front() == plus || text.front() == QLatin1Char('+')) {
    text = text.mid(1);
  }
  std::int64_t units = 0;
  std::int64_t fraction = 0;
  int fractionDigits = 0;
  int digits = 0;
  bool inFraction = false;
  constexpr std::int64_t kMaxUnits = std::numeric_limits<std::int64_t>::max() / Currency::kScale;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c.isDigit() && c.unicode() < 128) {
      const int d = c.unicode() - '0';
      ++digits;
      if (inFraction) {
        if (fractionDigits < 4) {
          fraction = fraction * 10 + d;
          ++fractionDigits;
        } else if (d != 0) {
          return std::nullopt;  // not representable exactly
        }
      } else {
        if (units > (kMaxUnits - d) / 10) return std::nullopt;
        units = units * 10 + d;
      }
    } else if (c == decimalPoint && !inFraction) {
      inFraction = true;
    } else if (!groupSeparator.isNull() && c == groupSeparator && !inFraction && i > 0 &&
               text[i - 1].isDigit() && i + 1 < text.size() && text[i + 1].isDigit()) {
      continue;
    } else {
      return std::nullopt;
    }
  }
  if (digits == 0) return std::nullopt;
  while (fractionDigits < 4) {
    fraction *= 10;
    ++fractionDigits;
  }
  if (fraction > std::numeric_limits<std::int64_t>::max() - units * Currency::kScale) return std::nullopt;
  const std::int64_t raw = units * Currency::kScale + fraction;
  return Currency::fromRaw(negative ? -raw : raw);
}

}  // namespace

std::optional<Currency> Currency::fromDouble(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  const double scaled = std::round(value * double(kScale));
  if (std::fabs(scaled) >= 9.2e18) return std::nullopt;
  return Currency(static_cast<std::int64_t>(scaled));
}

std::optional<Currency> Currency::parse(QStringView text) {
  return parseWith(text, QLatin1Char('.'), QChar(), QLatin1Char('-'), QLatin1Char('+'));
}

std::optional<Currency> Currency::parse(QStringView text, const QLocale& locale) {
  const QString point = locale.decimalPoint();
  const QString group = locale.groupSeparator();
  const QString minus = locale.negativeSign();
  const QString plus = locale.positiveSign();
  auto single = [](const QString& s, QChar fallback) { return s.size() == 1 ? s.front() : fallback; };
  // Narrow no-break spaces and no-break spaces are typed as plain blanks too.
  QString normalized = text.toString();
  QChar groupChar = single(group, QChar());
  if (groupChar == QChar(0x202F) || groupChar == QChar(0x00A0)) {
    normalized.replace(QChar(0x202F), groupChar).replace(QLatin1Char(' '), groupChar);
  }
  return parseWith(normalized, single(point, QLatin1Char('.')), groupChar, single(minus, QLatin1Char('-')),
                   single(plus, QLatin1Char('+')));
}

std::int64_t Currency::cents(CentRounding mode) const { return divideRounded(value_, 100, mode); }

QString Currency::format(int decimals) const {
  decimals = qBound(0, decimals, 4);
  static constexpr std::int64_t kPow[] = {10000, 1000, 100, 10, 1};
  const std::int64_t scaled = divideRounded(value_, kPow[decimals], CentRounding::HalfAwayFromZero);
  const std::uint64_t magnitude = scaled < 0 ? std::uint64_t(-(scaled + 1)) + 1 : std::uint64_t(scaled);
  std::uint64_t divisor = 1;
  for (int i = 0; i < decimals; ++i) divisor *= 10;
  QString s = QString::number(magnitude / divisor);
  if (decimals > 0) {
    s += QLatin1Char('.') + QString::number(magnitude % divisor).rightJustified(decimals, QLatin1Char('0'));
  }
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
    for (qsizetype pos = intPart.size() - 3; pos > 0; pos -= 3) intPart.insert(pos, locale.groupSeparator());
  }
  QString out = intPart;
  if (!fracPart.isEmpty()) out += locale.decimalPoint() + fracPart;
  return negative ? locale.negativeSign() + out : out;
}

QString Currency::toString() const {
  int decimals = 4;
  while (decimals > 2 && value_ % (decimals == 4 ? 10 : 100) == 0) --decimals;
  return format(decimals);
}

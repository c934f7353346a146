#pragma once
// Money: a fixed-point amount with four decimal places held as an integer
// count of ten-thousandths. Every amount in the program is a Currency; money
// is never computed in floating point.

#include <QLocale>
#include <QString>

#include <compare>
#include <cstdint>
#include <optional>

enum class CentRounding {
  HalfAwayFromZero,  // 2.125 -> 2.13, -2.125 -> -2.13
  HalfToEven,        // 2.125 -> 2.12, 2.135 -> 2.14 (banker's rounding)
};

class Currency {
 public:
  static constexpr std::int64_t kScale = 10000;

  constexpr Currency() = default;
  static constexpr Currency fromRaw(std::int64_t tenThousandths) { return Currency(tenThousandths); }
  static constexpr Currency fromUnits(std::int64_t units) { return Currency(units * kScale); }
  static constexpr Currency fromCents(std::int64_t cents) { return Currency(cents * 100); }
  // A REAL read from a database, rounded to four decimals (half away from
  // zero); nullopt for NaN, infinity and values outside the range.
  static std::optional<Currency> fromDouble(double value);

  // Exact parse in the C locale: optional sign, digits, optionally "." and at
  // most four decimals ("-12.5", "+3", ".75"). Blanks around are allowed; more
  // than four non-zero decimals, group separators or any other text fail.
  static std::optional<Currency> parse(QStringView text);
  // As above with the locale's decimal point and sign. The locale's group
  // separator is accepted between groups of three digits of the integer part
  // ("1.234.567,89" in German); placed anywhere else it makes the text no
  // number, so "12.50" in German is refused rather than read as 1250.
  static std::optional<Currency> parse(QStringView text, const QLocale& locale);
  // What reading a typed amount found (below).
  struct Typed;
  // An amount typed by the user, read as parse(text, locale) reads it
  // ("1.234,56" and "1234,56" in German; "12.50" or "1.2.3" there are no
  // amount) with at most `decimals` decimals (0..4): "12,505" with two is
  // refused as too many decimals, never rounded.
  static Typed readTyped(QStringView text, const QLocale& locale, int decimals);
  // The same, nothing for either refusal.
  static std::optional<Currency> parseTyped(QStringView text, const QLocale& locale, int decimals);

  constexpr std::int64_t raw() const { return value_; }
  // The nearest double, for storing as a database REAL or for display maths.
  double toDouble() const { return double(value_) / kScale; }

  // The amount rounded to whole cents, as a cent count or as an amount.
  std::int64_t cents(CentRounding mode) const;
  Currency roundedToCents(CentRounding mode) const { return fromCents(cents(mode)); }

  // C-locale text with `decimals` places (0..4), rounded half away from zero
  // ("1234.50", "-0.0001"); no group separators.
  QString format(int decimals = 2) const;
  // The same in the locale's notation, with group separators when asked.
  QString format(const QLocale& locale, int decimals = 2, bool groupSeparators = true) const;
  // Shortest exact C-locale text: at least two decimals, up to four ("12.50", "0.1234").
  QString toString() const;
  // A number without trailing zeros in the locale's notation, no group
  // separators ("12,5", "1234", "-0,0001"): a percentage, say.
  QString toText(const QLocale& locale) const;
  // An amount as the user reads it, in lists, beside a currency code and in
  // entry fields: the locale's decimal point, two decimals, more only where
  // they are not zero, no group separators ("12,50", "1234,00", "0,1234").
  QString toAmountText(const QLocale& locale) const;

  constexpr bool isZero() const { return value_ == 0; }
  constexpr bool isNegative() const { return value_ < 0; }
  constexpr Currency abs() const { return Currency(value_ < 0 ? -value_ : value_); }

  constexpr Currency operator-() const { return Currency(-value_); }
  constexpr Currency operator+(Currency o) const { return Currency(value_ + o.value_); }
  constexpr Currency operator-(Currency o) const { return Currency(value_ - o.value_); }
  constexpr Currency operator*(std::int64_t n) const { return Currency(value_ * n); }
  constexpr Currency& operator+=(Currency o) { value_ += o.value_; return *this; }
  constexpr Currency& operator-=(Currency o) { value_ -= o.value_; return *this; }
  constexpr auto operator<=>(const Currency&) const = default;

 private:
  constexpr explicit Currency(std::int64_t v) : value_(v) {}
  std::int64_t value_ = 0;
};

// What reading a typed amount found: the amount, or why the text is none.
struct Currency::Typed {
  enum Verdict { Amount, NotAnAmount, TooManyDecimals };
  Verdict verdict = NotAnAmount;
  Currency amount;  // with Amount only
};

/*
 * Checks a money type that holds an amount as a 64-bit count of ten-thousandths, so 12.5 is the
 * raw value 125000. Text comes in through a strict parser, with or without a locale, or through a
 * reader for typed input that also limits the decimals, and it goes out through several
 * formatters. Nearly every test walks a table of inputs and expected raw values or texts. Where a
 * formatter's output is meant to be read again, the test feeds it back to the parser and expects
 * the same amount. No state is shared between the tests.
 */
#include "common/support/Currency.h"

#include <gtest/gtest.h>

#include <limits>

TEST(Currency, ParsesExactlyInTheCLocale) {
  // An empty raw means that the text must be refused. A fifth decimal is refused when it carries a
  // value (1.23456) but accepted when it is zero (1.23450), because dropping it loses nothing. The
  // last two rows sit on the range limit: 922337203685477.5807 is exactly the largest 64-bit raw
  // value, and one ten-thousandth more must be refused instead of wrapping round.
  const struct { const char* text; std::optional<std::int64_t> raw; } cases[] = {
      {"0", 0},           {"12.5", 125000},     {"-12.5", -125000}, {"+3", 30000},
      {".75", 7500},      {" 1.2345 ", 12345},  {"1.23450", 12345}, {"922337203685477", 9223372036854770000},
      {"1.23456", {}},    {"1,5", {}},          {"", {}},           {"-", {}},
      {"1.2.3", {}},      {"12a", {}},          {"9223372036854775807", {}}, {"1 000", {}},
      {"922337203685477.5807", std::numeric_limits<std::int64_t>::max()}, {"922337203685477.5808", {}},
  };
  for (const auto& c : cases) {
    const auto parsed = Currency::parse(QString::fromLatin1(c.text));
    // The assertion ends the test on a mismatch, so the raw value below is read only from a result
    // that holds one.
    ASSERT_EQ(parsed.has_value(), c.raw.has_value()) << c.text;
    if (c.raw) {
      EXPECT_EQ(parsed->raw(), *c.raw) << c.text;
    }
  }
}

namespace {

struct LocaleCase {
  const char* locale;
  const char* text;
  std::optional<std::int64_t> raw;
};

// An assertion leaves only the function it stands in, so a row that fails here ends this call and
// the caller's loop goes on with the next row. It also keeps an empty result from being
// dereferenced below.
void expectParses(const LocaleCase& c, std::optional<Currency> parsed) {
  ASSERT_EQ(parsed.has_value(), c.raw.has_value()) << c.locale << " \"" << c.text << "\" gave "
                                                     << (parsed ? parsed->toString().toStdString() : "");
  if (c.raw) {
    EXPECT_EQ(parsed->raw(), *c.raw) << c.locale << " " << c.text;
  }
}

}  // namespace

TEST(Currency, GroupSeparatorsCountOnlyBetweenGroupsOfThreeDigits) {
  // In German the dot groups and the comma starts the decimals; in the C locale the two swap
  // roles. "1.234,56" is 1234.56, raw 12345600. "12.50" is refused in German because two digits
  // follow the dot, so it becomes neither 12.5 nor 1250. "1234.567" is refused because its first
  // group has four digits. A number may leave the separators out altogether, but if it has one,
  // the groups must be right.
  const LocaleCase cases[] = {
      {"de_DE", "12.50", {}},           {"de_DE", "1.234,56", 12345600},  {"de_DE", "12,5", 125000},
      {"de_DE", "1.2.3", {}},           {"de_DE", "1.234.567", 12345670000}, {"de_DE", "-0,01", -100},
      {"de_DE", "1234.567", {}},        {"de_DE", "1.234.5,6", {}},       {"de_DE", "1.23,4", {}},
      {"de_DE", ".234", {}},            {"de_DE", "1..234", {}},          {"de_DE", "1.234.", {}},
      {"de_DE", "1,2,3", {}},           {"de_DE", "1,234.5", {}},         {"de_DE", "1.234,5.6", {}},
      {"C", "1,234.56", 12345600},      {"C", "1.2.3", {}},               {"C", "12,50", {}},
      {"C", "12.50", 125000},           {"C", "1,234,567", 12345670000},  {"C", "1,23", {}},
      {"C", "12,345,6", {}},            {"C", "1234,567.5", {}},
  };
  for (const LocaleCase& c : cases) {
    expectParses(c, Currency::parse(QString::fromLatin1(c.text), QLocale(QString::fromLatin1(c.locale))));
  }
}

TEST(Currency, ATypedAmountIsReadAsTheImportReadsItWithNoMoreDecimalsThanAsked) {
  using Typed = Currency::Typed;
  // The raw value counts only in rows whose verdict is Amount. The decimals are counted as typed:
  // "12,500" with two allowed is TooManyDecimals although the last digit is zero. Malformed text
  // takes precedence, so "12,505x" is NotAnAmount and not TooManyDecimals. "1.234" in German is a
  // grouped 1234, not a number with three decimals.
  const struct {
    const char* locale;
    const char* text;
    int decimals;
    Typed::Verdict verdict;
    std::int64_t raw;
  } cases[] = {
      {"de_DE", "12,50", 2, Typed::Amount, 125000},      {"de_DE", "1.234,56", 2, Typed::Amount, 12345600},
      {"de_DE", "1.234", 2, Typed::Amount, 12340000},    {"de_DE", "1234,56", 2, Typed::Amount, 12345600},
      {"de_DE", " -3 ", 2, Typed::Amount, -30000},       {"de_DE", ",75", 2, Typed::Amount, 7500},
      {"de_DE", "0,1234", 4, Typed::Amount, 1234},       {"de_DE", "12", 0, Typed::Amount, 120000},
      {"de_DE", "12.50", 2, Typed::NotAnAmount, 0},      {"de_DE", "1.2.3", 2, Typed::NotAnAmount, 0},
      {"de_DE", "1,2,3", 2, Typed::NotAnAmount, 0},      {"de_DE", "abc", 2, Typed::NotAnAmount, 0},
      {"de_DE", "", 2, Typed::NotAnAmount, 0},           {"de_DE", ",", 2, Typed::NotAnAmount, 0},
      {"de_DE", "1 234", 2, Typed::NotAnAmount, 0},      {"de_DE", "12,505x", 2, Typed::NotAnAmount, 0},
      {"de_DE", "12,505", 2, Typed::TooManyDecimals, 0}, {"de_DE", "12,500", 2, Typed::TooManyDecimals, 0},
      {"de_DE", "0,12340", 4, Typed::TooManyDecimals, 0}, {"de_DE", "12,5", 0, Typed::TooManyDecimals, 0},
      {"C", "1234.56", 2, Typed::Amount, 12345600},      {"C", "1,234.56", 2, Typed::Amount, 12345600},
      {"C", "+0.0001", 4, Typed::Amount, 1},             {"C", "12,50", 2, Typed::NotAnAmount, 0},
      {"C", "1.2.3", 2, Typed::NotAnAmount, 0},          {"C", "0.00001", 4, Typed::TooManyDecimals, 0},
      // A French group separator is a narrow no-break space; a blank stands for it.
      {"fr_FR", "1 234,56", 2, Typed::Amount, 12345600},
  };
  for (const auto& c : cases) {
    const QLocale locale(QString::fromLatin1(c.locale));
    const Typed read = Currency::readTyped(QString::fromLatin1(c.text), locale, c.decimals);
    EXPECT_EQ(read.verdict, c.verdict) << c.locale << " \"" << c.text << "\" " << c.decimals;
    if (c.verdict == Typed::Amount) {
      EXPECT_EQ(read.amount.raw(), c.raw) << c.locale << " " << c.text;
    }
    // The short form must agree with the verdict: it gives a value exactly when the detailed
    // reader says Amount, and both kinds of refusal come back empty.
    EXPECT_EQ(Currency::parseTyped(QString::fromLatin1(c.text), locale, c.decimals).has_value(),
              c.verdict == Typed::Amount)
        << c.text;
  }
}

TEST(Currency, FormatsInTheLocalesNotation) {
  const QLocale de(QLocale::German, QLocale::Germany);
  // Raw 12345678900 divided by 10000 is 1234567.89. Without further arguments the text has two
  // decimals and group separators; the false in the next call turns the separators off.
  EXPECT_EQ(Currency::fromRaw(12345678900).format(de), QStringLiteral("1.234.567,89"));
  EXPECT_EQ(Currency::fromRaw(-12345678900).format(de, 2, false), QStringLiteral("-1234567,89"));
  EXPECT_EQ(Currency::fromRaw(5000).format(QLocale::c()), QStringLiteral("0.50"));
  // What the program shows reads back as the same amount.
  EXPECT_EQ(Currency::parse(Currency::fromRaw(12345678900).format(de), de)->raw(), 12345678900);
}

TEST(Currency, TextDropsTrailingZerosAndGroups) {
  const QLocale german(QLocale::German, QLocale::Germany), english(QLocale::English, QLocale::UnitedStates);
  // Only the decimals that carry a value are written: 125000 gives 12,5 and 120000 gives 12 with
  // no separator at all. The smallest step, raw -1, needs all four and keeps its sign.
  const struct { std::int64_t raw; const char* german; const char* english; } cases[] = {
      {125000, "12,5", "12.5"},           {120000, "12", "12"},     {12345678900, "1234567,89", "1234567.89"},
      {-1, "-0,0001", "-0.0001"},         {0, "0", "0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Currency::fromRaw(c.raw).toText(german), QString::fromUtf8(c.german)) << c.raw;
    EXPECT_EQ(Currency::fromRaw(c.raw).toText(english), QString::fromUtf8(c.english)) << c.raw;
  }
}

TEST(Currency, AmountTextShowsTwoDecimalsAndNeverHidesMore) {
  const QLocale german(QLocale::German, QLocale::Germany);
  // Two decimals are the minimum, and a third or fourth appears only when it is not zero: 899000
  // gives 89,90, 123450 gives 12,345 and 1234 gives 0,1234. Because up to four can appear, the
  // text is read back below with four decimals allowed; with two, the longer ones would be
  // refused.
  const struct { std::int64_t raw; const char* german; const char* c; } cases[] = {
      {899000, "89,90", "89.90"},   {2500000, "250,00", "250.00"}, {12345678900, "1234567,89", "1234567.89"},
      {0, "0,00", "0.00"},          {1234, "0,1234", "0.1234"},    {125, "0,0125", "0.0125"},
      {-1000, "-0,10", "-0.10"},    {123450, "12,345", "12.345"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Currency::fromRaw(c.raw).toAmountText(german), QString::fromUtf8(c.german)) << c.raw;
    EXPECT_EQ(Currency::fromRaw(c.raw).toAmountText(QLocale::c()), QString::fromUtf8(c.c)) << c.raw;
    // What is shown reads back as the same amount.
    EXPECT_EQ(Currency::parseTyped(Currency::fromRaw(c.raw).toAmountText(german), german, 4), Currency::fromRaw(c.raw));
  }
}

TEST(Currency, RoundsToCentsBothWays) {
  // One cent is 100 raw, so the modes differ only on an exact half. Raw 21250 is 212.5 cents: away
  // from zero gives 213, to even gives 212. Raw 21350 is 213.5 cents, and both give 214. Raw 21251
  // is just past the half, so both give 213. Negative amounts mirror the positive ones.
  const struct { std::int64_t raw; std::int64_t awayFromZero; std::int64_t toEven; } cases[] = {
      {21350, 214, 214},   {21250, 213, 212},   {21251, 213, 213},  {21249, 212, 212},
      {-21250, -213, -212}, {-21350, -214, -214}, {50, 1, 0},         {150, 2, 2},
      {-50, -1, 0},         {0, 0, 0},           {49, 0, 0},
  };
  for (const auto& c : cases) {
    const Currency v = Currency::fromRaw(c.raw);
    EXPECT_EQ(v.cents(CentRounding::HalfAwayFromZero), c.awayFromZero) << c.raw;
    EXPECT_EQ(v.cents(CentRounding::HalfToEven), c.toEven) << c.raw;
  }
  // This form returns an amount again instead of a count of cents: 212 cents, which is raw 21200.
  EXPECT_EQ(Currency::fromRaw(21250).roundedToCents(CentRounding::HalfToEven), Currency::fromCents(212));
}

TEST(Currency, FormatsWithTheAskedDecimals) {
  // Digits beyond the asked decimals are rounded, not cut: 12350 with two decimals is 1.24. A
  // negative amount that rounds to zero loses its minus sign, so raw -1 gives 0.00. The last row
  // is the negative counterpart of the largest raw value, written without overflow.
  const struct { std::int64_t raw; int decimals; const char* text; } cases[] = {
      {12345, 2, "1.23"},  {12350, 2, "1.24"},  {-12350, 2, "-1.24"}, {-1, 2, "0.00"},
      {12345, 4, "1.2345"}, {12345, 0, "1"},    {15000, 0, "2"},     {99995000, 2, "9999.50"},
      {std::numeric_limits<std::int64_t>::min() + 1, 4, "-922337203685477.5807"},
  };
  for (const auto& c : cases) EXPECT_EQ(Currency::fromRaw(c.raw).format(c.decimals), QString::fromLatin1(c.text));
  // Without a decimals argument nothing is rounded away: at least two decimals are shown, and more
  // where the amount has them.
  EXPECT_EQ(Currency::fromRaw(125000).toString(), QStringLiteral("12.50"));
  EXPECT_EQ(Currency::fromRaw(1230).toString(), QStringLiteral("0.123"));
  EXPECT_EQ(Currency::fromRaw(-1).toString(), QStringLiteral("-0.0001"));
}

TEST(Currency, ReadsDatabaseRealsToFourDecimals) {
  EXPECT_EQ(Currency::fromDouble(0.1)->raw(), 1000);
  EXPECT_EQ(Currency::fromDouble(1234.5678)->raw(), 12345678);
  // Half a ten-thousandth is rounded away from zero, to raw -1.
  EXPECT_EQ(Currency::fromDouble(-0.00005)->raw(), -1);
  EXPECT_EQ(Currency::fromDouble(2.675)->raw(), 26750);  // 2.67499999... in binary
  // A double with no matching raw value gives an empty result. 1e16 is finite, but times 10000 it
  // is 1e20, beyond the 64-bit limit of about 9.2e18.
  EXPECT_FALSE(Currency::fromDouble(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_FALSE(Currency::fromDouble(std::numeric_limits<double>::infinity()));
  EXPECT_FALSE(Currency::fromDouble(1e16));
}

TEST(Currency, ArithmeticIsExact) {
  Currency sum;
  // 0.1 has no exact binary form, so adding it ten times as a double misses 1. Here each step adds
  // raw 1000, and ten of them are exactly 10000, one unit.
  for (int i = 0; i < 10; ++i) sum += *Currency::parse(QStringLiteral("0.1"));
  EXPECT_EQ(sum, Currency::fromUnits(1));
  EXPECT_EQ(Currency::fromCents(250) - Currency::fromUnits(3), -Currency::fromCents(50));
  EXPECT_EQ(Currency::fromCents(-250).abs() * 3, Currency::fromCents(750));
  // A default-constructed amount is zero, which the sum above relies on too.
  EXPECT_LT(Currency::fromRaw(-1), Currency());
  EXPECT_TRUE(Currency().isZero());
}

/*
 * Checks the text tableValueText makes of a value in German and in US English. A table pairs each
 * value with both expected texts, and the whole table runs again under every C library locale of
 * the test list. A conversion that took its decimal separator from the C library instead of the
 * given QLocale would so fail in at least one pass if the locales differ in it.
 */
#include "platform/tables/TableValueText.h"

#include "support/CLibraryLocaleScope.h"

#include <gtest/gtest.h>

namespace {

using platform::TableValue;

struct TextCase {
  const char* what;
  TableValue value;
  const char* german;
  const char* english;
};

TEST(TableValueText, ReadsBackAsTheValueInTheLocale) {
  // Doubles are rounded to 15 significant digits: 0.1 + 0.2 is stored as 0.30000000000000004 and
  // gives 0.3, and 123456789012345678 gives 123456789012346 followed by three zeros. Currency
  // counts ten-thousandths, so 35000 is 3.5 and -12345678 is -1234.5678.
  const TextCase cases[] = {
      {"null", TableValue(), "", ""},
      {"text", TableValue::text(QStringLiteral("Müller, Hans")), "Müller, Hans", "Müller, Hans"},
      {"negative integer", TableValue::integer(-1234567), "-1234567", "-1234567"},
      {"sum of doubles: 15 digits", TableValue::decimal(0.1 + 0.2), "0,3", "0.3"},
      {"double below the typed amount", TableValue::decimal(1234.5599999999999), "1234,56", "1234.56"},
      {"negative fraction", TableValue::decimal(-0.5), "-0,5", "-0.5"},
      {"large whole double: no exponent", TableValue::decimal(1e20), "100000000000000000000", "100000000000000000000"},
      {"beyond 15 digits", TableValue::decimal(123456789012345678.0), "123456789012346000", "123456789012346000"},
      {"small double: no exponent", TableValue::decimal(0.00001), "0,00001", "0.00001"},
      {"zero", TableValue::decimal(0.0), "0", "0"},
      {"currency: exact, no trailing zeros", TableValue::currency(35000), "3,5", "3.5"},
      {"currency: four decimals", TableValue::currency(-12345678), "-1234,5678", "-1234.5678"},
      {"currency: whole", TableValue::currency(1234560000), "123456", "123456"},
      {"date: four-digit year", TableValue::date(QDate(2024, 9, 21)), "21.09.2024", "9/21/2024"},
      {"date and time", TableValue::dateTime(QDate(2024, 9, 21), QTime(13, 45)), "21.09.2024 13:45", "9/21/2024 1:45 PM"},
      {"time with seconds", TableValue::dateTime(QDate(1974, 9, 21), QTime(8, 5, 30)), "21.09.1974 08:05:30",
       "9/21/1974 8:05:30 AM"},
      {"boolean", TableValue::boolean(true), "True", "True"},
  };
  const QLocale german(QLocale::German, QLocale::Germany);
  const QLocale english(QLocale::English, QLocale::UnitedStates);
  // The C library's locale, whatever it is, has no say.
  for (const char* cLocale : testsupport::kCLibraryTestLocales) {
    const testsupport::CLibraryLocaleScope scope(cLocale);
    // Without this stop the comparisons would run under some other locale and prove nothing about
    // the one named.
    ASSERT_TRUE(scope.isSet()) << cLocale << " is not generated (scripts/setup generates it)";
    for (const TextCase& c : cases) {
      EXPECT_EQ(platform::tableValueText(c.value, german), QString::fromUtf8(c.german)) << c.what << " in " << cLocale;
      // Some locale data put a narrow no-break space (U+202F) before AM and PM. Replacing it lets
      // "1:45 PM" match with either kind of data.
      EXPECT_EQ(platform::tableValueText(c.value, english).replace(QChar(0x202F), QLatin1Char(' ')),
                QString::fromUtf8(c.english))
          << c.what << " in " << cLocale;
    }
  }
}

}  // namespace

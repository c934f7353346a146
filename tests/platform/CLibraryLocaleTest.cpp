/*
 * Checks that the C library's locale is set up so that text is UTF-8 while numbers keep a decimal
 * point. Two tests change the process-wide locale through SetCLibraryLocale; the third uses a
 * scope object that affects number formatting only while it lives. The locale is shared by the
 * whole process, so the fixture saves it before each test and puts it back afterwards.
 */
#include "platform/CLibraryLocale.h"

#include "support/CLibraryLocaleScope.h"

#include <QByteArray>

#include <clocale>
#include <cstdio>
#include <cstdlib>

#include <langinfo.h>

#include <gtest/gtest.h>

namespace {

// Restores the C library's locale of the test process.
class CLibraryLocaleTest : public ::testing::Test {
 protected:
  void TearDown() override {
    std::setlocale(LC_CTYPE, ctype_.constData());
    std::setlocale(LC_NUMERIC, numeric_.constData());
  }

 private:
  // A null locale name only queries. The result is copied because a later setlocale call may
  // overwrite the string it points to.
  const QByteArray ctype_ = std::setlocale(LC_CTYPE, nullptr);
  const QByteArray numeric_ = std::setlocale(LC_NUMERIC, nullptr);
};

TEST_F(CLibraryLocaleTest, TheCLocaleGetsTheUtf8CharacterSet) {
  ASSERT_TRUE(std::setlocale(LC_CTYPE, "C"));
  // This is glibc's name for plain ASCII, and it proves that the starting point is not already
  // UTF-8.
  ASSERT_EQ(QByteArray(nl_langinfo(CODESET)), QByteArray("ANSI_X3.4-1968"));
  platform::SetCLibraryLocale();
  EXPECT_EQ(QByteArray(nl_langinfo(CODESET)).toUpper(), QByteArray("UTF-8"));
}

TEST_F(CLibraryLocaleTest, NumbersAreWrittenWithADecimalPointInAnyLocale) {
  // A locale with a decimal comma, where this system has one.
  const bool german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  platform::SetCLibraryLocale();
  char text[16];
  std::snprintf(text, sizeof text, "%.3f", 444.555);
  EXPECT_EQ(QByteArray(text), QByteArray("444.555")) << (german ? "from de_DE" : "from C");
}

TEST_F(CLibraryLocaleTest, AThreadWritesPointNumbersWhileItsScopeLasts) {
  const testsupport::CLibraryLocaleScope german("de_DE.UTF-8");
  ASSERT_TRUE(german.isSet()) << "de_DE.UTF-8 is not generated (scripts/setup generates it)";
  const auto written = [] {
    char text[16];
    std::snprintf(text, sizeof text, "%.3f", 444.555);
    return QByteArray(text);
  };
  {
    const platform::ThreadCNumericLocale scope;
    EXPECT_EQ(written(), QByteArray("444.555"));
    // Under a decimal comma strtod would stop at the point and return 0, so reading is checked as
    // well as writing.
    EXPECT_EQ(std::strtod("0.5", nullptr), 0.5);
    // Only the numbers: the character set stays the locale's.
    EXPECT_EQ(QByteArray(nl_langinfo(CODESET)), QByteArray("UTF-8"));
  }
  // The end of the scope brings the comma back.
  EXPECT_EQ(written(), QByteArray("444,555"));
}

}  // namespace

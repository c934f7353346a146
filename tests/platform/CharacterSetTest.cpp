/*
 * Checks that UseUtf8CharacterSet turns the C locale's ASCII into UTF-8 and leaves the numeric
 * category alone; the test saves and restores the process-wide character type locale itself.
 */
#include "platform/CharacterSet.h"

#include <QByteArray>

#include <clocale>

#include <langinfo.h>

#include <gtest/gtest.h>

namespace {

TEST(CharacterSetTest, TheCLocaleGetsTheUtf8CharacterSetAndKeepsItsOtherCategories) {
  const QByteArray ctype = std::setlocale(LC_CTYPE, nullptr);
  // Copied now, to be compared after the call.
  const QByteArray numeric = std::setlocale(LC_NUMERIC, nullptr);
  ASSERT_TRUE(std::setlocale(LC_CTYPE, "C"));
  ASSERT_EQ(QByteArray(nl_langinfo(CODESET)), QByteArray("ANSI_X3.4-1968"));
  platform::UseUtf8CharacterSet();
  EXPECT_EQ(QByteArray(nl_langinfo(CODESET)).toUpper(), QByteArray("UTF-8"));
  EXPECT_EQ(QByteArray(std::setlocale(LC_NUMERIC, nullptr)), numeric);
  std::setlocale(LC_CTYPE, ctype.constData());
}

}  // namespace

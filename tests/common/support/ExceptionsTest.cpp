/*
 * Checks that an operating system error keeps its code and text when caught through a base class,
 * and that what() gives the message as UTF-8, so that Ä becomes the bytes C3 84.
 */
#include "common/support/Exceptions.h"

#include <gtest/gtest.h>

TEST(Exceptions, OSErrorCarriesTheCodeAndItsTextAndIsCaughtAsItsBases) {
  try {
    throw EVantoOSError(2);
  } catch (const EOSError& e) {
    EXPECT_EQ(e.ErrorCode(), 2);
    EXPECT_EQ(e.Message(), QStringLiteral("The system cannot find the file specified."));
    EXPECT_STREQ(e.ClassName(), "EVantoOSError");
  }
  const EInvalidParmeterException bad(QStringLiteral("\u00C4rger"));
  const Exception& base = bad;
  EXPECT_STREQ(base.ClassName(), "EInvalidParmeterException");
  EXPECT_STREQ(base.what(), "\xC3\x84rger");
}

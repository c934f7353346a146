/*
 * Checks the conversion between QString and Windows-1252 bytes in both directions, including what
 * becomes of characters the code page lacks.
 */
#include "platform/Windows1252.h"

#include <gtest/gtest.h>

using platform::Windows1252;

TEST(Windows1252, EncodesTheHighRangeAndReplacesWhatItCannot) {
  // Starts at -1 so that an encoder that leaves the counter untouched fails the test.
  int unmappable = -1;
  const QString text = QStringLiteral("\u20AC \u00E4\u00F6\u00FC\u00DF \u201E\u201C \u0160\u0178 \u0141\u4E2D\U0001F600");
  const QByteArray bytes = Windows1252::encode(text, &unmappable);
  EXPECT_EQ(bytes, QByteArray("\x80 \xE4\xF6\xFC\xDF \x84\x93 \x8A\x9F ???"));
  EXPECT_EQ(unmappable, 3);  // the emoji counts once, not per surrogate
  EXPECT_FALSE(Windows1252::canEncode(QStringLiteral("\u0141")));
  EXPECT_TRUE(Windows1252::canEncode(QStringLiteral("Stra\u00DFe \u20AC")));
}

TEST(Windows1252, DecodesEveryByteAndRoundTrips) {
  QByteArray all;
  // Byte 0 is included, so decoding must go by the length and not stop at a NUL.
  for (int b = 0; b < 256; ++b) all.append(char(b));
  const QString decoded = Windows1252::decode(all);
  ASSERT_EQ(decoded.size(), 256);
  EXPECT_EQ(decoded[0x80], QChar(0x20AC));
  EXPECT_EQ(decoded[0x81], QChar(0x81));  // unassigned byte stays a C1 control
  EXPECT_EQ(decoded[0x9F], QChar(0x0178));
  EXPECT_EQ(decoded[0xE4], QChar(0xE4));
  int unmappable = -1;
  // The round trip holds only if unassigned bytes survive too: 0x81 decodes to U+0081 and must
  // encode back to 0x81.
  EXPECT_EQ(Windows1252::encode(decoded, &unmappable), all);
  EXPECT_EQ(unmappable, 0);
}

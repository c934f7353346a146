// Letters with diacritics reduced to their base letters for the payment files.

#include "core/paymentfiles/BaseLetters.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

TEST(BaseLettersTest, LettersKeepTheirBaseLetterAndUmlautsStay) {
  const struct {
    QString text;
    QString expected;
  } cases[] = {
      {u"Société Française & Cie, Åsa Ørsted"_s, u"Societe Francaise & Cie, Asa Orsted"_s},
      {u"É ç Ł ø Đ Æ Œ þ"_s, u"E c L o D AE OE th"_s},
      {u"Ñandú Šťastný Żółć Dvořák İstanbul ı"_s, u"Nandu Stastny Zolc Dvorak Istanbul i"_s},
      // Each payment file spells the German letters out in its own way.
      {u"Müller Weiß ÄÖÜ äöü ẞ"_s, u"Müller Weiß ÄÖÜ äöü ẞ"_s},
      // Not letters, or no letter of the Latin alphabet: unchanged.
      {u"12,50 € ° ™ ½ ﬀ Ωμέγα 東京 \U0001D400"_s, u"12,50 € ° ™ ½ ﬀ Ωμέγα 東京 \U0001D400"_s},
      // Written decomposed already: the base letter is there, and the writers
      // drop the mark as any other character outside their set.
      {u"Cafe\u0301"_s, u"Cafe\u0301"_s},
      {QString(), QString()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WithBaseLetters(c.text), c.expected) << c.text.toStdString();
    EXPECT_EQ(HasLettersToReduce(c.text), c.text != c.expected) << c.text.toStdString();
  }
}

}  // namespace

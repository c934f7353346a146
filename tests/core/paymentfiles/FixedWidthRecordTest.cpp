/*
 * Checks a writer that appends one record of fixed-width fields to a caller's byte buffer. Each
 * test keeps the record in a scope of its own, fills it through chained field calls, ends with
 * complete() and looks at the buffer once the record is gone. A record that does not get through
 * complete() has to leave the buffer as it found it.
 */
#include "core/paymentfiles/FixedWidthRecord.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

TEST(FixedWidthRecordTest, FieldsKeepTheirWidth) {
  QByteArray out = "before|";
  {
    FixedWidthRecord r(out, 49);
    // The widths add up to the 49 bytes promised above: 1 + 5 + 3 + 4 + 4 + 2 here, 6 + 8 + 6 for
    // the dates and 10 for the text.
    r.literal("Q").number(42, 5).number(7, 3, ' ').text("ABCDEFG", 4).text("AB", 4).blanks(2);
    r.dateDDMMYY(QDate(2024, 3, 5)).dateDDMMYYYY(QDate(2024, 3, 5)).dateYYMMDD(QDate(2024, 3, 5));
    // The emoji is two UTF-16 units but becomes a single question mark, and the z, the eleventh
    // character, is cut off.
    r.ansiText(u"Grüße €\U0001F600xyz"_s, 10);
    EXPECT_EQ(r.size(), 49);
    r.complete();
  }
  EXPECT_EQ(out, "before|Q00042  7ABCDAB    " "050324" "05032024" "240305" "Gr\xFC\xDF" "e \x80?xy");
}

TEST(FixedWidthRecordTest, AnsiTextIsPaddedWithBlanks) {
  QByteArray out;
  {
    FixedWidthRecord r(out, 6);
    // A null view is an empty field: three blanks follow the two that pad the single letter.
    r.ansiText(u"\u017D"_s, 3).ansiText(QStringView(), 3);
    r.complete();
  }
  EXPECT_EQ(out, "\x8E" "     ");
}

TEST(FixedWidthRecordTest, ARecordThatFailsIsTakenBackWhole) {
  struct Case {
    const char* what;
    std::function<void(FixedWidthRecord&)> fields;
    QString message;
  };
  const Case cases[] = {
      {"number too wide", [](FixedWidthRecord& r) { r.number(123, 2); },
       u"Der Wert 123 passt nicht in ein Feld mit 2 Stellen."_s},
      {"negative number", [](FixedWidthRecord& r) { r.number(-1, 5); },
       u"Der Wert -1 passt nicht in ein Feld mit 5 Stellen."_s},
      {"field past the end", [](FixedWidthRecord& r) { r.blanks(4); },
       u"Die Felder eines Datensatzes füllen nicht genau seine 10 Bytes."_s},
      {"record not filled", [](FixedWidthRecord& r) { r.complete(); },
       u"Die Felder eines Datensatzes füllen nicht genau seine 10 Bytes."_s},
      {"any other exception", [](FixedWidthRecord&) { throw std::runtime_error("x"); }, QString()},
  };
  for (const Case& c : cases) {
    QByteArray out = "kept";
    try {
      FixedWidthRecord r(out, 10);
      // These 7 of 10 bytes give the failure something to take back, and make blanks(4) run one
      // byte past the end.
      r.literal("partial");
      c.fields(r);
      r.complete();
      ADD_FAILURE() << c.what << " passed";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.message) << c.what;
    } catch (const std::runtime_error&) {
      // The empty message marks the case that throws something other than Exception.
      EXPECT_TRUE(c.message.isEmpty()) << c.what;
    }
    EXPECT_EQ(out, "kept") << c.what;
  }
}

}  // namespace

#include "core/paymentfiles/FixedWidthRecord.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

TEST(FixedWidthRecordTest, FieldsKeepTheirWidth) {
  QByteArray out = "before|";
  FixedWidthRecord r(out);
  r.literal("Q").number(42, 5).number(7, 3, ' ').text("ABCDEFG", 4).text("AB", 4).blanks(2);
  r.dateDDMMYY(QDate(2024, 3, 5)).dateDDMMYYYY(QDate(2024, 3, 5)).dateYYMMDD(QDate(2024, 3, 5));
  EXPECT_EQ(out, "before|Q00042  7ABCDAB    " "050324" "05032024" "240305");
  EXPECT_EQ(r.size(), out.size() - 7);
}

TEST(FixedWidthRecordTest, ANumberWiderThanItsFieldIsRefusedAndTheRecordTakenBack) {
  QByteArray out = "kept";
  FixedWidthRecord r(out);
  r.literal("partial");
  for (const auto& [value, width] : {std::pair<std::int64_t, int>{123, 2}, {-1, 5}}) {
    try {
      r.number(value, width);
      ADD_FAILURE() << value;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), u"Der Wert %1 passt nicht in ein Feld mit %2 Stellen."_s.arg(value).arg(width));
    }
    EXPECT_EQ(out, "kept");
  }
}

}  // namespace

/*
 * Checks the conversion between Qt dates and serial numbers whose whole part counts days from 30
 * December 1899 and whose fraction is the time of day. Zero stands for no date in both directions.
 */
#include "common/support/DelphiDateTime.h"

#include <gtest/gtest.h>

TEST(DelphiDateTimeTest, DayCountsSince1899) {
  struct Case {
    double serial;
    QDateTime dateTime;
  };
  // The fraction counts forward even below zero: -1.25 is day -1, 29 December, plus six hours.
  for (const Case& c : {Case{1.25, QDateTime(QDate(1899, 12, 31), QTime(6, 0))},
                        Case{-1.25, QDateTime(QDate(1899, 12, 29), QTime(6, 0))},
                        Case{45352.5, QDateTime(QDate(2024, 3, 1), QTime(12, 0))},
                        Case{2.0, QDateTime(QDate(1900, 1, 1), QTime(0, 0))}}) {
    SCOPED_TRACE(c.serial);
    EXPECT_EQ(DateTimeToSerial(c.dateTime), c.serial);
    EXPECT_EQ(SerialToDateTime(c.serial), c.dateTime);
  }
  EXPECT_EQ(DateTimeToSerial(QDateTime()), 0.0);
  EXPECT_FALSE(SerialToDateTime(0).isValid());
  EXPECT_FALSE(SerialToDateTime(1e300).isValid());
  // About a microsecond before midnight, so rounding must carry into the next day.
  EXPECT_EQ(SerialToDateTime(45352.99999999999), QDateTime(QDate(2024, 3, 2), QTime(0, 0))) << "rounded to midnight";
  EXPECT_EQ(DateToSerial(QDate(2024, 2, 29)), 45351.0);
  EXPECT_EQ(SerialToDate(45351.75), QDate(2024, 2, 29));
  EXPECT_FALSE(SerialToDate(0).isValid());
}

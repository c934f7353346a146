/*
 * Converts between Qt dates and day counts from kEpoch, with the time of day as the fraction.
 */
#include "common/support/DelphiDateTime.h"

#include <cmath>

namespace {

const QDate kEpoch(1899, 12, 30);
constexpr double kMsecsPerDay = 86'400'000.0;

}  // namespace

double DateToSerial(const QDate& Date) { return Date.isValid() ? static_cast<double>(kEpoch.daysTo(Date)) : 0.0; }

double DateTimeToSerial(const QDateTime& DateTime) {
  if (!DateTime.isValid()) return 0.0;
  const double days = DateToSerial(DateTime.date());
  const double fraction = DateTime.time().msecsSinceStartOfDay() / kMsecsPerDay;
  // Before the epoch the whole part counts back while the fraction still
  // counts forward from midnight: -1.25 is 1899-12-29 06:00.
  return days < 0 ? days - fraction : days + fraction;
}

QDateTime SerialToDateTime(double Serial) {
  // Zero stands for null, so midnight of the epoch day itself reads back as null.
  if (Serial == 0 || !std::isfinite(Serial) || std::fabs(Serial) > 2.0e6) return QDateTime();
  const double whole = std::trunc(Serial);
  // The fraction counts forward from midnight on both sides of the epoch, hence the absolute
  // value: -1.25 splits into day -1 and 06:00.
  qint64 msecs = std::llround(std::fabs(Serial - whole) * kMsecsPerDay);
  qint64 days = static_cast<qint64>(whole);
  // QTime has no value for a full day of milliseconds, so the day moves on instead.
  if (msecs >= static_cast<qint64>(kMsecsPerDay)) {  // rounded up to the next midnight
    msecs = 0;
    ++days;
  }
  return QDateTime(kEpoch.addDays(days), QTime::fromMSecsSinceStartOfDay(static_cast<int>(msecs)));
}

QDate SerialToDate(double Serial) {
  if (Serial == 0 || !std::isfinite(Serial) || std::fabs(Serial) > 2.0e6) return QDate();
  return kEpoch.addDays(static_cast<qint64>(std::trunc(Serial)));
}

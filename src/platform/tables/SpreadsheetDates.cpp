/*
 * Tells from a cell's number format whether its number is a date or is padded with zeros, and
 * turns day serials into dates. The functions share no state.
 */
#include "platform/tables/SpreadsheetDates.h"

#include <cmath>

namespace platform {

bool isDateNumberFormat(int formatId, const QString& formatCode) {
  if ((formatId >= 14 && formatId <= 22) || (formatId >= 45 && formatId <= 47)) return true;
  if (formatCode.isEmpty()) return false;
  bool inQuotes = false;
  for (qsizetype i = 0; i < formatCode.size(); ++i) {
    const QChar c = formatCode[i];
    if (inQuotes) {
      inQuotes = c != QLatin1Char('"');
    } else if (c == QLatin1Char('"')) {
      inQuotes = true;
    } else if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
      ++i;  // the next character is shown as it is (or is padding)
    } else if (c == QLatin1Char('[')) {
      const qsizetype close = formatCode.indexOf(QLatin1Char(']'), i);
      if (close < 0) return false;
      // Elapsed-time brackets ([h], [mm], [ss]) are time; colours and conditions are not.
      const QString inside = formatCode.mid(i + 1, close - i - 1).toLower();
      // True for one letter repeated: [mm] has 2 m's in 2 characters, [magenta] only 1 in 7, so a
      // colour is skipped whole.
      if (!inside.isEmpty() && inside.count(inside[0]) == inside.size() &&
          (inside[0] == QLatin1Char('h') || inside[0] == QLatin1Char('m') || inside[0] == QLatin1Char('s'))) {
        return true;
      }
      i = close;
    } else {
      switch (c.toLower().unicode()) {
        case 'd': case 'm': case 'y': case 'h': case 's': return true;
        default: break;
      }
    }
  }
  return false;
}

int zeroPaddedDigits(const QString& formatCode) {
  // Without a semicolon indexOf() gives -1, and left(-1) keeps the whole view.
  const QStringView positive = QStringView(formatCode).left(formatCode.indexOf(QLatin1Char(';'))).trimmed();
  if (positive.size() < 2 || positive.size() > 30) return 0;
  for (const QChar c : positive) {
    if (c != QLatin1Char('0')) return 0;
  }
  return int(positive.size());
}

std::optional<TableValue> dateFromSerial(double serial, bool dates1904) {
  // In the 1900 system, 2958465 is 31 December 9999, the last day accepted.
  if (!std::isfinite(serial) || serial < (dates1904 ? 0 : 1) || serial >= 2958466) return std::nullopt;
  auto days = static_cast<qint64>(std::floor(serial));
  auto milliseconds = std::llround((serial - double(days)) * 86400000.0);
  // Rounding can reach a full day: 45000.999999999 gives 86400000 ms and becomes day 45001 without
  // a time. This comes before the test for day 60, which a carry can reach too.
  if (milliseconds >= 86400000) {
    ++days;
    milliseconds -= 86400000;
  }
  QDate date;
  if (dates1904) {
    date = QDate(1904, 1, 1).addDays(days);
  } else if (days == 60) {
    return std::nullopt;
  } else {
    // The base moves by a day around the missing date: 59 is 28 February 1900, 61 is 1 March 1900.
    date = QDate(1899, 12, days < 60 ? 31 : 30).addDays(days);
  }
  if (milliseconds == 0) return TableValue::date(date);
  return TableValue::dateTime(date, QTime::fromMSecsSinceStartOfDay(int(milliseconds)));
}

}  // namespace platform

#pragma once
// Workbook number formats that show dates or pad whole numbers with zeros,
// and day serials as dates.

#include "platform/tables/TableValue.h"

#include <QString>

#include <optional>

namespace platform {

// Built-in formats 14-22 and 45-47, or a format code with a date or time
// letter outside quotes, brackets and escapes.
bool isDateNumberFormat(int formatId, const QString& formatCode);

// The digits a format of zeros alone ("000000", the first of its sections)
// shows a whole number with: 6 for 4711 shown as 004711. 0 for any other
// format, "0" included.
int zeroPaddedDigits(const QString& formatCode);

// A day serial as a date, or a date and time when it has a time of day. In
// the 1900 system day 1 is 1 January 1900 and day 60 the 29 February 1900
// that never was, which has no date (nullopt, as has a serial below 1).
std::optional<TableValue> dateFromSerial(double serial, bool dates1904);

}  // namespace platform

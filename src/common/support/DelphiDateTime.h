#pragma once
// Dates as stored formats keep them: a float counting days since 1899-12-30,
// its fraction the time of day (local time). A null date-time is 0.

#include <QDate>
#include <QDateTime>

double DateTimeToSerial(const QDateTime& DateTime);
double DateToSerial(const QDate& Date);
// 0 gives a null date or date-time; a value beyond the date range too.
QDateTime SerialToDateTime(double Serial);
QDate SerialToDate(double Serial);

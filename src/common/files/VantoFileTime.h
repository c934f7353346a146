#pragma once
// File times in the Windows form that stored data and the file helpers use: a
// 64-bit count of 100-nanosecond intervals since 1601-01-01 UTC, as two
// unsigned 32-bit halves. Both halves 0 mean "no time".

#include <QDateTime>
#include <QtGlobal>

#include <limits>

struct FILETIME {
  quint32 dwLowDateTime = 0;
  quint32 dwHighDateTime = 0;

  bool operator==(const FILETIME&) const = default;
};

// Tolerance of 2 seconds, the resolution of FAT file times.
constexpr qint64 kFileTimeTwoSeconds = 20'000'000;

bool IsFileTimeEmpty(const FILETIME& pFileTime);
void ClearFileTime(FILETIME& pFileTime);
quint64 FileTimeToInt64(const FILETIME& pFileTime);
FILETIME Int64ToFileTime(quint64 pValue);
// From seconds and nanoseconds since 1970-01-01 UTC.
FILETIME UnixTimeToFileTime(qint64 pSeconds, qint64 pNanoseconds);
// To seconds and nanoseconds since 1970-01-01 UTC.
void FileTimeToUnixTime(const FILETIME& pFileTime, qint64& pSeconds, qint64& pNanoseconds);
// A local date-time as a file time (UTC); an invalid date-time gives no time.
FILETIME LocalDateTimeToFileTime(const QDateTime& pDateTime);
// A file time as local date-time; pDefault when it cannot be converted.
QDateTime FileTimeToLocalDateTime(const FILETIME& pFileTime, const QDateTime& pDefault = QDateTime());
// 1 when a is later than b by at least pTolerance, -1 when b is later than a
// by at least pTolerance, else 0 (pTolerance in 100 ns).
int CompareFileTime(const FILETIME& a, const FILETIME& b, qint64 pTolerance);

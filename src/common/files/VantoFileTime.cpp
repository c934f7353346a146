/*
 * Converts between FILETIME, Unix seconds with nanoseconds, and QDateTime. The conversions to and
 * from dates run through the Unix form, so the epoch shift and the rounding of negative values are
 * settled in one pair of functions. Both halves zero stand for no time, and values outside the
 * range end there or in the caller's default.
 */
#include "common/files/VantoFileTime.h"

namespace {
// 100-ns intervals between 1601-01-01 and 1970-01-01.
constexpr qint64 kEpochDifference = 116'444'736'000'000'000LL;
constexpr qint64 kPerSecond = 10'000'000;
}  // namespace

bool IsFileTimeEmpty(const FILETIME& pFileTime) { return pFileTime.dwLowDateTime == 0 && pFileTime.dwHighDateTime == 0; }

void ClearFileTime(FILETIME& pFileTime) { pFileTime = FILETIME{}; }

quint64 FileTimeToInt64(const FILETIME& pFileTime) {
  return (quint64(pFileTime.dwHighDateTime) << 32) | pFileTime.dwLowDateTime;
}

FILETIME Int64ToFileTime(quint64 pValue) {
  return FILETIME{static_cast<quint32>(pValue & 0xFFFFFFFFu), static_cast<quint32>(pValue >> 32)};
}

FILETIME UnixTimeToFileTime(qint64 pSeconds, qint64 pNanoseconds) {
  const qint64 value = pSeconds * kPerSecond + pNanoseconds / 100 + kEpochDifference;
  // A moment at or before 1601 has no unsigned count, so it becomes the empty time instead of
  // wrapping.
  return value <= 0 ? FILETIME{} : Int64ToFileTime(static_cast<quint64>(value));
}

void FileTimeToUnixTime(const FILETIME& pFileTime, qint64& pSeconds, qint64& pNanoseconds) {
  const qint64 value = static_cast<qint64>(FileTimeToInt64(pFileTime)) - kEpochDifference;
  pSeconds = value / kPerSecond;
  qint64 rest = value % kPerSecond;
  // Division truncates towards zero, but the nanoseconds must not be negative: a value of -5
  // becomes -1 second and 999,999,500 nanoseconds.
  if (rest < 0) {
    rest += kPerSecond;
    --pSeconds;
  }
  pNanoseconds = rest * 100;
}

FILETIME LocalDateTimeToFileTime(const QDateTime& pDateTime) {
  if (!pDateTime.isValid()) return FILETIME{};
  const qint64 ms = pDateTime.toMSecsSinceEpoch();
  qint64 seconds = ms / 1000;
  qint64 msRest = ms % 1000;
  if (msRest < 0) {
    msRest += 1000;
    --seconds;
  }
  return UnixTimeToFileTime(seconds, msRest * 1'000'000);
}

QDateTime FileTimeToLocalDateTime(const FILETIME& pFileTime, const QDateTime& pDefault) {
  if (FileTimeToInt64(pFileTime) > quint64(std::numeric_limits<qint64>::max())) return pDefault;
  qint64 seconds = 0;
  qint64 nanoseconds = 0;
  FileTimeToUnixTime(pFileTime, seconds, nanoseconds);
  const QDateTime result = QDateTime::fromMSecsSinceEpoch(seconds * 1000 + nanoseconds / 1'000'000).toLocalTime();
  return result.isValid() ? result : pDefault;
}

int CompareFileTime(const FILETIME& a, const FILETIME& b, qint64 pTolerance) {
  const quint64 x = FileTimeToInt64(a);
  const quint64 y = FileTimeToInt64(b);
  // Comparing first keeps the unsigned difference from wrapping. With a tolerance of 20,000,000, a
  // gap of 19,999,999 counts as equal.
  if (x > y && x - y >= quint64(pTolerance)) return 1;
  if (y > x && y - x >= quint64(pTolerance)) return -1;
  return 0;
}

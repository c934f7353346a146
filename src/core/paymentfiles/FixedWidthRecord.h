#pragma once
// Appends one fixed-width record of a payment file to the file's bytes:
// numbers right-aligned with leading zeros, texts left-aligned, padded with
// blanks and cut to their slot. A number that does not fit its slot is refused
// instead of widening the record; the part of the record written so far is
// taken back then.

#include "common/support/Exceptions.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>

#include <cstdint>

class FixedWidthRecord {
 public:
  explicit FixedWidthRecord(QByteArray& out) : bytes_(out), start_(out.size()) {
    // Room for the longest record, growing the file's bytes in place: growing
    // them by appending copies them into new memory every time.
    if (out.capacity() - out.size() < kLongestRecord) out.reserve(2 * out.size() + kLongestRecord);
  }

  FixedWidthRecord& literal(QByteArrayView text) {
    bytes_.append(text);
    return *this;
  }
  FixedWidthRecord& text(QByteArrayView text, int width) {
    const qsizetype used = text.size() < width ? text.size() : width;
    bytes_.append(text.first(used));
    return fill(' ', width - used);
  }
  FixedWidthRecord& blanks(int count) { return fill(' ', count); }
  FixedWidthRecord& fill(char c, qsizetype count) {
    if (count > 0) bytes_.append(count, c);
    return *this;
  }
  // `value` right-aligned with `pad` in front; throws when it needs more
  // than `width` digits or is negative.
  FixedWidthRecord& number(std::int64_t value, int width, char pad = '0') {
    char field[20];
    int n = 0;
    std::uint64_t v = value < 0 ? 0 : static_cast<std::uint64_t>(value);
    do {
      field[19 - n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v != 0);
    if (value < 0 || n > width) {
      bytes_.truncate(start_);
      throw Exception(QStringLiteral("Der Wert %1 passt nicht in ein Feld mit %2 Stellen.").arg(value).arg(width));
    }
    fill(pad, width - n);
    bytes_.append(field + 20 - n, n);
    return *this;
  }
  FixedWidthRecord& dateDDMMYY(const QDate& d) { return number(d.day(), 2).number(d.month(), 2).number(d.year() % 100, 2); }
  FixedWidthRecord& dateDDMMYYYY(const QDate& d) { return number(d.day(), 2).number(d.month(), 2).number(d.year(), 4); }
  FixedWidthRecord& dateYYMMDD(const QDate& d) { return number(d.year() % 100, 2).number(d.month(), 2).number(d.day(), 2); }

  qsizetype size() const { return bytes_.size() - start_; }

 private:
  static constexpr qsizetype kLongestRecord = 768;

  QByteArray& bytes_;
  qsizetype start_;
};

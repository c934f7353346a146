#pragma once
// One fixed-width record of a payment file, formatted in place at the end of
// the file's bytes: the record's length is added to the bytes at once and the
// fields fill it from left to right. Numbers are right-aligned with leading
// zeros, texts left-aligned, padded with blanks and cut to their slot.
//
// A number that does not fit its slot is refused instead of widening the
// record. A record that is not completed (a field refused, any exception on
// the way) is taken back when the FixedWidthRecord goes out of scope, so the
// file's bytes never hold part of a record.

#include "common/support/Exceptions.h"
#include "platform/Windows1252.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QStringView>

#include <cstdint>
#include <cstring>

class FixedWidthRecord {
 public:
  FixedWidthRecord(QByteArray& out, qsizetype length) : bytes_(out), start_(out.size()), length_(length) {
    out.resize(start_ + length);
    field_ = out.data() + start_;
  }
  ~FixedWidthRecord() {
    if (!complete_) bytes_.truncate(start_);
  }
  FixedWidthRecord(const FixedWidthRecord&) = delete;
  FixedWidthRecord& operator=(const FixedWidthRecord&) = delete;

  FixedWidthRecord& literal(QByteArrayView text) { return put(text.data(), text.size()); }
  FixedWidthRecord& text(QByteArrayView text, int width) {
    const qsizetype used = text.size() < width ? text.size() : width;
    put(text.data(), used);
    return fill(' ', width - used);
  }
  // `text` in Windows-1252 (a character without a byte of its own as "?"),
  // cut to `width` bytes and padded with blanks.
  FixedWidthRecord& ansiText(QStringView text, int width) {
    char* out = slot(width);
    int n = 0;
    for (qsizetype i = 0; i < text.size() && n < width; ++i) {
      char32_t c = text[i].unicode();
      if (c >= 0x80) {
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
          c = QChar::surrogateToUcs4(text[i], text[i + 1]);
          ++i;
        }
        const int byte = platform::Windows1252::byteFor(c);
        c = byte < 0 ? U'?' : char32_t(byte);
      }
      out[n++] = static_cast<char>(c);
    }
    if (n < width) std::memset(out + n, ' ', size_t(width - n));
    return *this;
  }
  FixedWidthRecord& blanks(int count) { return fill(' ', count); }
  FixedWidthRecord& fill(char c, qsizetype count) {
    if (count <= 0) return *this;
    std::memset(slot(count), c, size_t(count));
    return *this;
  }
  // `value` right-aligned with `pad` in front; refused when it needs more
  // than `width` digits or is negative.
  FixedWidthRecord& number(std::int64_t value, int width, char pad = '0') {
    char digits[20];
    int n = 0;
    std::uint64_t v = value < 0 ? 0 : static_cast<std::uint64_t>(value);
    do {
      digits[19 - n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v != 0);
    if (value < 0 || n > width) {
      throw Exception(QStringLiteral("Der Wert %1 passt nicht in ein Feld mit %2 Stellen.").arg(value).arg(width));
    }
    fill(pad, width - n);
    return put(digits + 20 - n, n);
  }
  FixedWidthRecord& dateDDMMYY(const QDate& d) { return number(d.day(), 2).number(d.month(), 2).number(d.year() % 100, 2); }
  FixedWidthRecord& dateDDMMYYYY(const QDate& d) { return number(d.day(), 2).number(d.month(), 2).number(d.year(), 4); }
  FixedWidthRecord& dateYYMMDD(const QDate& d) { return number(d.year() % 100, 2).number(d.month(), 2).number(d.day(), 2); }

  // Ends the record; its fields must have filled it exactly.
  void complete() {
    if (used_ != length_) overrun();
    complete_ = true;
  }

  // Bytes filled so far.
  qsizetype size() const { return used_; }

 private:
  FixedWidthRecord& put(const char* data, qsizetype count) {
    if (count > 0) std::memcpy(slot(count), data, size_t(count));
    return *this;
  }
  char* slot(qsizetype count) {
    if (count > length_ - used_) overrun();
    char* at = field_ + used_;
    used_ += count;
    return at;
  }
  [[noreturn]] void overrun() const {
    throw Exception(QStringLiteral("Die Felder eines Datensatzes füllen nicht genau seine %1 Bytes.").arg(length_));
  }

  QByteArray& bytes_;
  qsizetype start_;
  qsizetype length_;
  char* field_;
  qsizetype used_ = 0;
  bool complete_ = false;
};

/*
 * Builds records from text that the decoder delivers in chunks, refilling the buffer whenever it
 * is used up. The state of the current field lives outside the loop in next(), so a field, a
 * doubled quote or a line break may span two chunks.
 */
#include "platform/tables/CsvRecordReader.h"

#include <algorithm>

namespace platform {

bool CsvRecordReader::atEnd() {
  if (position_ < buffer_.size()) return false;
  // A refill replaces the buffer, so views into the old one must not be used after this call.
  buffer_ = decoder_.read();
  position_ = 0;
  return buffer_.isEmpty();
}

bool CsvRecordReader::nextIs(QChar c) {
  if (atEnd() || buffer_[position_] != c) return false;
  ++position_;
  return true;
}

namespace {

bool isBlankCsvText(QStringView text) {
  return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
}

}  // namespace

bool CsvRecordReader::next(QStringList& fields) {
  fields.clear();
  if (atEnd()) return false;
  const QChar quote = QLatin1Char('"');
  QString field;
  QString afterQuotes;  // text between a closing quote and the delimiter
  bool quoted = false;
  bool inQuotes = false;
  auto endField = [&] {
    // Text after the closing quote is trimmed and appended: "a " x gives the field a, blank, x.
    fields.append(quoted ? field + afterQuotes.trimmed() : field.trimmed());
    field.clear();
    afterQuotes.clear();
    quoted = false;
  };
  while (!atEnd()) {
    const QStringView rest = QStringView(buffer_).sliced(position_);
    if (inQuotes) {
      // Up to the next quote in one piece.
      const qsizetype quoteAt = rest.indexOf(quote);
      if (quoteAt < 0) {
        field += rest;
        position_ = buffer_.size();
        continue;
      }
      field += rest.first(quoteAt);
      position_ += quoteAt + 1;
      // A second quote stands for one quote character and the field goes on; anything else means
      // the quote just read closed it.
      if (nextIs(quote))
        field += quote;
      else
        inQuotes = false;
      continue;
    }
    // The characters up to the next one with a meaning, in one piece.
    qsizetype run = 0;
    while (run < rest.size()) {
      const QChar c = rest[run];
      if (c == delimiter_ || c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == quote) break;
      ++run;
    }
    if (run > 0) {
      (quoted ? afterQuotes : field) += rest.first(run);
      position_ += run;
      continue;
    }
    const QChar c = take();
    if (c == delimiter_) {
      endField();
    } else if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
      // CR LF counts as one line break; otherwise the LF would produce an extra blank record.
      if (c == QLatin1Char('\r')) nextIs(QLatin1Char('\n'));
      break;
    } else if (quoted) {
      afterQuotes += c;
    } else if (isBlankCsvText(field)) {  // the quote opens a quoted field
      quoted = inQuotes = true;
      field.clear();
    } else {
      // A quote after other text is an ordinary character, so 5" pipe stays as written.
      field += c;
    }
  }
  // A line holding just "" still gives one empty field, because quoted is set.
  const bool blankLine = fields.isEmpty() && !quoted && isBlankCsvText(field);
  if (!blankLine) endField();
  return true;
}

}  // namespace platform

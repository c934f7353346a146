#include "platform/tables/CsvRecordReader.h"

namespace platform {

bool CsvRecordReader::atEnd() {
  if (position_ < buffer_.size()) return false;
  buffer_ = decoder_.read();
  position_ = 0;
  return buffer_.isEmpty();
}

bool CsvRecordReader::nextIs(QChar c) {
  if (atEnd() || buffer_[position_] != c) return false;
  ++position_;
  return true;
}

bool CsvRecordReader::next(QStringList& fields) {
  fields.clear();
  if (atEnd()) return false;
  const QChar quote = QLatin1Char('"');
  QString field;
  QString afterQuotes;  // text between a closing quote and the delimiter
  bool quoted = false;
  bool inQuotes = false;
  auto endField = [&] {
    fields.append(quoted ? field + afterQuotes.trimmed() : field.trimmed());
    field.clear();
    afterQuotes.clear();
    quoted = false;
  };
  while (!atEnd()) {
    const QChar c = take();
    if (inQuotes) {
      if (c != quote) {
        field += c;
      } else if (nextIs(quote)) {
        field += quote;
      } else {
        inQuotes = false;
      }
    } else if (c == delimiter_) {
      endField();
    } else if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
      if (c == QLatin1Char('\r')) nextIs(QLatin1Char('\n'));
      break;
    } else if (quoted) {
      afterQuotes += c;
    } else if (c == quote && field.trimmed().isEmpty()) {
      quoted = inQuotes = true;
      field.clear();
    } else {
      field += c;
    }
  }
  const bool blankLine = fields.isEmpty() && !quoted && field.trimmed().isEmpty();
  if (!blankLine) endField();
  return true;
}

}  // namespace platform

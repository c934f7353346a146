#pragma once
// Splits text into records and fields at a delimiter, as spreadsheet programs
// write them: a field in double quotes may hold the delimiter, line breaks and
// doubled quotes (one quote each). Fields lose the blanks around them; a
// quoted field keeps what stands between its quotes.

#include "platform/tables/TextFileDecoder.h"

#include <QString>
#include <QStringList>

namespace platform {

class CsvRecordReader {
 public:
  CsvRecordReader(TextFileDecoder& decoder, QChar delimiter) : decoder_(decoder), delimiter_(delimiter) {}

  // The next record's fields; a line that is blank gives no fields. False at
  // the end of the text.
  bool next(QStringList& fields);

 private:
  bool atEnd();
  QChar take() { return buffer_[position_++]; }
  bool nextIs(QChar c);

  TextFileDecoder& decoder_;
  QChar delimiter_;
  QString buffer_;
  qsizetype position_ = 0;
};

}  // namespace platform

/*
 * Reads a text file as rows of text values. TextTableSource finds the encoding once, when it is
 * built; columnNames and openTable then each start a new TextTableReader with it at the beginning
 * of the file, so readers share no position. A reader takes its characters from TextFileDecoder
 * and its fields from CsvRecordReader.
 */
#include "platform/tables/TextTableSource.h"

#include "platform/tables/CsvRecordReader.h"

#include <QFileInfo>

namespace platform {
namespace {

class TextTableReader : public TableReader {
 public:
  TextTableReader(const QString& path, QChar delimiter, TextFileDecoder::Encoding encoding)
      : decoder_(path, encoding), records_(decoder_, delimiter) {}

  bool next(TableRow& row) override {
    if (!records_.next(fields_)) return false;
    row.clear();
    row.reserve(fields_.size());
    for (QString& field : fields_) row.push_back(TableValue::text(std::move(field)));
    return true;
  }

 private:
  // Must stay declared before records_, whose constructor is handed it: members are initialised in
  // this order.
  TextFileDecoder decoder_;
  CsvRecordReader records_;
  QStringList fields_;
};

}  // namespace

TextTableSource::TextTableSource(const QString& path, QChar delimiter)
    : path_(path), delimiter_(delimiter), encoding_(TextFileDecoder(path).encoding()) {}

QStringList TextTableSource::tableNames() { return {QFileInfo(path_).fileName()}; }

QStringList TextTableSource::columnNames(const QString& table) {
  TextTableReader reader(path_, delimiter_, encoding_);
  TableRow row;
  QStringList names;
  // The first line with text; blank lines give no names.
  while (reader.next(row) && row.empty()) {
  }
  Q_UNUSED(table);
  // When the file ends without a line of text, row is empty and so is the list.
  for (const TableValue& value : row) names.append(value.asText());
  return names;
}

std::unique_ptr<TableReader> TextTableSource::openTable(const QString& table) {
  Q_UNUSED(table);
  return std::make_unique<TextTableReader>(path_, delimiter_, encoding_);
}

}  // namespace platform

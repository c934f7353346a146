#pragma once
// A text or CSV file as a table of text values split at a delimiter. The file
// is the one table, named after the file. Every record is a row, the first
// line too; a blank line gives a row without values.

#include "platform/tables/TableSource.h"
#include "platform/tables/TextFileDecoder.h"

namespace platform {

class TextTableSource : public TableSource {
 public:
  // Decides the file's encoding at once; throws TableSourceError.
  TextTableSource(const QString& path, QChar delimiter);

  QString sourceName() const override { return path_; }
  QStringList tableNames() override;
  bool namesFromFirstRow() const override { return true; }
  QStringList columnNames(const QString& table) override;
  std::unique_ptr<TableReader> openTable(const QString& table) override;

 private:
  QString path_;
  QChar delimiter_;
  TextFileDecoder::Encoding encoding_;
};

}  // namespace platform

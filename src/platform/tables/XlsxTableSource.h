#pragma once
// An .xlsx workbook: each sheet is a table, read row by row from the package
// without unpacking it. Rows run from the first sheet row to the last used
// one and columns from A to the last used column, so gaps stay in place.

#include "platform/tables/TableSource.h"

#include <memory>

namespace platform {

class XlsxWorkbook;

class XlsxTableSource : public TableSource {
 public:
  // Reads the workbook's sheets, strings and styles; throws TableSourceError.
  explicit XlsxTableSource(const QString& path);
  ~XlsxTableSource() override;

  QString sourceName() const override { return path_; }
  QStringList tableNames() override;
  QStringList hiddenTableNames() override;
  bool namesFromFirstRow() const override { return true; }
  QStringList columnNames(const QString& table) override;
  std::unique_ptr<TableReader> openTable(const QString& table) override;

 private:
  QString path_;
  std::shared_ptr<const XlsxWorkbook> workbook_;
};

}  // namespace platform

#pragma once
// An .xls workbook (BIFF5 or BIFF8), read through FreeXL: each sheet is a
// table from its first row and column to the last used ones. What FreeXL
// leaves out comes from the workbook's own records: the last result of a
// formula cell, the zeros a number is shown with, hidden sheets. Encrypted
// workbooks are refused.

#include "platform/tables/TableSource.h"

#include <memory>

namespace platform {

class XlsBiffWorkbook;
class XlsWorkbookHandle;

class XlsTableSource : public TableSource {
 public:
  // Opens the workbook; throws TableSourceError.
  explicit XlsTableSource(const QString& path);
  ~XlsTableSource() override;

  QString sourceName() const override { return path_; }
  QStringList tableNames() override { return sheetNames_; }
  QStringList hiddenTableNames() override;
  bool namesFromFirstRow() const override { return true; }
  QStringList columnNames(const QString& table) override;
  std::unique_ptr<TableReader> openTable(const QString& table) override;

 private:
  QString path_;
  std::shared_ptr<XlsWorkbookHandle> workbook_;
  std::shared_ptr<const XlsBiffWorkbook> records_;
  QStringList sheetNames_;
};

}  // namespace platform

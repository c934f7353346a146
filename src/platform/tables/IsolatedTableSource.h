#pragma once
// An .xls workbook or an Access database read in a child process (see
// TableReaderChild.h), so that a damaged file that makes FreeXL or libmdb
// crash, loop or swallow memory ends in an error and never takes the program
// with it. Every request is one short-lived child with limits on processor
// time, memory and the wait for its answers; a child that crashes or runs
// out of a limit means the file is damaged, and nothing of it is handed on.
// What one request may hand over is bounded too (its bytes, its values, and
// no row wider than the table), whatever the child sends.

#include "platform/tables/TableSource.h"

namespace platform {

class IsolatedTableSource : public TableSource {
 public:
  enum class FileKind { Xls, Access };

  // Reads the names of the sheets or tables; throws TableSourceError.
  IsolatedTableSource(const QString& path, FileKind kind);

  QString sourceName() const override { return path_; }
  QStringList tableNames() override { return tableNames_; }
  QStringList hiddenTableNames() override { return hiddenTableNames_; }
  bool namesFromFirstRow() const override { return kind_ == FileKind::Xls; }
  QStringList columnNames(const QString& table) override;
  std::unique_ptr<TableReader> openTable(const QString& table) override;

  // The helper program; by default zahlora-table-reader beside the running
  // program (a test runs the one its build made).
  static void setReaderProgram(const QString& path);
  static QString readerProgram();

 private:
  QString path_;
  FileKind kind_;
  QStringList tableNames_;
  QStringList hiddenTableNames_;
};

}  // namespace platform

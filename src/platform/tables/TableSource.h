#pragma once
// A source of tables for the data-set import: a text file, a workbook, an
// Access database or an ODBC data source. Every failure raises
// TableSourceError. Read one table at a time (a source's readers share its
// file or connection), and end every reader before its source.

#include "platform/tables/TableValue.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace platform {

// The rows of one table, read one at a time.
class TableReader {
 public:
  virtual ~TableReader() = default;
  // Reads the next row into `row`; false at the end of the table.
  virtual bool next(TableRow& row) = 0;
  // How many rows next() will give, when the source knows it beforehand.
  virtual std::optional<qint64> rowCount() const { return std::nullopt; }
  // How many values a row has at most, when the source knows it beforehand.
  virtual std::optional<int> columnCount() const { return std::nullopt; }
};

class TableSource {
 public:
  virtual ~TableSource() = default;
  // The file path or the data source, as error messages name it.
  virtual QString sourceName() const = 0;
  // Sheets, tables of the catalogue (no system tables), or the one table of a text file.
  virtual QStringList tableNames() = 0;
  // The sheets among them that the workbook hides (a template, a list of
  // values): listed, but never taken without being chosen.
  virtual QStringList hiddenTableNames() { return {}; }
  // True for text files and workbooks: they have no column names of their own,
  // columnNames() gives the texts of the first row, and that row is also the
  // first row read. Database tables give their field names and data rows only.
  virtual bool namesFromFirstRow() const = 0;
  virtual QStringList columnNames(const QString& table) = 0;
  virtual std::unique_ptr<TableReader> openTable(const QString& table) = 0;
};

}  // namespace platform

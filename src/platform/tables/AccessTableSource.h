#pragma once
// An Access database (.mdb, .accdb) read through libmdb. A Jet database
// password protects nothing and is not needed; an encrypted .accdb cannot be
// read and is refused. Values keep their Jet types: Currency exact, dates as
// dates, Yes/No as Booleans, memo texts whole (a memo too long to read whole
// is refused, never cut).

#include "platform/tables/TableSource.h"

#include <memory>

namespace platform {

class AccessDatabase;

class AccessTableSource : public TableSource {
 public:
  // Texts up to this many bytes (UTF-8) are read; every column of a table
  // being read holds a buffer of this size.
  static constexpr qsizetype kLongestText = 256 * 1024;

  // Opens the database and reads its catalogue; throws TableSourceError. A
  // text or memo longer than `longestText` bytes is refused when read.
  explicit AccessTableSource(const QString& path, qsizetype longestText = kLongestText);
  ~AccessTableSource() override;

  QString sourceName() const override { return path_; }
  QStringList tableNames() override;
  bool namesFromFirstRow() const override { return false; }
  QStringList columnNames(const QString& table) override;
  std::unique_ptr<TableReader> openTable(const QString& table) override;

 private:
  QString path_;
  std::shared_ptr<AccessDatabase> database_;
};

}  // namespace platform

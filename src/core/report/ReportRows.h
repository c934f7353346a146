#pragma once
// The rows of one data set, read once so that a report can be laid out as
// often as it needs (once to count the pages, once more to print them).

#include "core/database/DbComponents.h"

#include <QString>

#include <vector>

namespace report {

class TReportRows {
 public:
  TReportRows() = default;
  // Reads from the current row to the end; a closed data set is opened first.
  static TReportRows Read(TVantoDataSet& dataSet);
  // Rows given directly, such as sample rows for a template preview.
  TReportRows(QStringList fieldNames, std::vector<std::vector<QVariant>> rows);

  int Count() const { return int(rows_.size()); }
  // Field names compare without case, as the data sets compare them.
  bool HasField(const QString& name) const { return fieldIndex(name) >= 0; }
  // Null when the row does not exist.
  TField Field(int row, const QString& name) const;
  // Changes a field of a row; nothing happens when either does not exist.
  void SetValue(int row, const QString& name, const QVariant& value);

 private:
  int fieldIndex(const QString& name) const;

  QStringList fieldNames_;
  std::vector<std::vector<QVariant>> rows_;
};

}  // namespace report

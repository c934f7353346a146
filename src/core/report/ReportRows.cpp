/*
 * Copies a data set's field names and values into memory, where a report can change them without
 * touching the data set. Field and SetValue both find their column through fieldIndex and tolerate
 * unknown names and rows.
 */
#include "core/report/ReportRows.h"

namespace report {

TReportRows::TReportRows(QStringList fieldNames, std::vector<std::vector<QVariant>> rows)
    : fieldNames_(std::move(fieldNames)), rows_(std::move(rows)) {}

TReportRows TReportRows::Read(TVantoDataSet& dataSet) {
  if (!dataSet.Active()) dataSet.Open();
  TReportRows result;
  for (int i = 0; i < dataSet.FieldCount(); ++i) result.fieldNames_.append(dataSet.Fields(i).FieldName());
  // Leaves the data set at its end: another Read without moving it back gives no rows.
  for (; !dataSet.Eof(); dataSet.Next()) {
    std::vector<QVariant> row;
    row.reserve(std::size_t(dataSet.FieldCount()));
    for (int i = 0; i < dataSet.FieldCount(); ++i) row.push_back(dataSet.Fields(i).Value());
    result.rows_.push_back(std::move(row));
  }
  return result;
}

TField TReportRows::Field(int row, const QString& name) const {
  const int index = fieldIndex(name);
  if (index < 0 || row < 0 || row >= Count()) return TField(name, QVariant());
  const std::vector<QVariant>& values = rows_[std::size_t(row)];
  // A row given directly may hold fewer values than there are field names; the rest read as null.
  return TField(fieldNames_.at(index), std::size_t(index) < values.size() ? values[std::size_t(index)] : QVariant());
}

void TReportRows::SetValue(int row, const QString& name, const QVariant& value) {
  const int index = fieldIndex(name);
  if (index < 0 || row < 0 || row >= Count()) return;
  std::vector<QVariant>& values = rows_[std::size_t(row)];
  if (std::size_t(index) < values.size()) values[std::size_t(index)] = value;
}

int TReportRows::fieldIndex(const QString& name) const {
  for (int i = 0; i < fieldNames_.size(); ++i) {
    if (fieldNames_.at(i).compare(name, Qt::CaseInsensitive) == 0) return i;
  }
  return -1;
}

}  // namespace report

#include "platform/tables/XlsTableSource.h"

#include "platform/tables/SpreadsheetDates.h"
#include "platform/tables/TableSourceError.h"
#include "platform/tables/TableValueText.h"
#include "platform/tables/XlsBiffRecords.h"

#include <QFile>

#include <cmath>

#include <freexl.h>

namespace platform {

class XlsWorkbookHandle {
 public:
  explicit XlsWorkbookHandle(const QString& path) : path_(path) {
    QFile probe(path);
    if (!probe.open(QIODevice::ReadOnly)) fail(QStringLiteral("the file cannot be opened (%1)").arg(probe.errorString()));
    // FreeXL hands out its handle even when it refuses the file.
    const int opened = freexl_open(QFile::encodeName(path).constData(), &handle_);
    try {
      check(opened, "the file is no readable Excel workbook");
      unsigned int protection = 0;
      check(freexl_get_info(handle_, FREEXL_BIFF_PASSWORD, &protection), "the file is no readable Excel workbook");
      if (protection == FREEXL_BIFF_OBFUSCATED) fail(QStringLiteral("the workbook is encrypted with a password"));
      // The formulas of older versions are not read: their cells would be empty.
      unsigned int version = 0;
      check(freexl_get_info(handle_, FREEXL_BIFF_VERSION, &version), "the file is no readable Excel workbook");
      if (version < FREEXL_BIFF_VER_5) fail(QStringLiteral("the workbook is of an Excel version before 5.0"));
    } catch (...) {
      if (handle_) freexl_close(handle_);
      throw;
    }
  }
  ~XlsWorkbookHandle() {
    if (handle_) freexl_close(handle_);
  }
  XlsWorkbookHandle(const XlsWorkbookHandle&) = delete;
  XlsWorkbookHandle& operator=(const XlsWorkbookHandle&) = delete;

  const void* handle() const { return handle_; }
  const QString& path() const { return path_; }

  void check(int result, const char* what) const {
    if (result != FREEXL_OK) fail(QStringLiteral("%1 (FreeXL error %2)").arg(QLatin1String(what)).arg(result));
  }
  [[noreturn]] void fail(const QString& reason) const { throw TableSourceError(path_, reason); }

  QStringList sheetNames() const {
    unsigned int count = 0;
    check(freexl_get_info(handle_, FREEXL_BIFF_SHEET_COUNT, &count), "the sheets cannot be read");
    QStringList names;
    for (unsigned int i = 0; i < count; ++i) {
      const char* name = nullptr;
      check(freexl_get_worksheet_name(handle_, static_cast<unsigned short>(i), &name), "the sheets cannot be read");
      names.append(QString::fromUtf8(name));
    }
    return names;
  }

 private:
  QString path_;
  const void* handle_ = nullptr;
};

namespace {

TableValue cellValue(const XlsWorkbookHandle& workbook, const FreeXL_CellValue& cell) {
  const auto text = [&] { return QString::fromUtf8(cell.value.text_value); };
  switch (cell.type) {
    case FREEXL_CELL_INT:
      return TableValue::integer(cell.value.int_value);
    case FREEXL_CELL_DOUBLE:
      return TableValue::decimal(cell.value.double_value);
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
      return TableValue::text(text());
    case FREEXL_CELL_DATE: {
      const QDate date = QDate::fromString(text(), Qt::ISODate);
      if (!date.isValid()) workbook.fail(QStringLiteral("a date cell holds \"%1\"").arg(text()));
      return TableValue::date(date);
    }
    case FREEXL_CELL_DATETIME: {
      const QDateTime dateTime = QDateTime::fromString(text(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
      if (!dateTime.isValid()) workbook.fail(QStringLiteral("a date cell holds \"%1\"").arg(text()));
      if (dateTime.time() == QTime(0, 0)) return TableValue::date(dateTime.date());
      return TableValue::dateTime(dateTime.date(), dateTime.time());
    }
    case FREEXL_CELL_TIME:
      return TableValue::text(text());
    default:
      return {};
  }
}

// A whole number kept as a double: the integer it is.
std::optional<std::int64_t> wholeNumber(double value) {
  if (!std::isfinite(value) || std::fabs(value) >= 1e15 || value != std::floor(value)) return std::nullopt;
  return std::int64_t(value);
}

class XlsSheetReader : public TableReader {
 public:
  XlsSheetReader(std::shared_ptr<XlsWorkbookHandle> workbook, std::shared_ptr<const XlsBiffWorkbook> records,
                 unsigned short sheet, const QString& name)
      : workbook_(std::move(workbook)), records_(std::move(records)), sheet_(sheet) {
    workbook_->check(freexl_select_active_worksheet(workbook_->handle(), sheet), "the sheet cannot be read");
    workbook_->check(freexl_worksheet_dimensions(workbook_->handle(), &rows_, &columns_), "the sheet cannot be read");
    if (std::optional<XlsSheetCells> cells = records_->cells(name)) cells_ = std::move(*cells);
  }

  std::optional<qint64> rowCount() const override { return rows_; }
  std::optional<int> columnCount() const override { return columns_; }

  bool next(TableRow& row) override {
    if (nextRow_ >= rows_) return false;
    // The workbook has one active sheet; another reader may have chosen another.
    workbook_->check(freexl_select_active_worksheet(workbook_->handle(), sheet_), "the sheet cannot be read");
    row.assign(columns_, TableValue());
    for (unsigned short column = 0; column < columns_; ++column) {
      const quint32 key = XlsSheetCells::cellKey(nextRow_, column);
      if (const auto formula = cells_.formulas.constFind(key); formula != cells_.formulas.cend()) {
        row[column] = formulaValue(*formula);
        continue;
      }
      FreeXL_CellValue cell;
      workbook_->check(freexl_get_cell_value(workbook_->handle(), nextRow_, column, &cell), "a cell cannot be read");
      row[column] = cellValue(*workbook_, cell);
      if (const int digits = cells_.paddedDigits.value(key)) row[column] = padded(row[column], digits);
    }
    ++nextRow_;
    return true;
  }

 private:
  static TableValue padded(const TableValue& value, int digits) {
    if (value.kind() == TableValue::Kind::Integer) return TableValue::integer(value.asInteger(), digits);
    if (value.kind() != TableValue::Kind::Decimal) return value;
    const std::optional<std::int64_t> whole = wholeNumber(value.asDecimal());
    return whole ? TableValue::integer(*whole, digits) : value;
  }

  TableValue formulaValue(const XlsFormulaResult& result) const {
    switch (result.kind) {
      case XlsFormulaResult::Kind::Number: {
        if (records_->isDateFormat(result.xf)) {
          if (std::optional<TableValue> date = dateFromSerial(result.number, records_->dates1904())) return *date;
        }
        return padded(TableValue::decimal(result.number), records_->paddedDigits(result.xf));
      }
      case XlsFormulaResult::Kind::Text: return TableValue::text(result.text);
      case XlsFormulaResult::Kind::Boolean: return TableValue::boolean(result.boolean);
      case XlsFormulaResult::Kind::Error: return TableValue::error(result.text);
      case XlsFormulaResult::Kind::Missing: break;
    }
    return TableValue::error(QString());
  }

  std::shared_ptr<XlsWorkbookHandle> workbook_;
  std::shared_ptr<const XlsBiffWorkbook> records_;
  unsigned short sheet_ = 0;
  unsigned int rows_ = 0;
  unsigned short columns_ = 0;
  unsigned int nextRow_ = 0;
  XlsSheetCells cells_;
};

}  // namespace

XlsTableSource::XlsTableSource(const QString& path)
    : path_(path),
      workbook_(std::make_shared<XlsWorkbookHandle>(path)),
      records_(std::make_shared<const XlsBiffWorkbook>(path)),
      sheetNames_(workbook_->sheetNames()) {}

QStringList XlsTableSource::hiddenTableNames() {
  QStringList hidden;
  for (const QString& name : sheetNames_) {
    if (records_->isHidden(name)) hidden.append(name);
  }
  return hidden;
}

XlsTableSource::~XlsTableSource() = default;

QStringList XlsTableSource::columnNames(const QString& table) {
  auto reader = openTable(table);
  TableRow row;
  QStringList names;
  if (reader->next(row)) {
    for (const TableValue& value : row) names.append(tableValueText(value));
  }
  return names;
}

std::unique_ptr<TableReader> XlsTableSource::openTable(const QString& table) {
  const auto index = sheetNames_.indexOf(table);
  if (index < 0) throw TableSourceError(path_, QStringLiteral("the workbook has no sheet \"%1\"").arg(table));
  return std::make_unique<XlsSheetReader>(workbook_, records_, static_cast<unsigned short>(index), table);
}

}  // namespace platform

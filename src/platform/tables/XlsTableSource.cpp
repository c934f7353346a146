#include "platform/tables/XlsTableSource.h"

#include "platform/tables/TableSourceError.h"
#include "platform/tables/TableValueText.h"

#include <QFile>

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

class XlsSheetReader : public TableReader {
 public:
  XlsSheetReader(std::shared_ptr<XlsWorkbookHandle> workbook, unsigned short sheet)
      : workbook_(std::move(workbook)), sheet_(sheet) {
    workbook_->check(freexl_select_active_worksheet(workbook_->handle(), sheet), "the sheet cannot be read");
    workbook_->check(freexl_worksheet_dimensions(workbook_->handle(), &rows_, &columns_), "the sheet cannot be read");
  }

  std::optional<qint64> rowCount() const override { return rows_; }

  bool next(TableRow& row) override {
    if (nextRow_ >= rows_) return false;
    // The workbook has one active sheet; another reader may have chosen another.
    workbook_->check(freexl_select_active_worksheet(workbook_->handle(), sheet_), "the sheet cannot be read");
    row.assign(columns_, TableValue());
    for (unsigned short column = 0; column < columns_; ++column) {
      FreeXL_CellValue cell;
      workbook_->check(freexl_get_cell_value(workbook_->handle(), nextRow_, column, &cell), "a cell cannot be read");
      row[column] = cellValue(*workbook_, cell);
    }
    ++nextRow_;
    return true;
  }

 private:
  std::shared_ptr<XlsWorkbookHandle> workbook_;
  unsigned short sheet_ = 0;
  unsigned int rows_ = 0;
  unsigned short columns_ = 0;
  unsigned int nextRow_ = 0;
};

}  // namespace

XlsTableSource::XlsTableSource(const QString& path)
    : path_(path), workbook_(std::make_shared<XlsWorkbookHandle>(path)), sheetNames_(workbook_->sheetNames()) {}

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
  return std::make_unique<XlsSheetReader>(workbook_, static_cast<unsigned short>(index));
}

}  // namespace platform

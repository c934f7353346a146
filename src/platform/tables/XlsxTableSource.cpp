#include "platform/tables/XlsxTableSource.h"

#include "platform/tables/SpreadsheetDates.h"
#include "platform/tables/TableSourceError.h"
#include "platform/tables/TableValueText.h"
#include "platform/tables/XlsxWorkbook.h"

#include <QRegularExpression>

#include <algorithm>

namespace platform {
namespace {

using Token = QXmlStreamReader::TokenType;

struct CellPosition {
  qint64 row = 0;     // from 1
  qint64 column = 0;  // from 1
};

// The largest sheet the format allows.
constexpr qint64 kXlsxLastRow = 1048576;
constexpr qint64 kXlsxLastColumn = 16384;

bool isXlsxRowNumber(qint64 row) { return row >= 1 && row <= kXlsxLastRow; }
bool isXlsxColumnNumber(qint64 column) { return column >= 1 && column <= kXlsxLastColumn; }

// A row number; one that is no number or beyond the last row gives a number
// beyond it, so that it is refused and never counted up to.
qint64 xlsxRowNumber(QStringView text) {
  bool ok = false;
  const qint64 row = text.toLongLong(&ok);
  return ok && row >= 0 ? std::min(row, kXlsxLastRow + 1) : kXlsxLastRow + 1;
}

// "AB12" gives column 28, row 12; missing parts stay 0. A column beyond the
// last gives the last plus one, however long its letters.
CellPosition parseReference(QStringView reference) {
  CellPosition position;
  qsizetype i = 0;
  for (; i < reference.size(); ++i) {
    const char32_t letter = QChar::toUpper(char32_t(reference[i].unicode()));
    if (letter < u'A' || letter > u'Z') break;
    position.column = std::min(position.column * 26 + qint64(letter - u'A') + 1, kXlsxLastColumn + 1);
  }
  if (i < reference.size()) position.row = xlsxRowNumber(reference.mid(i));
  return position;
}

class XlsxSheetReader : public TableReader {
 public:
  XlsxSheetReader(std::shared_ptr<const XlsxWorkbook> workbook, const XlsxWorkbook::Sheet& sheet)
      : workbook_(std::move(workbook)), sheet_(sheet), reader_(workbook_->package(), sheet.partName) {
    readDimension();
  }

  std::optional<qint64> rowCount() const override { return lastRow_; }

  bool next(TableRow& row) override {
    if (!pendingRow_ && !sheetDone_) readRowElement();
    const qint64 target = emitted_ + 1;
    if (target > lastRow_ && !pendingRow_) return false;
    row.assign(size_t(lastColumn_), TableValue());
    if (pendingRow_ && pendingRowNumber_ <= target) {
      if (pendingCells_.size() > row.size()) row.resize(pendingCells_.size());
      std::copy(pendingCells_.begin(), pendingCells_.end(), row.begin());
      pendingRow_ = false;
    }
    ++emitted_;
    return true;
  }

 private:
  [[noreturn]] void fail(const QString& reason) const {
    throw TableSourceError(workbook_->package().path(), QStringLiteral("sheet \"%1\": %2").arg(sheet_.name, reason));
  }

  // Reads up to the cells. The used range comes from the cells themselves: a
  // sheet's <dimension> is only a claim, and a damaged one may claim more
  // rows or columns than any sheet can have.
  void readDimension() {
    while (true) {
      const Token token = reader_.readNext();
      if (token == Token::EndDocument) {
        sheetDone_ = true;
        break;
      }
      if (token == Token::StartElement && reader_.xml().name() == QLatin1String("sheetData")) break;
    }
    usedRangeFromCells();
  }

  qint64 checkedRowNumber(QStringView r, qint64 previous) const {
    const qint64 row = r.isEmpty() ? previous + 1 : xlsxRowNumber(r);
    if (!isXlsxRowNumber(row)) fail(QStringLiteral("a row has the number \"%1\"").arg(r.isEmpty() ? QString::number(row) : r.toString()));
    return row;
  }

  qint64 checkedColumnNumber(QStringView reference, qint64 previous) const {
    const qint64 column = reference.isEmpty() ? previous + 1 : parseReference(reference).column;
    if (!isXlsxColumnNumber(column)) fail(QStringLiteral("a cell has the reference \"%1\"").arg(reference));
    return column;
  }

  void usedRangeFromCells() {
    lastRow_ = lastColumn_ = 0;
    ZipXmlReader scan(workbook_->package(), sheet_.partName);
    qint64 row = 0;
    qint64 column = 0;
    while (scan.readNext() != Token::EndDocument) {
      if (!scan.xml().isStartElement()) continue;
      if (scan.xml().name() == QLatin1String("row")) {
        row = checkedRowNumber(scan.attribute("r"), row);
        column = 0;
      } else if (scan.xml().name() == QLatin1String("c")) {
        column = checkedColumnNumber(scan.attribute("r"), column);
        lastRow_ = std::max(lastRow_, row);
        lastColumn_ = std::max(lastColumn_, column);
      }
    }
  }

  void readRowElement() {
    while (true) {
      const Token token = reader_.readNext();
      if (token == Token::EndDocument ||
          (token == Token::EndElement && reader_.xml().name() == QLatin1String("sheetData"))) {
        sheetDone_ = true;
        return;
      }
      if (token == Token::StartElement && reader_.xml().name() == QLatin1String("row")) break;
    }
    pendingRowNumber_ = checkedRowNumber(reader_.attribute("r"), pendingRowNumber_);
    pendingCells_.clear();
    qint64 column = 0;
    while (true) {
      const Token token = reader_.readNext();
      if (token == Token::EndDocument) fail(QStringLiteral("the sheet ends inside a row"));
      if (token == Token::EndElement && reader_.xml().name() == QLatin1String("row")) break;
      if (token != Token::StartElement || reader_.xml().name() != QLatin1String("c")) continue;
      column = checkedColumnNumber(reader_.attribute("r"), column);
      TableValue value = readCell();
      if (qsizetype(pendingCells_.size()) < column) pendingCells_.resize(size_t(column));
      pendingCells_[size_t(column - 1)] = std::move(value);
    }
    pendingRow_ = true;
  }

  // The value of the cell element the reader is on; leaves it on its end.
  TableValue readCell() {
    const QString type = reader_.attribute("t").toString();
    const QStringView styleText = reader_.attribute("s");
    const qsizetype style = styleText.isEmpty() ? 0 : styleText.toLongLong();
    QString raw;
    bool hasValue = false;
    bool hasFormula = false;
    bool inValue = false;
    std::optional<QString> inlineText;
    while (true) {
      const Token token = reader_.readNext();
      if (token == Token::EndDocument) fail(QStringLiteral("the sheet ends inside a cell"));
      const QStringView name = reader_.xml().name();
      if (token == Token::StartElement) {
        if (name == QLatin1String("is")) {
          inlineText = readStringItem(reader_);
        } else if (name == QLatin1String("v")) {
          inValue = hasValue = true;
        } else if (name == QLatin1String("f")) {
          hasFormula = true;
        }
      } else if (token == Token::EndElement) {
        if (name == QLatin1String("c")) break;
        inValue = false;
      } else if (token == Token::Characters && inValue) {
        raw += reader_.xml().text();
      }
    }
    if (inlineText) return TableValue::text(*inlineText);
    // A formula saved without its result (never calculated) holds no value.
    if (!hasValue) return hasFormula ? TableValue::error(QString()) : TableValue();
    if (type == QLatin1String("s")) {
      bool ok = false;
      const qsizetype index = raw.trimmed().toLongLong(&ok);
      if (!ok) fail(QStringLiteral("a shared string number is \"%1\"").arg(raw));
      return TableValue::text(workbook_->sharedString(index));
    }
    if (type == QLatin1String("e")) return TableValue::error(raw.trimmed());
    if (type == QLatin1String("str") || type == QLatin1String("inlineStr")) return TableValue::text(decodeXlsxEscapes(raw));
    if (type == QLatin1String("b")) return TableValue::boolean(raw.trimmed() == QLatin1String("1"));
    if (type == QLatin1String("d")) return isoDate(raw);
    return number(raw.trimmed(), style);
  }

  TableValue isoDate(const QString& raw) const {
    const QDateTime dateTime = QDateTime::fromString(raw.trimmed(), Qt::ISODateWithMs);
    if (dateTime.isValid()) {
      if (dateTime.time() == QTime(0, 0)) return TableValue::date(dateTime.date());
      return TableValue::dateTime(dateTime.date(), dateTime.time());
    }
    const QDate date = QDate::fromString(raw.trimmed(), Qt::ISODate);
    if (!date.isValid()) fail(QStringLiteral("a date cell holds \"%1\"").arg(raw));
    return TableValue::date(date);
  }

  TableValue number(const QString& raw, qsizetype style) const {
    static const QRegularExpression wholeNumber(QStringLiteral("^-?\\d{1,15}$"));
    bool ok = false;
    const double value = raw.toDouble(&ok);
    if (!ok) fail(QStringLiteral("a number cell holds \"%1\"").arg(raw));
    if (workbook_->isDateStyle(style)) {
      if (auto date = dateFromSerial(value, workbook_->dates1904())) return *date;
    }
    if (wholeNumber.match(raw).hasMatch()) return TableValue::integer(raw.toLongLong(), workbook_->paddedDigits(style));
    return TableValue::decimal(value);
  }

  std::shared_ptr<const XlsxWorkbook> workbook_;
  XlsxWorkbook::Sheet sheet_;
  ZipXmlReader reader_;
  qint64 lastRow_ = 0;
  qint64 lastColumn_ = 0;
  qint64 emitted_ = 0;
  bool sheetDone_ = false;
  bool pendingRow_ = false;
  qint64 pendingRowNumber_ = 0;
  TableRow pendingCells_;
};

}  // namespace

XlsxTableSource::XlsxTableSource(const QString& path)
    : path_(path), workbook_(std::make_shared<const XlsxWorkbook>(path)) {}

XlsxTableSource::~XlsxTableSource() = default;

QStringList XlsxTableSource::tableNames() {
  QStringList names;
  for (const XlsxWorkbook::Sheet& sheet : workbook_->sheets()) names.append(sheet.name);
  return names;
}

QStringList XlsxTableSource::hiddenTableNames() {
  QStringList names;
  for (const XlsxWorkbook::Sheet& sheet : workbook_->sheets()) {
    if (sheet.hidden) names.append(sheet.name);
  }
  return names;
}

QStringList XlsxTableSource::columnNames(const QString& table) {
  XlsxSheetReader reader(workbook_, workbook_->sheet(table));
  TableRow row;
  QStringList names;
  if (reader.next(row)) {
    for (const TableValue& value : row) names.append(tableValueText(value));
  }
  return names;
}

std::unique_ptr<TableReader> XlsxTableSource::openTable(const QString& table) {
  return std::make_unique<XlsxSheetReader>(workbook_, workbook_->sheet(table));
}

}  // namespace platform

#pragma once
// What FreeXL leaves out of an .xls workbook (BIFF5 and BIFF8), read from
// the records of its workbook stream: whether a sheet is hidden, the last
// result of every formula cell (its FORMULA record and, for a text, the
// STRING record after it) and the number format of the cells.

#include <QHash>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace platform {

// The result a formula cell keeps from its last calculation.
struct XlsFormulaResult {
  enum class Kind { Number, Text, Boolean, Error, Missing };
  Kind kind = Kind::Missing;
  double number = 0;
  QString text;          // Text; the error's name ("#DIV/0!") for Error
  bool boolean = false;
  int xf = 0;            // the cell's format record
};

// The cells of one sheet that FreeXL does not give as they are shown.
struct XlsSheetCells {
  // By cell (see cellKey).
  QHash<quint32, XlsFormulaResult> formulas;
  // Number cells whose format pads whole numbers with zeros: the digits shown.
  QHash<quint32, int> paddedDigits;

  static quint32 cellKey(unsigned int row, unsigned int column) { return quint32(row) << 16 | (column & 0xFFFF); }
};

class XlsBiffWorkbook {
 public:
  // Reads the workbook stream and its global records; throws TableSourceError
  // naming `path` when the file is no workbook these records can be read from.
  explicit XlsBiffWorkbook(const QString& path);

  struct Sheet {
    QString name;
    bool hidden = false;  // hidden or very hidden
    quint32 offset = 0;   // of its BOF record in the stream
  };
  // The worksheets, in the workbook's order.
  const std::vector<Sheet>& sheets() const { return sheets_; }
  bool isHidden(const QString& sheetName) const;
  bool dates1904() const { return dates1904_; }
  bool isDateFormat(int xf) const;
  // Digits a whole number of that format is shown with (000000: 6); 0 when
  // the format does not pad.
  int paddedDigits(int xf) const;

  // The formula results and padded number cells of a sheet; nothing when the
  // workbook has no such sheet. Throws TableSourceError when its records are broken.
  std::optional<XlsSheetCells> cells(const QString& sheetName) const;

 private:
  class Reader;

  void readGlobals();
  // The text of a formula from the STRING record after its FORMULA record.
  XlsFormulaResult stringResult(Reader& reader, int xf) const;
  QString byteString(QByteArrayView bytes) const;
  [[noreturn]] void fail(const QString& reason) const;

  QString path_;
  QByteArray stream_;
  bool biff8_ = true;
  bool dates1904_ = false;
  int codePage_ = 1252;
  std::vector<Sheet> sheets_;
  QHash<int, QString> formatCodes_;  // by format number
  std::vector<int> xfFormats_;       // format number of each format record
};

}  // namespace platform

#pragma once
// What an .xlsx workbook says about its sheets before any cell is read: the
// sheets in their order with their parts (and whether they are hidden), the
// shared strings, the styles that show dates or pad numbers with zeros, and
// the date system.

#include "platform/tables/ZipXmlReader.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace platform {

class XlsxWorkbook {
 public:
  struct Sheet {
    QString name;
    QString partName;
    bool hidden = false;  // hidden or very hidden
  };

  // Throws TableSourceError naming the file.
  explicit XlsxWorkbook(const QString& path);

  const ZipPackage& package() const { return package_; }
  const std::vector<Sheet>& sheets() const { return sheets_; }
  const Sheet& sheet(const QString& name) const;  // throws when missing
  bool dates1904() const { return dates1904_; }
  // The shared string at `index`; throws when there is none.
  const QString& sharedString(qsizetype index) const;
  bool isDateStyle(qsizetype styleIndex) const;
  // Digits a whole number of that style is shown with (000000: 6); 0 when it does not pad.
  int paddedDigits(qsizetype styleIndex) const;

 private:
  void readWorkbook(const QString& workbookPart);
  void readSharedStrings(const QString& partName);
  void readStyles(const QString& partName);
  [[noreturn]] void fail(const QString& reason) const;

  ZipPackage package_;
  std::vector<Sheet> sheets_;
  bool dates1904_ = false;
  QStringList sharedStrings_;
  std::vector<bool> dateStyles_;
  std::vector<int> paddedDigits_;
};

// The text of a string item (<si> or <is>), with the reader on its start
// element: runs joined, phonetic runs left out, escapes decoded. Leaves the
// reader on its end.
QString readStringItem(ZipXmlReader& reader);

// A string of the format with its escapes decoded: "_x000D_" is a carriage
// return (any four hexadecimal digits, one UTF-16 unit), "_x005F_" an
// underscore, so "_x005F_x000D_" is the text "_x000D_".
QString decodeXlsxEscapes(const QString& text);

}  // namespace platform

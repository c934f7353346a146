#pragma once
// A list report's template: the page, and bands of texts and lines placed in
// millimetres. Texts carry placeholders that are filled when the report is
// laid out:
//   [DataSet."field"]              a field of the data set's current row
//   [SUM(DataSet."field")]         the sum of an amount field over the data set's rows
//   [Date]                         today's date
//   [Page#], [TotalPages#]         the page number and the number of pages
// The file is our own XML, root element "ZahloraReport".

#include "common/support/Exceptions.h"

#include <QByteArray>
#include <QMarginsF>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <vector>

namespace report {

// A template that cannot be read, or a report that cannot be printed.
ZAHLORA_EXCEPTION_CLASS(EReportError, Exception);

// One piece of a text: literal text or a placeholder.
struct TReportTextPart {
  enum class Kind { Literal, Field, Sum, Date, PageNumber, TotalPages };
  Kind kind = Kind::Literal;
  QString literal;  // Literal only
  QString dataSet;  // Field and Sum
  QString field;    // Field and Sum
};

struct TReportText {
  QPointF topLeftMm;
  double widthMm = 0;  // 0: as wide as the text; otherwise longer texts are cut
  double heightMm = 0;  // 0: one line; a taller box centres the line in it
  QString fontFamily;   // empty: the page's font
  double fontSizePt = 10;
  bool bold = false;
  Qt::Alignment alignment = Qt::AlignLeft;  // within the width
  std::vector<TReportTextPart> parts;

  // The text as the template writes it, placeholders in brackets.
  QString Source() const;
  // Splits a text into literal parts and placeholders; raises EReportError
  // naming `source` for an unknown placeholder.
  static std::vector<TReportTextPart> ParseSource(const QString& text, const QString& source);
};

struct TReportLine {
  QPointF fromMm;
  QPointF toMm;
  double widthMm = 0;  // 0: the page's line width
};

enum class TReportBandKind { ReportTitle, PageHeader, MasterData, DetailData, DetailFooter, PageFooter };
// "ReportTitle", "PageHeader", ...: the band's name in the file.
QString BandKindName(TReportBandKind kind);

// Positions inside a band are relative to its top left corner.
struct TReportBand {
  TReportBandKind kind = TReportBandKind::ReportTitle;
  QString dataSet;  // MasterData and DetailData: the data set whose rows repeat the band
  double heightMm = 0;
  std::vector<TReportText> texts;
  std::vector<TReportLine> lines;
};

struct TReportTemplate {
  QSizeF pageSizeMm{210, 297};
  QMarginsF marginsMm{20, 15, 15, 15};
  QString fontFamily = QStringLiteral("Liberation Sans");
  double lineWidthMm = 0.2;
  std::vector<TReportBand> bands;  // at most one of each kind

  const TReportBand* Band(TReportBandKind kind) const;

  // Raise EReportError naming `source` for anything that is not such a
  // template: no XML, another root element, an unknown band, placeholder or
  // data set, a missing or negative size.
  static TReportTemplate Parse(const QByteArray& xml, const QString& source);
  static TReportTemplate LoadFromFile(const QString& path);
  // The template as Parse reads it.
  QByteArray ToXml() const;
};

}  // namespace report

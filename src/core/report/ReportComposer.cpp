/*
 * Turns a report template and its data sets into page layouts in two passes. paginate first gives
 * each band a page, a top edge and the rows it shows; Compose then has drawBand place the lines
 * and texts, with resolve filling in the placeholders. Pagination must be complete before any text
 * is resolved, because a text may show the total page count. The template measures in millimetres,
 * the layouts in tenths of a millimetre.
 */
#include "core/report/ReportComposer.h"

#include <QFont>
#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace report {

namespace {

// An inch is 254 tenths of a millimetre or 72 points, so 9 pt give 31.75, rounded to a font height
// of 32.
constexpr double kTenthsOfMmPerPoint = 254.0 / 72.0;

int tenths(double mm) { return int(std::lround(mm * 10)); }

}  // namespace

// Keeps a reference to the template, which must outlive the composer. Names are checked here so
// that a wrong one fails before any page is laid out.
TReportComposer::TReportComposer(const TReportTemplate& reportTemplate, std::map<QString, TReportRows> dataSets,
                                 QLocale locale, QDate today)
    : template_(reportTemplate),
      dataSets_(std::move(dataSets)),
      locale_(std::move(locale)),
      today_(today),
      master_(reportTemplate.Band(TReportBandKind::MasterData)),
      detail_(reportTemplate.Band(TReportBandKind::DetailData)) {
  const auto check = [&](const QString& dataSet, const QString& field) {
    const auto found = dataSets_.find(dataSet);
    if (found == dataSets_.end())
      throw EReportError(QStringLiteral("The report has no data set \"%1\".").arg(dataSet));
    if (!field.isEmpty() && !found->second.HasField(field))
      throw EReportError(QStringLiteral("The data set \"%1\" has no field \"%2\".").arg(dataSet, field));
  };
  for (const TReportBand& band : template_.bands) {
    if (!band.dataSet.isEmpty()) check(band.dataSet, QString());
    for (const TReportText& text : band.texts) {
      for (const TReportTextPart& part : text.parts) {
        if (!part.dataSet.isEmpty()) check(part.dataSet, part.field);
      }
    }
  }
}

std::vector<platform::PrintLayout> TReportComposer::Compose(int printableHeight) const {
  const TReportBand* footer = template_.Band(TReportBandKind::PageFooter);
  // With 2970 printable, margins of 10 mm at top and bottom and a footer of 8 mm, 2770 are usable
  // and 2690 are left for the body.
  const int usableHeight = printableHeight - tenths(template_.marginsMm.top() + template_.marginsMm.bottom());
  const int bodyHeight = usableHeight - (footer ? tenths(footer->heightMm) : 0);
  const std::vector<Page> pages = paginate(bodyHeight);

  std::vector<platform::PrintLayout> layouts;
  for (std::size_t page = 0; page < pages.size(); ++page) {
    platform::PrintLayout layout;
    layout.fontFamily = template_.fontFamily;
    layout.penWidth = std::max(1, tenths(template_.lineWidthMm));
    for (const Placement& placement : pages[page]) drawBand(layout, placement, int(page), int(pages.size()));
    if (footer) {
      // The footer shows the rows of the page's last band and sits at bodyHeight, however full the
      // page is.
      const Placement last = pages[page].empty() ? Placement{footer, 0, 0, 0} : pages[page].back();
      drawBand(layout, {footer, bodyHeight, last.masterRow, last.detailRow}, int(page), int(pages.size()));
    }
    layouts.push_back(std::move(layout));
  }
  return layouts;
}

// The first page is started before the loops, so a report without rows still has one page with its
// title and header. Without a master band no detail rows are placed either.
std::vector<TReportComposer::Page> TReportComposer::paginate(int bodyHeight) const {
  const TReportBand* title = template_.Band(TReportBandKind::ReportTitle);
  const TReportBand* header = template_.Band(TReportBandKind::PageHeader);
  const TReportBand* detailFooter = template_.Band(TReportBandKind::DetailFooter);

  std::vector<Page> pages;
  int y = 0;
  bool pageHasRows = false;
  const auto put = [&](const TReportBand* band, int masterRow, int detailRow) {
    pages.back().push_back({band, y, masterRow, detailRow});
    y += tenths(band->heightMm);
  };
  // Title and header get the rows of the band that opens the page, so fields in a repeated header
  // follow the data.
  const auto startPage = [&](int masterRow, int detailRow) {
    pages.emplace_back();
    y = 0;
    pageHasRows = false;
    if (pages.size() == 1 && title) put(title, masterRow, detailRow);
    if (header) put(header, masterRow, detailRow);
  };
  // A band taller than a whole page is put on a page of its own rather than
  // starting pages for ever.
  const auto place = [&](const TReportBand* band, int masterRow, int detailRow) {
    // With a body of 2690, a band of 50 at 2640 ends exactly at the edge and stays; at 2650 it
    // moves to a new page. Title and header alone do not set pageHasRows.
    if (pageHasRows && y + tenths(band->heightMm) > bodyHeight) startPage(masterRow, detailRow);
    put(band, masterRow, detailRow);
    pageHasRows = true;
  };

  startPage(0, 0);
  const int masterRows = master_ ? rows(master_->dataSet).Count() : 0;
  const int detailRows = detail_ ? rows(detail_->dataSet).Count() : 0;
  for (int m = 0; m < masterRows; ++m) {
    place(master_, m, 0);
    for (int d = 0; d < detailRows; ++d) place(detail_, m, d);
    // Without detail rows the footer gets row 0 instead of -1.
    if (detailFooter) place(detailFooter, m, std::max(0, detailRows - 1));
  }
  return pages;
}

void TReportComposer::drawBand(platform::PrintLayout& layout, const Placement& placement, int page,
                               int pageCount) const {
  // The margins are in millimetres, placement.top is already in tenths. Vertical positions are
  // negated when stored: 40 mm below the top of the page becomes -400.
  const QPointF origin(template_.marginsMm.left() * 10, template_.marginsMm.top() * 10 + placement.top);
  for (const TReportLine& line : placement.band->lines) {
    const QPointF from = origin + line.fromMm * 10;
    const QPointF to = origin + line.toMm * 10;
    layout.lines.push_back({qRound(from.x()), -qRound(from.y()), qRound(to.x()), -qRound(to.y()),
                            int(std::lround(line.widthMm * 10))});
  }
  for (const TReportText& text : placement.band->texts) {
    QString content = resolve(text, placement, page, pageCount);
    const int fontHeight = int(std::lround(text.fontSizePt * kTenthsOfMmPerPoint));
    QFont font(text.fontFamily.isEmpty() ? template_.fontFamily : text.fontFamily);
    // One pixel stands for a tenth of a millimetre here, so the metrics compare directly with the
    // widths and heights below.
    font.setPixelSize(fontHeight);
    font.setBold(text.bold);
    const QFontMetricsF metrics(font);
    const double width = text.widthMm * 10;
    // Shortened before aligning, since the offsets depend on the final text. A width of 0 means no
    // limit and no alignment. In a width of 300, a text of 120 shifts by 180 when right-aligned
    // and by 90 when centred.
    if (width > 0) content = metrics.elidedText(content, Qt::ElideRight, width);
    double x = origin.x() + text.topLeftMm.x() * 10;
    if (width > 0 && text.alignment == Qt::AlignRight) x += width - metrics.horizontalAdvance(content);
    if (width > 0 && text.alignment == Qt::AlignHCenter) x += (width - metrics.horizontalAdvance(content)) / 2;
    platform::PrintLayout::Text item;
    item.x = qRound(x);
    double top = origin.y() + text.topLeftMm.y() * 10;
    if (text.heightMm * 10 > metrics.height()) top += (text.heightMm * 10 - metrics.height()) / 2;
    item.y = -qRound(top);
    item.fontFamily = text.fontFamily;
    item.text = content;
    item.fontHeight = fontHeight;
    item.bold = text.bold;
    layout.texts.push_back(std::move(item));
  }
}

QString TReportComposer::resolve(const TReportText& text, const Placement& placement, int page, int pageCount) const {
  QString result;
  for (const TReportTextPart& part : text.parts) {
    switch (part.kind) {
      case TReportTextPart::Kind::Literal:
        result += part.literal;
        break;
      case TReportTextPart::Kind::Field: {
        // Only the detail data set is read at the detail row; a field of any other uses the master
        // row.
        const bool isDetail = detail_ && part.dataSet == detail_->dataSet;
        result += fieldText(rows(part.dataSet).Field(isDetail ? placement.detailRow : placement.masterRow, part.field));
        break;
      }
      case TReportTextPart::Kind::Sum: {
        // Adds all rows of the data set whatever the placement, so a sum in a page footer is a
        // grand total, not a page total.
        const TReportRows& sumRows = rows(part.dataSet);
        Currency sum;
        try {
          for (int row = 0; row < sumRows.Count(); ++row) sum += sumRows.Field(row, part.field).AsCurrency();
        } catch (const EVariantTypeCastError&) {
          throw EReportError(
              QStringLiteral("The field \"%1\" of the data set \"%2\" holds no amount.").arg(part.field, part.dataSet));
        }
        result += sum.format(locale_);
        break;
      }
      case TReportTextPart::Kind::Date:
        result += locale_.toString(today_, QLocale::ShortFormat);
        break;
      case TReportTextPart::Kind::PageNumber:
        result += QString::number(page + 1);
        break;
      case TReportTextPart::Kind::TotalPages:
        result += QString::number(pageCount);
        break;
    }
  }
  return result;
}

// Amounts are the data sets' floating-point values (the database keeps
// money as REAL): they print as money in the locale's notation.
QString TReportComposer::fieldText(const TField& field) const {
  if (field.Value().typeId() == QMetaType::Double) return field.AsCurrency().format(locale_);
  // simplified() turns line breaks and runs of blanks into single blanks, which keeps the value on
  // one line.
  return field.AsString().simplified();
}

const TReportRows& TReportComposer::rows(const QString& dataSet) const { return dataSets_.at(dataSet); }

}  // namespace report

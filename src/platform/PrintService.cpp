#include "platform/PrintService.h"

#include <QMarginsF>
#include <QMutex>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPen>
#include <QPrinter>
#include <QPrinterInfo>

namespace platform {

namespace {

constexpr double kTenthsOfMmPerInch = 254.0;

struct Selection {
  QMutex mutex;
  QString printerName;
  QString pdfFile;
  QSizeF pdfPageSizeMm;
  QPageLayout pageLayout;
};

Selection& selection() {
  static Selection s;
  return s;
}

void paintLayout(QPainter& painter, const PrintLayout& layout) {
  const QPaintDevice* device = painter.device();
  painter.save();
  painter.scale(device->logicalDpiX() / kTenthsOfMmPerInch, device->logicalDpiY() / kTenthsOfMmPerInch);
  QPen pen(Qt::black);
  pen.setWidthF(layout.penWidth);
  painter.setPen(pen);
  // The layout's y runs negative downwards; the painter's runs positive downwards.
  for (const PrintLayout::Line& line : layout.lines) {
    pen.setWidthF(line.penWidth > 0 ? line.penWidth : layout.penWidth);
    painter.setPen(pen);
    painter.drawLine(QPointF(line.x1, -line.y1), QPointF(line.x2, -line.y2));
  }
  for (const PrintLayout::Text& text : layout.texts) {
    QFont font(text.fontFamily.isEmpty() ? layout.fontFamily : text.fontFamily);
    font.setPixelSize(text.fontHeight);
    font.setBold(text.bold);
    painter.setFont(font);
    painter.drawText(QRectF(text.x, -text.y, 1e6, 1e6), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip,
                     text.text);
  }
  painter.restore();
}

// Points the printer at the selected printer or the PDF file; false with
// `error` set when there is none. `target` names it for messages.
bool openPrinter(QPrinter& printer, const QString& jobName, QString& target, QString& error) {
  QString printerName;
  QString pdfFile;
  QSizeF pdfPageSizeMm;
  QPageLayout pageLayout;
  {
    QMutexLocker lock(&selection().mutex);
    printerName = selection().printerName;
    pageLayout = selection().pageLayout;
    pdfFile = selection().pdfFile;
    pdfPageSizeMm = selection().pdfPageSizeMm;
  }
  if (!pdfFile.isEmpty()) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdfFile);
    if (pdfPageSizeMm.isValid()) {
      printer.setPageLayout(QPageLayout(QPageSize(pdfPageSizeMm, QPageSize::Millimeter), QPageLayout::Portrait,
                                        QMarginsF(), QPageLayout::Millimeter));
    }
    target = pdfFile;
  } else {
    if (printerName.isEmpty()) printerName = QPrinterInfo::defaultPrinterName();
    if (printerName.isEmpty()) {
      error = QStringLiteral("No printer is installed.");
      return false;
    }
    printer.setPrinterName(printerName);
    if (!printer.isValid()) {
      error = QStringLiteral("The printer \"%1\" is not available.").arg(printerName);
      return false;
    }
    if (pageLayout.isValid()) printer.setPageLayout(pageLayout);
    target = printerName;
  }
  printer.setDocName(jobName);
  return true;
}

bool paintPages(QPrinter& printer, const std::vector<PrintLayout>& pages, const QString& target, QString& error) {
  QPainter painter;
  if (!painter.begin(&printer)) {
    error = QStringLiteral("The printer \"%1\" could not start the print job.").arg(target);
    return false;
  }
  for (std::size_t page = 0; page < pages.size(); ++page) {
    if (page > 0) printer.newPage();
    paintLayout(painter, pages[page]);
  }
  if (!painter.end()) {
    error = QStringLiteral("The print job could not be completed.");
    return false;
  }
  return true;
}

}  // namespace

void PrintService::selectPrinter(const QString& printerName) {
  QMutexLocker lock(&selection().mutex);
  selection().printerName = printerName;
}

QString PrintService::selectedPrinter() {
  QMutexLocker lock(&selection().mutex);
  return selection().printerName;
}

void PrintService::setPageLayout(const QPageLayout& layout) {
  QMutexLocker lock(&selection().mutex);
  selection().pageLayout = layout;
}

QPageLayout PrintService::pageLayout() {
  QMutexLocker lock(&selection().mutex);
  return selection().pageLayout;
}

void PrintService::setPdfOutput(const QString& pdfFile, const QSizeF& pageSizeMm) {
  QMutexLocker lock(&selection().mutex);
  selection().pdfFile = pdfFile;
  selection().pdfPageSizeMm = pageSizeMm;
}

bool PrintService::print(const PrintLayout& layout, int copies, const QString& jobName, QString& error) {
  error.clear();
  QPrinter printer(QPrinter::HighResolution);
  QString target;
  if (!openPrinter(printer, jobName, target, error)) return false;

  // Printers that cannot repeat a job get the page as often as asked.
  int pages = 1;
  if (printer.supportsMultipleCopies()) {
    printer.setCopyCount(copies);
  } else {
    pages = copies;
  }

  return paintPages(printer, std::vector<PrintLayout>(std::size_t(pages), layout), target, error);
}

bool PrintService::printPages(const PageComposer& compose, const QString& jobName, QString& error) {
  error.clear();
  QPrinter printer(QPrinter::HighResolution);
  QString target;
  if (!openPrinter(printer, jobName, target, error)) return false;
  const int printableHeight = qRound(printer.pageRect(QPrinter::Millimeter).height() * 10);
  return paintPages(printer, compose(printableHeight), target, error);
}

bool PrintService::printPages(const PageComposer& compose, const QSizeF& pageSizeMm, const QString& jobName,
                              QString& error) {
  error.clear();
  QPrinter printer(QPrinter::HighResolution);
  QString target;
  if (!openPrinter(printer, jobName, target, error)) return false;
  const bool landscape = pageSizeMm.width() > pageSizeMm.height();
  printer.setFullPage(true);
  printer.setPageLayout(QPageLayout(QPageSize(landscape ? pageSizeMm.transposed() : pageSizeMm, QPageSize::Millimeter),
                                    landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(),
                                    QPageLayout::Millimeter));
  return paintPages(printer, compose(qRound(pageSizeMm.height() * 10)), target, error);
}

void PrintService::drawPage(QPainter& painter, const PrintLayout& layout) { paintLayout(painter, layout); }

}  // namespace platform

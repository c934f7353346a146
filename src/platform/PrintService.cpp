#include "platform/PrintService.h"

#include <QMutex>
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
};

Selection& selection() {
  static Selection s;
  return s;
}

void drawPage(QPainter& painter, const QPrinter& printer, const PrintLayout& layout) {
  painter.save();
  painter.scale(printer.logicalDpiX() / kTenthsOfMmPerInch, printer.logicalDpiY() / kTenthsOfMmPerInch);
  QPen pen(Qt::black);
  pen.setWidthF(layout.penWidth);
  painter.setPen(pen);
  // The layout's y runs negative downwards; the painter's runs positive downwards.
  for (const PrintLayout::Line& line : layout.lines) {
    painter.drawLine(QPointF(line.x1, -line.y1), QPointF(line.x2, -line.y2));
  }
  for (const PrintLayout::Text& text : layout.texts) {
    QFont font(layout.fontFamily);
    font.setPixelSize(text.fontHeight);
    painter.setFont(font);
    painter.drawText(QRectF(text.x, -text.y, 1e6, 1e6), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip,
                     text.text);
  }
  painter.restore();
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

void PrintService::setPdfOutput(const QString& pdfFile) {
  QMutexLocker lock(&selection().mutex);
  selection().pdfFile = pdfFile;
}

bool PrintService::print(const PrintLayout& layout, int copies, const QString& jobName, QString& error) {
  error.clear();
  QString printerName;
  QString pdfFile;
  {
    QMutexLocker lock(&selection().mutex);
    printerName = selection().printerName;
    pdfFile = selection().pdfFile;
  }

  QPrinter printer(QPrinter::HighResolution);
  if (!pdfFile.isEmpty()) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdfFile);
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
  }
  printer.setDocName(jobName);

  // Printers that cannot repeat a job get the page as often as asked.
  int pages = 1;
  if (printer.supportsMultipleCopies()) {
    printer.setCopyCount(copies);
  } else {
    pages = copies;
  }

  QPainter painter;
  if (!painter.begin(&printer)) {
    error = QStringLiteral("The printer \"%1\" could not start the print job.")
                .arg(pdfFile.isEmpty() ? printerName : pdfFile);
    return false;
  }
  for (int page = 0; page < pages; ++page) {
    if (page > 0) printer.newPage();
    drawPage(painter, printer, layout);
  }
  if (!painter.end()) {
    error = QStringLiteral("The print job could not be completed.");
    return false;
  }
  return true;
}

}  // namespace platform

/*
 * Turns page layouts into one print job on a real printer or into a PDF file. A job first settles
 * its destination, then draws its pages through a single painter, and for the PDF-file printer
 * finally puts the finished drawing in the chosen file's place. The order matters, since the
 * destination decides what the printer object can do and where the drawing is found afterwards.
 * The process-wide choices sit in one structure behind a mutex and are copied out under the lock
 * before a job uses them.
 */
#include "platform/PrintService.h"

#include "platform/AtomicFile.h"
#include "platform/Headless.h"
#include "platform/WinError.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMarginsF>
#include <QMutex>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPen>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace platform {

namespace {

constexpr double kTenthsOfMmPerInch = 254.0;

struct Selection {
  // Not recursive: code that holds it must not call a PrintService method that locks it again, or
  // it waits for itself.
  QMutex mutex;
  QString printerName;
  QString pdfFile;
  QSizeF pdfPageSizeMm;
  QPageLayout pageLayout;
  std::function<QStringList()> installedNames;
  std::function<QString()> defaultName;
  PrintService::PdfFileChooser pdfFileChooser;
};

Selection& selection() {
  static Selection s;
  return s;
}

void paintLayout(QPainter& painter, const PrintLayout& layout) {
  const QPaintDevice* device = painter.device();
  painter.save();
  // After this one unit is a tenth of a millimetre, whatever the resolution: at 600 dpi the factor
  // is 600 / 254, about 2.36, so 100 units (10 mm) cover about 236 dots. It multiplies any
  // transform the painter already has.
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
    // The rectangle serves as an anchor for the top left corner; its size keeps long text from
    // being wrapped or cut. A y of -250 lands 25 mm down.
    painter.drawText(QRectF(text.x, -text.y, 1e6, 1e6), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip,
                     text.text);
  }
  painter.restore();
}

QString askForPdfFile(const QString& suggested) {
  // A widget dialog needs a QApplication; a plain QCoreApplication or a headless run takes the
  // suggestion instead of asking.
  if (platform::IsHeadless() || qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
    return suggested;
  return QFileDialog::getSaveFileName(QApplication::activeWindow(), QStringLiteral("Print to PDF File"), suggested,
                                      QStringLiteral("PDF files (*.pdf)"));
}

// A job on its way: where it goes and, for the PDF-file printer, the
// temporary file it is drawn into before it replaces the chosen file whole.
struct PrintJob {
  QString target;      // names the printer for messages
  QString pdfFile;     // the PDF-file printer's file; empty otherwise
  // Its destructor deletes the folder, so the job must live until finishJob has read the drawing.
  std::unique_ptr<QTemporaryDir> drawingFolder;
};

// Points the printer at the selected printer, the tests' PDF output or the
// PDF file; false with `error` set when there is none, false with `error`
// empty when the user cancelled the file question.
bool openPrinter(QPrinter& printer, const QString& jobName, const PdfTarget& pdf, PrintJob& job, QString& error) {
  QString pdfOutput;
  QSizeF pdfPageSizeMm;
  QPageLayout pageLayout;
  PrintService::PdfFileChooser chooser;
  {
    QMutexLocker lock(&selection().mutex);
    pageLayout = selection().pageLayout;
    pdfOutput = selection().pdfFile;
    pdfPageSizeMm = selection().pdfPageSizeMm;
    chooser = selection().pdfFileChooser;
  }
  // Asked only after the block above has released the mutex, because currentPrinter locks it
  // again.
  const QString printerName = pdfOutput.isEmpty() ? PrintService::currentPrinter() : QString();
  if (!pdfOutput.isEmpty() || printerName == PrintService::pdfFilePrinterName()) {
    QString file = pdfOutput;
    if (file.isEmpty()) {
      QString suggested = pdf.suggestedFile;
      if (suggested.isEmpty()) {
        suggested = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                        .filePath(jobName + QStringLiteral(".pdf"));
      }
      file = !pdf.ask ? suggested : chooser ? chooser(suggested) : askForPdfFile(suggested);
      // `error` stays empty, which is how the caller tells a cancelled question from a failure.
      if (file.isEmpty()) return false;  // cancelled
      job.pdfFile = QFileInfo(file).absoluteFilePath();
      job.drawingFolder = std::make_unique<QTemporaryDir>();
      if (!job.drawingFolder->isValid()) {
        error = QStringLiteral("The printer \"%1\" cannot write \"%2\": no temporary folder could be made.")
                    .arg(PrintService::pdfFilePrinterName(), job.pdfFile);
        return false;
      }
    }
    printer.setOutputFormat(QPrinter::PdfFormat);
    // The output set through setPdfOutput is written in place; only the PDF-file printer draws
    // into the temporary folder first.
    printer.setOutputFileName(job.pdfFile.isEmpty() ? file : job.drawingFolder->filePath(QStringLiteral("job.pdf")));
    // A default QSizeF is invalid (-1 by -1), so an unset size falls through to the stored layout,
    // which applies to the PDF-file printer but not to the setPdfOutput file.
    if (pdfPageSizeMm.isValid()) {
      printer.setPageLayout(QPageLayout(QPageSize(pdfPageSizeMm, QPageSize::Millimeter), QPageLayout::Portrait,
                                        QMarginsF(), QPageLayout::Millimeter));
    } else if (!job.pdfFile.isEmpty() && pageLayout.isValid()) {
      printer.setPageLayout(pageLayout);
    }
    job.target = job.pdfFile.isEmpty() ? file : PrintService::pdfFilePrinterName();
  } else {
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
    job.target = printerName;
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
    // begin() has already opened the first page, so three pages need two calls.
    if (page > 0) printer.newPage();
    paintLayout(painter, pages[page]);
  }
  // Ended here rather than by the destructor: the result can be checked, and the PDF is complete
  // before finishJob reads it.
  if (!painter.end()) {
    error = QStringLiteral("The printer \"%1\" could not complete the print job.").arg(target);
    return false;
  }
  return true;
}

// Puts the drawn PDF in the chosen file's place in one rename.
bool finishJob(const PrintJob& job, QString& error) {
  if (job.pdfFile.isEmpty()) return true;
  QFile drawn(job.drawingFolder->filePath(QStringLiteral("job.pdf")));
  if (!drawn.open(QIODevice::ReadOnly)) {
    error = QStringLiteral("The printer \"%1\" could not complete the print job.").arg(job.target);
    return false;
  }
  // The contents are written anew instead of renaming the drawing itself, since a rename cannot
  // cross from the temporary folder to another file system.
  const int code = writeFileAtomically(job.pdfFile, drawn.readAll());
  if (code == 0) return true;
  error = QStringLiteral("The printer \"%1\" cannot write \"%2\": %3")
              .arg(job.target, job.pdfFile, GetSystemErrorText(code));
  return false;
}

}  // namespace

QString PrintService::pdfFilePrinterName() { return QStringLiteral("PDF file"); }

void PrintService::setInstalledPrinters(std::function<QStringList()> names, std::function<QString()> defaultName) {
  QMutexLocker lock(&selection().mutex);
  selection().installedNames = std::move(names);
  selection().defaultName = std::move(defaultName);
}

QStringList PrintService::installedPrinters() {
  std::function<QStringList()> names;
  {
    QMutexLocker lock(&selection().mutex);
    // The copy is called after the lock is released, so the function may itself use PrintService.
    names = selection().installedNames;
  }
  return names ? names() : QPrinterInfo::availablePrinterNames();
}

QString PrintService::defaultPrinter() {
  std::function<QString()> name;
  {
    QMutexLocker lock(&selection().mutex);
    name = selection().defaultName;
  }
  return name ? name() : QPrinterInfo::defaultPrinterName();
}

QString PrintService::currentPrinter() {
  const QString selected = selectedPrinter();
  if (!selected.isEmpty()) return selected;
  const QString standard = defaultPrinter();
  if (!standard.isEmpty()) return standard;
  const QStringList installed = installedPrinters();
  // With neither a selection nor a default, the first installed printer wins; the PDF file is used
  // only when the list is empty.
  return installed.isEmpty() ? pdfFilePrinterName() : installed.first();
}

bool PrintService::printsToPdfFile() {
  {
    QMutexLocker lock(&selection().mutex);
    if (!selection().pdfFile.isEmpty()) return false;
  }
  return currentPrinter() == pdfFilePrinterName();
}

void PrintService::setPdfFileChooser(PdfFileChooser chooser) {
  QMutexLocker lock(&selection().mutex);
  selection().pdfFileChooser = std::move(chooser);
}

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

bool PrintService::print(const PrintLayout& layout, int copies, const QString& jobName, QString& error,
                         const PdfTarget& pdf) {
  error.clear();
  QPrinter printer(QPrinter::HighResolution);
  PrintJob job;
  if (!openPrinter(printer, jobName, pdf, job, error)) return false;

  // Printers that cannot repeat a job get the page as often as asked.
  int pages = 1;
  // Must be asked after openPrinter, since the answer depends on the printer or format set there.
  // For three copies the job is one page with a copy count of 3, or the same page three times.
  if (printer.supportsMultipleCopies()) {
    printer.setCopyCount(copies);
  } else {
    pages = copies;
  }

  return paintPages(printer, std::vector<PrintLayout>(std::size_t(pages), layout), job.target, error) &&
         finishJob(job, error);
}

bool PrintService::printPages(const PageComposer& compose, const QString& jobName, QString& error,
                              const PdfTarget& pdf) {
  error.clear();
  QPrinter printer(QPrinter::HighResolution);
  PrintJob job;
  if (!openPrinter(printer, jobName, pdf, job, error)) return false;
  // The page setup from openPrinter decides this: a printable height of 277 mm gives 2770.
  // `compose` runs only after that, so a cancelled job composes nothing.
  const int printableHeight = qRound(printer.pageRect(QPrinter::Millimeter).height() * 10);
  return paintPages(printer, compose(printableHeight), job.target, error) && finishJob(job, error);
}

bool PrintService::printPages(const PageComposer& compose, const QSizeF& pageSizeMm, const QString& jobName,
                              QString& error, const PdfTarget& pdf) {
  error.clear();
  QPrinter printer(QPrinter::HighResolution);
  PrintJob job;
  if (!openPrinter(printer, jobName, pdf, job, error)) return false;
  const bool landscape = pageSizeMm.width() > pageSizeMm.height();
  printer.setFullPage(true);
  // QPageSize is given upright and the orientation turns it: 297 by 210 mm becomes 210 by 297 with
  // Landscape, and `compose` gets 2100. It comes after openPrinter so that it replaces any layout
  // set there.
  printer.setPageLayout(QPageLayout(QPageSize(landscape ? pageSizeMm.transposed() : pageSizeMm, QPageSize::Millimeter),
                                    landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(),
                                    QPageLayout::Millimeter));
  return paintPages(printer, compose(qRound(pageSizeMm.height() * 10)), job.target, error) && finishJob(job, error);
}

// Leaves the painter's pen, font and transform as they were.
void PrintService::drawPage(QPainter& painter, const PrintLayout& layout) { paintLayout(painter, layout); }

}  // namespace platform

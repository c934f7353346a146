#pragma once
// Prints simple layouts (texts and lines) on the selected printer, one page
// or several as one job. Layouts work in tenths of a millimetre from the top left corner of the
// printable area with y negative downwards, the way the program's page
// layouts give their coordinates; a text is placed by its top left corner.

#include <QPageLayout>
#include <QSizeF>
#include <QString>
#include <QStringList>

class QPainter;

#include <functional>
#include <vector>

namespace platform {

struct PrintLayout {
  struct Text {
    int x = 0;
    int y = 0;  // 0 at the top, negative below
    QString text;
    int fontHeight = 0;  // character height in tenths of a millimetre
    bool bold = false;
    QString fontFamily = {};  // empty: the layout's
  };
  struct Line {
    int x1 = 0;
    int y1 = 0;
    int x2 = 0;
    int y2 = 0;
    int penWidth = 0;  // tenths of a millimetre; 0: the layout's
  };

  QString fontFamily;
  int penWidth = 1;  // tenths of a millimetre
  std::vector<Line> lines;
  std::vector<Text> texts;
};

// Where a job goes when the PDF file is the printer.
struct PdfTarget {
  // The file (folder and name); empty: the job's name in the documents folder.
  QString suggestedFile;
  // Whether the user is asked for the file name with the suggestion as the
  // default; without asking the job goes to the suggested file.
  bool ask = true;
};

class PrintService {
 public:
  // The printer that stands in for one on Linux: the job becomes a PDF file.
  // It is listed after the installed printers and is the printer while none
  // is installed.
  static QString pdfFilePrinterName();

  // The installed printers and the default one: the print system's unless
  // others were installed (tests); empty functions restore the print system's.
  static void setInstalledPrinters(std::function<QStringList()> names, std::function<QString()> defaultName);
  static QStringList installedPrinters();
  static QString defaultPrinter();

  // The printer that jobs go to, by its CUPS name or pdfFilePrinterName();
  // empty selects the default printer. The selection holds for the whole process.
  static void selectPrinter(const QString& printerName);
  static QString selectedPrinter();
  // The printer a job goes to now: the selected one, else the default one,
  // else the PDF file.
  static QString currentPrinter();
  // Whether a job now becomes a PDF file through the PDF-file printer (not
  // the tests' PDF output below).
  static bool printsToPdfFile();
  // Asks for the PDF file's name with `suggested` as the default; "" when the
  // user cancelled. Empty restores the default: a file dialog where there is
  // a screen, else the suggestion itself.
  using PdfFileChooser = std::function<QString(const QString& suggested)>;
  static void setPdfFileChooser(PdfFileChooser chooser);
  // Paper and orientation for the jobs on printers from now on, for this run
  // only; an invalid layout leaves each printer its own default.
  static void setPageLayout(const QPageLayout& layout);
  static QPageLayout pageLayout();
  // Jobs go to this PDF file instead of a printer while it is not empty
  // (tests). A page size in millimetres gives the PDF pages that size with the
  // whole page printable; without one the PDF has the printer's default page.
  static void setPdfOutput(const QString& pdfFile, const QSizeF& pageSizeMm = QSizeF());

  // Prints `copies` copies of the page as one job. False with `error` set
  // naming the printer and the reason when the printer or the PDF file refuses
  // the job; false with `error` empty when the user cancelled the question for
  // the PDF file's name. A PDF file is written whole or not at all.
  static bool print(const PrintLayout& layout, int copies, const QString& jobName, QString& error,
                    const PdfTarget& pdf = {});

  // Prints the pages that `compose` lays out as one job. `compose` gets the
  // height of the printable area in tenths of a millimetre. False with `error`
  // set as for print().
  using PageComposer = std::function<std::vector<PrintLayout>(int printableHeight)>;
  static bool printPages(const PageComposer& compose, const QString& jobName, QString& error,
                         const PdfTarget& pdf = {});
  // The same on paper of `pageSizeMm` (also the PDF's page size) whose whole
  // sheet is the printable area: the layouts keep their own margins.
  static bool printPages(const PageComposer& compose, const QSizeF& pageSizeMm, const QString& jobName,
                         QString& error, const PdfTarget& pdf = {});

  // Draws one page onto whatever device the painter is open on, scaled by the
  // device's resolution: the way a job prints it, for previews on an image.
  static void drawPage(QPainter& painter, const PrintLayout& layout);
};

}  // namespace platform

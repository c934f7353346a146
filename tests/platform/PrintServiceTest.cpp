/*
 * Prints small layouts to PDF and reads the result back with the pdftotext and pdfinfo tools,
 * which must be installed. The first fixture sends jobs straight to a fixed PDF path; the second
 * pretends that the machine has no printers, so that jobs go through the PDF-file printer and its
 * file question. The print service keeps its output path, printer choice and callbacks in static
 * state, so whatever a test sets has to be undone before the next one runs.
 */
#include "platform/PrintService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointF>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using namespace Qt::Literals::StringLiterals;
using platform::PrintLayout;
using platform::PrintService;

namespace {

// An inch is 254 tenths of a millimetre and 72 points, so a layout distance of 600 becomes about
// 170.1 points.
constexpr double kPointsPerTenthMm = 72.0 / 254.0;

QString pdfText(const QString& pdf, bool bbox) {
  QProcess p;
  // The final dash sends the result to standard output. With -bbox that is markup with a box per
  // word, with -layout plain text. If the tool cannot run, the text is empty and the caller's
  // checks fail.
  p.start(u"pdftotext"_s, bbox ? QStringList{u"-bbox"_s, pdf, u"-"_s} : QStringList{u"-layout"_s, pdf, u"-"_s});
  p.waitForFinished();
  return QString::fromUtf8(p.readAllStandardOutput());
}

// Top left corner of each word, in points, from pdftotext's bounding boxes.
std::map<QString, QPointF> wordPositions(const QString& pdf) {
  std::map<QString, QPointF> words;
  // Captures the left edge, the top edge and the word itself; the right and bottom edges are
  // passed over.
  static const QRegularExpression re(uR"re(<word xMin="([\d.]+)" yMin="([\d.]+)"[^>]*>([^<]*)</word>)re"_s);
  for (const auto& m : re.globalMatch(pdfText(pdf, true))) {
    // emplace keeps the first position of a word, so a repeat further down or on a later page does
    // not replace it.
    words.emplace(m.captured(3), QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()));
  }
  return words;
}

// Each test gets its own temporary folder, and the PDF in it goes away with the fixture.
class PrintServiceTest : public ::testing::Test {
 protected:
  void SetUp() override { PrintService::setPdfOutput(pdf()); }
  void TearDown() override {
    // The path points into this test's folder, which is about to be deleted, so it must not stay
    // set for later tests.
    PrintService::setPdfOutput(QString());
    PrintService::selectPrinter(QString());
  }
  QString pdf() const { return dir_.filePath(u"out.pdf"_s); }

  // Coordinates are tenths of a millimetre from the top left corner, with y going negative down
  // the page: {300, -200} lies 30 mm in and 20 mm down. Beta is 60 mm right of Alpha and 50 mm
  // below it, and Gamma shares Alpha's left edge. The tests rely on these distances.
  static PrintLayout layout() {
    PrintLayout l;
    l.fontFamily = u"Times New Roman"_s;
    l.penWidth = 2;
    l.texts = {{300, -200, u"Alpha Äquator"_s, 48}, {900, -700, u"Beta"_s, 48}, {300, -1210, u"Gamma"_s, 24}};
    l.lines = {{250, -400, 1600, -400}};
    return l;
  }

  QTemporaryDir dir_;
};

TEST_F(PrintServiceTest, PlacesTextsInTenthsOfAMillimetreWithYDownwards) {
  QString error;
  ASSERT_TRUE(PrintService::print(layout(), 1, u"Test"_s, error)) << error.toStdString();
  EXPECT_TRUE(error.isEmpty());

  const auto words = wordPositions(pdf());
  // The tool splits at spaces, so "Alpha Äquator" arrives as two words. The check has to be fatal
  // because at() below throws for a missing word.
  ASSERT_TRUE(words.count(u"Alpha"_s) && words.count(u"Beta"_s) && words.count(u"Gamma"_s)) << pdfText(pdf(), true).toStdString();
  EXPECT_TRUE(words.count(u"Äquator"_s));
  const QPointF alpha = words.at(u"Alpha"_s);
  const QPointF beta = words.at(u"Beta"_s);
  const QPointF gamma = words.at(u"Gamma"_s);
  // 60 mm to the right and 50 mm further down; the word boxes start at the
  // glyphs, so allow for the side bearing and the gap above the capitals.
  EXPECT_NEAR(beta.x() - alpha.x(), 600 * kPointsPerTenthMm, 1.5);
  // y is -200 for Alpha and -700 for Beta, so the gap is 500 tenths, about 141.7 points.
  EXPECT_NEAR(beta.y() - alpha.y(), 500 * kPointsPerTenthMm, 1.5);
  EXPECT_NEAR(gamma.x(), alpha.x(), 1.5);
  // Gamma is set smaller than the other two, so the gap above its letters differs and just the
  // order is checked.
  EXPECT_GT(gamma.y(), beta.y());
  // Near the top left corner of the page: 20 mm down and 30 mm in, plus the margins.
  EXPECT_GT(alpha.y(), 200 * kPointsPerTenthMm - 1);
  // 200 tenths are about 56.7 points, so the accepted range runs from 55.7 to 116.7 and leaves up
  // to 60 points for the margin.
  EXPECT_LT(alpha.y(), 200 * kPointsPerTenthMm + 60);
}

TEST_F(PrintServiceTest, PrintsTheAskedNumberOfCopies) {
  QString error;
  ASSERT_TRUE(PrintService::print(layout(), 3, u"Test"_s, error));
  const QString text = pdfText(pdf(), false);
  // A PDF cannot ask a printer for copies, so it carries the page three times.
  EXPECT_EQ(text.count(u"Beta"_s), 3) << text.toStdString();
}

TEST_F(PrintServiceTest, PrintsComposedPagesAsOneJobOnAPdfPageOfTheGivenSize) {
  PrintService::setPdfOutput(pdf(), QSizeF(210, 277));
  int printableHeight = 0;
  // The service calls this with the printable height in tenths of a millimetre and prints the
  // pages it returns. The height is kept so that it can be checked after the job.
  const auto compose = [&](int height) {
    printableHeight = height;
    PrintLayout second;
    second.fontFamily = u"Arial"_s;
    second.texts = {{300, -200, u"Second"_s, 48, true}};
    return std::vector<PrintLayout>{layout(), second};
  };
  QString error;
  ASSERT_TRUE(PrintService::printPages(compose, u"Test"_s, error)) << error.toStdString();
  EXPECT_EQ(printableHeight, 2770);  // the whole page
  // pdftotext ends each page with a form feed, so a document of two pages splits into two texts
  // and an empty rest.
  const QStringList pages = pdfText(pdf(), false).split(u'\f');
  ASSERT_GE(pages.size(), 2);
  EXPECT_TRUE(pages.at(0).contains(u"Beta"_s));
  EXPECT_TRUE(pages.at(1).contains(u"Second"_s));
  EXPECT_FALSE(pages.at(1).contains(u"Beta"_s));
  EXPECT_TRUE(pages.mid(2).join(QString()).trimmed().isEmpty());  // no third page
}

TEST_F(PrintServiceTest, PrintsComposedPagesOnPaperOfTheJobsSizeDrawnFromTheSheetsCorner) {
  // At 72 points to 25.4 mm, 100 x 150 mm is 283.5 x 425.2 points and 297 x 210 mm is 841.9 x
  // 595.3, which pdfinfo's text is expected to show as whole numbers.
  struct Case {
    QSizeF pageSizeMm;
    QString pdfPageSize;
  };
  // The PDF gives its page size in whole points.
  for (const Case& c :
       {Case{QSizeF(100, 150), u"283 x 425 pts"_s}, Case{QSizeF(297, 210), u"842 x 595 pts"_s}}) {
    SCOPED_TRACE(c.pdfPageSize.toStdString());
    int printableHeight = 0;
    const auto compose = [&](int height) {
      printableHeight = height;
      return std::vector<PrintLayout>{layout()};
    };
    QString error;
    ASSERT_TRUE(PrintService::printPages(compose, c.pageSizeMm, u"Test"_s, error)) << error.toStdString();
    // 150 mm must arrive as 1500 and 210 mm as 2100: the full sheet, with nothing taken off for
    // margins.
    EXPECT_EQ(printableHeight, qRound(c.pageSizeMm.height() * 10));
    QProcess info;
    info.start(u"pdfinfo"_s, {pdf()});
    info.waitForFinished();
    const QString pageSize = QString::fromUtf8(info.readAllStandardOutput());
    EXPECT_TRUE(pageSize.contains(c.pdfPageSize)) << pageSize.toStdString();
    // 30 mm in and 20 mm down from the sheet's corner: no printer margins.
    const QPointF alpha = wordPositions(pdf()).at(u"Alpha"_s);
    EXPECT_NEAR(alpha.x(), 300 * kPointsPerTenthMm, 1.5);
    EXPECT_GT(alpha.y(), 200 * kPointsPerTenthMm);
    // The range is about 56.7 to 62.7 points. Six points cover the gap above the capitals but
    // would not hide a printer margin of a few millimetres.
    EXPECT_LT(alpha.y(), 200 * kPointsPerTenthMm + 6);
  }
}

TEST_F(PrintServiceTest, AnUnknownPrinterIsAnError) {
  // SetUp's PDF path would win over the selected printer, so it has to be cleared for the printer
  // to be used at all.
  PrintService::setPdfOutput(QString());
  PrintService::selectPrinter(u"zahlora-no-such-printer"_s);
  EXPECT_EQ(PrintService::selectedPrinter(), u"zahlora-no-such-printer"_s);
  QString error;
  EXPECT_FALSE(PrintService::print(layout(), 1, u"Test"_s, error));
  EXPECT_FALSE(error.isEmpty());
}

TEST_F(PrintServiceTest, AnUnwritablePdfIsAnError) {
  PrintService::setPdfOutput(u"/nonexistent-folder/out.pdf"_s);
  QString error;
  EXPECT_FALSE(PrintService::print(layout(), 1, u"Test"_s, error));
  EXPECT_FALSE(error.isEmpty());
}

// A machine without printers: the PDF-file printer stands in. It asks for
// the file (the suggestion as default), writes it whole, and a cancel is no
// error.
class PdfFilePrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Replaces the lookups of the printer list and of the default printer, so the result does not
    // depend on the machine running the test.
    PrintService::setInstalledPrinters([] { return QStringList(); }, [] { return QString(); });
    // Notes each suggested path and answers with the member below. A test sets the answer before
    // it prints; left unset, it counts as a cancelled question.
    PrintService::setPdfFileChooser([this](const QString& suggested) {
      suggestions << suggested;
      return answer;
    });
  }
  void TearDown() override {
    PrintService::setInstalledPrinters({}, {});
    // The chooser captures this fixture, so it must be removed before the fixture is destroyed.
    PrintService::setPdfFileChooser({});
    PrintService::selectPrinter(QString());
  }
  static PrintLayout page(const QString& text) {
    PrintLayout l;
    l.fontFamily = u"DejaVu Sans"_s;
    l.texts = {{200, -200, text, 40}};
    return l;
  }
  // Hidden files are listed too, so a temporary file left under a dotted name would be noticed.
  QStringList entries() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }

  QTemporaryDir dir;
  QStringList suggestions;
  QString answer;
};

TEST_F(PdfFilePrinterTest, WithoutPrintersTheJobAsksForTheFileAndWritesItWhole) {
  EXPECT_EQ(PrintService::currentPrinter(), u"PDF file"_s);
  EXPECT_TRUE(PrintService::printsToPdfFile());
  answer = dir.filePath(u"chosen.pdf"_s);
  QString error;
  // The last argument holds the suggested path and whether to ask. Here the user is asked and
  // picks a different file, and the job must go to that one.
  ASSERT_TRUE(PrintService::print(page(u"Auftragsliste Nord"_s), 1, u"Liste"_s, error,
                                  {dir.filePath(u"Liste.pdf"_s), true}))
      << error.toStdString();
  EXPECT_EQ(suggestions, QStringList{dir.filePath(u"Liste.pdf"_s)});
  EXPECT_TRUE(pdfText(answer, false).contains(u"Auftragsliste Nord"_s));
  EXPECT_EQ(entries(), QStringList{u"chosen.pdf"_s}) << "nothing else left beside it";

  // A second job replaces the file; one that is not asked about goes to the suggestion.
  ASSERT_TRUE(PrintService::printPages([](int) { return std::vector<PrintLayout>{page(u"Zweite Seite"_s)}; },
                                       u"Liste"_s, error, {answer, false}))
      << error.toStdString();
  // Still one suggestion: the second job did not ask and wrote straight to the path it was given.
  EXPECT_EQ(suggestions.size(), 1);
  EXPECT_TRUE(pdfText(answer, false).contains(u"Zweite Seite"_s));
  EXPECT_FALSE(pdfText(answer, false).contains(u"Auftragsliste"_s));
}

TEST_F(PdfFilePrinterTest, ACancelledFileQuestionPrintsNothingAndIsNoError) {
  // Starts with old text to show that a cancel clears it. A false result with an empty error is
  // how a caller tells a cancel from a failure.
  QString error = u"stale"_s;
  EXPECT_FALSE(PrintService::print(page(u"Nichts"_s), 1, u"Liste"_s, error));
  EXPECT_TRUE(error.isEmpty());
  ASSERT_EQ(suggestions.size(), 1);
  EXPECT_TRUE(suggestions.first().endsWith(u"/Liste.pdf"_s)) << "the job's name in the documents folder";
  EXPECT_TRUE(entries().isEmpty());
}

TEST_F(PdfFilePrinterTest, AFileThatCannotBeWrittenIsAnErrorNamingThePrinterAndLeavesNothingBehind) {
  // A folder where the file should go: no rename puts a file there, not even as root.
  const QString target = dir.filePath(u"Liste.pdf"_s);
  ASSERT_TRUE(QDir().mkpath(target));
  answer = target;
  QString error;
  EXPECT_FALSE(PrintService::print(page(u"Neu"_s), 1, u"Liste"_s, error));
  EXPECT_TRUE(error.contains(u"\"PDF file\""_s)) << error.toStdString();
  EXPECT_TRUE(error.contains(target)) << error.toStdString();
  EXPECT_TRUE(QFileInfo(target).isDir());
  // The folder itself is the one entry allowed, so a partly written file beside it would fail the
  // test.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList{u"Liste.pdf"_s});
}

TEST_F(PdfFilePrinterTest, TheSelectedOrDefaultPrinterComesBeforeThePdfFile) {
  PrintService::setInstalledPrinters([] { return QStringList{u"Buero"_s, u"Keller"_s}; }, [] { return u"Keller"_s; });
  EXPECT_EQ(PrintService::currentPrinter(), u"Keller"_s);
  EXPECT_FALSE(PrintService::printsToPdfFile());
  // An explicit choice of the PDF-file printer beats the installed default, Keller.
  PrintService::selectPrinter(PrintService::pdfFilePrinterName());
  EXPECT_TRUE(PrintService::printsToPdfFile());
  PrintService::setPdfOutput(dir.filePath(u"tests.pdf"_s));
  EXPECT_FALSE(PrintService::printsToPdfFile()) << "the tests' own PDF output wins";
  // This fixture's TearDown does not reset the PDF output, so it is done here.
  PrintService::setPdfOutput(QString());
}

}  // namespace

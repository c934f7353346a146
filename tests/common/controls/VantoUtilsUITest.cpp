/*
 * Drives a combo box input dialog, string printing, three-colour gradients and a shortcut call
 * through their public functions and checks what comes out. Dialog tests create a
 * ScopedModalRunner before the call; its callback receives the dialog, works its child widgets by
 * object name and returns the dialog result. Print tests send the job to a PDF in a temporary
 * folder and read it back with the command-line tools pdftotext and pdffonts, so both must be
 * installed. Gradient tests paint into an image and sample its pixels.
 */
#include "common/controls/VantoUtilsUI.h"

#include "common/controls/ControlsTestSupport.h"
#include "common/controls/ImageList.h"
#include "platform/PrintService.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using controlstest::ScopedModalRunner;

namespace {

// The order matters: expected results 0, 1 and 2 below are positions in this list.
const QStringList kChoices{QStringLiteral("Yes"), QStringLiteral("No"), QStringLiteral("Never")};

// Delivers the key straight to the target before returning, so neither keyboard focus nor an event
// loop is needed.
void sendKeyPress(QWidget* target, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(target, &press);
}

// Gives null when the dialog has no such button. The Cancel check below relies on that, while
// callers that click must know the button exists.
QPushButton* button(QDialog& dialog, const char* name) {
  return dialog.findChild<QPushButton*>(QString::fromLatin1(name));
}

QComboBox* comboOf(QDialog& dialog) { return dialog.findChild<QComboBox*>(QStringLiteral("ComboBox")); }

TEST(InputComboBox, ResultAndTextForEachWayOfEndingTheDialog) {
  struct Case {
    const char* name;
    bool dropDownList;
    bool withCancel;
    std::function<void(QDialog&)> act;
    // Position of the item, -1 for a text that is no item, or -2 when the dialog was cancelled.
    int result;
    QString text;
  };
  const auto clickOk = [](QDialog& d) { button(d, "OKButton")->click(); };
  // Builds an action for one text. The inner lambda copies the text because it runs long after the
  // argument is gone.
  const auto type = [](const QString& text) {
    return [text](QDialog& d) {
      comboOf(d)->lineEdit()->setText(text);
      button(d, "OKButton")->click();
    };
  };
  // Stands in the text variable before the call, so a cancelled dialog that still wrote to it
  // would be noticed.
  const QString untouched = QStringLiteral("untouched");
  const Case cases[] = {
      {"OK at once", true, false, clickOk, 0, QStringLiteral("Yes")},
      {"close box", true, false, [](QDialog& d) { d.close(); }, -2, untouched},
      {"Cancel button", true, true, [](QDialog& d) { button(d, "CancelButton")->click(); }, -2, untouched},
      {"Escape with Cancel", true, true, [](QDialog& d) { sendKeyPress(&d, Qt::Key_Escape); }, -2, untouched},
      {"Escape without Cancel does nothing", true, false,
       [&](QDialog& d) {
         // Without a Cancel button the key must leave the dialog open, so the action then has to
         // press OK to end it, which gives the first item and result 0.
         sendKeyPress(&d, Qt::Key_Escape);
         EXPECT_TRUE(d.isVisible());
         clickOk(d);
       },
       0, QStringLiteral("Yes")},
      {"a chosen item", true, false,
       [&](QDialog& d) {
         comboOf(d)->setCurrentIndex(2);
         clickOk(d);
       },
       2, QStringLiteral("Never")},
      {"a typed text that is no item", false, false, type(QStringLiteral("Maybe")), -1, QStringLiteral("Maybe")},
      {"a typed item in other letter case", false, false, type(QStringLiteral("nEVER")), 2, QStringLiteral("nEVER")},
      {"Enter in the edit presses OK", false, true,
       [](QDialog& d) {
         // The text is the second item, so Enter must give 1. A -2 here would mean that the key
         // reached Cancel instead.
         comboOf(d)->lineEdit()->setText(QStringLiteral("No"));
         sendKeyPress(comboOf(d)->lineEdit(), Qt::Key_Return);
       },
       1, QStringLiteral("No")},
  };
  for (const Case& c : cases) {
    // Must exist before InputComboBox is called, as the callback acts while that call is still
    // running.
    ScopedModalRunner runner([&](QDialog& dialog) {
      EXPECT_EQ(dialog.windowTitle(), QStringLiteral("First version"));
      EXPECT_EQ(comboOf(dialog)->isEditable(), !c.dropDownList);
      EXPECT_EQ(button(dialog, "CancelButton") != nullptr, c.withCancel);
      // QDialog turns close() into a rejection only while it is visible, and the Escape case
      // checks isVisible().
      dialog.show();
      c.act(dialog);
      return dialog.result();
    });
    // Set anew for each case, otherwise a text left by the case before could hide a missing or
    // unwanted write.
    QString text = untouched;
    EXPECT_EQ(InputComboBox(QStringLiteral("First version"), QStringLiteral("Import the data?"), kChoices, text, nullptr,
                            c.dropDownList, c.withCancel),
              c.result)
        << c.name;
    EXPECT_EQ(text, c.text) << c.name;
    EXPECT_EQ(runner.runs, 1) << c.name;
  }
}

TEST(InputComboBox, LayoutInDialogUnitsImagesAndScreenshot) {
  // One image for each choice, in the same order: item 2, "Never", gets the dark blue square.
  TImageList images(20, 20);
  for (const QColor colour : {Qt::darkGreen, Qt::darkRed, Qt::darkBlue}) {
    QPixmap square(20, 20);
    square.fill(colour);
    images.Add(square);
  }
  ScopedModalRunner runner([&](QDialog& dialog) {
    dialog.show();
    QComboBox* combo = comboOf(dialog);
    auto* prompt = dialog.findChild<QLabel*>(QStringLiteral("Prompt"));
    QPushButton* ok = button(dialog, "OKButton");
    QPushButton* cancel = button(dialog, "CancelButton");
    // Images allow listed items only, each with its image.
    EXPECT_FALSE(combo->isEditable());
    EXPECT_EQ(combo->itemIcon(2).pixmap(20, 20).toImage().pixelColor(10, 10), QColor(Qt::darkBlue));
    EXPECT_GE(combo->iconSize().height(), 20);
    const int middle = dialog.width() / 2;
    // QRect::right() is the last pixel inside, hence the + 1. The buttons keep a gap of 20 around
    // the middle: in a dialog 300 wide, OK ends at 140 and Cancel starts at 160.
    EXPECT_EQ(ok->geometry().right() + 1, middle - 10);
    EXPECT_EQ(cancel->x(), middle + 10);
    EXPECT_EQ(ok->y(), cancel->y());
    EXPECT_EQ(combo->y(), prompt->geometry().bottom() + 1 + 5);
    EXPECT_EQ(ok->y(), combo->geometry().bottom() + 1 + 15);
    EXPECT_EQ(dialog.height(), ok->geometry().bottom() + 1 + 13);
    EXPECT_EQ(combo->x(), prompt->x());
    EXPECT_LE(prompt->width(), combo->width());
    controlstest::saveScreenshot(&dialog, QStringLiteral("InputComboBox"));
    ok->click();
    return dialog.result();
  });
  QString text;
  // The drop-down argument is false here, so the combo box that cannot be edited is due to the
  // images alone.
  EXPECT_EQ(InputComboBox(QStringLiteral("First version"),
                          QStringLiteral("A first version of the program was found. Import its data now?"), kChoices,
                          text, &images, false, true),
            0);
  EXPECT_EQ(text, QStringLiteral("Yes"));
}

// Gives each test its own folder and PDF path. The print service keeps its settings outside the
// fixture, so TearDown has to clear both the PDF output and the chosen printer, or they would
// reach later tests.
class PrintStringsTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::PrintService::setPdfOutput(pdf(), QSizeF(210, 277)); }
  void TearDown() override {
    platform::PrintService::setPdfOutput(QString());
    platform::PrintService::selectPrinter(QString());
  }
  QString pdf() const { return dir_.filePath(QStringLiteral("lines.pdf")); }
  // A program that cannot be started yields an empty string, which then fails the caller's checks
  // on the text.
  static QString run(const QString& program, const QStringList& arguments) {
    QProcess p;
    p.start(program, arguments);
    p.waitForFinished();
    return QString::fromUtf8(p.readAllStandardOutput());
  }
  // The text of each page.
  QStringList pages() const {
    QStringList result = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf(), QStringLiteral("-")})
                             .split(QLatin1Char('\f'));
    // pdftotext ends each page with a form feed, so two pages split into three parts, the last one
    // empty. Without this step the page count would be one too high.
    if (!result.isEmpty() && result.last().trimmed().isEmpty()) result.removeLast();
    return result;
  }
  static QStringList numberedLines(int count) {
    QStringList lines;
    for (int i = 1; i <= count; ++i) lines.append(QStringLiteral("Line %1").arg(i));
    return lines;
  }
  QTemporaryDir dir_;
};

// Prints around the page boundary: 73 lines still fit on one page and the 74th opens the second.
// An empty list must still give one page with its footer.
TEST_F(PrintStringsTest, APageBreaksAfterTheLineThatPassesItsEndAndEveryPageHasAFooter) {
  struct Case {
    int lines;
    int pages;
  };
  // 30 units a line plus 30 div 8: the 73rd line ends below 277 mm - 28 mm.
  for (const Case c : {Case{0, 1}, Case{73, 1}, Case{74, 2}, Case{100, 2}}) {
    PrintStrings(numberedLines(c.lines), 30, true);
    const QStringList text = pages();
    ASSERT_EQ(text.size(), c.pages) << c.lines;
    for (int page = 0; page < c.pages; ++page) {
      EXPECT_TRUE(text.at(page).contains(QStringLiteral("Page %1").arg(page + 1))) << c.lines;
    }
    EXPECT_FALSE(text.join(QString()).contains(QStringLiteral("Page %1").arg(c.pages + 1))) << c.lines;
    if (c.lines >= 73) {
      // The newline pins the end of the number and shows that the line stands complete on the
      // first page.
      EXPECT_TRUE(text.first().contains(QStringLiteral("Line 73\n")));
    }
    if (c.pages == 2) {
      EXPECT_FALSE(text.first().contains(QStringLiteral("Line 74")));
      EXPECT_TRUE(text.at(1).contains(QStringLiteral("Line 74\n")));
      EXPECT_TRUE(text.at(1).contains(QStringLiteral("Line %1\n").arg(c.lines)));
    }
  }
  // Bold, in a monospaced font.
  const QString fonts = run(QStringLiteral("pdffonts"), {pdf()});
  // Every job writes to the same path, so this looks at the fonts of the last one, with 100 lines.
  EXPECT_TRUE(fonts.contains(QStringLiteral("Bold"))) << fonts.toStdString();
  EXPECT_TRUE(fonts.contains(QStringLiteral("Mono")) || fonts.contains(QStringLiteral("Courier"))) << fonts.toStdString();
}

TEST_F(PrintStringsTest, AJobThatCannotBePrintedRaises) {
  // Takes back the PDF output from SetUp, so that the job goes to the named printer, which does
  // not exist.
  platform::PrintService::setPdfOutput(QString());
  platform::PrintService::selectPrinter(QStringLiteral("zahlora-no-such-printer"));
  EXPECT_THROW(PrintStrings(numberedLines(3), 30, false), EPrinter);
}

TEST(GradientFill3, FromTheStartColourOverTheMiddleToTheEnd) {
  // With 101 pixels, positions 0, 50 and 100 are exactly the start, middle and end of the
  // horizontal fill.
  QImage image(101, 101, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    // The painter must be gone before the pixels are read, hence the inner block.
    QPainter painter(&image);
    GradientFill3Horizontal(painter, QRect(0, 0, 101, 50), Qt::red, Qt::green, Qt::blue);
    // Covers rows 50 to 100, so its middle colour is expected at row 75.
    GradientFill3Vertical(painter, QRect(0, 50, 101, 51), Qt::red, Qt::green, Qt::blue);
  }
  // Allows each channel to be off by up to 11, as the exact rounding of a gradient is not fixed.
  const auto near = [](QColor actual, QColor expected) {
    return std::abs(actual.red() - expected.red()) < 12 && std::abs(actual.green() - expected.green()) < 12 &&
           std::abs(actual.blue() - expected.blue()) < 12;
  };
  EXPECT_TRUE(near(image.pixelColor(0, 10), Qt::red));
  EXPECT_TRUE(near(image.pixelColor(50, 10), Qt::green));
  EXPECT_TRUE(near(image.pixelColor(100, 10), Qt::blue));
  // A quarter of the way is halfway from red (255, 0, 0) to green (0, 255, 0), so both channels
  // are near 128.
  EXPECT_TRUE(near(image.pixelColor(25, 10), QColor(128, 128, 0)));
  EXPECT_TRUE(near(image.pixelColor(10, 50), Qt::red));
  EXPECT_TRUE(near(image.pixelColor(10, 75), Qt::green));
  EXPECT_TRUE(near(image.pixelColor(10, 100), Qt::blue));
}

TEST(SetShortcutRunAsAdmin, IsNotPossibleForAnyShortcut) {
  EXPECT_FALSE(SetShortcutRunAsAdmin(QStringLiteral("/tmp/Zahlora.lnk")));
  EXPECT_FALSE(SetShortcutRunAsAdmin(QStringLiteral("/tmp/zahlora.desktop")));
}

}  // namespace

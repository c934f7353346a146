// The list box, the resizer panel, the gradient panel and the link label.

#include "common/controls/ResizerPanel.h"
#include "common/controls/UrlLabel.h"
#include "common/controls/VantoListBox.h"
#include "common/controls/VantoPanel.h"

#include "common/controls/ControlsTestSupport.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QSizeGrip>
#include <QTextEdit>
#include <QUrl>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

using controlstest::mouseClick;
using controlstest::mousePress;
using controlstest::mouseRelease;

// ---------------------------------------------------------------- list box

namespace {

// Fixture with a visible, owner-drawn list whose rows are 18 high. Tests fill it themselves and
// compare what it paints, pixel by pixel, through row().
class ListBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    list.SetStyle(TVantoListBox::lbOwnerDrawFixed);
    list.SetItemHeight(18);
    list.resize(160, 120);
    list.show();
  }
  QImage row(int index) {
    // Asking for the rectangle first lays the items out.
    const QRect rect = list.visualItemRect(list.item(index));
    // Paints the whole viewport and cuts out one row. Two such pictures can be compared directly
    // because the rows have the same size and nothing is selected in the test that uses them.
    return list.viewport()->grab().toImage().copy(rect);
  }

  TVantoListBox list;
};

TEST_F(ListBoxTest, DisplayTextIsTheNameOfANameValueLine) {
  // The line is cut at its first "=", so "A=1=2" gives "A". If nothing stands before it, the line
  // is shown whole, which is why "=1" stays "=1" and does not become an empty row.
  const struct {
    const char* item;
    const char* shown;
  } cases[] = {{"A=1", "A"}, {"=1", "=1"}, {"A", "A"}, {"A=1=2", "A"}, {"A=", "A"}, {"", ""}};
  for (const auto& c : cases)
    EXPECT_EQ(TVantoListBox::DisplayText(QString::fromUtf8(c.item)), QString::fromUtf8(c.shown)) << c.item;
}

TEST_F(ListBoxTest, AnOwnerDrawnItemShowsOnlyTheName) {
  // The rows form two pairs. Rows 0 and 1 must look the same because the value is left out, and
  // rows 2 and 3 must differ because the "=" stays visible.
  list.addItems({QStringLiteral("A=1"), QStringLiteral("A"), QStringLiteral("=1"), QStringLiteral("1")});
  EXPECT_EQ(row(0), row(1)) << "\"A=1\" draws as \"A\"";
  EXPECT_NE(row(2), row(3)) << "\"=1\" draws whole";

  // The standard style shows the whole line.
  list.SetStyle(TVantoListBox::lbStandard);
  EXPECT_NE(row(0), row(1));
}

TEST_F(ListBoxTest, TheExtendedHandlerColoursTheItemUnlessADrawHandlerDrawsIt) {
  list.addItems({QStringLiteral("A=1"), QStringLiteral("B=2")});
  int extended = 0;
  QObject::connect(&list, &TVantoListBox::OnExtendedOwnerDrawItem,
                   [&](TVantoListBox* control, int index, const QRect&, QStyle::State, QPainter* canvas) {
                     EXPECT_EQ(control, &list);
                     ++extended;
                     // The handler only sets a brush and draws nothing itself. The list must fill
                     // the row with that brush after the handler returns.
                     if (index == 1) canvas->setBrush(QColor(255, 0, 0));
                   });
  const QRect second = list.visualItemRect(list.item(1));
  // The point lies near the right edge of the row, far from the short text "B", so the pixel shows
  // the background and not a letter.
  EXPECT_EQ(list.viewport()->grab().toImage().pixelColor(second.right() - 2, second.center().y()),
            QColor(255, 0, 0));
  // One paint of the viewport asks the handler once for each of the two items.
  EXPECT_EQ(extended, 2);

  extended = 0;
  int drawn = 0;
  // A connected draw handler takes over completely: on the next paint it is called for both rows,
  // and the extended handler no longer is.
  QObject::connect(&list, &TVantoListBox::OnDrawItem,
                   [&](TVantoListBox*, int, const QRect&, QStyle::State, QPainter*) { ++drawn; });
  list.viewport()->grab();
  EXPECT_EQ(drawn, 2);
  EXPECT_EQ(extended, 0);
}

TEST_F(ListBoxTest, ClickFollowsTheUsersSelectionOnly) {
  list.addItems({QStringLiteral("A=1"), QStringLiteral("B=2"), QStringLiteral("C=3")});
  int clicks = 0;
  QObject::connect(&list, &TVantoListBox::OnClick, [&] { ++clicks; });
  // A row set by the program changes the selection without a click. The key press and the mouse
  // click below add exactly one each.
  list.setCurrentRow(0);
  EXPECT_EQ(clicks, 0);

  controlstest::pressKey(&list, Qt::Key_Down);
  EXPECT_EQ(list.currentRow(), 1);
  EXPECT_EQ(clicks, 1);

  mouseClick(list.viewport(), list.visualItemRect(list.item(2)).center());
  EXPECT_EQ(list.currentRow(), 2);
  EXPECT_EQ(clicks, 2);
}

// The handler changes the selection while the list is still dealing with the key. Its choice must
// win over the row the key moved to, and its own setCurrentRow must not raise another click.
TEST_F(ListBoxTest, AClickHandlerThatPutsTheSelectionBackKeepsIt) {
  list.addItems({QStringLiteral("A=1"), QStringLiteral("B=2"), QStringLiteral("C=3")});
  list.setCurrentRow(0);
  int clicks = 0;
  // A refused change: the handler returns to the first row.
  QObject::connect(&list, &TVantoListBox::OnClick, [&] {
    ++clicks;
    list.setCurrentRow(0);
  });
  // The second press shows that the list starts again from the first row and has kept no trace of
  // the refused change.
  for (int press = 1; press <= 2; ++press) {
    controlstest::pressKey(&list, Qt::Key_Down);
    EXPECT_EQ(clicks, press);
    EXPECT_EQ(list.currentRow(), 0);
    // Qt keeps the current row and the selected items as separate states, so both have to be back
    // on the first row.
    ASSERT_EQ(list.selectedItems().size(), 1);
    EXPECT_EQ(list.selectedItems().first()->text(), QStringLiteral("A=1"));
  }
}

TEST_F(ListBoxTest, ARightPressSelectsTheItemUnderTheMouse) {
  // In this mode several rows can be selected at once, so the test can tell that the right press
  // replaces the selection instead of adding to it.
  list.setSelectionMode(QAbstractItemView::ExtendedSelection);
  list.addItems({QStringLiteral("A=1"), QStringLiteral("B=2"), QStringLiteral("C=3")});
  list.setCurrentRow(0);
  int clicks = 0;
  QObject::connect(&list, &TVantoListBox::OnClick, [&] { ++clicks; });
  const QPoint third = list.visualItemRect(list.item(2)).center();
  mousePress(list.viewport(), third, Qt::RightButton);
  mouseRelease(list.viewport(), third, Qt::RightButton);
  ASSERT_EQ(list.selectedItems().size(), 1);
  EXPECT_EQ(list.selectedItems().first()->text(), QStringLiteral("C=3"));
  // Press and release together count as one click, although the selection already changes with the
  // press.
  EXPECT_EQ(clicks, 1);
}

TEST_F(ListBoxTest, Screenshot) {
  list.addItems({QStringLiteral("Transfer to Miller=12"), QStringLiteral("Rent June=13"), QStringLiteral("=14"),
                 QStringLiteral("Without a value")});
  QObject::connect(&list, &TVantoListBox::OnExtendedOwnerDrawItem,
                   [](TVantoListBox*, int index, const QRect&, QStyle::State state, QPainter* canvas) {
                     // The condition on the state leaves the selection colour alone. Here row 0 is
                     // selected, so row 1 does get the light yellow.
                     if (index == 1 && !(state & QStyle::State_Selected)) canvas->setBrush(QColor(255, 255, 192));
                   });
  list.setCurrentRow(0);
  list.show();
  controlstest::saveScreenshot(&list, QStringLiteral("VantoListBox"));
}

// ---------------------------------------------------------------- resizer panel

TEST(ResizerPanelTest, TheBottomRightSquareIsTheSizeGrip) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  // Without margins the panel fills the window, so the panel's corner is also the window's corner.
  layout->setContentsMargins(0, 0, 0, 0);
  auto* panel = new TResizerPanel(&window);
  layout->addWidget(panel);
  // Content added after the grip must not cover it.
  auto* content = new QTextEdit(panel);
  (new QVBoxLayout(panel))->addWidget(content);
  window.resize(240, 180);
  window.show();

  const int extent = panel->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, panel);
  const QRect square = panel->GripRect();
  // The grip is a square as wide as a scroll bar, measured from the panel's right and bottom
  // edges.
  EXPECT_EQ(square, QRect(panel->width() - extent, panel->height() - extent, extent, extent));
  // QRect's corners are its last pixels inside, so all four points belong to the square. The two
  // checks after the loop take the pixel just left of it and the one just above, where the content
  // must be found instead.
  for (const QPoint inside : {square.topLeft(), square.bottomRight(), square.bottomLeft(), square.center()})
    EXPECT_EQ(panel->childAt(inside), panel->Grip()) << inside.x() << "," << inside.y();
  const QPoint leftOfSquare = square.bottomLeft() - QPoint(1, 0);
  EXPECT_NE(panel->childAt(leftOfSquare), panel->Grip());
  EXPECT_NE(panel->childAt(square.topLeft() - QPoint(0, 1)), panel->Grip());

  // Resizing the window keeps the grip in the corner.
  window.resize(300, 200);
  EXPECT_EQ(panel->Grip()->geometry(), panel->GripRect());
  EXPECT_EQ(panel->GripRect().bottomRight(), panel->rect().bottomRight());

  // Dragging the grip resizes the window.
  QSizeGrip* grip = panel->Grip();
  const QPoint start = grip->rect().center();
  mousePress(grip, start, Qt::LeftButton);
  const QPoint end = start + QPoint(30, 20);
  // The move is built by hand because it needs a held left button: a move event has no button of
  // its own, only the set of buttons that are down.
  QMouseEvent move(QEvent::MouseMove, QPointF(end), QPointF(grip->mapToGlobal(end)), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(grip, &move);
  mouseRelease(grip, end, Qt::LeftButton);
  // The window grows by the distance dragged: 300 + 30 by 200 + 20.
  EXPECT_EQ(window.size(), QSize(330, 220));
}

// ---------------------------------------------------------------- gradient panel

class PanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A frame would cover the outermost pixels, and the tests read the gradient right up to the
    // edges.
    panel.setFrameShape(QFrame::NoFrame);
    panel.resize(120, 100);
    panel.SetGradientActive(true);
  }
  QImage picture() { return panel.grab().toImage(); }

  TVantoPanel panel;
};

TEST_F(PanelTest, ATwoColourVerticalGradientShadesFromTopToBottom) {
  panel.SetGradientColor1(Qt::black);
  panel.SetGradientColor2(Qt::white);
  // An invalid third colour means that the gradient has two colours only.
  panel.SetGradientColor3(QColor());
  ASSERT_EQ(panel.Direction(), TVantoPanel::gdVertical);
  const QImage image = picture();
  // The limits leave some room, because the first and last rows need not hit pure black and pure
  // white exactly.
  EXPECT_LT(image.pixelColor(60, 0).lightness(), 10);
  EXPECT_GT(image.pixelColor(60, 99).lightness(), 245);
  // Starts below any possible lightness, so that even a fully black first row passes the strict
  // comparison.
  int previous = -1;
  for (int y = 0; y < 100; y += 10) {
    const int lightness = image.pixelColor(60, y).lightness();
    EXPECT_GT(lightness, previous) << "row " << y;
    // Two points far apart in the same row must match, which shows that the shading runs in one
    // direction only.
    EXPECT_EQ(image.pixelColor(5, y), image.pixelColor(115, y)) << "row " << y;
    previous = lightness;
  }
}

TEST_F(PanelTest, AThreeColourHorizontalGradientPassesTheMiddleColour) {
  panel.SetDirection(TVantoPanel::gdHorizontal);
  panel.SetGradientColor1(QColor(255, 0, 0));
  panel.SetGradientColor2(QColor(0, 255, 0));
  panel.SetGradientColor3(QColor(0, 0, 255));
  const QImage image = picture();
  EXPECT_GT(image.pixelColor(0, 50).red(), 245);
  // Column 60 is the middle of a panel 120 wide, where the second colour has to be reached almost
  // purely.
  EXPECT_GT(image.pixelColor(60, 50).green(), 245);
  EXPECT_GT(image.pixelColor(119, 50).blue(), 245);
  EXPECT_EQ(image.pixelColor(60, 5), image.pixelColor(60, 95));
}

TEST_F(PanelTest, TheCaptionIsPaintedOverTheGradient) {
  const QColor yellow(255, 255, 0);
  // Equal end colours make a flat background, so that each dark pixel found later can only come
  // from the caption.
  panel.SetGradientColor1(yellow);
  panel.SetGradientColor2(yellow);
  panel.SetGradientColor3(QColor());
  QPalette palette = panel.palette();
  palette.setColor(QPalette::WindowText, Qt::black);
  panel.setPalette(palette);
  // Counts pixels with a lightness below 80. Pure yellow has about 127 and black text 0, so the
  // limit separates the two.
  const auto darkPixels = [](const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) count += image.pixelColor(x, y).lightness() < 80 ? 1 : 0;
    return count;
  };
  EXPECT_EQ(darkPixels(picture()), 0);
  panel.SetCaption(QStringLiteral("Error"));
  // The exact number depends on the font, so the test asks only for clearly more than none.
  EXPECT_GT(darkPixels(picture()), 10);
}

TEST_F(PanelTest, Screenshot) {
  panel.setFrameStyle(QFrame::Panel | QFrame::Raised);
  panel.resize(360, 48);
  panel.SetGradientColor1(QColor(0, 64, 160));
  panel.SetGradientColor2(QColor(200, 220, 255));
  panel.SetGradientColor3(QColor());
  QPalette palette = panel.palette();
  palette.setColor(QPalette::WindowText, Qt::white);
  panel.setPalette(palette);
  panel.SetCaption(QStringLiteral("Error during application start"));
  panel.show();
  controlstest::saveScreenshot(&panel, QStringLiteral("VantoPanel"));
}

// ---------------------------------------------------------------- link label

class UrlLabelTest : public ::testing::Test {
 protected:
  void SetUp() override { label.resize(200, 20); }

  // Declared before the label, so it is set up earlier and outlives it.
  controlstest::ScopedUrlRecorder recorder;
  TUrlLabel label;
};

TEST_F(UrlLabelTest, AClickOpensTheUrlOrTheCaption) {
  const struct {
    const char* url;
    const char* caption;
    const char* opened;  // nullptr: nothing opens
  } cases[] = {
      {"", "support@vanto-software.de", "mailto:support@vanto-software.de"},
      {"", "   ", nullptr},
      {"  ", "", nullptr},
      {" https://www.vanto-software.de/support ", "Support", "https://www.vanto-software.de/support"},
      {"mailto:info@vanto-software.de?subject=Help", "info@vanto-software.de",
       "mailto:info@vanto-software.de?subject=Help"},
      {"", "www.vanto-software.de", "http://www.vanto-software.de"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    // Label and recorder are shared by all rows, so the URLs of the row before have to go first.
    recorder.opened.clear();
    label.SetURL(QString::fromUtf8(c.url));
    label.setText(QString::fromUtf8(c.caption));
    mouseClick(&label, QPoint(5, 5));
    if (c.opened) {
      ASSERT_EQ(recorder.opened.size(), 1);
      EXPECT_EQ(recorder.opened.first().toString(), QString::fromUtf8(c.opened));
    } else {
      EXPECT_TRUE(recorder.opened.isEmpty());
    }
  }
}

TEST_F(UrlLabelTest, OnlyALeftClickOpensAndThePressShowsTheActiveColour) {
  label.setText(QStringLiteral("support@vanto-software.de"));
  const QColor normal = label.palette().color(QPalette::WindowText);
  EXPECT_EQ(normal, QColor(0, 0, 255));
  EXPECT_TRUE(label.font().underline());

  mouseClick(&label, QPoint(5, 5), Qt::RightButton);
  EXPECT_TRUE(recorder.opened.isEmpty());

  // Press and release are sent separately, because the active colour can be seen only between
  // them.
  mousePress(&label, QPoint(5, 5), Qt::LeftButton);
  EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(128, 0, 128));
  mouseRelease(&label, QPoint(5, 5), Qt::LeftButton);
  EXPECT_EQ(label.palette().color(QPalette::WindowText), normal);
  // The right click opened nothing, so the single entry comes from the left click.
  EXPECT_EQ(recorder.opened.size(), 1);
}

TEST_F(UrlLabelTest, CopyPutsTheCaptionOnTheClipboard) {
  label.SetURL(QStringLiteral("mailto:support@vanto-software.de"));
  label.setText(QStringLiteral("support@vanto-software.de"));
  QAction* copy = label.findChild<QAction*>(QStringLiteral("Copy"));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->text(), QStringLiteral("Copy"));
  // Emptied first, so that text left over from another test can't pass for a copy.
  QGuiApplication::clipboard()->clear();
  copy->trigger();
  // The caption is copied and not the URL, so the text has no "mailto:" in front.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("support@vanto-software.de"));
  EXPECT_TRUE(recorder.opened.isEmpty());
}

TEST_F(UrlLabelTest, Screenshot) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* shown = new TUrlLabel(&window);
  shown->setText(QStringLiteral("support@vanto-software.de"));
  layout->addWidget(shown);
  window.show();
  controlstest::saveScreenshot(&window, QStringLiteral("UrlLabel"));
}

}  // namespace


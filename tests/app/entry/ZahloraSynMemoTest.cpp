/*
 * Drives a real memo widget through key presses, paste, drop, input-method commits and SetText,
 * and checks that each route ends in filtered capitals inside a grid of 4 lines by 35 characters.
 * The fixture sets up the memo, counts the beeps that refused input causes and reads the caret as
 * block and column. Expected texts carry the closing CR LF that the reflow adds while the grid is
 * not full. Two tests put the fixture's memo into a local window and must take it out again before
 * that window is destroyed.
 */
#include "app/entry/ZahloraSynMemo.h"

#include "common/controls/ControlsTestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QFontInfo>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using controlstest::BeepCounter;
using controlstest::pressKey;
using controlstest::typeText;

namespace {

// The purpose memo of a SEPA order: capitals, umlauts replaced, 4 x 35.
class ZahloraSynMemoTest : public ::testing::Test {
 protected:
  ZahloraSynMemoTest() {
    // Neither @ nor ^ nor a control character is in this set; the tests that count beeps rely on
    // that.
    memo.SetValidChars(QStringLiteral("äÄöÖüÜßabcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,-/+?:()' "));
    memo.GetCharReplacements() = {"ä=ae", "Ä=AE", "ü=ue", "Ü=UE", "ö=oe", "Ö=OE", "ß=ss"};
    memo.SetCharCase(TZahloraSynMemo::ecUpperCase);
    memo.SetMaxLines(4);
    memo.SetMaxCharsPerLine(35);
  }

  // Steps right from the start of the block, so column must not exceed the length of that line:
  // further steps would cross into the next block. The block has to exist already.
  void putCaret(int block, int column) {
    QTextCursor cursor(memo.document()->findBlockByNumber(block));
    cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, column);
    memo.setTextCursor(cursor);
  }
  // Counts blocks, the stretches between breaks, not lines wrapped on screen.
  int caretLine() const { return memo.textCursor().blockNumber(); }
  int caretColumn() const { return memo.textCursor().positionInBlock(); }
  QList<qsizetype> lineLengths() const {
    QList<qsizetype> lengths;
    for (const QString& line : memo.Lines()) lengths.append(line.size());
    return lengths;
  }

  // Declared before the memo, so it is built first and destroyed last, and the counter is there
  // for as long as the memo lives.
  BeepCounter beeps;
  TZahloraSynMemo memo;
};

TEST_F(ZahloraSynMemoTest, TypedTextIsFilteredReplacedAndInCapitals) {
  // Four keys: M, ü as UE, @ refused with the one beep, ß as SS. In the widget the replacements
  // end up in capitals, although a single TransformString call appends them as written.
  typeText(&memo, QStringLiteral("mü@ß"));
  EXPECT_EQ(memo.Text(), "MUESS\r\n");
  EXPECT_EQ(beeps.count(), 1);
}

TEST_F(ZahloraSynMemoTest, ThirtySixthCharacterAndCaretMoveToLineTwo) {
  typeText(&memo, QString(35, u'A'));
  EXPECT_EQ(caretLine(), 0);
  typeText(&memo, QStringLiteral("bc"));
  EXPECT_EQ(memo.Lines(), QStringList({QString(35, u'A'), "BC"}));
  EXPECT_EQ(caretLine(), 1);
  EXPECT_EQ(caretColumn(), 2);
  // The reflow is part of the typing's undo step: undo leaves a text the
  // reflow keeps, instead of one it would move again.
  ASSERT_TRUE(memo.document()->isUndoAvailable());
  const QString typed = memo.Text();
  memo.undo();
  EXPECT_NE(memo.Text(), typed);
  // A text whose first line still held 36 characters would fail here, because the reflow would
  // move the last one on.
  EXPECT_EQ(memotext::Reflow(memo.Text(), 4, 35), memo.Text());
}

TEST_F(ZahloraSynMemoTest, EnterOnTheFourthLineBeepsAndInsertsNothing) {
  memo.SetText("L1\r\nL2\r\nL3\r\nL4");
  // The caret stands behind L4, the last line the grid allows, so Enter would need a fifth.
  putCaret(3, 2);
  pressKey(&memo, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  EXPECT_EQ(memo.Text(), "L1\r\nL2\r\nL3\r\nL4");
  EXPECT_EQ(beeps.count(), 1);
}

TEST_F(ZahloraSynMemoTest, EnterMidLineLeavesTheCaretAtTheNewLinesStart) {
  memo.SetText("ABCD");
  putCaret(0, 2);
  pressKey(&memo, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  EXPECT_EQ(memo.Lines(), QStringList({"AB", "CD"}));
  EXPECT_EQ(caretLine(), 1);
  EXPECT_EQ(caretColumn(), 0);
  typeText(&memo, QStringLiteral("x"));
  EXPECT_EQ(memo.Lines(), QStringList({"AB", "XCD"}));
  EXPECT_EQ(beeps.count(), 0);
}

TEST_F(ZahloraSynMemoTest, PastedTextIsCutOnlyByTheNextChangeAndTheClipboardStays) {
  const QString pasted = QString(80, u'p');
  // The clipboard takes ownership of this object, so it is not deleted here. The HTML beside the
  // plain text shows at the end whether the paste replaced the clipboard's content with a filtered
  // text of its own.
  auto* clip = new QMimeData;
  clip->setText(pasted);
  clip->setHtml(QStringLiteral("<b>") + pasted + QStringLiteral("</b>"));
  QGuiApplication::clipboard()->setMimeData(clip);

  pressKey(&memo, Qt::Key_V, Qt::ControlModifier);
  // The 80 characters are cut once: 35 stay and the remaining 45 form a new last line, which the
  // same pass leaves alone.
  EXPECT_EQ(lineLengths(), QList<qsizetype>({35, 45}));
  EXPECT_EQ(memo.Lines().at(0), QString(35, u'P'));

  memo.moveCursor(QTextCursor::End);
  // Enter at the end serves as the next change. The pass it sets off cuts the 45 into 35 and 10,
  // and the break itself leaves no extra line.
  pressKey(&memo, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  EXPECT_EQ(lineLengths(), QList<qsizetype>({35, 35, 10}));

  const QMimeData* after = QGuiApplication::clipboard()->mimeData();
  EXPECT_EQ(after->text(), pasted);
  EXPECT_TRUE(after->hasHtml());
  EXPECT_EQ(beeps.count(), 0);
}

TEST_F(ZahloraSynMemoTest, DroppedRichTextArrivesAsFilteredPlainText) {
  QMimeData data;
  // HTML and plain text differ on purpose, so the result tells which of the two was taken. The ö
  // becomes OE and the tab a blank.
  data.setHtml(QStringLiteral("<i>ignored</i>"));
  data.setText(QStringLiteral("Köln\tHbf"));
  // Enter, move and drop go to the viewport in the order of a real drag. The events hold only a
  // pointer to the data, which therefore has to outlive them.
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(memo.viewport(), &enter);
  QDragMoveEvent move(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(memo.viewport(), &move);
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(memo.viewport(), &drop);
  EXPECT_EQ(memo.Text(), "KOELN HBF\r\n");
}

TEST_F(ZahloraSynMemoTest, SetTextKeepsFourLinesAndOneOfTwoEmptyLines) {
  memo.SetText("1\n2\n3\n4\n5\n6");
  EXPECT_EQ(memo.Text(), "1\r\n2\r\n3\r\n4");
  memo.SetText("A\r\n\r\n\r\nB");
  EXPECT_EQ(memo.Lines(), QStringList({"A", "", "B"}));
  memo.SetText("A\r\n\r\nB");
  EXPECT_EQ(memo.Lines(), QStringList({"A", "B"}));
}

TEST_F(ZahloraSynMemoTest, PuttingBackTheSameTextChangesNothing) {
  memo.SetText("ERSTE ZEILE\r\nZWEITE");
  // Created after the first SetText, so that only later changes count. The second text put back
  // differs in case, in its breaks and in the closing break, but comes to the same content.
  QSignalSpy changes(&memo, &QPlainTextEdit::textChanged);
  memo.SetText(memo.Text());
  memo.SetText("erste zeile\nzweite\n");
  EXPECT_EQ(changes.count(), 0);
}

TEST_F(ZahloraSynMemoTest, EscapeAndDeadKeysOutsideTheSetAreRefused) {
  pressKey(&memo, Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"));
  EXPECT_EQ(beeps.count(), 1);

  // A dead key's character arrives as an input-method commit and not as a key press, so a filter
  // in the key handling alone would let it through.
  QInputMethodEvent deadKey;
  deadKey.setCommitString(QStringLiteral("^"));
  QApplication::sendEvent(&memo, &deadKey);
  EXPECT_EQ(beeps.count(), 2);
  QInputMethodEvent composed;
  composed.setCommitString(QStringLiteral("ü"));
  QApplication::sendEvent(&memo, &composed);
  EXPECT_EQ(memo.Text(), "UE\r\n");
  EXPECT_EQ(beeps.count(), 2);
}

TEST_F(ZahloraSynMemoTest, TabMovesTheFocus) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  memo.setParent(&window);
  layout->addWidget(&memo);
  auto* next = new QLineEdit(&window);
  layout->addWidget(next);
  window.show();
  QApplication::setActiveWindow(&window);
  // Focus can move between widgets only in an active window, so the test stops here if activation
  // fails.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  memo.setFocus();
  QTest::keyClick(&memo, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), next);
  EXPECT_EQ(memo.Text(), "");
  // The memo is a member of the fixture, but a window deletes its children. Without this the memo
  // would be destroyed a second time with the fixture.
  memo.setParent(nullptr);
}

TEST_F(ZahloraSynMemoTest, AFullLineFitsInFixedPitch) {
  EXPECT_TRUE(QFontInfo(memo.font()).fixedPitch());
  EXPECT_EQ(memo.lineWrapMode(), QPlainTextEdit::NoWrap);
  // The first two lines both have 35 characters, one of them all W, the widest case if the font
  // were not fixed pitch.
  memo.SetText(QString(35, u'W') + "\r\nVerwendungszweck Rechnung 2026-0815\r\nKundennummer 4711\r\nDanke");
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(&memo);
  // At the smallest width the layout allows, a line that does not fit would have to scroll, since
  // nothing wraps. A scroll bar maximum of 0 therefore means the full line is visible.
  window.resize(window.minimumSizeHint().width(), 130);
  window.show();
  QApplication::processEvents();
  EXPECT_EQ(memo.horizontalScrollBar()->maximum(), 0);
  controlstest::saveScreenshot(&window, QStringLiteral("ZahloraSynMemo"));
  // addWidget made the window the memo's parent, so it is detached before the window goes.
  memo.setParent(nullptr);
}

}  // namespace

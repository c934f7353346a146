/*
 * Checks an edit field that filters, replaces, cases and limits text, whichever way the text
 * arrives. Typing is refused character by character with a beep, while a paste, a drop or an input
 * method inserts what is left without one, and text set by the program may exceed the maximum
 * length. Further tests cover keys that must reach the dialog, selecting on the first click, and
 * the enter and exit signals. Most tests send events directly to the field, so they don't rely on
 * real input. The clipboard is shared by the process and has to be filled before each paste.
 */
#include "common/controls/VantoEdit.h"

#include "common/controls/ControlsTestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDialog>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

using controlstest::BeepCounter;
using controlstest::middleClick;
using controlstest::triggerContextMenuPaste;
using controlstest::pressKey;
using controlstest::typeText;

namespace {

const QString kDigits = QStringLiteral("0123456789");

struct TypingCase {
  const char* name;
  QString validChars;
  QStringList replacements;
  TVantoEdit::TEditCharCase charCase;
  // Zero means no limit.
  int maxLength;
  QString typed;
  QString expected;
  // One beep for each character refused, whether by the filter or by the length.
  int beeps;
};

class VantoEditTyping : public ::testing::TestWithParam<TypingCase> {};

TEST_P(VantoEditTyping, InsertsFilteredReplacedAndCasedCharacters) {
  const TypingCase& c = GetParam();
  BeepCounter beeps;
  TVantoEdit edit;
  edit.SetValidChars(c.validChars);
  edit.GetCharReplacements() = c.replacements;
  edit.SetCharCase(c.charCase);
  edit.SetMaxLength(c.maxLength);
  typeText(&edit, c.typed);
  EXPECT_EQ(edit.text(), c.expected);
  EXPECT_EQ(beeps.count(), c.beeps);
}

// Replacement comes before the change of case: both letters of "äÄ" match the first line, "ä=ae",
// and the result is then raised to "AEAE". A replacement can also be cut: "xx" leaves one place of
// three, so only the "a" of "ae" fits, and the lost "e" costs one beep.
INSTANTIATE_TEST_SUITE_P(
    Cases, VantoEditTyping,
    ::testing::Values(
        TypingCase{"letterInDigitsEdit", kDigits, {}, TVantoEdit::ecNormal, 0, "a", "", 1},
        TypingCase{"mixedInDigitsEdit", kDigits, {}, TVantoEdit::ecNormal, 0, "1a2b3", "123", 2},
        TypingCase{"noValidCharsTakesAll", "", {}, TVantoEdit::ecNormal, 0, "a-1 ", "a-1 ", 0},
        TypingCase{"blankMappedToNothing", " 0123456789", {" ="}, TVantoEdit::ecNormal, 0, "1 2", "12", 0},
        TypingCase{"umlautReplaced", "", {"ä=ae", "Ä=AE"}, TVantoEdit::ecNormal, 0, "ä", "ae", 0},
        TypingCase{"firstLineWinsWithoutCase", "", {"ä=ae", "Ä=AE"}, TVantoEdit::ecNormal, 0, "Ä", "ae", 0},
        TypingCase{"upperCaseAfterReplacement", "", {"ä=ae", "Ä=AE"}, TVantoEdit::ecUpperCase, 0, "äÄ", "AEAE", 0},
        TypingCase{"sharpSStaysOneCharacter", "", {}, TVantoEdit::ecUpperCase, 3, "aßbc", "AßB", 1},
        TypingCase{"lowerCase", "", {}, TVantoEdit::ecLowerCase, 0, "AbC", "abc", 0},
        TypingCase{"maxLengthRefusesWithBeep", kDigits, {}, TVantoEdit::ecNormal, 2, "123", "12", 1},
        TypingCase{"replacementCutAtMaxLength", "", {"ä=ae"}, TVantoEdit::ecNormal, 3, "xxä", "xxa", 1}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(VantoEdit, ControlKeysPassWithoutBeep) {
  BeepCounter beeps;
  TVantoEdit edit;
  edit.SetValidChars(kDigits);
  typeText(&edit, "123");
  pressKey(&edit, Qt::Key_Backspace, Qt::NoModifier, "\b");
  EXPECT_EQ(edit.text(), "12");
  pressKey(&edit, Qt::Key_Left, Qt::NoModifier);
  // The cursor now stands before the "2", so Delete leaves "1". The event carries a control
  // character that is not a digit, and still no beep may come.
  pressKey(&edit, Qt::Key_Delete, Qt::NoModifier, "\x7f");
  EXPECT_EQ(edit.text(), "1");
  // Escape goes on to the window (it closes dialogs), refused by nobody here.
  EXPECT_FALSE(pressKey(&edit, Qt::Key_Escape, Qt::NoModifier, "\x1b"));
  EXPECT_EQ(beeps.count(), 0);
}

TEST(VantoEdit, EscapeAndEnterStillCloseTheDialog) {
  for (const auto& [key, text, result] : {std::tuple{Qt::Key_Escape, "\x1b", QDialog::Rejected},
                                          std::tuple{Qt::Key_Return, "\r", QDialog::Accepted},
                                          std::tuple{Qt::Key_Enter, "\r", QDialog::Accepted}}) {
    BeepCounter beeps;
    QDialog dialog;
    auto* edit = new TVantoEdit(&dialog);
    edit->SetValidChars(kDigits);
    auto* ok = new QPushButton("OK", &dialog);
    // Enter pressed in the field has to travel on to the dialog, which then clicks its default
    // button.
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(edit);
    layout->addWidget(ok);
    // Neither Rejected (0) nor Accepted (1), so a dialog that was never closed can't pass the
    // check.
    dialog.setResult(-1);
    dialog.show();
    edit->setFocus();
    pressKey(edit, key, Qt::NoModifier, text);
    EXPECT_EQ(dialog.result(), result) << text;
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(beeps.count(), 0);
  }
}

TEST(VantoEdit, TextSetterStoresTheTransformedTextBeyondMaxLength) {
  TVantoEdit edit;
  edit.SetValidChars(kDigits + "ß");
  edit.SetCharCase(TVantoEdit::ecUpperCase);
  edit.SetMaxLength(3);
  int changes = 0;
  QObject::connect(&edit, &QLineEdit::textChanged, [&] { ++changes; });
  // The setter drops the "a" but keeps all five remaining characters despite the limit of three.
  // It does so in one step, with a single change signal.
  edit.SetText("1a2ß34");
  EXPECT_EQ(edit.text(), "12ß34");
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(edit.property("Text").toString(), "12ß34");
}

// Every way text arrives other than typing inserts the filtered text and
// leaves the clipboard as it was.
struct PastePath {
  const char* name;
  std::function<void(TVantoEdit&)> paste;
};

QMimeData* clipboardData(const QString& text) {
  auto* data = new QMimeData;
  data->setText(text);
  // The HTML form is there to notice a field that puts its filtered plain text on the clipboard
  // before pasting, since that would lose it.
  data->setHtml("<b>" + text + "</b>");
  return data;
}

void drop(TVantoEdit& edit) {
  // The events keep only a pointer to this object, so it must live until both have been sent.
  QMimeData data;
  data.setText("12 34-56");
  QDropEvent event(QPointF(edit.width() - 2, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  // Widgets receive a drop only after they accepted the drag's entry.
  QDragEnterEvent enter(QPoint(edit.width() - 2, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&edit, &enter);
  QApplication::sendEvent(&edit, &event);
}

// An input method hands over a whole text at once, without key presses, so the filter for typed
// keys doesn't see it.
void commitInputMethod(TVantoEdit& edit) {
  QInputMethodEvent event;
  event.setCommitString("12 34-56");
  QApplication::sendEvent(&edit, &event);
}

class VantoEditPaste : public ::testing::TestWithParam<PastePath> {};

TEST_P(VantoEditPaste, InsertsFilteredTextAndKeepsTheClipboard) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->setMimeData(clipboardData("12 34-56"));
  // The clipboard takes ownership of the data it is given, so the selection needs an object of its
  // own.
  if (clipboard->supportsSelection()) clipboard->setMimeData(clipboardData("12 34-56"), QClipboard::Selection);
  if (std::string(GetParam().name) == "middleButton" && !clipboard->supportsSelection()) {
    // A separate run on X11 requires it.
    ASSERT_TRUE(qEnvironmentVariableIsEmpty("ZAHLORA_REQUIRE_SELECTION_CLIPBOARD"));
    GTEST_SKIP() << "this platform has no selection clipboard";
  }

  BeepCounter beeps;
  TVantoEdit edit;
  edit.resize(200, 24);
  edit.SetValidChars(kDigits);
  edit.show();
  edit.setFocus();
  GetParam().paste(edit);

  EXPECT_EQ(edit.text(), "123456");
  // Blanks and the "-" were dropped silently. Only typing beeps.
  EXPECT_EQ(beeps.count(), 0);
  const QMimeData* after = clipboard->mimeData();
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(after->text(), "12 34-56");
  EXPECT_EQ(after->html(), "<b>12 34-56</b>");
}

INSTANTIATE_TEST_SUITE_P(
    Paths, VantoEditPaste,
    ::testing::Values(
        PastePath{"ctrlV", [](TVantoEdit& e) { pressKey(&e, Qt::Key_V, Qt::ControlModifier, "\x16"); }},
        PastePath{"shiftInsert", [](TVantoEdit& e) { pressKey(&e, Qt::Key_Insert, Qt::ShiftModifier); }},
        PastePath{"contextMenu", [](TVantoEdit& e) { triggerContextMenuPaste(e); }},
        PastePath{"middleButton", [](TVantoEdit& e) { middleClick(e); }},
        PastePath{"drop", [](TVantoEdit& e) { drop(e); }},
        PastePath{"inputMethod", [](TVantoEdit& e) { commitInputMethod(e); }}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(VantoEdit, PasteReplacesTheSelectionAndRespectsMaxLength) {
  QGuiApplication::clipboard()->setText("9 8 7 6");
  TVantoEdit edit;
  edit.SetValidChars(kDigits);
  edit.SetMaxLength(5);
  edit.SetText("12345");
  // Selects "23". The paste is filtered to "9876", but the three characters that stay leave room
  // for only two of five, so "98" goes between "1" and "45".
  edit.setSelection(1, 2);
  pressKey(&edit, Qt::Key_V, Qt::ControlModifier, "\x16");
  EXPECT_EQ(edit.text(), "19845");
}

// An IBAN field counts only its characters, not the blanks between the groups.
TEST(VantoEdit, UncountedCharactersPassTheLengthLimit) {
  BeepCounter beeps;
  TVantoEdit edit;
  edit.SetMaxLength(7);
  edit.SetUncountedChars(" ");
  // Counts six of seven, since the blank is free. The next blank passes, "5" fills the last place
  // and "6" is refused.
  edit.SetText("AB12 34");
  typeText(&edit, " 5");
  EXPECT_EQ(edit.text(), "AB12 34 5");
  EXPECT_EQ(beeps.count(), 0);
  typeText(&edit, "6");
  EXPECT_EQ(edit.text(), "AB12 34 5");
  EXPECT_EQ(beeps.count(), 1);

  QGuiApplication::clipboard()->setText("X Y Z");
  // Replacing "AB12" leaves " 34 5" with three counted characters. "X Y Z" adds three more, so it
  // fits whole, blanks included.
  edit.setSelection(0, 4);
  pressKey(&edit, Qt::Key_V, Qt::ControlModifier, "\x16");
  EXPECT_EQ(edit.text(), "X Y Z 34 5");
}

TEST(VantoEdit, FirstClickAfterEnteringSelectsAll) {
  TVantoEdit edit;
  edit.resize(200, 24);
  edit.SetText("12345");
  edit.show();
  const auto click = [&] {
    const QPointF pos(20, 5);
    QMouseEvent press(QEvent::MouseButtonPress, pos, edit.mapToGlobal(pos), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&edit, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, pos, edit.mapToGlobal(pos), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&edit, &release);
  };
  // Focus is announced by an event and not by setFocus, so the test doesn't need an active window.
  // The first click after it selects all, and the second only places the cursor.
  QFocusEvent focusIn(QEvent::FocusIn, Qt::MouseFocusReason);
  QApplication::sendEvent(&edit, &focusIn);
  click();
  EXPECT_EQ(edit.selectedText(), "12345");
  click();
  EXPECT_EQ(edit.selectedText(), "");

  edit.SetAutoSelect(false);
  QApplication::sendEvent(&edit, &focusIn);
  click();
  EXPECT_EQ(edit.selectedText(), "");
}

// Coming back from another window or closing a popup also sends focus events, but the user has not
// left the field, so neither signal may come.
TEST(VantoEdit, EnterAndExitIgnoreWindowSwitchesAndPopups) {
  struct Case {
    Qt::FocusReason reason;
    int events;
  };
  for (const Case c : {Case{Qt::TabFocusReason, 1}, Case{Qt::MouseFocusReason, 1}, Case{Qt::OtherFocusReason, 1},
                       Case{Qt::ActiveWindowFocusReason, 0}, Case{Qt::PopupFocusReason, 0}}) {
    TVantoEdit edit;
    int enters = 0;
    int exits = 0;
    QObject::connect(&edit, &TVantoEdit::OnEnter, [&] { ++enters; });
    QObject::connect(&edit, &TVantoEdit::OnExit, [&] { ++exits; });
    QFocusEvent in(QEvent::FocusIn, c.reason);
    QApplication::sendEvent(&edit, &in);
    QFocusEvent out(QEvent::FocusOut, c.reason);
    QApplication::sendEvent(&edit, &out);
    EXPECT_EQ(enters, c.events) << c.reason;
    EXPECT_EQ(exits, c.events) << c.reason;
  }
}

TEST(VantoEdit, TransformStringKeepsControlCharactersAndDropsEscape) {
  TVantoEdit edit;
  edit.SetValidChars(kDigits);
  edit.GetCharReplacements() << "1=one" << "2=";
  // "1" becomes "one", the tab stays, "2" is replaced by nothing, and the blank and "x" are
  // refused. The literal is split because "3" would otherwise be read as part of the hex escape.
  EXPECT_EQ(edit.TransformString("1\t2\x1b" "3 x"), "one\t3");
  // Control characters count as valid although the list holds digits only. Escape, character 27,
  // is the exception.
  EXPECT_TRUE(edit.IsValidChar(QChar(26)));
  EXPECT_FALSE(edit.IsValidChar(QChar(27)));
  // A character dropped between blanks leaves one blank, not two.
  edit.SetValidChars(kDigits + u' ');
  // The two blanks between "3" and "4" both stay, because no character was dropped between them.
  EXPECT_EQ(edit.TransformString("1 x 3  4 \x1b 5"), "one 3  4 5");
}

}  // namespace

/*
 * Checks how a combo box treats text the user enters: refused characters, replacements, letter
 * case and maximum length, in the editable form and in the plain drop-down list. Each test sets up
 * its own box, sends keys or a paste to it, then compares the text and in some tests the beeps as
 * well. The paste test runs once for each way a paste can start. The clipboard is shared by the
 * whole process, so tests that paste fill it first and check afterwards that it is unchanged.
 */
#include "common/controls/VantoComboBox.h"

#include "common/controls/ControlsTestSupport.h"
#include "common/controls/VantoEdit.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <functional>

using controlstest::BeepCounter;
using controlstest::pressKey;
using controlstest::typeText;

namespace {

TEST(VantoComboBox, TypedCharactersPassTheFilter) {
  struct Case {
    QString typed;
    QStringList replacements;
    QString expected;
    int beeps;
  };
  // In "1a2" the "a" is refused with one beep and "12" remains. The line "x=9" also matches "X",
  // so replacements ignore case, and a replaced character doesn't beep.
  for (const Case& c : {Case{"1a2", {}, "12", 1}, Case{"x1", {"x=9"}, "91", 0}, Case{"X", {"x=9"}, "9", 0},
                        Case{"-", {}, "", 1}}) {
    BeepCounter beeps;
    TVantoComboBox combo;
    combo.setEditable(true);
    combo.SetValidChars("0123456789xX");
    // The getter returns a reference, so this assignment changes the box's own list.
    combo.GetCharReplacements() = c.replacements;
    typeText(&combo, c.typed);
    EXPECT_EQ(combo.currentText(), c.expected) << c.typed.toStdString();
    EXPECT_EQ(beeps.count(), c.beeps) << c.typed.toStdString();
  }
}

TEST(VantoComboBox, DropDownListBeepsOnRefusedKeysAndLetsOthersSearch) {
  BeepCounter beeps;
  TVantoComboBox combo;
  combo.addItems({"Austria", "Belgium", "Chile"});
  combo.SetValidChars("ABCabc");
  typeText(&combo, "x");
  EXPECT_EQ(beeps.count(), 1);
  // An accepted key goes on to the list's search by letter, which finds "Belgium". Escape is not
  // among the valid characters either, yet it must pass without a beep.
  typeText(&combo, "b");
  EXPECT_EQ(combo.currentText(), "Belgium");
  EXPECT_EQ(beeps.count(), 1);
  pressKey(&combo, Qt::Key_Escape, Qt::NoModifier, "\x1b");
  EXPECT_EQ(beeps.count(), 1);
}

}  // namespace

namespace {

// Case and length act on typing and pasting; text the program sets is kept whole.
TEST(VantoComboBox, EditPartTypedAndPastedInCaseWithinMaxLength) {
  BeepCounter beeps;
  TVantoComboBox combo;
  combo.setEditable(true);
  combo.SetCharCase(TVantoComboBox::ecUpperCase);
  combo.SetMaxLength(5);
  // Six characters are typed and five fit, so the last one is refused with one beep. The "ß" stays
  // as it is, because its upper-case form would be two letters.
  typeText(&combo, "straße");
  EXPECT_EQ(combo.currentText(), "STRAß");
  EXPECT_EQ(beeps.count(), 1);

  combo.lineEdit()->clear();
  QGuiApplication::clipboard()->setText("abcdefgh");
  pressKey(&combo, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(combo.currentText(), "ABCDE");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "abcdefgh");

  combo.setEditText("a name longer than five");
  EXPECT_EQ(combo.currentText(), "a name longer than five");
}

TEST(VantoComboBox, DropDownComesBeforeTheListOpens) {
  TVantoComboBox combo;
  // The value -1 can't be a count, so it would show that the signal never came. Zero proves that
  // the handler ran before the box had items.
  int countAtDropDown = -1;
  QObject::connect(&combo, &TVantoComboBox::OnDropDown, [&] {
    countAtDropDown = combo.count();
    combo.addItems({"A", "B"});
  });
  combo.showPopup();
  EXPECT_EQ(countAtDropDown, 0);
  EXPECT_EQ(combo.count(), 2);
  combo.hidePopup();
}

}  // namespace

namespace {

// The edit part pastes the way TVantoEdit does, whichever way the text comes:
// filtered, replaced, in case and within MaxLength, the clipboard untouched.
struct ComboPastePath {
  const char* name;
  std::function<void(TVantoComboBox&)> paste;
};

class VantoComboBoxPaste : public ::testing::TestWithParam<ComboPastePath> {};

TEST_P(VantoComboBoxPaste, EditPartFiltersEveryPaste) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->setText("ab-12 x34-567");
  // A middle click pastes from the selection clipboard, which only some platforms have.
  if (clipboard->supportsSelection()) clipboard->setText("ab-12 x34-567", QClipboard::Selection);
  if (std::string(GetParam().name) == "middleButton" && !clipboard->supportsSelection()) {
    ASSERT_TRUE(qEnvironmentVariableIsEmpty("ZAHLORA_REQUIRE_SELECTION_CLIPBOARD"));
    GTEST_SKIP() << "this platform has no selection clipboard";
  }

  BeepCounter beeps;
  TVantoComboBox combo;
  combo.setEditable(true);
  ASSERT_NE(combo.Edit(), nullptr);
  // Set after the edit part exists: it follows the box's settings.
  combo.SetValidChars("0123456789abx");
  combo.GetCharReplacements() = QStringList{"x=Y"};
  combo.SetCharCase(TVantoComboBox::ecUpperCase);
  combo.SetMaxLength(6);
  combo.resize(200, 24);
  combo.show();
  combo.setFocus();
  GetParam().paste(combo);

  // The "-" and the blank are dropped, "x" becomes "Y" and the rest goes to upper case, giving
  // "AB12Y34567", which is cut to six characters. "Y" is not a valid character itself, so the
  // filter looks at the original character and not at its replacement.
  EXPECT_EQ(combo.currentText(), "AB12Y3");
  EXPECT_EQ(clipboard->text(), "ab-12 x34-567");
}

INSTANTIATE_TEST_SUITE_P(
    Paths, VantoComboBoxPaste,
    ::testing::Values(
        ComboPastePath{"ctrlV", [](TVantoComboBox& c) { pressKey(&c, Qt::Key_V, Qt::ControlModifier, "\x16"); }},
        ComboPastePath{"shiftInsert", [](TVantoComboBox& c) { pressKey(&c, Qt::Key_Insert, Qt::ShiftModifier); }},
        ComboPastePath{"contextMenu",
                       [](TVantoComboBox& c) { controlstest::triggerContextMenuPaste(*c.lineEdit()); }},
        ComboPastePath{"middleButton", [](TVantoComboBox& c) { controlstest::middleClick(*c.lineEdit()); }}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(VantoComboBox, EditPartIsTheFilteringEditAlsoWhenSetThroughTheProperty) {
  TVantoComboBox combo;
  EXPECT_EQ(combo.Edit(), nullptr);
  // This reaches the box through Qt's property system instead of a direct call, and the filtering
  // edit must be installed all the same.
  combo.setProperty("editable", true);
  EXPECT_NE(combo.Edit(), nullptr);
  combo.setEditable(false);
  EXPECT_EQ(combo.lineEdit(), nullptr);
}

}  // namespace

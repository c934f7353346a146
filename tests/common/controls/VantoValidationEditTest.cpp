/*
 * Checks how a validating edit turns its text into a state, and how it lays out and feeds its
 * edit, label and state image. Setting or typing a text works out a proposed state from the rule
 * list or the required flag and hands it by reference to OnValidate, whose answer becomes the
 * current state; OnStateChange can still alter it when the state differs. This happens within the
 * call, so tests attach their handlers first and read the result right after SetText. Edit and
 * label are two views of one text, and a style switch carries it over.
 */
#include "common/controls/VantoValidationEdit.h"

#include "common/controls/ValidationIcons.h"
#include "common/controls/ControlsTestSupport.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using controlstest::typeText;

namespace {

struct AutoValidationCase {
  const char* name;
  // Rules of the form pattern=state, tried from the first line on.
  QStringList lines;
  bool required;
  QString text;
  // Expected both as the proposal and as the final state; -1 means that a list was given and no
  // line matched.
  int state;
};

class VantoValidationEditAuto : public ::testing::TestWithParam<AutoValidationCase> {};

TEST_P(VantoValidationEditAuto, GivesTheStateBeforeTheOwnersVerdict) {
  const AutoValidationCase& c = GetParam();
  TVantoValidationEdit edit;
  edit.SetAutoValidationList(c.lines);
  edit.SetRequired(c.required);
  // A value no case's rule produces, so a state that was left alone can be told from one that was
  // set.
  edit.SetCurrentState(99);
  // Stays empty when the handler is not called, which a plain int could not tell from state 0.
  std::optional<int> proposed;
  edit.OnValidate = [&](QObject* sender, int& state) {
    EXPECT_EQ(sender, &edit);
    proposed = state;
  };
  edit.SetText(c.text);
  ASSERT_TRUE(proposed.has_value());
  EXPECT_EQ(*proposed, c.state);
  EXPECT_EQ(edit.CurrentState(), c.state);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VantoValidationEditAuto,
    ::testing::Values(
        AutoValidationCase{"upperS", {"(.*)S=3"}, false, "DE12S", 3},
        AutoValidationCase{"lowerSIgnoresCase", {"(.*)S=3"}, false, "abs", 3},
        AutoValidationCase{"noSNoMatch", {"(.*)S=3"}, false, "DE12", -1},
        AutoValidationCase{"lineWithoutValueGivesPosition", {"^A=4", "^B"}, false, "Bxx", 2},
        AutoValidationCase{"firstMatchWins", {"^A=4", "^A"}, false, "Axx", 4},
        AutoValidationCase{"valueNoIntegerGivesPosition", {"^X=four"}, false, "X", 1},
        AutoValidationCase{"emptyPatternSkipped", {"", "=", "^Y=5"}, false, "Y", 5},
        AutoValidationCase{"matchAnywhere", {"34=4"}, false, "12345", 4},
        AutoValidationCase{"requiredEmpty", {}, true, "", 0},
        AutoValidationCase{"requiredFilled", {}, true, "x", 1},
        AutoValidationCase{"notRequiredKeepsState", {}, false, "x", 99},
        AutoValidationCase{"listOverridesRequired", {"^Z=4"}, true, "", -1}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(VantoValidationEdit, OneValidationPerTextSetOrKey) {
  TVantoValidationEdit edit;
  int validations = 0;
  int changes = 0;
  edit.OnValidate = [&](QObject*, int&) { ++validations; };
  QObject::connect(&edit, &TVantoValidationEdit::OnChange, [&] { ++changes; });
  edit.SetText("abc");
  EXPECT_EQ(validations, 1);
  // The same text again still validates and reports a change.
  edit.SetText("abc");
  EXPECT_EQ(validations, 2);
  typeText(edit.Edit(), "d");
  EXPECT_EQ(validations, 3);
  edit.SetValidationControlStyle(TVantoValidationEdit::vcsLabel);
  edit.SetText("xyz");
  EXPECT_EQ(validations, 5);  // the switch moved the text once, then the set
  // Both events come in pairs, also for the validation caused by the style switch.
  EXPECT_EQ(changes, validations);
}

TEST(VantoValidationEdit, OwnersVerdictAndStateChangeHandlerDecide) {
  TVantoValidationEdit edit;
  edit.SetValidChars("0123456789");
  // The new text is already in place when the handler runs, so it can judge Text() and set the
  // hint that belongs to its verdict.
  edit.OnValidate = [&](QObject*, int& state) {
    state = edit.Text().size() < 3 ? 2 : 4;
    edit.SetImageHint(state == 2 ? "too short" : "wrong");
  };
  int stateChanges = 0;
  // Has the last word: for "123" the owner answers 4, and this handler turns it into 3.
  edit.OnStateChange = [&](QObject*, int& state) {
    ++stateChanges;
    if (state == 4) state = 3;
  };
  // The letter is filtered out before validation, so the owner sees one character and answers 2.
  edit.SetText("1a");
  EXPECT_EQ(edit.Text(), "1");
  EXPECT_EQ(edit.CurrentState(), 2);
  EXPECT_EQ(edit.StateImage()->toolTip(), "too short");
  edit.SetText("12");
  EXPECT_EQ(stateChanges, 1);  // no change, no event
  edit.SetText("123");
  EXPECT_EQ(edit.CurrentState(), 3);
  EXPECT_EQ(stateChanges, 2);
}

TEST(VantoValidationEdit, StateWithoutIconKeepsThePicture) {
  TVantoValidationEdit edit;
  auto* icons = controls::CreateValidationImageList(&edit);
  edit.SetCurrentState(controls::vsError);
  EXPECT_TRUE(edit.StateImage()->pixmap().isNull());  // no list yet
  edit.SetImageList(icons);
  const auto shown = [&] { return edit.StateImage()->pixmap().toImage(); };
  // Compared as QImage, since QPixmap has no equality operator.
  EXPECT_EQ(shown(), icons->Image(controls::vsError).toImage());
  // Neither number has a picture in the list, so the error icon from before must stay.
  for (const int state : {-1, 5}) {
    edit.SetCurrentState(state);
    EXPECT_EQ(shown(), icons->Image(controls::vsError).toImage()) << state;
  }
  edit.SetCurrentState(controls::vsValid);
  EXPECT_EQ(shown(), icons->Image(controls::vsValid).toImage());
  // Freed while the control still refers to it. The next state change must not touch the old list.
  delete icons;
  edit.SetCurrentState(controls::vsNone);  // a freed list is forgotten
  EXPECT_EQ(edit.ImageList(), nullptr);
}

TEST(VantoValidationEdit, LayoutPutsTheSquareImageOnItsSide) {
  TVantoValidationEdit edit;
  edit.resize(200, 24);
  edit.show();
  // The image is a square as high as the control, with a default padding of 8 beside it: 200 - 24
  // - 8 leaves 168 for the edit, and the image starts at 176.
  EXPECT_EQ(edit.Edit()->geometry(), QRect(0, 0, 168, 24));
  EXPECT_EQ(edit.StateImage()->geometry(), QRect(176, 0, 24, 24));
  edit.SetImageAlign(TVantoValidationEdit::viaLeft);
  EXPECT_EQ(edit.StateImage()->geometry(), QRect(0, 0, 24, 24));
  EXPECT_EQ(edit.Edit()->geometry(), QRect(32, 0, 168, 24));
  edit.SetInnerPadding(0);
  // Without padding the edit starts right at the image's edge and gets 200 - 24 = 176.
  EXPECT_EQ(edit.Edit()->geometry(), QRect(24, 0, 176, 24));
}

TEST(VantoValidationEdit, LabelStyleShowsTheTextInAWrappedLabel) {
  TVantoValidationEdit edit;
  edit.resize(200, 24);
  edit.show();
  edit.SetValidChars("abc");
  edit.SetText("abcd");
  // The label is created by the first switch to the label style, not with the control.
  EXPECT_EQ(edit.Label(), nullptr);
  edit.SetValidationControlStyle(TVantoValidationEdit::vcsLabel);
  ASSERT_NE(edit.Label(), nullptr);
  EXPECT_EQ(edit.Label()->text(), "abc");
  EXPECT_TRUE(edit.Label()->wordWrap());
  EXPECT_EQ(edit.Label()->geometry(), QRect(0, 0, 168, 24));
  // The view that is not in use is squeezed to width 0.
  EXPECT_EQ(edit.Edit()->width(), 0);
  edit.SetText("cab!");
  EXPECT_EQ(edit.Text(), "cab");
  // In label style a new text goes to the label alone. The edit keeps its old one until the switch
  // back below hands over "cab".
  EXPECT_EQ(edit.Edit()->text(), "abc");
  edit.SetFocus();
  EXPECT_FALSE(edit.Edit()->hasFocus());
  edit.SetValidationControlStyle(TVantoValidationEdit::vcsEdit);
  EXPECT_EQ(edit.Edit()->text(), "cab");
  EXPECT_EQ(edit.Label()->width(), 0);
}

TEST(VantoValidationEdit, EditColorAndPopupMenuReachEditAndLabel) {
  TVantoValidationEdit edit;
  edit.resize(200, 24);
  edit.show();
  QMenu menu;
  menu.addAction("Own entry");
  edit.SetPopupMenu(&menu);
  // Set before the label exists, so the label must pick up the colour and the menu when it is
  // created.
  edit.SetEditColor(QColor(255, 255, 200));
  edit.SetValidationControlStyle(TVantoValidationEdit::vcsLabel);
  EXPECT_EQ(edit.Edit()->palette().color(QPalette::Base), QColor(255, 255, 200));
  EXPECT_EQ(edit.Label()->palette().color(QPalette::Window), QColor(255, 255, 200));
  for (QWidget* part : {static_cast<QWidget*>(edit.Edit()), static_cast<QWidget*>(edit.Label())}) {
    // Sent directly to the part, with the position in both its own and screen coordinates, as a
    // right click would give it.
    QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(2, 2), part->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(part, &request);
    EXPECT_EQ(QApplication::activePopupWidget(), &menu);
    // Closed before the next round, or the label's check could pass with the menu still open from
    // the edit.
    menu.close();
  }
}

TEST(VantoValidationEdit, SetTextToEmptyControlOnlyFillsAnEmptyOne) {
  TVantoValidationEdit edit;
  EXPECT_TRUE(edit.SetTextToEmptyControl("first"));
  EXPECT_FALSE(edit.SetTextToEmptyControl("second"));
  EXPECT_EQ(edit.Text(), "first");
}

TEST(VantoValidationEdit, ReportsEnterExitAndImageClickAsItself) {
  TVantoValidationEdit edit;
  edit.resize(200, 24);
  edit.SetImageHint("reason");
  int enters = 0, exits = 0, clicks = 0;
  QObject::connect(&edit, &TVantoValidationEdit::OnEnter, [&] { ++enters; });
  QObject::connect(&edit, &TVantoValidationEdit::OnExit, [&] { ++exits; });
  QObject::connect(&edit, &TVantoValidationEdit::OnImageClick, [&] { ++clicks; });
  QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
  QApplication::sendEvent(edit.Edit(), &in);
  // The focus leaves because the window loses activation, which must not count as leaving the
  // control, so exits stays 0.
  QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
  QApplication::sendEvent(edit.Edit(), &out);
  const QPointF pos(3, 3);
  // A release alone is enough to count as a click on the image.
  QMouseEvent release(QEvent::MouseButtonRelease, pos, pos, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(edit.StateImage(), &release);
  EXPECT_EQ(enters, 1);
  EXPECT_EQ(exits, 0);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(edit.property("ImageHint").toString(), "reason");
}

// Pictures for a person to look at, in the build folder.
TEST(VantoValidationEdit, Screenshots) {
  // Parent of the layout, icon lists and controls below, which are freed along with it; the vector
  // merely points to them.
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* icons = controls::CreateValidationImageList(&window);
  const QStringList texts = {"", "DE02120300000000202051", "DE0212", "DE02 S", "DE02120300000000202099"};
  std::vector<TVantoValidationEdit*> edits;
  for (int state = 0; state < 5; ++state) {
    auto* edit = new TVantoValidationEdit(&window);
    edit->SetImageList(icons);
    edit->SetTextHint("Enter the correct IBAN");
    edit->SetText(texts[state]);
    // Must follow SetText, whose validation may set a state of its own.
    edit->SetCurrentState(state);
    edit->setMinimumWidth(260);
    layout->addWidget(edit);
    edits.push_back(edit);
  }
  auto* label = new TVantoValidationEdit(&window);
  label->SetImageList(icons);
  label->SetValidationControlStyle(TVantoValidationEdit::vcsLabel);
  label->SetText("A label that wraps its text onto a second line when it is long");
  label->SetCurrentState(controls::vsValid);
  // Leaves height for a second line of text.
  label->setMinimumSize(260, 36);
  layout->addWidget(label);
  window.show();
  for (int state = 0; state < 5; ++state)
    controlstest::saveScreenshot(edits[state], QString("validation-edit-state-%1").arg(state));
  controlstest::saveScreenshot(label, "validation-edit-label-style");
  controlstest::saveScreenshot(&window, "validation-edits");
  TImageList* large = controls::CreateValidationImageList(&window, 64);
  // One row of five icons, 64 pixels each, so the last is drawn at x = 256.
  QPixmap sheet(5 * 64, 64);
  sheet.fill(Qt::white);
  {
    // The painter has to end before the sheet is saved.
    QPainter painter(&sheet);
    for (int i = 0; i < large->Count(); ++i) painter.drawPixmap(i * 64, 0, large->Image(i));
  }
  controlstest::saveScreenshot(sheet, "validation-icons-64");
}

}  // namespace

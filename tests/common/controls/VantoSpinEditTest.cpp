/*
 * Drives a spin edit with an optional check box through keys, focus events, arrow clicks and
 * program sets, and compares its value, text, beeps and signals. Value and text are checked
 * separately because they may differ while the user types: with a maximum of 20, a typed 25 stays
 * visible while the value is 20. A table covers short actions on a fresh edit, and the tests after
 * it cover limits, focus, the check box and keys inside a dialog. The fixture replaces the beep
 * with a counter, so refused keys can be counted.
 */
#include "common/controls/VantoSpinEdit.h"

#include "common/controls/Beep.h"
#include "common/controls/ControlsTestSupport.h"

#include <QCheckBox>
#include <QDialog>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleOptionSpinBox>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using controlstest::pressKey;
using controlstest::typeText;

namespace {

QLineEdit* lineEditOf(TVantoSpinEdit& edit) { return edit.findChild<QLineEdit*>(); }
// Found by object name, so renaming the box inside the control makes this return null.
QCheckBox* checkBoxOf(TVantoSpinEdit& edit) { return edit.findChild<QCheckBox*>(QStringLiteral("checkBox")); }

// Calls the focus handlers directly without moving the real keyboard focus, so the tests don't
// depend on which window the desktop has activated. The default reason, Tab, counts as a real
// enter or exit.
void sendFocus(TVantoSpinEdit& edit, QEvent::Type type, Qt::FocusReason reason = Qt::TabFocusReason) {
  QFocusEvent event(type, reason);
  QApplication::sendEvent(&edit, &event);
}

// Replaces the whole text as a user does: select all, then type (or delete).
void retype(TVantoSpinEdit& edit, const QString& text) {
  // Typing replaces the selection, but an empty text has no key to type, so Delete has to remove
  // it.
  lineEditOf(edit)->selectAll();
  if (text.isEmpty()) pressKey(&edit, Qt::Key_Delete);
  else typeText(&edit, text);
}

// The arrows sit in different places in different styles, so the style is asked for the rectangle.
// The option is filled by hand to describe a framed spin box with both arrows enabled, and its
// size comes from the edit, which must have its final size before this call.
QPoint arrowCentre(TVantoSpinEdit& edit, QStyle::SubControl arrow) {
  QStyleOptionSpinBox option;
  option.initFrom(&edit);
  option.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown | QStyle::SC_SpinBoxEditField;
  option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
  option.frame = true;
  return edit.style()->subControlRect(QStyle::CC_SpinBox, &option, arrow, &edit).center();
}

class SpinEditTest : public ::testing::Test {
 protected:
  // The function holds a pointer to this fixture, so TearDown has to take it out again before the
  // object is gone.
  void SetUp() override { controls::SetBeepFunction([this] { ++beeps; }); }
  void TearDown() override { controls::SetBeepFunction({}); }

  int beeps = 0;
};

// One action and the state it must leave behind. The value and the text are separate fields
// because some cases expect them to differ, such as value 3 with the text "-".
struct SpinCase {
  const char* name;
  std::function<void(TVantoSpinEdit&)> act;
  int value;
  const char* text;
  int beeps;
};

const SpinCase kSpinCases[] = {
    {"the up key stops at the maximum",
     [](TVantoSpinEdit& e) {
       e.SetMaxValue(20);
       e.SetValue(20);
       pressKey(&e, Qt::Key_Up);
     },
     20, "20", 0},
    {"shift and up adds ten steps",
     [](TVantoSpinEdit& e) {
       // A plain step is 1, so ten steps from 3 give 13.
       e.SetValue(3);
       pressKey(&e, Qt::Key_Up, Qt::ShiftModifier);
     },
     13, "13", 0},
    {"down stops at the minimum while the minimum is lowered for typing",
     [](TVantoSpinEdit& e) {
       e.SetMinValue(3);
       e.SetValue(4);
       // Without this event the minimum would not be lowered and the case would miss its point.
       // The first Down goes from 4 to 3, and the second must not go on to 2.
       sendFocus(e, QEvent::FocusIn);
       pressKey(&e, Qt::Key_Down);
       pressKey(&e, Qt::Key_Down);
     },
     3, "3", 0},
    {"a minus sign is refused while the minimum is 0",
     [](TVantoSpinEdit& e) {
       e.SetValue(7);
       typeText(&e, QStringLiteral("-"));
     },
     7, "7", 1},
    {"with a negative minimum a lone minus sign keeps the value",
     [](TVantoSpinEdit& e) {
       e.SetMinValue(-5);
       e.SetValue(3);
       // A lone minus is not a number yet, so the value stays 3; it is a legal start, so no beep
       // is heard.
       retype(e, QStringLiteral("-"));
     },
     3, "-", 0},
    {"with a negative minimum a negative number is typed",
     [](TVantoSpinEdit& e) {
       e.SetMinValue(-5);
       e.SetValue(3);
       retype(e, QStringLiteral("-2"));
     },
     -2, "-2", 0},
    {"letters are refused, digits and the point pass",
     [](TVantoSpinEdit& e) { retype(e, QStringLiteral("1a2.")); }, 12, "12.", 1},
    {"a typed number above the maximum is held at the maximum",
     [](TVantoSpinEdit& e) {
       e.SetMaxValue(20);
       retype(e, QStringLiteral("25"));
     },
     20, "25", 0},
    {"a fresh edit goes up to 32767", [](TVantoSpinEdit& e) { e.SetValue(40000); }, 32767, "32767", 0},
    {"maximum 0 means no maximum: the value reaches 32766",
     [](TVantoSpinEdit& e) {
       // Setting 5 first makes the 0 a real change of the limit. The ceiling is then 32766, one
       // less than the 32767 of a fresh edit.
       e.SetMaxValue(5);
       e.SetMaxValue(0);
       e.SetValue(40000);
     },
     32766, "32766", 0},
    {"clearing the text sets 0 and leaves the edit empty",
     [](TVantoSpinEdit& e) {
       e.SetValue(9);
       retype(e, QString());
     },
     0, "", 0},
    {"leaving the cleared edit shows the value again",
     [](TVantoSpinEdit& e) {
       e.SetValue(9);
       // The enter comes first so that the later FocusOut ends a real visit; that exit turns the
       // empty text into "0".
       sendFocus(e, QEvent::FocusIn);
       retype(e, QString());
       sendFocus(e, QEvent::FocusOut);
     },
     0, "0", 0},
    {"the text shows the value in units of the factor",
     [](TVantoSpinEdit& e) {
       // 250 divided by 100 is shown as 2, with the remainder dropped from the text only: the
       // value stays 250.
       e.SetFactor(100);
       e.SetValue(250);
     },
     250, "2", 0},
    {"a typed number is multiplied by the factor",
     [](TVantoSpinEdit& e) {
       e.SetFactor(100);
       e.SetValue(250);
       retype(e, QStringLiteral("3"));
     },
     300, "3", 0},
    {"the increment is the arrow step and the value a whole number of steps",
     [](TVantoSpinEdit& e) {
       // 12 is not a whole number of steps of 5, so one step up must end on 15 and not on 17.
       e.SetIncrement(5);
       e.SetValue(12);
       pressKey(&e, Qt::Key_Up);
     },
     15, "15", 0},
};

TEST_F(SpinEditTest, BehavesAsTheTableSays) {
  for (const SpinCase& c : kSpinCases) {
    SCOPED_TRACE(c.name);
    // All cases share one fixture object, so the count has to be reset each time, or the beep of
    // one case would be added to the next.
    beeps = 0;
    TVantoSpinEdit edit;
    c.act(edit);
    EXPECT_EQ(edit.Value(), c.value);
    EXPECT_EQ(lineEditOf(edit)->text(), QString::fromUtf8(c.text));
    EXPECT_EQ(beeps, c.beeps);
  }
}

TEST_F(SpinEditTest, ContradictoryLimitsRaiseAndChangeNothing) {
  TVantoSpinEdit edit;
  edit.SetMaxValue(5);
  try {
    edit.SetMinValue(10);
    // Reached only if the setter did not throw; without it a missing exception would pass
    // unnoticed.
    ADD_FAILURE() << "no exception";
  } catch (const EVantoSpinEditException& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("VantoSpinEdit MinValue (10) is higher than MaxValue (5)"));
  }
  EXPECT_EQ(edit.MinValue(), 0);

  // A maximum of 0 lifts the upper limit, which is why a minimum of 10 is accepted now. It also
  // raises the value to 10, as checked at the end.
  edit.SetMaxValue(0);
  edit.SetMinValue(10);
  try {
    edit.SetMaxValue(4);
    ADD_FAILURE() << "no exception";
  } catch (const EVantoSpinEditException& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("VantoSpinEdit MinValue (10) is higher than MaxValue (4)"));
  }
  EXPECT_EQ(edit.MaxValue(), 0);
  EXPECT_EQ(edit.Value(), 10);
}

TEST_F(SpinEditTest, LeavingTheEditClampsTheValueIntoItsRange) {
  // The copies field: 1 to 20. Focus lowers the minimum so typing is not
  // clamped on the way; leaving brings a typed 0 back to 1.
  TVantoSpinEdit edit;
  edit.SetMaxValue(20);
  edit.SetMinValue(1);
  EXPECT_EQ(edit.Value(), 1);
  sendFocus(edit, QEvent::FocusIn);
  retype(edit, QStringLiteral("0"));
  EXPECT_EQ(lineEditOf(edit)->text(), QStringLiteral("0"));
  // The lowered minimum is internal: the text may show 0 during typing, but Value still answers
  // with the real minimum of 1.
  EXPECT_EQ(edit.Value(), 1) << "a value below the minimum is never handed out";

  // Switching to another window is no exit.
  sendFocus(edit, QEvent::FocusOut, Qt::ActiveWindowFocusReason);
  EXPECT_EQ(lineEditOf(edit)->text(), QStringLiteral("0"));
  EXPECT_EQ(edit.Value(), 1);

  sendFocus(edit, QEvent::FocusOut);
  EXPECT_EQ(edit.Value(), 1);
  EXPECT_EQ(lineEditOf(edit)->text(), QStringLiteral("1"));
}

TEST_F(SpinEditTest, EnterAndExitFollowRealFocusChangesOnly) {
  TVantoSpinEdit edit;
  int enters = 0;
  int exits = 0;
  QObject::connect(&edit, &TVantoSpinEdit::OnEnter, [&] { ++enters; });
  QObject::connect(&edit, &TVantoSpinEdit::OnExit, [&] { ++exits; });
  sendFocus(edit, QEvent::FocusIn, Qt::ActiveWindowFocusReason);
  sendFocus(edit, QEvent::FocusOut, Qt::PopupFocusReason);
  // Neither counter can go below 0, so a sum of 0 proves that both are 0.
  EXPECT_EQ(enters + exits, 0);
  sendFocus(edit, QEvent::FocusIn, Qt::MouseFocusReason);
  sendFocus(edit, QEvent::FocusOut, Qt::TabFocusReason);
  EXPECT_EQ(enters, 1);
  EXPECT_EQ(exits, 1);
}

TEST_F(SpinEditTest, ChangeFiresForTypingAndForProgramSets) {
  TVantoSpinEdit edit;
  int changes = 0;
  QObject::connect(&edit, &TVantoSpinEdit::OnChange, [&] { ++changes; });
  edit.SetValue(4);
  EXPECT_EQ(changes, 1);
  // Typing over the selected text is one change and not a removal followed by an insertion, so the
  // count goes from 1 to 2.
  retype(edit, QStringLiteral("5"));
  EXPECT_EQ(changes, 2);
}

TEST_F(SpinEditTest, SettingCheckedFiresNothingAndAClickOnTheBoxFires) {
  TVantoSpinEdit edit;
  edit.SetShowCheckBox(true);
  int boxClicks = 0;
  QObject::connect(&edit, &TVantoSpinEdit::OnCheckBoxClick, [&] { ++boxClicks; });
  edit.SetChecked(true);
  EXPECT_TRUE(checkBoxOf(edit)->isChecked());
  edit.SetChecked(false);
  EXPECT_FALSE(checkBoxOf(edit)->isChecked());
  EXPECT_EQ(boxClicks, 0);

  // click() acts like a user's click and flips the box: the first ticks it, the second clears it,
  // and each is reported.
  checkBoxOf(edit)->click();
  EXPECT_EQ(boxClicks, 1);
  EXPECT_TRUE(edit.Checked());
  checkBoxOf(edit)->click();
  EXPECT_EQ(boxClicks, 2);
  EXPECT_FALSE(edit.Checked());
}

TEST_F(SpinEditTest, AClearedBoxGreysTheTextAndKeepsTheFocusAway) {
  TVantoSpinEdit edit;
  edit.SetShowCheckBox(true);
  const QPalette palette = edit.palette();
  // Turning the box on leaves it unticked, so the edit starts out greyed. The expected colour
  // comes from the edit's own palette, which keeps the test independent of the theme.
  EXPECT_EQ(lineEditOf(edit)->palette().color(QPalette::Text), palette.color(QPalette::Disabled, QPalette::Text));
  EXPECT_FALSE(edit.CanFocus());
  EXPECT_EQ(edit.focusPolicy(), Qt::NoFocus);
  // The text starts after the box.
  EXPECT_GE(lineEditOf(edit)->textMargins().left(), checkBoxOf(edit)->geometry().right());

  edit.SetChecked(true);
  EXPECT_EQ(lineEditOf(edit)->palette().color(QPalette::Text), palette.color(QPalette::Text));
  EXPECT_TRUE(edit.CanFocus());
  EXPECT_NE(edit.focusPolicy(), Qt::NoFocus);
}

TEST_F(SpinEditTest, AnArrowClickTicksTheBoxThenSteps) {
  TVantoSpinEdit edit;
  edit.resize(120, 26);
  edit.show();
  edit.SetShowCheckBox(true);
  edit.SetValue(5);
  int clicks = 0;
  int boxClicks = 0;
  QObject::connect(&edit, &TVantoSpinEdit::OnCheckBoxClick, [&] { ++boxClicks; });
  QObject::connect(&edit, &TVantoSpinEdit::OnClick, [&] {
    ++clicks;
    // Checked inside the handler because after the click the order of ticking and reporting could
    // no longer be seen.
    EXPECT_TRUE(edit.Checked()) << "the box is ticked before the click is reported";
  });
  controlstest::mouseClick(&edit, arrowCentre(edit, QStyle::SC_SpinBoxUp));
  EXPECT_TRUE(edit.Checked());
  EXPECT_TRUE(checkBoxOf(edit)->isChecked());
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(boxClicks, 1) << "the user switched the value on";
  EXPECT_EQ(edit.Value(), 6);

  // The box is ticked already, so this click only steps from 6 to 5 and the box count stays at 1.
  controlstest::mouseClick(&edit, arrowCentre(edit, QStyle::SC_SpinBoxDown));
  EXPECT_EQ(edit.Value(), 5);
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(boxClicks, 1);
}

TEST_F(SpinEditTest, AnArrowBelowTheMinimumLandsOnTheMinimum) {
  TVantoSpinEdit edit;
  edit.SetMinValue(3);
  edit.SetValue(4);
  sendFocus(edit, QEvent::FocusIn);
  // Two steps down from 4 would give 2, which the minimum lowered by the focus may let through, so
  // the real limit of 3 has to be applied to the step.
  edit.stepBy(-2);
  EXPECT_EQ(edit.Value(), 3);
}

TEST_F(SpinEditTest, EnterAndEscapeStillCloseTheDialog) {
  for (const int key : {Qt::Key_Return, Qt::Key_Escape}) {
    QDialog dialog;
    auto* edit = new TVantoSpinEdit(&dialog);
    auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(edit);
    layout->addWidget(ok);
    dialog.show();
    // A new dialog's result is 0, the same as Rejected. With -1, a dialog that ignored Escape
    // can't pass as rejected.
    dialog.setResult(-1);
    // The keys carry their control characters, as real ones do. These are not digits, yet they
    // must reach the dialog and not be refused with a beep.
    pressKey(edit, key, Qt::NoModifier, key == Qt::Key_Return ? QStringLiteral("\r") : QStringLiteral("\x1b"));
    EXPECT_EQ(dialog.result(), key == Qt::Key_Return ? QDialog::Accepted : QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(beeps, 0);
  }
}

// The settings dialog reads the copies field when Enter presses its default
// button; the edit keeps the focus, so no exit brings the text into range.
TEST_F(SpinEditTest, EnterGivesTheDefaultButtonTheTypedNumberWithinTheLimits) {
  struct Case {
    const char* typed;
    int value;
  };
  // With limits of 1 to 20, "0" and empty text are raised to 1, 7 is kept and 25 is cut to 20. The
  // starting value 5 is none of these results, so a value left unchanged would show.
  for (const Case& c : {Case{"0", 1}, Case{"", 1}, Case{"7", 7}, Case{"25", 20}}) {
    SCOPED_TRACE(c.typed);
    QDialog dialog;
    auto* edit = new TVantoSpinEdit(&dialog);
    edit->SetMaxValue(20);
    edit->SetMinValue(1);
    edit->SetValue(5);
    auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
    ok->setDefault(true);
    // Lies outside the limits, so a button that was never pressed can't look like a valid reading.
    int read = -1;
    QObject::connect(ok, &QPushButton::clicked, &dialog, [&] {
      // Read in the handler, before accept closes the dialog, because the value must already be in
      // range when the button is pressed.
      read = edit->Value();
      dialog.accept();
    });
    int exits = 0;
    QObject::connect(edit, &TVantoSpinEdit::OnExit, [&] { ++exits; });
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(edit);
    layout->addWidget(ok);
    dialog.show();
    sendFocus(*edit, QEvent::FocusIn);
    retype(*edit, QString::fromLatin1(c.typed));
    pressKey(edit, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(read, c.value);
    EXPECT_EQ(lineEditOf(*edit)->text(), QString::number(c.value));
    // Confirms that the text was corrected by the Enter key itself and not by an exit.
    EXPECT_EQ(exits, 0);
  }
}

TEST_F(SpinEditTest, Screenshots) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* plain = new TVantoSpinEdit(&window);
  plain->SetMaxValue(20);
  plain->SetMinValue(1);
  plain->SetValue(3);
  auto* ticked = new TVantoSpinEdit(&window);
  ticked->SetShowCheckBox(true);
  ticked->SetChecked(true);
  ticked->SetValue(150);
  auto* cleared = new TVantoSpinEdit(&window);
  cleared->SetShowCheckBox(true);
  cleared->SetValue(150);
  // Nothing is compared here; the picture puts the three looks together: no box, a ticked box, and
  // an unticked box with its text greyed.
  for (TVantoSpinEdit* edit : {plain, ticked, cleared}) layout->addWidget(edit);
  window.resize(160, 100);
  window.show();
  controlstest::saveScreenshot(&window, QStringLiteral("VantoSpinEdit"));
}

}  // namespace

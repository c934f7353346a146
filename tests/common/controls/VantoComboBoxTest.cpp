#include "common/controls/VantoComboBox.h"

#include "common/controls/ControlsTestSupport.h"

#include <QLineEdit>

#include <gtest/gtest.h>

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
  for (const Case& c : {Case{"1a2", {}, "12", 1}, Case{"x1", {"x=9"}, "91", 0}, Case{"X", {"x=9"}, "9", 0},
                        Case{"-", {}, "", 1}}) {
    BeepCounter beeps;
    TVantoComboBox combo;
    combo.setEditable(true);
    combo.SetValidChars("0123456789xX");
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
  typeText(&combo, "b");
  EXPECT_EQ(combo.currentText(), "Belgium");
  EXPECT_EQ(beeps.count(), 1);
  pressKey(&combo, Qt::Key_Escape, Qt::NoModifier, "\x1b");
  EXPECT_EQ(beeps.count(), 1);
}

}  // namespace

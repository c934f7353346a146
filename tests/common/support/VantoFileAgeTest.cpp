/*
 * Checks a list of age limits in days and the widget that edits it. The list turns its limits into
 * labels and SQL date conditions, can keep itself free of duplicates, reports changes by signal
 * and survives a round trip through the settings store. The editor shows the limits as rows of a
 * number and a unit, and changes to a row go straight into the list. The editor tests therefore
 * act on the widgets first and then read the list as text. The last limit gets no row of its own.
 */
#include "common/support/VantoFileAge.h"

#include "common/controls/ControlsTestSupport.h"
#include "common/controls/VantoSpinEdit.h"
#include "common/settings/SettingsSerializer.h"
#include "common/settings/VantoRTTIUtils.h"
#include "common/settings/VantoXMLUtils.h"
#include "platform/Clock.h"

#include <QComboBox>
#include <QLayout>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

std::unique_ptr<TFileAges> defaultAges() {
  auto ages = std::make_unique<TFileAges>();
  ages->InitWithDefaultValues();
  return ages;
}

// Gives a row as number and unit, such as "1 Week(s)". The cast is unchecked, so Row must really
// be a TSpinComboIntervalEditor, as the rows of a TFileAges editor are.
QString rowText(TDistributionIntervalEditor* Row) {
  auto* row = static_cast<TSpinComboIntervalEditor*>(Row);
  return QStringLiteral("%1 %2").arg(row->SpinEdit()->Value()).arg(row->ComboBox()->currentText());
}

QStringList rowTexts(const TDistributionListEditor& Editor) {
  QStringList texts;
  for (int i = 0; i < Editor.RowCount(); ++i) texts.append(rowText(Editor.Row(i)));
  return texts;
}

}  // namespace

// The conversion is approximate: 100 days become 14 weeks although those are only 98 days, and 400
// days become 13 months rather than a year and a rest. The rows around 28 mark a switch of unit:
// 27 stays in days, 28 is 4 weeks and 29 is already 1 month.
TEST(VantoFileAge, DaysAreShownInTheirNaturalUnit) {
  const struct {
    qint64 days;
    qint64 count;
    TFileAges::TDateUnit unit;
    const char* label;
  } cases[] = {
      {0, 0, TFileAges::duDays, "0 Days"},       {1, 1, TFileAges::duDays, "1 Day"},
      {14, 2, TFileAges::duWeeks, "2 Weeks"},    {27, 27, TFileAges::duDays, "27 Days"},
      {28, 4, TFileAges::duWeeks, "4 Weeks"},    {29, 1, TFileAges::duMonths, "1 Month"},
      {30, 1, TFileAges::duMonths, "1 Month"},   {100, 14, TFileAges::duWeeks, "14 Weeks"},
      {182, 6, TFileAges::duMonths, "6 Months"}, {365, 1, TFileAges::duYears, "1 Year"},
      {400, 13, TFileAges::duMonths, "13 Months"}, {730, 2, TFileAges::duYears, "2 Years"},
      {7, 1, TFileAges::duWeeks, "1 Week"},      {3, 3, TFileAges::duDays, "3 Days"},
  };
  for (const auto& c : cases) {
    // No row expects -1, so a count that was never set is noticed.
    qint64 count = -1;
    TFileAges::TDateUnit unit = TFileAges::duYears;
    TFileAges::FileAgeFromDays(c.days, count, unit);
    EXPECT_EQ(count, c.count) << c.days;
    EXPECT_EQ(unit, c.unit) << c.days;
    EXPECT_EQ(TFileAges::FileAgeLabelFromDays(c.days), QLatin1String(c.label));
  }
}

TEST(VantoFileAge, DefaultBucketsWithLabelsAndSqlConditions) {
  const auto ages = defaultAges();
  // The final 2147483647, the largest signed 32-bit integer, is the open end. Its bucket takes its
  // label, "> 2 Years", from the limit before it.
  EXPECT_EQ(ages->AsString(), QStringLiteral("1;7;30;182;365;730;2147483647"));
  const QStringList labels = {"1 Day",       "1 Day - 1 Week",     "1 Week - 1 Month", "1 Month - 6 Months",
                              "6 Months - 1 Year", "1 Year - 2 Years", "> 2 Years"};
  ASSERT_EQ(ages->Count(), labels.size());
  for (int i = 0; i < ages->Count(); ++i) EXPECT_EQ(ages->GetLabel(i), labels[i]);

  // 2024-01-01 12:00 is day 45292.5.
  const platform::ScopedFixedClock clock(QDateTime(QDate(2024, 1, 1), QTime(12, 0)));
  // Each limit is subtracted from now: 45292.5 - 1 = 45291.5, 45292.5 - 7 = 45285.5 and 45292.5 -
  // 730 = 44562.5. A date exactly on a border belongs to the younger bucket. The first bucket has
  // no upper bound and the last no lower one.
  EXPECT_EQ(ages->SQLFilter(0, QStringLiteral("d")), QStringLiteral(" (d >= 45291.5) "));
  EXPECT_EQ(ages->SQLFilter(1, QStringLiteral("d")), QStringLiteral(" (d < 45291.5) and (d >= 45285.5) "));
  EXPECT_EQ(ages->SQLFilter(6, QStringLiteral("d")), QStringLiteral(" (d < 44562.5) "));
}

TEST(VantoFileAge, TheListKeepsOrderRefusesDuplicatesAndReportsChanges) {
  const auto ages = defaultAges();
  QSignalSpy changes(ages.get(), &TIntegerList::OnChange);
  // A refused duplicate returns -1 instead of an index and must not raise the change signal.
  EXPECT_EQ(ages->Add(7), -1);
  EXPECT_EQ(changes.count(), 0);
  EXPECT_EQ(ages->AsString(), QStringLiteral("1;7;30;182;365;730;2147483647"));
  EXPECT_EQ(ages->Add(14), 2);  // its place after sorting
  EXPECT_EQ(changes.count(), 1);

  // A plain TIntegerList starts out accepting duplicates and keeps the order of insertion.
  TIntegerList list;
  list.Add(5);
  list.Add(3);
  list.Add(5);
  list.Add(1);
  EXPECT_EQ(list.AsString(), QStringLiteral("5;3;5;1"));
  // Forbidding duplicates also cleans up what is already there: 5;3;5;1 is sorted and loses its
  // second 5.
  list.SetDuplicates(false);
  EXPECT_EQ(list.AsString(), QStringLiteral("1;3;5"));
  list.SetAsString(QStringLiteral("9;\"2\";9;4"));
  EXPECT_EQ(list.AsString(), QStringLiteral("9;2;4")) << "still without duplicates, in the given order";
  EXPECT_THROW(list.SetAsString(QStringLiteral("1;x")), EConvertError);
  // An empty text means an empty list, not a number that fails to convert.
  list.SetAsString(QString());
  EXPECT_EQ(list.Count(), 0);
}

TEST(VantoFileAge, ListErrorsAndGrowth) {
  TIntegerList list;
  const struct {
    int adds;
    int capacity;
  } growth[] = {{1, 4}, {5, 8}, {9, 12}, {13, 28}, {61, 76}, {77, 95}};
  // The list is not reset between the rows, so it grows steadily to 77 values. The capacity rises
  // by 4 up to 12, then by 16 (28, 44, 60, 76), and from 76 by a quarter: 76 + 19 = 95.
  for (const auto& g : growth) {
    while (list.Count() < g.adds) list.Add(list.Count());
    EXPECT_EQ(list.Capacity(), g.capacity) << g.adds << " values";
  }
  // Turns the outcome of an action into text. Only EListError is caught; another exception type
  // escapes and fails the test.
  const auto message = [](const std::function<void()>& action) {
    try {
      action();
    } catch (const EListError& e) {
      return e.Message();
    }
    return QStringLiteral("no error");
  };
  // With 77 values the valid indexes are 0 to 76, so 77 is the first one outside.
  EXPECT_EQ(message([&] { list.Items(77); }), QStringLiteral("List index out of bounds (77)"));
  EXPECT_EQ(message([&] { list.Delete(-1); }), QStringLiteral("List index out of bounds (-1)"));
  // A capacity below the present count of 77 would cut off values, so it is refused.
  EXPECT_EQ(message([&] { list.SetCapacity(10); }), QStringLiteral("List capacity out of bounds (10)"));
  EXPECT_EQ(message([&] { list.SetCapacity(134217728); }), QStringLiteral("List capacity out of bounds (134217728)"));
  EXPECT_EQ(message([&] { list.SetCount(-1); }), QStringLiteral("List count out of bounds (-1)"));
  list.Clear();
  EXPECT_EQ(list.Capacity(), 0);
}

TEST(VantoFileAge, BucketsSurviveTheSettings) {
  EXPECT_NE(TSettingsClasses::Find(QStringLiteral("TFileAges")), nullptr);
  EXPECT_NE(TSettingsClasses::Find(QStringLiteral("TDistributionList")), nullptr);
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("ages.config"));
  auto ages = defaultAges();
  // The extra limit makes the list differ from the defaults, so the text read back can only come
  // from the file.
  ages->Add(90);
  {
    // The inner block ends this store before a second one opens the same file, so the values
    // really pass through the disk.
    TXMLOptionsReaderWriter store(file);
    SaveObject(ages.get(), store, QStringLiteral("Ages"));
    store.Flush(false);
  }
  TXMLOptionsReaderWriter store(file);
  TFileAges restored;
  LoadObject(&restored, store, QStringLiteral("Ages"));
  EXPECT_EQ(restored.AsString(), QStringLiteral("1;7;30;90;182;365;730;2147483647"));

  TIntegerList copy;
  copy.Assign(&restored);
  EXPECT_EQ(copy.AsString(), restored.AsString());
  QObject other;
  EXPECT_THROW(copy.Assign(&other), EConvertError);
}

TEST(VantoFileAge, TheEditorShowsOneRowPerLimitAndWritesEveryChangeBack) {
  const auto ages = defaultAges();
  // Created without a parent, so the unique_ptr is the only owner.
  std::unique_ptr<TDistributionListEditor> editor(ages->CreateEditor(nullptr));
  ASSERT_TRUE(editor);
  editor->resize(360, 240);
  editor->show();
  // Seven limits give six rows; the open end is left out.
  EXPECT_EQ(rowTexts(*editor), QStringList({"1 Day(s)", "1 Week(s)", "1 Month(s)", "6 Month(s)", "1 Year(s)",
                                            "2 Year(s)"}));
  // Filling the rows from the list does not count as a modification.
  EXPECT_FALSE(editor->Modified());
  controlstest::saveScreenshot(editor.get(), QStringLiteral("FileAgesEditor"));
  QSignalSpy changes(editor.get(), &TDistributionListEditor::OnChange);

  // "+" adds a row of the same value, below the one it belongs to, with the focus.
  editor->activateWindow();
  QTest::mouseClick(editor->Row(1)->AddButton(), Qt::LeftButton);
  ASSERT_EQ(editor->RowCount(), 7);
  EXPECT_EQ(rowText(editor->Row(2)), QStringLiteral("1 Week(s)"));
  EXPECT_TRUE(editor->Modified());
  EXPECT_EQ(changes.count(), 1);
  EXPECT_EQ(ages->AsString(), QStringLiteral("1;7;30;182;365;730;2147483647"));  // no duplicates

  // Typing into a row and choosing a unit reach the list.
  auto* row = static_cast<TSpinComboIntervalEditor*>(editor->Row(2));
  // The row goes from 1 to 3 weeks, then to 3 months. The combo box index equals the TDateUnit
  // value, which is why the enum can select the entry.
  row->SpinEdit()->SetValue(3);
  row->ComboBox()->setCurrentIndex(TFileAges::duMonths);
  // A month counts as slightly more than 30 days, so 3 months give 91 and not 90. The list sorts
  // 91 behind 30 although the row still stands above the one for 1 month.
  EXPECT_EQ(row->Value(), 91);
  EXPECT_EQ(ages->AsString(), QStringLiteral("1;7;30;91;182;365;730;2147483647"));
  row->ComboBox()->setCurrentIndex(TFileAges::duYears);
  EXPECT_EQ(row->Value(), 1096);  // 3 × 365.24
  row->ComboBox()->setCurrentIndex(TFileAges::duDays);
  // A row outside an editor has to get its controls by hand. Index -1 is a combo box without a
  // selection, and its Value must raise instead of returning a number.
  TFileAgeIntervalEditor lone;
  lone.CreateControls();
  lone.ComboBox()->setCurrentIndex(-1);
  try {
    lone.Value();
    ADD_FAILURE() << "a row without unit has a value";
  } catch (const EVantoException& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Unknown TDateValue: -1"));
  }

  // "-" removes its row, but never the last one.
  QTest::mouseClick(editor->Row(2)->DeleteButton(), Qt::LeftButton);
  EXPECT_EQ(editor->RowCount(), 6);
  EXPECT_EQ(ages->AsString(), QStringLiteral("1;7;30;182;365;730;2147483647"));
  while (editor->RowCount() > 1) QTest::mouseClick(editor->Row(0)->DeleteButton(), Qt::LeftButton);
  // One more click on the only remaining row has to change nothing.
  QTest::mouseClick(editor->Row(0)->DeleteButton(), Qt::LeftButton);
  EXPECT_EQ(editor->RowCount(), 1);
  // The open end stays in the list even though no row stands for it.
  EXPECT_EQ(ages->AsString(), QStringLiteral("730;2147483647"));
  // "+" on the only row.
  QTest::mouseClick(editor->Row(0)->AddButton(), Qt::LeftButton);
  EXPECT_EQ(editor->RowCount(), 2);
  EXPECT_EQ(rowTexts(*editor), QStringList({"2 Year(s)", "2 Year(s)"}));
  EXPECT_EQ(ages->AsString(), QStringLiteral("730;2147483647"));
}

TEST(VantoFileAge, ResortOrdersTheRowsByValue) {
  auto ages = std::make_unique<TFileAges>();
  // Here 99 is the last limit and so gets no row, although it is an ordinary number: the editor
  // goes by position, not by value.
  ages->SetAsString(QStringLiteral("14;30;99"));
  TFileAgesEditor editor(ages.get());
  editor.show();
  ASSERT_EQ(editor.RowCount(), 2);
  // The first row turns from 2 weeks (14 days) into 56 days and now exceeds the 30 below it. Rows
  // keep their places while being edited; only Resort moves them.
  static_cast<TSpinComboIntervalEditor*>(editor.Row(0))->SpinEdit()->SetValue(8);  // 8 weeks
  EXPECT_EQ(rowTexts(editor), QStringList({"8 Week(s)", "1 Month(s)"}));
  editor.Resort();
  EXPECT_EQ(rowTexts(editor), QStringList({"1 Month(s)", "8 Week(s)"}));
  // The row index and the place in the layout are separate orders, and Resort has to change both.
  EXPECT_LT(editor.widget()->layout()->indexOf(editor.Row(0)), editor.widget()->layout()->indexOf(editor.Row(1)));
  EXPECT_EQ(ages->AsString(), QStringLiteral("30;56;99"));
}

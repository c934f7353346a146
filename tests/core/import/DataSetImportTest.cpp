// The data-set import component and its wizard, worked by scripts.

#include "ImportTestSupport.h"

#include "core/import/VantoDataSetImport.h"
#include "platform/tables/TableSourceError.h"
#include "platform/tables/TableSources.h"

#include <QCheckBox>
#include <QRadioButton>

namespace {

using namespace importtest;
using platform::Registry;
using platform::RegRoot;

// The letters count from 1 and have no zero digit: 26 is Z, 27 starts again as AA, 702 = 26 * 26 +
// 26 is ZZ, and 703 is the first number with three letters. Zero and negative numbers give an
// empty text.
TEST(ImportFieldsTest, ColumnLettersCountLikeSpreadsheetColumns) {
  const std::pair<int, const char*> cases[] = {{-1, ""}, {0, ""},    {1, "A"},   {2, "B"},    {26, "Z"},
                                               {27, "AA"}, {52, "AZ"}, {53, "BA"}, {702, "ZZ"}, {703, "AAA"}};
  for (const auto& [n, letters] : cases) EXPECT_EQ(ColumnLetters(n), QLatin1String(letters)) << n;
}

TEST(ImportFieldsTest, InvalidCharsKeepWholeCharactersOnceInOrder) {
  TImportFields fields;
  TImportField& field = fields.Add(QStringLiteral("Name"), QStringLiteral("traRecipientName1"));
  // A field added with just a name and a target starts with a width of 120 and an invalid variant
  // as its default value, which is how "no default" differs from an empty text.
  EXPECT_EQ(field.Width(), 120);
  EXPECT_FALSE(field.DefaultValue().isValid());
  // The text is a set of single characters, not a pattern, so "a-z" means "a", "-" and "z". It
  // reads back without the second "z" and in code point order: "-" (0x2D), "a" (0x61), "z" (0x7A),
  // "Ł" (0x141). With that set "Łódź-Anna" loses "Ł", "-" and the last "a", while "d", "n" and the
  // capital "A" stay.
  field.SetInvalidChars(QStringLiteral("zŁa-z"));
  EXPECT_EQ(field.InvalidChars(), QStringLiteral("-azŁ"));
  // "Ł" (U+0141) is not "A" (U+0041), though both end in the byte 0x41.
  EXPECT_EQ(field.WithoutInvalidChars(QStringLiteral("Łódź-Anna")), QStringLiteral("ódźAnn"));
  EXPECT_EQ(fields.Add().GetDisplayName(), QStringLiteral("TImportField"));
}

class DataSetImportTest : public ImportTestBase {
 protected:
  // A component with `count` fields named F0, F1, ...
  static std::unique_ptr<TVantoDataSetImport> component(int count, bool domestic = false) {
    // The domestic variant is held through the base class, so the tests run both kinds by the same
    // code.
    std::unique_ptr<TVantoDataSetImport> import =
        domestic ? std::make_unique<TVantoDataSetImportDTA>() : std::make_unique<TVantoDataSetImport>();
    // Field numbers count from 0 here, as do ColumnBoxes and ConstantEdits in the wizard, so F0
    // belongs to ColumnBoxes[0].
    for (int i = 0; i < count; ++i) import->ImportFields().Add(QStringLiteral("F%1").arg(i), QString());
    import->RegKey = QStringLiteral("Software\\Test");
    import->SaveSettings = true;
    return import;
  }
  // Runs the import and collects the rows as texts ("<unassigned>" for none).
  std::pair<TImportResult, QList<QStringList>> run(TVantoDataSetImport& import) {
    QList<QStringList> rows;
    import.OnRowOutput = [&](QVariantList& row) {
      QStringList texts;
      // An invalid variant gets a text of its own, because toString() would make it look the same
      // as an empty cell.
      for (const QVariant& v : row) texts.append(v.isValid() ? v.toString() : QStringLiteral("<unassigned>"));
      rows.append(texts);
    };
    const TImportResult result = import.Execute();
    return {result, rows};
  }
  // The component is given "Software\\Test" as its key and keeps its choices in the subkey
  // "Import", so that is the key to look for.
  bool registryHasImportKey() {
    return Registry::keyExists(RegRoot::CurrentUser, QStringLiteral("Software\\Test\\Import"));
  }
};

TEST_F(DataSetImportTest, TheDelimiterIsTheMostFrequentInTheFirstLineWithText) {
  // In the first case three semicolons beat one comma, and the second line is not counted. In the
  // next one the empty line and the line of blanks are passed over, leaving one colon against one
  // comma. In the last, two tabs beat one semicolon, and the box shows the tab with its label.
  const std::pair<const char*, const char*> cases[] = {
      {"a;b;c;d,e\n1;2;3;4\n", ";"},
      {"\n   \na:b,c\n", ":"},  // a tie: the earlier item wins
      {"a,b,c\n", ","},
      {"a\tb\tc;d\n", "\t (Tabulator)"},
  };
  for (const auto& [text, expected] : cases) {
    const QString file = writeText(QStringLiteral("d.csv"), QString::fromUtf8(text));
    QString detected;
    // The delimiter is read right after SetPath and without OK, so the detection has to be
    // finished when the path is set.
    wizard = [&](TVantoDataSetImportForm& form) {
      control<TVantoPathEdit>(form, "edt_filepath")->SetPath(file);
      detected = control<QComboBox>(form, "cmb_delimiter")->currentText();
      return int(QDialog::Rejected);
    };
    auto import = component(1);
    // A rejected wizard ends Execute() before any import. The component has a key and SaveSettings
    // is on, so the missing registry key checked after the loop is due to the cancelling and not
    // to the setup.
    EXPECT_EQ(import->Execute(), TImportResult::NotStarted);
    EXPECT_EQ(detected, QString::fromUtf8(expected)) << text;
  }
  // Cancelling the wizard writes nothing to the registry.
  EXPECT_FALSE(registryHasImportKey());
}

TEST_F(DataSetImportTest, IgnoredLinesChooseTheHeaderAndTheFirstRow) {
  const QString file = writeText(QStringLiteral("h.csv"), QStringLiteral("Name;Betrag\nAnna;1\n\nBernd;2\n"));
  struct Case {
    int ignore;
    QStringList captions;
    QList<QStringList> rows;
    QList<int> rowNumbers;
    QList<bool> gaveCaptions;
  };
  const Case cases[] = {
      // Without ignored lines the header line is handed out too, marked as
      // the line of the captions: the user of the component decides.
      {0,
       {"Nicht importieren", "Name", "Betrag"},
       {{"Name", "Betrag"}, {"Anna", "1"}, {"Bernd", "2"}},
       {1, 2, 4},
       {true, false, false}},
      {1, {"Nicht importieren", "Name", "Betrag"}, {{"Anna", "1"}, {"Bernd", "2"}}, {2, 4}, {false, false}},
      {2, {"Nicht importieren", "Anna", "1"}, {{"Bernd", "2"}}, {4}, {false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ignore);
    QStringList captions;
    wizard = [&](TVantoDataSetImportForm& form) {
      // The number of ignored lines is set before the file is picked here, while other tests set
      // it afterwards; both orders have to work.
      control<TVantoSpinEdit>(form, "edt_ignorelines")->SetValue(c.ignore);
      return pickFileAndOk(form, file, [&](TVantoDataSetImportForm& f) {
        // Item 0 of a column box is "Nicht importieren", so the index of an item is also the
        // number of its column, counted from 1. The captions are copied here, while the wizard
        // still exists.
        captions = items(f.ColumnBoxes[0]);
        choose(f, 0, 1);
        choose(f, 1, 2);
      });
    };
    // SaveSettings is turned off for these runs, so no pass leaves choices in the registry for the
    // next one.
    auto import = component(2);
    import->SaveSettings = false;
    QList<int> rowNumbers;
    QList<bool> gaveCaptions;
    import->OnNewRow = [&, &source = *import](int) {
      // Both values describe the row being handled at this moment, so they are collected during
      // the event and not after the import. The handler captures the component by reference, not
      // the pointer that owns it.
      rowNumbers << source.SourceRowNo();
      gaveCaptions << source.RowGaveCaptions();
    };
    const auto [result, rows] = run(*import);
    EXPECT_EQ(result, TImportResult::Done);
    EXPECT_EQ(captions, c.captions);
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(rowNumbers, c.rowNumbers);
    EXPECT_EQ(gaveCaptions, c.gaveCaptions);
  }
}

TEST_F(DataSetImportTest, ConstantsDefaultsQuotedFieldsBlankLinesAndTheCountLimit) {
  // The comma between the quotes belongs to the name and does not split it. After the header come
  // six lines with data and two blank ones, so a limit of five rows ends with "D" and leaves out
  // "E".
  const QString file = writeText(QStringLiteral("c.csv"),
                                 QStringLiteral("Name,Ort\n\"Meier, Hans\",Bonn\n\n  \nAnna,Köln\nB,X\nC,Y\nD,Z\nE,W\n"));
  wizard = [&](TVantoDataSetImportForm& form) {
    return pickFileAndOk(form, file, [&](TVantoDataSetImportForm& f) {
      control<TVantoSpinEdit>(f, "edt_ignorelines")->SetValue(1);
      choose(f, 0, 1);
      choose(f, 1, 2);
      f.ConstantEdits[1]->setText(QStringLiteral("0815"));  // wins over the chosen column
      auto* count = control<TVantoSpinEdit>(f, "edt_importlinecount");
      count->SetChecked(true);
      count->SetValue(5);
    });
  };
  // The four fields cover the four ways to a value: a column, a constant that beats a column, a
  // default value, and nothing at all for the last one.
  auto import = component(4);
  import->ImportFields()[2].SetDefaultValue(QStringLiteral("EUR"));
  QList<QVariant> cells;
  import->OnCellOutput = [&](QVariant& value) {
    cells.append(value);
    value = QStringLiteral("changed");  // a copy: the row keeps its value
  };
  const auto [result, rows] = run(*import);
  EXPECT_EQ(result, TImportResult::Done);
  const QList<QStringList> expected = {
      {"Meier, Hans", "0815", "EUR", "<unassigned>"}, {"Anna", "0815", "EUR", "<unassigned>"},
      {"B", "0815", "EUR", "<unassigned>"},          {"C", "0815", "EUR", "<unassigned>"},
      {"D", "0815", "EUR", "<unassigned>"}};
  EXPECT_EQ(rows, expected);  // blank lines neither imported nor counted
  // Five rows with three filled fields each make 15 cells. The fourth field has no value, and
  // OnCellOutput is not raised for it.
  EXPECT_EQ(cells.size(), 15);
  EXPECT_EQ(import->RowsImported(), 5);
}

TEST_F(DataSetImportTest, StoredChoicesServeAnImportWithoutTheWizard) {
  const QString first = writeText(QStringLiteral("erst.csv"), QStringLiteral("x;Name;Betrag\n1;Anna;5\n"));
  const QString second = writeText(QStringLiteral("zweit.csv"), QStringLiteral("x;Name;Betrag\n2;Bernd;7\n3;Carl;8\n"));
  wizard = [&](TVantoDataSetImportForm& form) {
    return pickFileAndOk(form, first, [&](TVantoDataSetImportForm& f) {
      control<TVantoSpinEdit>(f, "edt_ignorelines")->SetValue(1);
      // Columns 2 and 3 are chosen and column 1 is left out, so stored numbers that were mixed up
      // with field numbers would show in the result.
      choose(f, 0, 2);
      choose(f, 1, 3);
      f.ConstantEdits[2]->setText(QStringLiteral("fest"));
    });
  };
  auto import = component(3);
  EXPECT_EQ(run(*import).second, (QList<QStringList>{{"Anna", "5", "fest"}}));
  EXPECT_EQ(Registry::readString(RegRoot::CurrentUser, QStringLiteral("Software\\Test\\Import"), QStringLiteral("Path")),
            first);
  // The value name carries the field number counted from 0, the data the column number counted
  // from 1: field 1 takes column 3, "Betrag".
  EXPECT_EQ(Registry::readDword(RegRoot::CurrentUser, QStringLiteral("Software\\Test\\Import"), QStringLiteral("Col1")),
            3u);

  // With no script set, the modal runner of the fixture reports a failure for any dialog that
  // opens.
  wizard = nullptr;  // the wizard must not be shown
  auto again = component(3);
  again->AutoClose = true;
  // The default path beats the stored one, but columns, constant and ignored line still come from
  // the registry: the header of the second file is not among the rows.
  again->DefaultPath = second;
  EXPECT_EQ(run(*again).second, (QList<QStringList>{{"Bernd", "7", "fest"}, {"Carl", "8", "fest"}}));
  auto stored = component(3);
  stored->AutoClose = true;  // no default path: the path of the last run
  // The rows are those of the second file, so the run without the wizard stored its path as well.
  EXPECT_EQ(run(*stored).second, (QList<QStringList>{{"Bernd", "7", "fest"}, {"Carl", "8", "fest"}}));
  EXPECT_EQ(wizardRuns, 1);
}

TEST_F(DataSetImportTest, OkNeedsATableAColumnAndAnExistingFile) {
  const QString file = writeText(QStringLiteral("o.csv"), QStringLiteral("a;b\n1;2\n"));
  // The messages are expected in the order in which the script below provokes them, one for each
  // press of OK.
  prompter.expect(QStringLiteral("Sie haben bisher keine Spaltenzuordnung getroffen."), platform::PromptButton::Ok);
  prompter.expect(QStringLiteral("Die angegebene Datei existiert nicht."), platform::PromptButton::Ok);
  prompter.expect(QStringLiteral("Bitte überprüfen Sie die Auswahl der Tabelle."), platform::PromptButton::Ok);
  wizard = [&](TVantoDataSetImportForm& form) {
    control<TVantoPathEdit>(form, "edt_filepath")->SetPath(file);
    form.ConstantEdits[0]->setText(QStringLiteral("1"));  // a constant alone is no choice
    form.btn_okClick();
    // A refused OK shows its message and leaves the dialog's result at Rejected, so the script can
    // go on with the same form.
    EXPECT_EQ(form.result(), int(QDialog::Rejected));
    choose(form, 0, 1);
    // The column is chosen by now, so the missing file is the one thing left to object to.
    QFile::remove(file);
    form.btn_okClick();
    EXPECT_EQ(form.result(), int(QDialog::Rejected));
    // QRadioButton::setChecked does not emit clicked(), so the handler for the click is called by
    // hand.
    control<QRadioButton>(form, "rdb_importdb")->setChecked(true);
    form.rdb_importdbClick();
    choose(form, 0, 1);
    form.btn_okClick();
    return form.result();
  };
  auto import = component(1);
  EXPECT_EQ(import->Execute(), TImportResult::NotStarted);
  // Nothing pending means that all three messages were shown.
  EXPECT_EQ(prompter.pending(), 0);
}

TEST_F(DataSetImportTest, CancelInTheProgressWindowKeepsTheRowsBeforeIt) {
  const QString file = writeText(QStringLiteral("k.csv"), QStringLiteral("1\n2\n3\n4\n5\n"));
  wizard = [&](TVantoDataSetImportForm& form) {
    return pickFileAndOk(form, file, [&](TVantoDataSetImportForm& f) { choose(f, 0, 1); });
  };
  auto import = component(1);
  // The condition looks at the component itself, which therefore has to exist before it is set. It
  // becomes true after the second row, so the third is not handed out.
  cancelWhen([&] { return import->RowsImported() == 2; });
  prompter.expect(QStringLiteral("Bis dahin wurden 2 Datensätze importiert."), platform::PromptButton::Ok);
  const auto [result, rows] = run(*import);
  EXPECT_EQ(result, TImportResult::Cancelled);
  EXPECT_EQ(rows, (QList<QStringList>{{"1"}, {"2"}}));
}

TEST_F(DataSetImportTest, ASourceThatFailsWhileReadingEndsTheImportWithItsReason) {
  const QString file = writeText(QStringLiteral("f.csv"), QStringLiteral("1\n2\n3\n4\n5\n"));
  wizard = [&](TVantoDataSetImportForm& form) {
    return pickFileAndOk(form, file, [&](TVantoDataSetImportForm& f) {
      choose(f, 0, 1);
      // The opener is exchanged after SetPath, so what the wizard reads on getting the path comes
      // from the intact file. Openings after that get a reader that throws at its third row.
      SetImportFileOpener([](const QString& p, QChar d) { return failingAtRow(3, p, d); });
    });
  };
  prompter.expect(QStringLiteral("Lesefehler"), platform::PromptButton::Ok);
  auto import = component(1);
  const auto [result, rows] = run(*import);
  EXPECT_EQ(result, TImportResult::Failed);
  // The two rows read before the error were already handed out and are not taken back.
  EXPECT_EQ(rows.size(), 2);
}

TEST_F(DataSetImportTest, TheDomesticWizardNamesEmptyCaptionsByTheirColumnLetters) {
  // The second caption is empty. The domestic wizard shows "B" for it, the letters of column 2,
  // and the general one leaves it empty.
  const QString csv = writeText(QStringLiteral("l.csv"), QStringLiteral("a;;c\n1;2;3\n"));
  const struct {
    QString file;
    QString table;
    bool domestic;
    QStringList expected;
  } cases[] = {
      {csv, QString(), true, {"Nicht importieren", "a", "B", "c"}},
      {csv, QString(), false, {"Nicht importieren", "a", "", "c"}},
      {importData(QStringLiteral("edge-cases.xlsx")), QStringLiteral("Werte"), true, {"Nicht importieren", "Fall", "B", "Notiz"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.toStdString());
    QStringList captions;
    wizard = [&](TVantoDataSetImportForm& form) {
      control<TVantoPathEdit>(form, "edt_filepath")->SetPath(c.file);
      if (!c.table.isEmpty()) {
        auto* tables = control<QComboBox>(form, "cmb_table");
        tables->setCurrentIndex(tables->findText(c.table));
        // The script calls the change handler itself after setting the index, as a user's choice
        // in the box would lead to it.
        form.cmb_tableChange();
      }
      captions = items(form.ColumnBoxes[0]);
      // The runner never shows the form, so isVisible() would be false in each case. isVisibleTo()
      // tells whether the box would appear along with the form. The object name is looked up
      // exactly as the form spells it.
      EXPECT_EQ(control<QWidget>(form, "TansactionKindBox")->isVisibleTo(&form), c.domestic);
      return int(QDialog::Rejected);
    };
    auto import = component(1, c.domestic);
    import->Execute();
    EXPECT_EQ(captions, c.expected);
  }
}

TEST_F(DataSetImportTest, TheChosenOrderKindIsKeptByTheComponentOnly) {
  const QString file = writeText(QStringLiteral("k.csv"), QStringLiteral("a\n1\n"));
  int offered = -1;
  wizard = [&](TVantoDataSetImportForm& form) {
    auto* kinds = control<QComboBox>(form, "lab_h1_cb");
    // The index is read before the script changes it, so it is the kind the wizard offers by
    // itself; -1 would mean that the script never ran.
    offered = kinds->currentIndex();
    EXPECT_EQ(kinds->itemText(1), QStringLiteral("Lastschriftaufträge"));
    kinds->setCurrentIndex(1);
    return pickFileAndOk(form, file, [&](TVantoDataSetImportForm& f) { choose(f, 0, 1); });
  };
  TVantoDataSetImportDTA first;
  first.ImportFields().Add(QStringLiteral("F"), QString());
  EXPECT_EQ(first.Execute(), TImportResult::Done);
  EXPECT_EQ(offered, 0);
  EXPECT_EQ(first.GetSelectedTransactionType(), 1);
  TVantoDataSetImportDTA next;
  next.ImportFields().Add(QStringLiteral("F"), QString());
  next.Execute();
  // The second component offers kind 0 again although the first one ended with 1, so the choice
  // lives in the component and is not handed on.
  EXPECT_EQ(offered, 0);
}

}  // namespace

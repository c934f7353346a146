/*
 * Drives the report template editor the way a user would and checks what ends up on disk and on
 * paper. The fixture prepares a private copy of the template, a small database and its own
 * temporary folder. edit() then installs a modal runner that hands the opened dialog to the test's
 * callback, and EditReportTemplate runs it. Once edit() has returned, the tests compare the
 * template file, look for leftover folders, or print through the same report options and read the
 * PDF back as text. SetUp changes process-wide settings, so TearDown has to undo them. The last
 * test skips the fixture and checks the template's XML round trip.
 */
#include "support/LayoutFit.h"
#include "app/dialogs/ReportTemplateEditor.h"
#include "ui_ReportTemplateEditor.h"

#include "common/controls/ModalRunner.h"
#include "core/database/DbComponents.h"
#include "core/database/DbConnection.h"
#include "core/options/GOptions.h"
#include "core/report/ReportEngine.h"
#include "platform/Clock.h"
#include "platform/PrintService.h"
#include "platform/Prompter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

using platform::PromptButton;
using platform::ScriptedPrompter;

namespace {

// Adjacent literals are joined at compile time, so the macro must expand to a string literal, not
// to a variable.
const QString kDefaultTemplate = QStringLiteral(ZAHLORA_TEST_DATA_DIR "/../../resources/reports/TransactionList.fr3");

// A file that cannot be opened gives an empty array, not an error.
QByteArray readTemplateFile(const QString& file) {
  QFile f(file);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The final "-" makes pdftotext write to standard output, and -layout keeps words in their printed
// arrangement. If the tool cannot be started the result is empty, so checks for expected words
// fail.
QString templatePdfText(const QString& pdf) {
  QProcess p;
  p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
  p.waitForFinished();
  return QString::fromUtf8(p.readAllStandardOutput());
}

class ReportTemplateEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(temp.isValid());
    previousTemp_ = qgetenv("TMPDIR");
    // On Unix, Qt takes its temporary path from TMPDIR. Pointing it at an otherwise empty folder
    // makes anything the editor leaves behind visible to noTemporaryFolderLeft().
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    previousLocale_ = QLocale();
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Replaces the printer query with one that finds nothing, so results do not depend on the
    // printers of the machine.
    TPrinterList::Install({[] { return QStringList(); }, [] { return QString(); }});

    databaseOptions.SetFilePath(dir.filePath(QStringLiteral("eu.mdb")));
    database.OpenDatabase(&databaseOptions);
    // The tests rely on this first row getting accID 1: the transaction below refers to it, edit()
    // previews it and the print queries select it.
    exec(QStringLiteral("INSERT INTO Accounts (accName, accClientName1, accAddress1, accIBAN, accBIC, accBankName) "
                        "VALUES ('Geschäftskonto Nord', 'Muster GmbH', 'Hafenstraße 7', 'DE89370400440532013000', "
                        "'COBADEFFXXX', 'Commerzbank')"));
    exec(QStringLiteral("INSERT INTO Transactions (traRecipientName1, traIBAN, traAmount, traCurrency, traPurpose1, "
                        "traAccountID, traKind, traOpenProcess) VALUES ('Erika Mustermann', "
                        "'DE02120300000000202051', 12.5, 'EUR', 'Rechnung 4711', 1, 2, 1)"));

    reportOptions.SetReportDirectory(dir.filePath(QStringLiteral("reports/")));
    userTemplate = reportOptions.GetUserTemplate(TPrintReportOptions::ptTransactionList);
    // QFile::copy neither creates missing folders nor overwrites an existing file, so the folder
    // has to exist before the copy.
    QDir().mkpath(dir.filePath(QStringLiteral("reports")));
    ASSERT_TRUE(QFile::copy(kDefaultTemplate, userTemplate));
  }
  void TearDown() override {
    // The runner refers to a callback of the finished test, so it must not stay installed for the
    // next one.
    controls::SetModalRunner({});
    TPrinterList::Install({});
    platform::PrintService::setPdfOutput(QString());
    QLocale::setDefault(previousLocale_);
    qputenv("TMPDIR", previousTemp_);
    database.CloseDatabase();
  }

  void exec(const QString& sql) {
    TVantoCommand command(database.GetConnection());
    command.SetCommandText(sql);
    command.Execute();
  }

  // Runs one editor session with work in the user's place; its return value becomes the dialog's
  // result. The cast to a reference throws std::bad_cast if a different dialog opens, so a wrong
  // dialog cannot pass unnoticed.
  void edit(std::function<int(TReportTemplateEditor&)> work) {
    controls::SetModalRunner([&work](QDialog& dialog) { return work(dynamic_cast<TReportTemplateEditor&>(dialog)); });
    EditReportTemplate(reportOptions, TPrintReportOptions::ptTransactionList,
                       TReportPreviewData::FromDatabase(database, 1));
  }

  // Hidden entries count as leftovers too. Without NoDotAndDotDot the folder would never appear
  // empty.
  bool noTemporaryFolderLeft() const { return QDir(temp.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden); }

  // Declared before database, so the folder is removed after the database object that uses a file
  // in it is destroyed.
  QTemporaryDir dir;
  QTemporaryDir temp;
  TDatabaseOptions databaseOptions;
  TPrimaryDatabase database;
  TPrintReportOptions reportOptions;
  QString userTemplate;
  // A message passed to this handler fails the test. Tests that provoke a prompt announce it with
  // expect() beforehand, together with the button to answer.
  ScriptedPrompter prompter{[](const QString& m) { ADD_FAILURE() << m.toStdString(); }};
  platform::ScopedFixedClock clock{QDateTime(QDate(2026, 3, 14), QTime(9, 30))};

 private:
  QByteArray previousTemp_;
  QLocale previousLocale_;
};

TEST_F(ReportTemplateEditorTest, AnEditedTextAndANewFieldArePrintedAfterSave) {
  edit([this](TReportTemplateEditor& editor) {
    Ui::TReportTemplateEditor& ui = *editor.ui();
    EXPECT_FALSE(editor.PreviewImage().isNull());
    // The title text.
    editor.Select(0, false, 0);
    // Selecting everything first makes the typed keys replace the old text instead of being
    // inserted into it.
    ui.TextContent->selectAll();
    QTest::keyClicks(ui.TextContent, QStringLiteral("Zahlungsliste Nord"));
    // A field of the account below its bank name.
    editor.Select(2);
    ui.FieldDataSet->setCurrentText(QStringLiteral("AccountData"));
    ui.FieldName->setCurrentText(QStringLiteral("accAddress1"));
    ui.AddField->click();
    ui.TextTop->setValue(19);
    // A new field is appended to the texts of the selected band, and its source is the data set
    // name followed by the quoted column name, all in brackets.
    EXPECT_EQ(editor.Template().bands[2].texts.back().Source(), QStringLiteral("[AccountData.\"accAddress1\"]"));
    EXPECT_TRUE(editor.Modified());
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    editor.resize(1200, 800);
    editor.show();
    EXPECT_TRUE(editor.grab().save(folder + QStringLiteral("/ReportTemplateEditor.png")));
    layoutfit::expectFieldsWholeAtBothSizes(&editor, QStringLiteral("ReportTemplateEditor"));
    ui.SaveButton->click();
    EXPECT_TRUE(editor.Saved());
    editor.accept();
    return int(QDialog::Accepted);
  });
  // Checked after edit() has returned, because the editor may still need its folder while the
  // callback runs.
  EXPECT_TRUE(noTemporaryFolderLeft());

  const QString pdf = dir.filePath(QStringLiteral("list.pdf"));
  platform::PrintService::setPdfOutput(pdf);
  TVantoDataSet accounts(database.GetConnection());
  accounts.SetSQLText(QStringLiteral("SELECT * FROM Accounts WHERE accID = 1"));
  TVantoDataSet transactions(database.GetConnection());
  transactions.SetSQLText(QStringLiteral("SELECT * FROM Transactions WHERE traAccountID = 1"));
  // Prints through the same options object that was edited, so the words found below must have
  // come from the saved user template.
  reportOptions.PrintReport(TPrintReportOptions::ptTransactionList, accounts, transactions);
  const QString text = templatePdfText(pdf);
  EXPECT_TRUE(text.contains(QStringLiteral("Zahlungsliste Nord"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("Hafenstraße 7"))) << text.toStdString();
  // The typed title must replace the former text; finding this word would mean that old text was
  // still printed.
  EXPECT_FALSE(text.contains(QStringLiteral("Auftragsliste"))) << text.toStdString();
}

// No printer is installed (SetUp): the saved template prints through the
// PDF-file printer into the file the user names.
TEST_F(ReportTemplateEditorTest, TheSavedTemplatePrintsIntoThePdfFileWithoutAPrinter) {
  edit([](TReportTemplateEditor& editor) {
    editor.Select(0, false, 0);
    editor.ui()->TextContent->selectAll();
    QTest::keyClicks(editor.ui()->TextContent, QStringLiteral("Liste ohne Drucker"));
    editor.ui()->SaveButton->click();
    EXPECT_TRUE(editor.Saved());
    editor.accept();
    return int(QDialog::Accepted);
  });
  const QString pdf = dir.filePath(QStringLiteral("gewählt.pdf"));
  // Collects each suggestion, so the comparison below also proves that the chooser was asked
  // exactly once.
  QStringList suggested;
  platform::PrintService::setPdfFileChooser([&](const QString& suggestion) {
    suggested << suggestion;
    return pdf;
  });
  TVantoDataSet accounts(database.GetConnection());
  accounts.SetSQLText(QStringLiteral("SELECT * FROM Accounts WHERE accID = 1"));
  TVantoDataSet transactions(database.GetConnection());
  transactions.SetSQLText(QStringLiteral("SELECT * FROM Transactions WHERE traAccountID = 1"));
  // The last argument is the folder from which the suggested file name is built. The chooser
  // answers with a different name, and the printout has to follow the answer.
  const bool printed =
      reportOptions.PrintReport(TPrintReportOptions::ptTransactionList, accounts, transactions, dir.path());
  // The chooser captures local variables by reference and TearDown does not reset it, so it is
  // removed here.
  platform::PrintService::setPdfFileChooser({});
  EXPECT_TRUE(printed);
  EXPECT_EQ(suggested, QStringList{dir.filePath(QStringLiteral("TransactionList.pdf"))});
  const QString text = templatePdfText(pdf);
  EXPECT_TRUE(text.contains(QStringLiteral("Liste ohne Drucker"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("Erika Mustermann"))) << text.toStdString();
}

TEST_F(ReportTemplateEditorTest, ClosingWithoutSavingLeavesTheUserTemplateAlone) {
  const QByteArray before = readTemplateFile(userTemplate);
  // The time stamp also catches a file that was rewritten with identical bytes, which the content
  // comparison would miss.
  const QDateTime changedBefore = QFileInfo(userTemplate).lastModified();
  edit([this](TReportTemplateEditor& editor) {
    editor.Select(0, false, 0);
    // Deleting an item makes the template count as changed, which is what brings up the question
    // on closing.
    editor.ui()->DeleteItem->click();
    prompter.expect(QStringLiteral("The template has been changed. Save the changes?"), PromptButton::No);
    editor.ui()->CloseButton->click();
    EXPECT_FALSE(editor.isVisible());
    return int(QDialog::Rejected);
  });
  EXPECT_EQ(readTemplateFile(userTemplate), before);
  EXPECT_EQ(QFileInfo(userTemplate).lastModified(), changedBefore);
  EXPECT_TRUE(noTemporaryFolderLeft());
}

TEST_F(ReportTemplateEditorTest, AnEditorThatRaisesLeavesNoTemporaryFolder) {
  const QByteArray before = readTemplateFile(userTemplate);
  // The exception has to travel through the modal runner and EditReportTemplate, so the folder
  // must be cleaned up during unwinding. The explicit int is needed because a lambda that just
  // throws would deduce void and not fit edit().
  EXPECT_THROW(edit([](TReportTemplateEditor&) -> int { throw std::runtime_error("editor failed"); }),
               std::runtime_error);
  EXPECT_EQ(readTemplateFile(userTemplate), before);
  EXPECT_TRUE(noTemporaryFolderLeft());
}

TEST_F(ReportTemplateEditorTest, ATemplateTheEngineCannotFillIsNotSaved) {
  edit([this](TReportTemplateEditor& editor) {
    editor.Select(2, false, 0);
    editor.ui()->TextContent->selectAll();
    QTest::keyClicks(editor.ui()->TextContent, QStringLiteral("[AccountData.\"noSuchField\"]"));
    // An unknown column leaves the preview empty, where a usable template gives an image.
    EXPECT_TRUE(editor.PreviewImage().isNull());
    prompter.expect(QStringLiteral("The template cannot be saved"), PromptButton::Ok);
    EXPECT_FALSE(editor.Save());
    EXPECT_FALSE(editor.Saved());
    return int(QDialog::Rejected);
  });
  // Reads the file again from disk: the text changed in the editor must still name its original
  // column there.
  EXPECT_TRUE(report::TReportTemplate::LoadFromFile(userTemplate).bands[2].texts[0].Source().contains(
      QStringLiteral("accName")));
  EXPECT_TRUE(noTemporaryFolderLeft());
}

TEST(ReportTemplateTest, WritingAndReadingATemplateKeepsEveryProperty) {
  report::TReportTemplate original = report::TReportTemplate::LoadFromFile(kDefaultTemplate);
  report::TReportText& text = original.bands[0].texts[0];
  text.heightMm = 7.5;
  text.fontFamily = QStringLiteral("DejaVu Serif");
  text.alignment = Qt::AlignHCenter;
  original.bands[1].lines[0].widthMm = 0.35;
  const QByteArray xml = original.ToXml();
  const report::TReportTemplate read = report::TReportTemplate::Parse(xml, QStringLiteral("test"));
  // Equal XML alone would not reveal a property that ToXml() leaves out, since both texts would
  // lack it. The single values are therefore compared as well.
  EXPECT_EQ(read.ToXml(), xml);
  EXPECT_EQ(read.bands[0].texts[0].heightMm, 7.5);
  EXPECT_EQ(read.bands[0].texts[0].fontFamily, QStringLiteral("DejaVu Serif"));
  EXPECT_EQ(read.bands[0].texts[0].alignment, Qt::AlignHCenter);
  // Compared exactly, so the number must be written with enough digits to read back as the same
  // double.
  EXPECT_EQ(read.bands[1].lines[0].widthMm, 0.35);
  // Not changed above: the quotation marks inside the expression must survive being written to XML
  // and parsed again.
  EXPECT_EQ(read.bands[4].texts[1].Source(), QStringLiteral("[SUM(TransactionData.\"traAmount\")]"));
}

}  // namespace

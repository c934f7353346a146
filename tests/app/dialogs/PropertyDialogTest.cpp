/*
 * Tests the settings dialog and the move of the program database into another folder. The fixture
 * builds an Environment, which holds settings and an open database in a temporary folder, and
 * openForm shows the dialog on them. A test edits fields, presses OK or Abort and reads the
 * outcome from the options, the database and the disk. Questions and messages go to a scripted
 * prompter, so expected ones have to be queued before the click that raises them. TestHost takes
 * the part of the main window during a move. Cases that depend on missing write permission run in
 * a child process that gives up root first and reports by exit code.
 */
#include "support/LayoutFit.h"
#include "app/dialogs/DatabaseRelocation.h"
#include "app/dialogs/PropertyDialog.h"
#include "ui_PropertyDialog.h"

#include "common/controls/ControlsTestSupport.h"
#include "common/controls/VantoSpinEdit.h"
#include "common/files/PathDelimiters.h"
#include "common/forms/VantoHelp.h"
#include "core/database/DbConnection.h"
#include "core/database/VantoDBUtils.h"
#include "core/options/GOptions.h"
#include "platform/PrintService.h"
#include "platform/Prompter.h"
#include "support/ChildProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

using platform::PromptButton;
using platform::ScriptedPrompter;

namespace {

// A file that cannot be opened gives an empty array, the same as an empty file.
QByteArray readAll(const QString& file) {
  QFile f(file);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Stands in for the main window: counts what the relocation asks of it and
// notes whether the database was open at each step.
struct TestHost : IDatabaseRelocationHost {
  explicit TestHost(TDatabase& db) : database(db) {}
  // Returning false plays a user who cancels when asked to save the current page; the relocation
  // must then stop before it changes anything.
  bool LeaveCurrentPage() override {
    ++left;
    return leave;
  }
  void FreePages() override {
    ++freed;
    openAtFree = database.IsOpen();
  }
  void DatabaseReopened() override { ++reopened; }
  void ShowPages() override {
    ++shown;
    openAtShow = database.IsOpen();
  }

  // Held by reference, so the host sees the state of the very database being moved and must not
  // outlive it.
  TDatabase& database;
  bool leave = true;
  int left = 0, freed = 0, reopened = 0, shown = 0;
  // Both start as false, so a true proves that the step was reached and that the database was open
  // at that moment.
  bool openAtFree = false, openAtShow = false;
};

// Settings and an open program database in a folder of their own.
class Environment {
 public:
  // The steps depend on each other: the options supply the path the database is opened with, and
  // the folder is made first because SQLite creates a missing file but not a missing folder.
  explicit Environment(const QString& root) : root_(root) {
    options = TVantoGlobalOptions::Create<TGlobalOptions>(true, root + QStringLiteral("/Zahlora.config"), 0, false);
    QDir().mkpath(root + QStringLiteral("/old"));
    options->Database()->SetFilePath(oldFile());
    database.OpenDatabase(options->Database());
  }
  // Closes the database while the options it was opened with still exist and before the owner of
  // the folder removes the files.
  ~Environment() { database.CloseDatabase(); }

  QString path(const QString& name) const { return root_ + QLatin1Char('/') + name; }
  QString oldFile() const { return path(QStringLiteral("old/eu.mdb")); }
  // Read from the options and not from the connection, so a move shows here only if it has also
  // changed the setting. accountNames covers the other half, as it asks the open database itself.
  QString currentFile() const { return options->Database()->GetExpandedFilePath(); }

  void addAccount(const QString& name) {
    QSqlQuery q(database.GetConnection()->Database());
    q.prepare(QStringLiteral("INSERT INTO Accounts (accName) VALUES (?)"));
    q.addBindValue(name);
    q.exec();
  }
  // Sorting by accID makes the result comparable as a list. If the query fails, next() returns
  // false at once and the list is empty.
  QStringList accountNames() {
    QStringList names;
    QSqlQuery q(database.GetConnection()->Database());
    q.exec(QStringLiteral("SELECT accName FROM Accounts ORDER BY accID"));
    while (q.next()) names.append(q.value(0).toString());
    return names;
  }

  // Declared before the database so that it is destroyed after it: the database was opened with a
  // pointer into these options.
  std::unique_ptr<TGlobalOptions> options;
  TPrimaryDatabase database;

 private:
  QString root_;
};

class PropertyDialogTest : public ::testing::Test {
 protected:
  // If the temporary folder is not valid, the assertion ends SetUp and the test body is skipped.
  // TearDown still runs and copes with an env that was never made.
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    // Puts in an empty printer list without a default printer, so the result does not depend on
    // the machine.
    TPrinterList::Install({[] { return QStringList(); }, [] { return QString(); }});
    env = std::make_unique<Environment>(dir.path());
  }
  void TearDown() override {
    // The environment goes first because its database file lies in dir, which is removed later,
    // together with the fixture. Install is static and its effect outlasts the test, so the stubs
    // are taken out again.
    env.reset();
    TPrinterList::Install({});
  }

  QString path(const QString& name) const { return dir.filePath(name); }
  // The form works on env's options and database directly, so it has to be gone before TearDown; a
  // local variable in the test body sees to that. Without a host the form suits tests that do not
  // move the database.
  std::unique_ptr<TPropertyForm> openForm(IDatabaseRelocationHost* host = nullptr) {
    auto form = std::make_unique<TPropertyForm>(*env->options, env->database, host);
    form->show();
    return form;
  }

  QTemporaryDir dir;
  std::unique_ptr<Environment> env;
  // What the prompter complains about becomes a test failure through this callback, so a message
  // nobody queued does not pass unnoticed.
  ScriptedPrompter prompter{[](const QString& m) { ADD_FAILURE() << m.toStdString(); }};
};

TEST_F(PropertyDialogTest, EveryTabShowsItsPathsWholeFromTheSmallestDialogUp) {
  TGlobalOptions& o = *env->options;
  o.DtaZVOptions()->SetExpandedPath(QStringLiteral("/home/anna-lena.mustermann/Dokumente/Zahlora/DTAZV/"));
  o.SepaOptions()->SetExpandedPath(QStringLiteral("/home/anna-lena.mustermann/Dokumente/Zahlora/SEPA/"));
  o.DtaOptions()->SetExpandedPath(QStringLiteral("/home/anna-lena.mustermann/Dokumente/Zahlora/DTAUS/"));
  auto form = openForm();
  QTabWidget* tabs = form->ui()->PageControlEinst;
  for (int tab = 0; tab < tabs->count(); ++tab) {
    // Each page is brought to the front before it is measured, since a tab widget shows one page
    // at a time.
    tabs->setCurrentIndex(tab);
    layoutfit::expectFieldsWholeAtBothSizes(form.get(), QStringLiteral("Settings-") + tabs->widget(tab)->objectName());
  }
}

TEST_F(PropertyDialogTest, EveryFieldRoundTrips) {
  TGlobalOptions& o = *env->options;
  o.DtaZVOptions()->SetExpandedPath(path(QStringLiteral("dtazv")));
  o.SepaOptions()->SetExpandedPath(path(QStringLiteral("sepa")));
  o.DtaOptions()->SetExpandedPath(path(QStringLiteral("dta")));
  o.DtaZVOptions()->SetNumberReports(3);
  o.DtaOptions()->SetNumberReports(20);
  o.ZipFile()->SetEnabled(true);
  o.ZipFile()->SetPassword(QStringLiteral("geheim"));
  o.ZipFile()->SetMethod(TZipOptions::esAES128);

  auto form = openForm();
  Ui::TPropertyForm& ui = *form->ui();
  EXPECT_EQ(ui.PageControlEinst->currentWidget(), ui.TabSheetProgramm);
  EXPECT_EQ(ui.edt_einstpfad->Path(), path(QStringLiteral("dtazv")));
  EXPECT_EQ(ui.edt_sepaPath->Path(), path(QStringLiteral("sepa")));
  EXPECT_EQ(ui.dtaFilePath->Path(), path(QStringLiteral("dta")));
  EXPECT_EQ(ui.edt_einstanz->Value(), 3);
  EXPECT_EQ(ui.dtaNumReports->Value(), 20);
  EXPECT_TRUE(ui.dtaSendasZip->isChecked());
  EXPECT_EQ(ui.dtaZipPwd->text(), QStringLiteral("geheim"));
  EXPECT_TRUE(ui.dtaZipAES128->isChecked());
  // The setting holds a file, old/eu.mdb, while the field shows its folder with a slash at the
  // end.
  EXPECT_EQ(ui.edt_einstdbpfad->Path(), path(QStringLiteral("old/")));
  EXPECT_TRUE(ui.rdb_manual->isChecked());
  EXPECT_TRUE(ui.edt_einstdbpfad->isEnabled());

  // The tilde is typed as it stands and must come back from the options as the home folder.
  ui.edt_einstpfad->SetPath(QStringLiteral("~/Zahlungen"));
  ui.edt_sepaPath->SetPath(path(QStringLiteral("sepa2")));
  ui.dtaFilePath->SetPath(path(QStringLiteral("dta2")));
  ui.edt_einstanz->SetValue(1);
  ui.dtaNumReports->SetValue(7);
  // The box was loaded as checked, so this click turns sending as ZIP off.
  ui.dtaSendasZip->click();
  ui.dtaZipPwd->setText(QStringLiteral("anders"));
  ui.dtaZipPKzip->setChecked(true);
  ui.btn_einstok->click();

  EXPECT_EQ(form->result(), QDialog::Accepted);
  EXPECT_EQ(o.DtaZVOptions()->GetExpandedPath(), QDir::homePath() + QStringLiteral("/Zahlungen"));
  EXPECT_EQ(o.SepaOptions()->GetExpandedPath(), path(QStringLiteral("sepa2")));
  EXPECT_EQ(o.DtaOptions()->GetExpandedPath(), path(QStringLiteral("dta2")));
  EXPECT_EQ(o.DtaZVOptions()->NumberReports(), 1);
  EXPECT_EQ(o.DtaOptions()->NumberReports(), 7);
  EXPECT_FALSE(o.ZipFile()->Enabled());
  EXPECT_EQ(o.ZipFile()->Password(), QStringLiteral("anders"));
  EXPECT_EQ(o.ZipFile()->Method(), TZipOptions::esPKStandard);
  // The database folder was not edited, so OK must leave the database where it is; this form has
  // no host for a move.
  EXPECT_EQ(env->currentFile(), env->oldFile());
}

// Enter presses OK while the sheet count keeps the focus: a typed 0 is
// stored as the one sheet the field allows, never as none.
TEST_F(PropertyDialogTest, EnterAfterATypedZeroStoresOneSheet) {
  env->options->DtaZVOptions()->SetExpandedPath(path(QStringLiteral("dtazv")));
  env->options->SepaOptions()->SetExpandedPath(path(QStringLiteral("sepa")));
  env->options->DtaOptions()->SetExpandedPath(path(QStringLiteral("dta")));
  env->options->DtaZVOptions()->SetNumberReports(3);
  auto form = openForm();
  Ui::TPropertyForm& ui = *form->ui();
  ui.PageControlEinst->setCurrentWidget(ui.TabSheetTransactions);
  form->activateWindow();
  // A widget gets the keyboard focus only in an active window, so the test waits here before it
  // sets the focus.
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  TVantoSpinEdit* count = ui.edt_einstanz;
  count->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(count->hasFocus());
  // With the old 3 selected, the typed 0 replaces it; otherwise the digits would join up to a
  // number such as 30.
  count->findChild<QLineEdit*>()->selectAll();
  controlstest::typeText(count, QStringLiteral("0"));
  controlstest::pressKey(count, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  EXPECT_EQ(form->result(), QDialog::Accepted);
  EXPECT_EQ(env->options->DtaZVOptions()->NumberReports(), 1);
}

TEST_F(PropertyDialogTest, ZipControlsFollowTheCheckBoxAndAnUnlistedMethodBecomesPKZip) {
  // The dialog has no button for this method, so neither of the two is checked at first. Pressing
  // OK without a choice then stores esPKStandard in place of esAES256.
  env->options->ZipFile()->SetMethod(TZipOptions::esAES256);
  auto form = openForm();
  Ui::TPropertyForm& ui = *form->ui();
  EXPECT_FALSE(ui.dtaZipAES128->isChecked());
  EXPECT_FALSE(ui.dtaZipPKzip->isChecked());
  EXPECT_FALSE(ui.dtaZipPwd->isEnabled());
  EXPECT_FALSE(ui.dtaZipAES128->isEnabled());
  ui.dtaSendasZip->click();
  EXPECT_TRUE(ui.dtaZipPwd->isEnabled());
  EXPECT_TRUE(ui.dtaZipAES128->isEnabled());
  EXPECT_TRUE(ui.dtaZipPKzip->isEnabled());
  ui.btn_einstok->click();
  EXPECT_EQ(env->options->ZipFile()->Method(), TZipOptions::esPKStandard);
  EXPECT_TRUE(env->options->ZipFile()->Enabled());
}

TEST_F(PropertyDialogTest, TheUserFolderIsCreatedAndTheTypedFolderComesBack) {
  auto form = openForm();
  Ui::TPropertyForm& ui = *form->ui();
  ui.edt_einstdbpfad->SetPath(path(QStringLiteral("typed")));
  ui.rdb_dokundeinst->click();
  // The folder is expected below XDG_DATA_HOME, so the test stays within the data folder set for
  // its own run.
  const QString userFolder = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Vanto Software/Zahlora/");
  EXPECT_EQ(ui.edt_einstdbpfad->Path(), userFolder);
  // Choosing the option creates the folder at once, without waiting for OK.
  EXPECT_TRUE(QFileInfo(userFolder).isDir());
  EXPECT_FALSE(ui.edt_einstdbpfad->isEnabled());
  ui.rdb_manual->click();
  // The dialog must remember the typed text while the field shows the user folder, and need not
  // have created or stored it.
  EXPECT_EQ(ui.edt_einstdbpfad->Path(), path(QStringLiteral("typed")));
  EXPECT_TRUE(ui.edt_einstdbpfad->isEnabled());
}

TEST_F(PropertyDialogTest, OKWarnsOfEmptyExportFoldersAndRefusesAnEmptyDatabaseFolder) {
  auto form = openForm();
  Ui::TPropertyForm& ui = *form->ui();
  ui.edt_einstpfad->SetPath(QString());
  ui.edt_sepaPath->SetPath(QString());
  ui.dtaFilePath->SetPath(QString());
  ui.edt_einstanz->SetValue(5);
  ui.edt_einstdbpfad->SetPath(QString());
  // The order matters. The three empty export folders bring a warning each and let OK go on; the
  // empty database folder comes last and stops it.
  prompter.expect(kTextDtaZVPathEmpty, PromptButton::Ok)
      .expect(kTextSepaPathEmpty, PromptButton::Ok)
      .expect(kTextDtaPathEmpty, PromptButton::Ok)
      .expect(kTextDatabasePathEmpty, PromptButton::Ok);
  ui.btn_einstok->click();
  EXPECT_TRUE(form->isVisible());
  // The field says 5 but the option still holds 1: nothing is stored until the checks have passed.
  EXPECT_EQ(env->options->DtaZVOptions()->NumberReports(), 1);

  // With the database folder back the empty folders are stored empty, and
  // reading them gives the documents folder.
  ui.edt_einstdbpfad->SetPath(path(QStringLiteral("old")));
  prompter.expect(kTextDtaZVPathEmpty, PromptButton::Ok)
      .expect(kTextSepaPathEmpty, PromptButton::Ok)
      .expect(kTextDtaPathEmpty, PromptButton::Ok);
  ui.btn_einstok->click();
  EXPECT_EQ(form->result(), QDialog::Accepted);
  EXPECT_TRUE(env->options->SepaOptions()->Path().isEmpty());
  EXPECT_FALSE(env->options->SepaOptions()->GetExpandedPath().isEmpty());
  // The second OK gets through, so the 5 that had stayed in the field since the first try is
  // stored now.
  EXPECT_EQ(env->options->DtaZVOptions()->NumberReports(), 5);
}

TEST_F(PropertyDialogTest, ARelativeFolderKeepsTheDialogOpenNamingTheField) {
  auto form = openForm();
  Ui::TPropertyForm& ui = *form->ui();
  ui.edt_sepaPath->SetPath(QStringLiteral("Zahlungen/SEPA"));
  ui.edt_einstanz->SetValue(9);
  // The message must quote both the text typed and the name of the setting, so the user can find
  // the field among several tabs.
  prompter.expect(QStringLiteral("\"Zahlungen/SEPA\" given for \"SEPA File Properties: Path\""), PromptButton::Ok);
  ui.btn_einstok->click();
  EXPECT_TRUE(form->isVisible());
  // The 9 is an unrelated and valid entry, yet it must not be stored while another field is wrong.
  EXPECT_EQ(env->options->DtaZVOptions()->NumberReports(), 1);
}

TEST_F(PropertyDialogTest, HelpOpensTheSettingsPage) {
  auto form = openForm();
  // Follows the chain from the form's topic to the page name and on to the file, so a gap at
  // either step shows up.
  const QString page = THelpMap::program().pageFor(HelpTopicOf(form.get()));
  EXPECT_EQ(page, QStringLiteral("settings.html"));
  EXPECT_TRUE(QFile::exists(HelpPagePath(page)));
}

TEST_F(PropertyDialogTest, AbortStoresNothing) {
  const QString sepaBefore = env->options->SepaOptions()->Path();
  auto form = openForm();
  Ui::TPropertyForm& ui = *form->ui();
  ui.edt_sepaPath->SetPath(path(QStringLiteral("elsewhere")));
  ui.dtaSendasZip->click();
  ui.edt_einstdbpfad->SetPath(path(QStringLiteral("new")));
  ui.btn_einstabb->click();
  EXPECT_EQ(form->result(), QDialog::Rejected);
  EXPECT_EQ(env->options->SepaOptions()->Path(), sepaBefore);
  EXPECT_FALSE(env->options->ZipFile()->Enabled());
  EXPECT_EQ(env->currentFile(), env->oldFile());
  // Typing a folder must not create it; this differs from choosing the user folder, which is
  // created at the click.
  EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("new"))));
}

// ---------------------------------------------------------------------------
// Relocation

TEST_F(PropertyDialogTest, OKWithANewFolderCopiesEveryRowAndReopensBetweenFreeingAndShowingPages) {
  env->addAccount(QStringLiteral("Girokonto"));
  env->addAccount(QStringLiteral("Tagesgeld"));
  TestHost host(env->database);
  auto form = openForm(&host);
  // Neither new nor new/deeper exists yet, so the move has to create both levels.
  form->ui()->edt_einstdbpfad->SetPath(path(QStringLiteral("new/deeper")));
  form->ui()->edt_einstanz->SetValue(4);
  // Taken before OK and compared after the move, to prove that the old file stays behind byte for
  // byte.
  const QByteArray oldBytes = readAll(env->oldFile());
  form->ui()->btn_einstok->click();

  EXPECT_EQ(form->result(), QDialog::Accepted);
  const QString newFile = path(QStringLiteral("new/deeper/eu.mdb"));
  EXPECT_EQ(env->currentFile(), newFile);
  // The query runs through the reopened database, so it proves that the rows are in the new file
  // and in their old order.
  EXPECT_EQ(env->accountNames(), (QStringList{QStringLiteral("Girokonto"), QStringLiteral("Tagesgeld")}));
  EXPECT_EQ(env->options->DtaZVOptions()->NumberReports(), 4);
  EXPECT_EQ(host.left, 1);
  EXPECT_EQ(host.freed, 1);
  // The pages must be freed while the database is still open, and shown again only when it is open
  // at its new place.
  EXPECT_TRUE(host.openAtFree);
  EXPECT_EQ(host.reopened, 1);
  EXPECT_EQ(host.shown, 1);
  EXPECT_TRUE(host.openAtShow);
  EXPECT_EQ(readAll(env->oldFile()), oldBytes);
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(newFile).constData(), &st), 0);
  // The mask 0777 cuts off the file type bits. What remains must be 0600: the owner may read and
  // write, others nothing.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // No file ending in .$$$ may be left in the new folder once the move is done.
  EXPECT_TRUE(QDir(path(QStringLiteral("new/deeper"))).entryList({QStringLiteral("*.$$$")}, QDir::Files).isEmpty());
}

TEST_F(PropertyDialogTest, AnExistingDatabaseIsUsedOnlyAfterYes) {
  env->addAccount(QStringLiteral("Alt"));
  QDir().mkpath(path(QStringLiteral("other")));
  const QString otherFile = path(QStringLiteral("other/eu.mdb"));
  {
    // The enclosing block ends the life of this second database before the relocation opens the
    // same file. Its account has another name, so the name read later tells which database is in
    // use.
    TDatabaseOptions otherOptions;
    otherOptions.SetFilePath(otherFile);
    TPrimaryDatabase other;
    other.OpenDatabase(&otherOptions);
    QSqlQuery q(other.GetConnection()->Database());
    q.exec(QStringLiteral("INSERT INTO Accounts (accName) VALUES ('Neu')"));
  }
  const QString question = QStringLiteral("The folder \"%1\" already holds a program database. Use it? Your current "
                                          "database stays in \"%2\".")
                               .arg(path(QStringLiteral("other")), path(QStringLiteral("old")));

  TestHost host(env->database);
  prompter.expect(question, PromptButton::No);
  // No is answered before any page is freed, hence freed stays 0. The pages are shown again all
  // the same, because the host had already been asked to leave the current one.
  EXPECT_EQ(RelocateProgramDatabase(env->database, *env->options->Database(), path(QStringLiteral("other")), host),
            TRelocationResult::Cancelled);
  EXPECT_EQ(env->currentFile(), env->oldFile());
  EXPECT_EQ(host.freed, 0);
  EXPECT_EQ(host.shown, 1);
  EXPECT_EQ(env->accountNames(), QStringList{QStringLiteral("Alt")});

  prompter.expect(question, PromptButton::Yes);
  EXPECT_EQ(RelocateProgramDatabase(env->database, *env->options->Database(), path(QStringLiteral("other")), host),
            TRelocationResult::Moved);
  EXPECT_EQ(env->currentFile(), otherFile);
  // The database found there is used as it is: Alt is neither copied nor merged into it.
  EXPECT_EQ(env->accountNames(), QStringList{QStringLiteral("Neu")});
  EXPECT_EQ(host.freed, 1);
  // The same host serves both calls, so its counts add up: shown once after No and once after Yes,
  // freed only after Yes.
  EXPECT_EQ(host.shown, 2);
}

TEST_F(PropertyDialogTest, AFailedMoveKeepsTheOldDatabaseOpenAndShowsThePages) {
  // The folder is relative to the test's root. A null answer means that no question is expected,
  // since there is no database file to ask about.
  struct Case {
    const char* name;
    const char* folder;
    const char* error;
    const char* answer;  // the question before an existing file is used
  };
  // A file in the folder's place, and an "eu.mdb" that is no SQLite database.
  QFile(path(QStringLiteral("plainfile"))).open(QIODevice::WriteOnly);
  QDir().mkpath(path(QStringLiteral("foreign")));
  {
    QFile f(path(QStringLiteral("foreign/eu.mdb")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // SQLite knows its files by their first bytes, so this text fails when it is opened, after the
    // question has already been answered with Yes.
    f.write(QByteArray("no database at all, just some text that is long enough to be read"));
  }
  const Case cases[] = {
      {"file in the folder's place", "plainfile/db", "cannot be created or is not writable", nullptr},
      {"foreign eu.mdb", "foreign", "could not be opened", "already holds a program database"},
  };
  env->addAccount(QStringLiteral("Bleibt"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new host for each case starts the counts at zero, while the database is shared: the second
    // case also shows that the first left it usable.
    TestHost host(env->database);
    // The prompter is content with a part of the message, as this is just a piece of the full
    // question with its two folders.
    if (c.answer) prompter.expect(QString::fromLatin1(c.answer), PromptButton::Yes);
    prompter.expect(QString::fromLatin1(c.error), PromptButton::Ok);
    EXPECT_EQ(RelocateProgramDatabase(env->database, *env->options->Database(), path(QString::fromLatin1(c.folder)),
                                      host),
              TRelocationResult::Failed);
    EXPECT_EQ(env->currentFile(), env->oldFile());
    // Ends the test here if the database is closed, as the query below needs it open.
    ASSERT_TRUE(env->database.IsOpen());
    EXPECT_EQ(env->accountNames(), QStringList{QStringLiteral("Bleibt")});
    EXPECT_EQ(host.shown, 1);
    EXPECT_TRUE(host.openAtShow);
  }
}

TEST_F(PropertyDialogTest, CancelAtTheSaveQuestionStoresNothingAndKeepsTheDialogOpen) {
  TestHost host(env->database);
  host.leave = false;
  auto form = openForm(&host);
  form->ui()->edt_einstdbpfad->SetPath(path(QStringLiteral("new")));
  form->ui()->edt_einstanz->SetValue(6);
  form->ui()->btn_einstok->click();
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(host.left, 1);
  // Unlike a No to using an existing database, a refusal by the host itself shows no pages again,
  // for none were left.
  EXPECT_EQ(host.freed + host.shown, 0);
  EXPECT_EQ(env->currentFile(), env->oldFile());
  EXPECT_EQ(env->options->DtaZVOptions()->NumberReports(), 1);
  EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("new"))));
}

// ---------------------------------------------------------------------------
// Permission cases, run as an unprivileged user (root may write anywhere).

int failOn(bool bad, int code) { return bad ? code : 0; }

// Moving into a folder without write permission fails and keeps everything.
int unwritableFolderScenario() {
  // Each return value names one check, 10 to 16 here and 20 to 24 in the common folder scenario; 0
  // means that it passed.
  QTemporaryDir root(QDir::tempPath() + QStringLiteral("/relocation-XXXXXX"));
  if (!root.isValid()) return 10;
  int failures = 0;
  // A test failure recorded in this child process would not reach the parent, so complaints are
  // counted and turned into the exit code.
  ScriptedPrompter prompter([&failures](const QString&) { ++failures; });
  TPrinterList::Install({[] { return QStringList(); }, [] { return QString(); }});
  {
    Environment env(root.path());
    QDir().mkpath(env.path(QStringLiteral("locked")));
    // Reading and entering are allowed but not writing, so the folder is found and no file can be
    // created in it.
    QFile::setPermissions(env.path(QStringLiteral("locked")), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    TestHost host(env.database);
    prompter.expect(QStringLiteral("cannot be created or is not writable"), PromptButton::Ok);
    const auto result = RelocateProgramDatabase(env.database, *env.options->Database(),
                                                env.path(QStringLiteral("locked")), host);
    // The codes of failed checks are added: a single failure gives its own number, two give a sum
    // such as 11 + 13 = 24. Nothing failed means 0, and the scenario goes on.
    if (int rc = failOn(result != TRelocationResult::Failed, 11) + failOn(env.currentFile() != env.oldFile(), 12) +
                 failOn(!env.database.IsOpen(), 13) + failOn(host.shown != 1 || host.freed != 0, 14))
      return rc;
    if (QFileInfo::exists(env.path(QStringLiteral("locked/eu.mdb")))) return 15;
  }
  // pending() must be 0 as well, or a message that was expected but never shown would go
  // unnoticed.
  return failures == 0 && prompter.pending() == 0 ? 0 : 16;
}

// Choosing the common folder that no administrator made writable keeps the
// choice made before.
int commonFolderScenario() {
  QTemporaryDir root(QDir::tempPath() + QStringLiteral("/common-XXXXXX"));
  if (!root.isValid()) return 20;
  const QString commonFolder = QStringLiteral("/var/lib/Vanto Software/Zahlora/");
  // Where this user may write to the folder there is no refusal to test, so the scenario counts as
  // passed.
  if (::access(QFile::encodeName(commonFolder).constData(), W_OK) == 0) return 0;  // an administrator allowed it
  int failures = 0;
  ScriptedPrompter prompter([&failures](const QString&) { ++failures; });
  TPrinterList::Install({[] { return QStringList(); }, [] { return QString(); }});
  Environment env(root.path());
  TPropertyForm form(*env.options, env.database, nullptr);
  form.show();
  prompter.expect(QStringLiteral("\"") + commonFolder + QStringLiteral("\" cannot be created or is not writable"),
                  PromptButton::Ok);
  form.ui()->rb_commondir->click();
  // The click on the common folder has to be undone by the dialog: the manual choice is checked
  // again, its field enabled and its old folder shown.
  if (!form.ui()->rdb_manual->isChecked()) return 21;
  if (!form.ui()->edt_einstdbpfad->isEnabled()) return 22;
  if (form.ui()->edt_einstdbpfad->Path() != env.path(QStringLiteral("old/"))) return 23;
  return failures == 0 && prompter.pending() == 0 ? 0 : 24;
}

int runAsNobody(const QStringList& args) {
  if (args.size() != 1) return 2;
  // The group is changed first, because after setuid the process no longer has the right to change
  // it. Both come before the temporary folder is made, so that it belongs to the new user. Started
  // by anyone but root, the process keeps its user.
  if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 3;
  // The isolated home of the test run belongs to root: this process gets a
  // home and XDG folders of its own.
  QTemporaryDir base(QDir::tempPath() + QStringLiteral("/settings-nobody-XXXXXX"));
  if (!base.isValid()) return 4;
  for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME",
                           "XDG_RUNTIME_DIR"}) {
    const QString folder = base.filePath(QString::fromLatin1(name));
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Set before a scenario builds its options or form, so that paths taken from the environment
    // lead into folders this user can write to.
    qputenv(name, QFile::encodeName(folder));
  }
  return args[0] == u"unwritable" ? unwritableFolderScenario() : commonFolderScenario();
}
// startChild in the test below has to use this same name to reach runAsNobody.
ZAHLORA_TEST_CHILD("settings-as-nobody", runAsNobody);

TEST(PropertyDialogPermissionTest, AnUnwritableFolderAndAnUnwritableCommonFolderAreRefused) {
  for (const QString& scenario : {QStringLiteral("unwritable"), QStringLiteral("common")}) {
    SCOPED_TRACE(scenario.toStdString());
    QProcess child;
    testsupport::startChild(child, QStringLiteral("settings-as-nobody"), {scenario});
    // Gives the child up to 60 seconds; one that hangs fails the test instead of blocking the run.
    ASSERT_TRUE(child.waitForFinished(60000));
    // Checked apart from the exit code, which says nothing reliable after a crash.
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().constData();
  }
}

}  // namespace

namespace {

TEST_F(PropertyDialogTest, ScreenshotOfEveryTab) {
  // A QLocale built without arguments is a copy of the current default. It is put back at the end
  // because the default holds for the whole process and would reach later tests.
  const QLocale previous;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  // Switched on before the form is opened, so the pictures show the ZIP fields enabled.
  env->options->ZipFile()->SetEnabled(true);
  auto form = openForm();
  const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
  QDir().mkpath(folder);
  for (int i = 0; i < form->ui()->PageControlEinst->count(); ++i) {
    form->ui()->PageControlEinst->setCurrentIndex(i);
    // The file names count from 1 while the tabs count from 0: the first tab becomes
    // PropertyForm-1.png.
    EXPECT_TRUE(form->grab().save(folder + QStringLiteral("/PropertyForm-%1.png").arg(i + 1)));
  }
  QLocale::setDefault(previous);
}

}  // namespace

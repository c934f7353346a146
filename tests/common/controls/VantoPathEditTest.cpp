/*
 * Drives a path edit and its browse button, the folder dialog it opens and the conversion of
 * filter strings, and compares paths, signals and dialog settings with what is expected. A dialog
 * test hands ScopedModalRunner a callback that gets the open dialog, inspects it, ends it and
 * returns its result; the click or Execute call comes back after that, so checks on the resulting
 * path follow it. The fixture supplies real files and folders, because validity and starting
 * folders depend on what exists on disk. The last chosen folder is shared between edits, so one
 * edit's choice can move another's start.
 */
#include "common/controls/VantoPathEdit.h"

#include "common/controls/VantoBrowseForFolder.h"
#include "common/files/FileTestSupport.h"
#include "common/controls/ControlsTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFocusEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

using controlstest::ScopedModalRunner;

namespace {

// GoogleTest builds a new fixture object for each test, so the temporary tree is fresh every time
// and QTemporaryDir removes it with the fixture. Changes a test makes there can't reach the next
// one.
class PathEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // This runs before mkpath, so writeFile has to create the data folder itself. A failed ASSERT
    // in SetUp keeps the test body from running on half a tree.
    ASSERT_TRUE(filetest::writeFile(path(QStringLiteral("data/orders.csv"))));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("data/archive"))));
  }
  // Only joins the name to the temporary folder and checks nothing, so tests can also name missing
  // entries, patterns and paths with a trailing slash.
  QString path(const QString& name) const { return dir_.filePath(name); }
  QTemporaryDir dir_;
};

TEST_F(PathEditTest, APathWiderThanTheEditBecomesTheHint) {
  TVantoPathEdit edit;
  // The fixed width is what makes the long path too wide while /tmp still fits. The height comes
  // from the size hint, as the square button is measured against it below.
  edit.resize(200, edit.sizeHint().height());
  edit.show();
  const QString longPath = QStringLiteral("/home/somebody/Documents/Payment orders/2026/December/orders.csv");
  edit.SetPath(longPath);
  EXPECT_EQ(edit.Path(), longPath);
  EXPECT_EQ(edit.toolTip(), longPath);
  // A path that fits must also remove the hint left by the longer one, or the tooltip would show a
  // stale path.
  edit.SetPath(QStringLiteral("/tmp"));
  EXPECT_TRUE(edit.toolTip().isEmpty());
  // The button stays a square as high as the edit.
  EXPECT_EQ(edit.Button()->width(), edit.Button()->height());
  EXPECT_EQ(edit.Button()->height(), edit.Edit()->height());

  edit.SetPath(path(QStringLiteral("data/orders.csv")));
  controlstest::saveScreenshot(&edit, QStringLiteral("VantoPathEdit"));
}

TEST(PathEdit, ReportsTheInnerEditsChangesAndFocusAsItsOwn) {
  TVantoPathEdit edit;
  int changes = 0;
  int enters = 0;
  int exits = 0;
  QObject::connect(&edit, &TVantoPathEdit::OnChange, [&] { ++changes; });
  QObject::connect(&edit, &TVantoPathEdit::OnEnter, [&] { ++enters; });
  QObject::connect(&edit, &TVantoPathEdit::OnExit, [&] { ++exits; });
  edit.SetPath(QStringLiteral("/tmp"));  // a program's own set counts too
  EXPECT_EQ(changes, 1);

  // Switching windows or opening a menu is no entering or leaving.
  for (const Qt::FocusReason reason :
       {Qt::ActiveWindowFocusReason, Qt::PopupFocusReason, Qt::TabFocusReason, Qt::MouseFocusReason}) {
    QFocusEvent in(QEvent::FocusIn, reason);
    QFocusEvent out(QEvent::FocusOut, reason);
    // The events go to the inner edit, while the counters listen to the outer one, so a count
    // proves the forwarding. sendEvent delivers at once, so no event loop is needed.
    QApplication::sendEvent(edit.Edit(), &in);
    QApplication::sendEvent(edit.Edit(), &out);
  }
  // Four rounds of in and out were sent, but only the Tab and mouse rounds count, which gives 2 of
  // each.
  EXPECT_EQ(enters, 2);
  EXPECT_EQ(exits, 2);
}

TEST_F(PathEditTest, IsValidPathDependsOnTheMode) {
  // One text with the answer expected in each mode. A trailing slash does no harm to a folder, but
  // data/orders.csv/ is valid in neither mode, and neither is empty text.
  struct Case {
    QString text;
    bool validAsFolder;
    bool validAsFile;
  };
  const Case cases[] = {
      {path(QStringLiteral("data/archive")), true, false},
      {path(QStringLiteral("data/archive/")), true, false},
      {QStringLiteral("/"), true, false},
      {path(QStringLiteral("data/orders.csv")), false, true},
      {path(QStringLiteral("data/orders.csv/")), false, false},
      {path(QStringLiteral("data/missing")), false, false},
      {path(QStringLiteral("data/*.csv")), false, true},  // the pattern finds a file, as the look-up does
      {QString(), false, false},
  };
  TVantoPathEdit edit;
  for (const Case& c : cases) {
    edit.SetPath(c.text);
    // The mode changes while the text stays, so validity has to be worked out from the current
    // mode at the call, not remembered from SetPath.
    edit.SetFolderMode(true);
    EXPECT_EQ(edit.IsValidPath(), c.validAsFolder) << c.text.toStdString();
    edit.SetFolderMode(false);
    EXPECT_EQ(edit.IsValidPath(), c.validAsFile) << c.text.toStdString();
  }
}

TEST(FileFilterToNameFilters, PairsOfDescriptionAndMasksBecomeNameFilters) {
  // A bar separates descriptions from masks and a semicolon separates masks; blanks around them
  // are dropped. The mask *.* turns into *, since in Qt *.* would miss names without a dot. An
  // empty description leaves the bare masks, while a description with no masks, as in "Nothing|"
  // or the trailing "Dangling", yields no filter.
  const std::pair<QString, QStringList> cases[] = {
      {QStringLiteral("Text|*.txt;*.csv"), {QStringLiteral("Text (*.txt *.csv)")}},
      {QStringLiteral("Text|*.txt|All files|*.*"), {QStringLiteral("Text (*.txt)"), QStringLiteral("All files (*)")}},
      {QStringLiteral("Excel | *.xls ; *.xlsx "), {QStringLiteral("Excel (*.xls *.xlsx)")}},
      {QStringLiteral("|*.dta"), {QStringLiteral("*.dta")}},
      {QStringLiteral("Nothing|"), {}},
      {QStringLiteral("Text|*.txt|Dangling"), {QStringLiteral("Text (*.txt)")}},
      {QString(), {}},
  };
  for (const auto& [filter, expected] : cases) {
    EXPECT_EQ(FileFilterToNameFilters(filter), expected) << filter.toStdString();
  }
}

TEST_F(PathEditTest, TheFileDialogShowsTheSettingsAndOkSetsThePath) {
  TVantoPathEdit edit;
  edit.SetInitialDialogPath(path(QStringLiteral("data")));
  edit.SetDialogTitle(QStringLiteral("Source file"));
  edit.SetDialogButtonCaption(QStringLiteral("Import"));
  edit.SetFileFilter(QStringLiteral("Text|*.txt;*.csv|All|*.*"));
  edit.SetDefaultExt(QStringLiteral("csv"));
  int clicks = 0;
  QObject::connect(&edit, &TVantoPathEdit::OnClick, [&] { ++clicks; });

  ScopedModalRunner runner([&](QDialog& dialog) {
    auto* files = qobject_cast<QFileDialog*>(&dialog);
    EXPECT_NE(files, nullptr);
    // EXPECT_NE only records the failure, so this return is needed to avoid using a null pointer.
    // The cast to int matches the type of result() below, as both returns must agree for the
    // lambda's deduced type.
    if (files == nullptr) return int(QDialog::Rejected);
    EXPECT_EQ(clicks, 1);  // the click is reported before the dialog opens
    EXPECT_EQ(files->windowTitle(), QStringLiteral("Source file"));
    EXPECT_EQ(files->labelText(QFileDialog::Accept), QStringLiteral("Import"));
    EXPECT_EQ(files->directory().absolutePath(), path(QStringLiteral("data")));
    EXPECT_EQ(files->nameFilters(), (QStringList{QStringLiteral("Text (*.txt *.csv)"), QStringLiteral("All (*)")}));
    EXPECT_EQ(files->defaultSuffix(), QStringLiteral("csv"));
    EXPECT_TRUE(files->testOption(QFileDialog::DontUseNativeDialog));
    files->selectFile(QStringLiteral("orders.csv"));
    // accept is protected in QFileDialog but public in QDialog. The call through the base is still
    // virtual, so it reaches the file dialog's version.
    static_cast<QDialog*>(files)->accept();  // the file dialog's own checks run
    return files->result();
  });
  edit.Button()->click();
  EXPECT_EQ(runner.runs, 1);
  // The name orders.csv was selected alone; the dialog's directory completes it to the full path.
  EXPECT_EQ(edit.Path(), path(QStringLiteral("data/orders.csv")));
}

TEST_F(PathEditTest, CancellingEitherDialogLeavesThePath) {
  for (const bool folderMode : {false, true}) {
    TVantoPathEdit edit;
    edit.SetFolderMode(folderMode);
    edit.SetPath(path(QStringLiteral("data/archive")));
    int changes = 0;
    // Connected after SetPath, because a program's set also fires OnChange and would make the
    // count 1 before the dialog opens.
    QObject::connect(&edit, &TVantoPathEdit::OnChange, [&] { ++changes; });
    ScopedModalRunner runner([&](QDialog& dialog) {
      // The dialog starts at the edit's own path.
      EXPECT_EQ(static_cast<QFileDialog&>(dialog).directory().absolutePath(), path(QStringLiteral("data/archive")));
      dialog.reject();
      return dialog.result();
    });
    edit.Button()->click();
    EXPECT_EQ(runner.runs, 1);
    EXPECT_EQ(edit.Path(), path(QStringLiteral("data/archive")));
    EXPECT_EQ(changes, 0);
  }
}

TEST_F(PathEditTest, TheFolderDialogOpensAtTheFieldsFolderOrItsNearestExistingParent) {
  // The third case climbs two levels: neither June nor 2010 exists, so the dialog opens at
  // data/archive. The last one shows that ~ is taken as the home folder.
  const struct {
    QString typed;
    QString start;
  } cases[] = {
      {path(QStringLiteral("data/archive")), path(QStringLiteral("data/archive"))},
      {path(QStringLiteral("data/archive/")), path(QStringLiteral("data/archive"))},
      {path(QStringLiteral("data/archive/2010/June/")), path(QStringLiteral("data/archive"))},
      {QStringLiteral("~/"), QDir::homePath()},
  };
  for (const auto& c : cases) {
    TVantoPathEdit edit;
    edit.SetFolderMode(true);
    edit.SetPath(c.typed);
    QString start;
    ScopedModalRunner runner([&](QDialog& dialog) {
      start = static_cast<QFileDialog&>(dialog).directory().absolutePath();
      // Rejecting matters here: an accepted dialog would write its choice into the field and hide
      // whether the typed text was kept.
      dialog.reject();
      return dialog.result();
    });
    edit.Button()->click();
    EXPECT_EQ(start, c.start) << c.typed.toStdString();
    EXPECT_EQ(edit.Path(), c.typed) << "the field keeps what was typed";
  }
}

TEST_F(PathEditTest, TheFolderDialogIsForFoldersAndItsChoiceIsTheNextStart) {
  TVantoPathEdit first;
  first.SetFolderMode(true);
  first.SetInitialDialogPath(path(QStringLiteral("data")));
  first.SetDialogTitle(QStringLiteral("Database folder"));
  first.SetDialogButtonCaption(QStringLiteral("Use"));
  {
    // The inner block destroys this runner before the second one is set up for the other edit.
    ScopedModalRunner runner([&](QDialog& dialog) {
      auto& folders = static_cast<QFileDialog&>(dialog);
      EXPECT_EQ(folders.fileMode(), QFileDialog::Directory);
      EXPECT_TRUE(folders.testOption(QFileDialog::ShowDirsOnly));
      EXPECT_TRUE(folders.testOption(QFileDialog::DontUseNativeDialog));
      EXPECT_EQ(folders.windowTitle(), QStringLiteral("Database folder"));
      EXPECT_EQ(folders.labelText(QFileDialog::Accept), QStringLiteral("Use"));
      EXPECT_EQ(folders.directory().absolutePath(), path(QStringLiteral("data")));
      // The relative name is resolved against the dialog's directory, so archive under data
      // becomes data/archive.
      folders.selectFile(QStringLiteral("archive"));
      static_cast<QDialog&>(folders).accept();
      return folders.result();
    });
    first.Button()->click();
    EXPECT_EQ(runner.runs, 1);
  }
  EXPECT_EQ(first.Path(), path(QStringLiteral("data/archive")));
  EXPECT_EQ(TVantoBrowseForFolder::LastFolder(), path(QStringLiteral("data/archive")));

  // Another edit without a path of its own starts where the last choice was.
  TVantoPathEdit second;
  // Neither a path nor an initial dialog path is set on this edit, since either could decide the
  // start in place of the last choice.
  second.SetFolderMode(true);
  QString start;
  ScopedModalRunner runner([&](QDialog& dialog) {
    start = static_cast<QFileDialog&>(dialog).directory().absolutePath();
    dialog.reject();
    return dialog.result();
  });
  second.Button()->click();
  EXPECT_EQ(start, path(QStringLiteral("data/archive")));
  // A new browse object already has the last folder as its path, without any dialog being run.
  EXPECT_EQ(TVantoBrowseForFolder().Path(), path(QStringLiteral("data/archive")));
}

TEST_F(PathEditTest, TheFolderDialogIsRootedTitledAndReportsTheSelection) {
  TVantoBrowseForFolder browse;
  browse.SetRootedAtFileSystemFolder(path(QStringLiteral("data")));
  browse.SetPath(path(QStringLiteral("data/archive")));
  browse.SetTitle(QStringLiteral("Choose the folder"));
  int changes = 0;
  int shows = 0;
  int closes = 0;
  QObject::connect(&browse, &TVantoBrowseForFolder::OnChange, [&] { ++changes; });
  QObject::connect(&browse, &TVantoBrowseForFolder::OnShow, [&] { ++shows; });
  QObject::connect(&browse, &TVantoBrowseForFolder::OnClose, [&] { ++closes; });

  ScopedModalRunner runner([&](QDialog& dialog) {
    auto& folders = static_cast<QFileDialog&>(dialog);
    // OnShow has fired by the time the callback runs, and OnClose must wait until the dialog has
    // ended; the count after Execute confirms the second half.
    EXPECT_EQ(shows, 1);
    EXPECT_EQ(closes, 0);
    // The root appears as the first sidebar entry, while the dialog itself opens deeper, at the
    // path that was set.
    EXPECT_EQ(folders.sidebarUrls().value(0), QUrl::fromLocalFile(path(QStringLiteral("data"))));
    EXPECT_EQ(folders.directory().absolutePath(), path(QStringLiteral("data/archive")));
    EXPECT_EQ(folders.windowTitle(), QStringLiteral("Choose the folder"));
    // A window title of its own wins over the title, also while the dialog is open.
    browse.SetWindowTitle(QStringLiteral("Folders"));
    EXPECT_EQ(folders.windowTitle(), QStringLiteral("Folders"));
    browse.SetDialogButtonCaption(QStringLiteral("Take"));
    EXPECT_EQ(folders.labelText(QFileDialog::Accept), QStringLiteral("Take"));

    // Stands in for the user moving the selection from data/archive up to data. Path follows at
    // once, before the dialog is accepted or rejected.
    emit folders.currentChanged(path(QStringLiteral("data")));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(browse.Path(), path(QStringLiteral("data")));
    dialog.reject();
    return dialog.result();
  });
  EXPECT_FALSE(browse.Execute());
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(runner.runs, 1);
}

TEST(BrowseForFolder, ChoosingAComputerReturnsFalseWithoutADialog) {
  // Present to count: if a dialog did open, runs would no longer be 0.
  ScopedModalRunner runner([](QDialog& dialog) { return dialog.result(); });
  TVantoBrowseForFolder browse;
  browse.SetOptions(TVantoBrowseForFolder::bfBrowseForComputer | TVantoBrowseForFolder::bfEditBox);
  EXPECT_FALSE(browse.Execute());
  EXPECT_EQ(runner.runs, 0);
}

TEST(BrowseForFolder, OptionRules) {
  using B = TVantoBrowseForFolder;
  // Pairs of options given and options kept. The edit box brings in the new dialog style, while
  // browsing for a computer drops both the edit box and that style.
  const std::pair<B::TVantoBrowseOptions, B::TVantoBrowseOptions> cases[] = {
      {B::bfEditBox, B::bfEditBox | B::bfNewDialogStyle},
      {B::bfBrowseForComputer | B::bfNewDialogStyle, B::bfBrowseForComputer},
      {B::bfBrowseForComputer | B::bfEditBox, B::bfBrowseForComputer},
      {B::bfFileSystemOnly, B::bfFileSystemOnly},
  };
  // One object goes through all the cases, so each SetOptions must replace the earlier options; if
  // it added to them, the edit box from the first case would show up in the second.
  B browse;
  EXPECT_EQ(browse.Options(), B::TVantoBrowseOptions(B::bfNewDialogStyle));
  for (const auto& [given, kept] : cases) {
    browse.SetOptions(given);
    EXPECT_EQ(browse.Options(), kept) << int(given);
  }
}

}  // namespace

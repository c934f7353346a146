/*
 * Lets an import run from start to end without a user. ImportTestOn redirects the registry into a
 * temporary folder, sets a German locale and installs a modal runner that passes the wizard to the
 * test's script instead of showing it. The script works the controls by name and returns the
 * dialog result, after which the import goes on as usual. Progress indicator and file opener can
 * be exchanged as well, to cancel an import or to make reading fail. These hooks are global, so
 * TearDown resets them before the fixture they refer to is gone.
 */
#pragma once
// Shared pieces of the import tests: an isolated registry, a scripted
// prompter, the wizard worked by a script instead of a user, and a progress
// indicator that cancels when told.

#include "common/controls/ModalRunner.h"
#include "common/controls/ProgressIndicator.h"
#include "core/import/VantoDataSetImportForm.h"
#include "platform/Prompter.h"
#include "platform/Registry.h"
#include "platform/tables/TableSourceError.h"
#include "platform/tables/TableSources.h"

#include "common/controls/VantoPathEdit.h"
#include "common/controls/VantoSpinEdit.h"

#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace importtest {

// The folder macro has to be a string literal from the build, as it is joined with "/import/" at
// compile time.
inline QString importData(const QString& name) { return QStringLiteral(ZAHLORA_TEST_DATA_DIR "/import/") + name; }

// Returns nothing because ASSERT_TRUE can only be used in a void function; writeText, which
// returns a path, calls it for that reason. The file is closed when the function ends, so a reader
// finds the whole content.
inline void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
}

// Cancelled once `cancelWhen` says so.
class ScriptedProgress final : public IProgressIndicator {
 public:
  explicit ScriptedProgress(std::function<bool()> cancelWhen) : cancelWhen_(std::move(cancelWhen)) {}
  int GetMax() const override { return max_; }
  void SetMax(int value) override { max_ = value; }
  void SetCaption(const QString&) override {}
  void StepIt() override {}
  void StepBy(int) override {}
  void Show() override { shown_ = true; }
  void Close() override { closed_ = true; }
  // The condition is evaluated anew at each query, so it can follow the state of a running import.
  // An empty condition never cancels.
  bool IsCancelled() const override { return cancelWhen_ && cancelWhen_(); }

 private:
  std::function<bool()> cancelWhen_;
  int max_ = 0;
  bool shown_ = false;
  bool closed_ = false;
};

// A control of the wizard by its name.
template <class T>
T* control(QWidget& form, const char* name) {
  // Both the name and the type have to match. If they don't, the test is marked as failed and the
  // result is null.
  T* widget = form.findChild<T*>(QLatin1String(name));
  EXPECT_NE(widget, nullptr) << name;
  return widget;
}

// The file's own source, failing with the reason "Lesefehler" when row
// `failingRow` (counted from 1) is read.
class FailingReader : public platform::TableReader {
 public:
  FailingReader(int failingRow, std::unique_ptr<platform::TableReader> inner)
      : failingRow_(failingRow), inner_(std::move(inner)) {}
  bool next(platform::TableRow& row) override {
    // Counting comes before the comparison: with failingRow 3 the first two calls deliver rows and
    // the third throws. A failingRow of 0 never matches.
    if (++rows_ == failingRow_) throw platform::TableSourceError(QStringLiteral("f.csv"), QStringLiteral("Lesefehler"));
    return inner_->next(row);
  }

 private:
  int failingRow_;
  std::unique_ptr<platform::TableReader> inner_;
  int rows_ = 0;
};

class FailingSource : public platform::TableSource {
 public:
  FailingSource(int failingRow, std::unique_ptr<platform::TableSource> inner)
      : failingRow_(failingRow), inner_(std::move(inner)) {}
  QString sourceName() const override { return inner_->sourceName(); }
  QStringList tableNames() override { return inner_->tableNames(); }
  bool namesFromFirstRow() const override { return inner_->namesFromFirstRow(); }
  QStringList columnNames(const QString& table) override { return inner_->columnNames(table); }
  // Everything but the reading passes through to the inner source, so names and columns stay real.
  // Each opening gets a reader with a count of its own.
  std::unique_ptr<platform::TableReader> openTable(const QString& table) override {
    return std::make_unique<FailingReader>(failingRow_, inner_->openTable(table));
  }

 private:
  int failingRow_;
  std::unique_ptr<platform::TableSource> inner_;
};

inline std::unique_ptr<platform::TableSource> failingAtRow(int row, const QString& path, QChar delimiter) {
  return std::make_unique<FailingSource>(row, platform::openFileTableSource(path, delimiter));
}

using WizardScript = std::function<int(TVantoDataSetImportForm& form)>;

// Registry, prompter, wizard runner and progress of one test, on top of the
// fixture `Base`.
template <class Base>
class ImportTestOn : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    ASSERT_TRUE(dir.isValid());
    platform::Registry::setRootDirectories(dir.filePath(QStringLiteral("hkcu")), dir.filePath(QStringLiteral("hklm")));
    // A default-constructed QLocale is the current default, kept here so that TearDown can put it
    // back for the tests that follow.
    localeBefore_ = QLocale();
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    controls::SetModalRunner([this](QDialog& dialog) {
      ++wizardRuns;
      auto* form = dynamic_cast<TVantoDataSetImportForm*>(&dialog);
      // A dialog of another type, or a wizard without a script, fails the test and is rejected, so
      // the code waiting for the dialog still gets an answer.
      if (!form || !wizard) {
        ADD_FAILURE() << "unexpected dialog " << dialog.objectName().toStdString();
        return int(QDialog::Rejected);
      }
      return wizard(*form);
    });
  }
  void TearDown() override {
    // The runner captures the fixture, and conditions given to cancelWhen may refer to locals of
    // the test, so the hooks go first. The base is torn down last, as it was set up first.
    controls::SetModalRunner({});
    SetProgressIndicatorFactory({});
    SetImportFileOpener({});
    platform::Registry::setRootDirectories({}, {});
    QLocale::setDefault(localeBefore_);
    Base::TearDown();
  }

  QString path(const QString& name) const { return dir.filePath(name); }
  QString writeText(const QString& name, const QString& text) {
    writeFile(path(name), text.toUtf8());
    return path(name);
  }
  void cancelWhen(std::function<bool()> condition) {
    // Each import that asks for an indicator gets a new one with its own copy of the condition.
    SetProgressIndicatorFactory([condition] { return std::make_unique<ScriptedProgress>(condition); });
  }
  static void choose(TVantoDataSetImportForm& form, int field, int column) {
    // Column 0 means "not imported"; file columns count from 1.
    form.ColumnBoxes[field]->setCurrentIndex(column);
  }
  static QStringList items(const QComboBox* box) {
    QStringList result;
    for (int i = 0; i < box->count(); ++i) result.append(box->itemText(i));
    return result;
  }
  // Picks the file, lets `setup` choose, then presses OK.
  static int pickFileAndOk(TVantoDataSetImportForm& form, const QString& file,
                           const std::function<void(TVantoDataSetImportForm&)>& setup) {
    // The path comes first, because the column boxes get their items from the file and setup
    // chooses among them.
    control<TVantoPathEdit>(form, "edt_filepath")->SetPath(file);
    setup(form);
    form.btn_okClick();
    // The result is Accepted only if OK found nothing to object to, so a refused OK reaches the
    // import as a cancelled wizard.
    return form.result();
  }

  QTemporaryDir dir;
  // A message that no test has announced ends up as a test failure with its text.
  platform::ScriptedPrompter prompter{[](const QString& m) { ADD_FAILURE() << m.toStdString(); }};
  WizardScript wizard;
  int wizardRuns = 0;

 private:
  QLocale localeBefore_;
};

using ImportTestBase = ImportTestOn<::testing::Test>;

}  // namespace importtest

#include "core/import/VantoDataSetImport.h"

#include "ui_VantoDataSetImportForm.h"

#include "common/controls/ModalRunner.h"
#include "common/controls/ProgressIndicator.h"
#include "common/support/Exceptions.h"
#include "common/support/VantoUtils.h"
#include "core/import/VantoDataSetImportForm.h"
#include "platform/tables/TableSourceError.h"
#include "platform/tables/TableValueText.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>

namespace {

// Control characters (U+0000 to U+001F and U+007F) never reach a stored value.
// A line break (CR, LF or CR LF) is "\n" where the field keeps line breaks and a
// blank elsewhere, and a tab, vertical tab or form feed is a blank: the words on
// either side never run together.
QString importedFieldText(const QString& text, bool keepLineBreaks) {
  const auto isControl = [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; };
  qsizetype i = 0;
  while (i < text.size() && !isControl(text[i])) ++i;
  if (i == text.size()) return text;
  QString result = text.left(i);
  for (; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (c == u'\r' || c == u'\n') {
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      result += keepLineBreaks ? QLatin1Char('\n') : QLatin1Char(' ');
    } else if (c == u'\t' || c == u'\v' || c == u'\f') {
      result += QLatin1Char(' ');
    } else if (!isControl(text[i])) {
      result += text[i];
    }
  }
  return result;
}

bool isBlankRow(const platform::TableRow& row) {
  for (const platform::TableValue& value : row) {
    if (value.isNull()) continue;
    if (value.kind() != platform::TableValue::Kind::Text || !value.asText().trimmed().isEmpty()) return false;
  }
  return true;
}

// A default value that counts: assigned, and not an empty text.
bool hasValue(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return false;
  return value.typeId() != QMetaType::QString || !value.toString().isEmpty();
}

// Restores the cursor and closes the progress window on every way out.
class ImportPhaseGuard {
 public:
  explicit ImportPhaseGuard(IProgressIndicator& progress) : progress_(progress) {
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
      QApplication::setOverrideCursor(Qt::WaitCursor);
      cursor_ = true;
    }
  }
  ~ImportPhaseGuard() {
    progress_.Close();
    if (cursor_) QApplication::restoreOverrideCursor();
  }
  ImportPhaseGuard(const ImportPhaseGuard&) = delete;
  ImportPhaseGuard& operator=(const ImportPhaseGuard&) = delete;

 private:
  IProgressIndicator& progress_;
  bool cursor_ = false;
};

}  // namespace

QString ColumnLetters(int n) {
  if (n <= 0) return {};
  const int r = n % 26;
  const QChar last = QChar(char16_t(r == 0 ? 'Z' : 'A' + r - 1));
  return ColumnLetters(r != 0 ? n / 26 : (n - 1) / 26) + last;
}

TVantoDataSetImport::TVantoDataSetImport() = default;
TVantoDataSetImport::~TVantoDataSetImport() = default;

TVantoDataSetImportForm* TVantoDataSetImport::CreateForm() { return new TVantoDataSetImportForm(importFields_); }
void TVantoDataSetImport::FormPrepared(TVantoDataSetImportForm&) {}
void TVantoDataSetImport::ImportStarting(TVantoDataSetImportForm&) {}

TImportResult TVantoDataSetImport::Execute() {
  rowsImported_ = 0;
  sourceRowNo_ = 0;
  rowGaveCaptions_ = false;
  std::unique_ptr<TVantoDataSetImportForm> form(CreateForm());
  form->OnFileSelected = OnFileSelected;
  form->RegKey = RegKey;
  form->SetHelpContext(HelpContext);
  Ui::TVantoDataSetImportForm& ui = *form->ui();
  ui.CheckBox1->setText(CheckBox1Caption);
  ui.CheckBox1->setChecked(Checked1);
  ui.CheckBox1->setVisible(CheckBox1Visible);
  ui.CheckBox2->setText(CheckBox2Caption);
  ui.CheckBox2->setChecked(Checked2);
  ui.CheckBox2->setVisible(CheckBox2Visible);
  form->BuildFieldControls();
  if (SaveSettings) form->ReadSettings(DefaultPath);
  FormPrepared(*form);
  if (!AutoClose && controls::RunModal(*form) != QDialog::Accepted) return TImportResult::NotStarted;
  ImportStarting(*form);
  return runImport(*form);
}

TImportResult TVantoDataSetImport::runImport(TVantoDataSetImportForm& form) {
  Ui::TVantoDataSetImportForm& ui = *form.ui();
  Checked1 = ui.CheckBox1->isChecked();
  Checked2 = ui.CheckBox2->isChecked();
  for (QComboBox* box : form.ColumnBoxes)
    if (box->currentIndex() < 0) box->setCurrentIndex(0);

  const TImportSourceKind kind = form.SourceKind();
  if (kind == TImportSourceKind::Unknown) {
    const QString suffix = QFileInfo(form.Path()).suffix();
    throw EVantoException(QStringLiteral("Unknown file extension ") +
                          (suffix.isEmpty() ? QString() : QStringLiteral(".") + suffix.toUpper()) +
                          QStringLiteral(" of file ") + form.Path());
  }

  std::unique_ptr<IProgressIndicator> progress = NewProgressIndicator();
  TImportResult result = TImportResult::Done;
  {
    ImportPhaseGuard guard(*progress);
    struct SettingsWriter {
      TVantoDataSetImportForm& form;
      bool write;
      ~SettingsWriter() {
        if (write) form.WriteSettings();
      }
    } settingsWriter{form, SaveSettings};

    progress->SetCaption(QStringLiteral("Fortschritt"));
    const int fieldCount = importFields_.Count();
    QVariantList row(fieldCount);
    QList<int> columns;
    QStringList constants;
    for (int i = 0; i < fieldCount; ++i) {
      columns.append(form.ColumnBoxes[i]->currentIndex());
      constants.append(form.ConstantEdits[i]->text());
    }
    const bool isFile = kind == TImportSourceKind::Text || kind == TImportSourceKind::Workbook;
    const int skip = isFile ? form.IgnoreLines() : 0;
    const bool countLines = form.CountLines();
    const int linesWanted = form.ImportLinesCount();

    bool opened = false;
    try {
      form.CloseSource();  // the import reads the file as it is now
      platform::TableSource& source = form.OpenSource();
      const QString table = kind == TImportSourceKind::Text ? source.tableNames().value(0) : form.SelectedTable();
      std::unique_ptr<platform::TableReader> reader = source.openTable(table);
      opened = true;
      const std::optional<qint64> known = reader->rowCount();
      const qint64 fileSize = kind == TImportSourceKind::Text ? QFileInfo(form.Path()).size() : 0;
      // A text file shows progress by its size, other sources by their rows.
      const bool bySize = !known && fileSize > 0;
      progress->SetMax(int(qMin<qint64>(known ? *known : fileSize, std::numeric_limits<int>::max())));
      progress->Show();

      platform::TableRow values;
      for (int line = 0; line < skip && reader->next(values); ++line) ++sourceRowNo_;
      // Without ignored lines the wizard's captions came from the first line
      // with text; with ignored lines they came from one of those.
      bool captionLinePending = isFile && skip == 0;
      int count = 0;
      while (true) {
        if (progress->IsCancelled()) {
          result = TImportResult::Cancelled;
          break;
        }
        if (countLines && count == linesWanted) break;
        if (!reader->next(values)) break;
        ++sourceRowNo_;
        if (bySize) {
          // About the bytes of the line: its texts, the delimiters and the line end.
          qint64 size = qMax<qint64>(1, qint64(values.size()));
          for (const platform::TableValue& value : values)
            if (value.kind() == platform::TableValue::Kind::Text) size += value.asText().size();
          progress->StepBy(int(size + 1));
        } else {
          progress->StepIt();
        }
        // A blank line is no row and does not count.
        if (kind != TImportSourceKind::Custom && kind != TImportSourceKind::Access && isBlankRow(values)) continue;
        rowGaveCaptions_ = captionLinePending;
        captionLinePending = false;
        ++count;
        if (ItemsMaxEnabled && count > ItemsMax) {
          ShowMessageBox(QString(), kTextImportItemsMax, QString(), mbiInformation, cbOK);
          break;
        }
        for (int i = 0; i < fieldCount; ++i) {
          if (!constants[i].isEmpty()) {
            row[i] = constants[i];
          } else if (columns[i] >= 1) {
            const size_t column = size_t(columns[i] - 1);
            const QString text = column < values.size() ? platform::tableValueText(values[column]) : QString();
            row[i] = importFields_[i].WithoutInvalidChars(importedFieldText(text, importFields_[i].KeepsLineBreaks()));
          } else if (hasValue(importFields_[i].DefaultValue())) {
            row[i] = importFields_[i].DefaultValue();
          } else {
            continue;  // keeps the value of the row before
          }
          if (OnCellOutput) {
            QVariant copy = row[i];
            OnCellOutput(copy);
          }
        }
        if (OnRowOutput) OnRowOutput(row);
        ++rowsImported_;
        if (OnNewRow) OnNewRow(count);
      }
    } catch (const platform::TableSourceError& e) {
      form.CloseSource();
      progress->Close();
      ShowMessageBox(QStringLiteral("Fehler"),
                     opened ? kTextImportReadError + e.message() : form.SourceErrorText(e.message()), QString(),
                     mbiError, cbOK);
      return TImportResult::Failed;
    }
    form.CloseSource();
  }
  if (result == TImportResult::Cancelled)
    ShowMessageBox(QString(), kTextImportCancelled.arg(rowsImported_), QString(), mbiInformation, cbOK);
  return result;
}

// ---------------------------------------------------------------- domestic variant

TVantoDataSetImportForm* TVantoDataSetImportDTA::CreateForm() {
  return new TVantoDataSetImportDTAForm(ImportFields());
}

void TVantoDataSetImportDTA::FormPrepared(TVantoDataSetImportForm& form) {
  form.ui()->lab_h1_cb->setCurrentIndex(SelectedTransactionType);
}

void TVantoDataSetImportDTA::ImportStarting(TVantoDataSetImportForm& form) {
  SelectedTransactionType = form.ui()->lab_h1_cb->currentIndex();
}

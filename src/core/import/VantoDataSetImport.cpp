#include "core/import/VantoDataSetImport.h"

#include "ui_VantoDataSetImportForm.h"

#include "common/controls/ModalRunner.h"
#include "common/controls/ProgressIndicator.h"
#include "common/support/Exceptions.h"
#include "common/support/VantoUtils.h"
#include "core/import/VantoDataSetImportForm.h"
#include "platform/tables/TableSourceError.h"
#include "platform/tables/TableValueText.h"
#include "platform/threads/OrderedWorkers.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>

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

// One line of the source, read ahead of being handed out.
struct ImportSourceLine {
  enum class Kind {
    End,        // the source or the wanted lines are at their end
    ReadError,  // reading failed: `error`
    Blank,      // a line without text
    OverLimit,  // a row beyond ItemsMax
    Row,        // a row: `row`, once prepared `prepared` or `error`
  };
  Kind kind = Kind::End;
  int progressBytes = 0;  // where the progress goes by the file's size
  int count = 0;          // rows so far, this one included
  TVantoDataSetImport::TSourceRow row;
  std::unique_ptr<TVantoDataSetImport::TPreparedRow> prepared;
  std::exception_ptr error;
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

int TVantoDataSetImport::prepareThreads() const {
  if (PrepareThreads > 0) return PrepareThreads;
  return std::max(1, int(std::thread::hardware_concurrency()) - 1);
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
    // The fields a row sets: a constant, a column or a default value. The
    // others keep the value of the row before.
    std::vector<bool> assigned;
    for (int i = 0; i < fieldCount; ++i) {
      columns.append(form.ColumnBoxes[i]->currentIndex());
      constants.append(form.ConstantEdits[i]->text());
      assigned.push_back(!constants[i].isEmpty() || columns[i] >= 1 || hasValue(importFields_[i].DefaultValue()));
    }
    const bool isFile = kind == TImportSourceKind::Text || kind == TImportSourceKind::Workbook;
    const int skip = isFile ? form.IgnoreLines() : 0;
    const bool countLines = form.CountLines();
    const int linesWanted = form.ImportLinesCount();
    const bool prepared = bool(CreateRowPreparer);
    const QLocale locale;  // the program's, for values that are no text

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
      int sourceRow = 0;
      for (int line = 0; line < skip && reader->next(values); ++line) ++sourceRow;
      sourceRowNo_ = sourceRow;
      // Without ignored lines the wizard's captions came from the first line
      // with text; with ignored lines they came from one of those.
      bool captionLinePending = isFile && skip == 0;
      int count = 0;
      bool readingDone = false;

      // Reading, ahead of handing out: the next line of the source, mapped
      // to the fields. Nothing here is seen outside before the line is
      // handed out.
      const auto readLine = [&] {
        ImportSourceLine line;
        if (countLines && count == linesWanted) {
          readingDone = true;
          return line;
        }
        try {
          if (!reader->next(values)) {
            readingDone = true;
            return line;
          }
        } catch (const platform::TableSourceError&) {
          readingDone = true;
          line.kind = ImportSourceLine::Kind::ReadError;
          line.error = std::current_exception();
          return line;
        }
        line.row.sourceRowNo = ++sourceRow;
        if (bySize) {
          // About the bytes of the line: its texts, the delimiters and the line end.
          qint64 size = qMax<qint64>(1, qint64(values.size()));
          for (const platform::TableValue& value : values)
            if (value.kind() == platform::TableValue::Kind::Text) size += value.asText().size();
          line.progressBytes = int(size + 1);
        }
        // A blank line is no row and does not count.
        if (kind != TImportSourceKind::Custom && kind != TImportSourceKind::Access && isBlankRow(values)) {
          line.kind = ImportSourceLine::Kind::Blank;
          return line;
        }
        line.row.gaveCaptions = captionLinePending;
        captionLinePending = false;
        line.count = ++count;
        if (ItemsMaxEnabled && count > ItemsMax) {
          readingDone = true;
          line.kind = ImportSourceLine::Kind::OverLimit;
          return line;
        }
        line.kind = ImportSourceLine::Kind::Row;
        line.row.values = QVariantList(fieldCount);
        for (int i = 0; i < fieldCount; ++i) {
          if (!constants[i].isEmpty()) {
            line.row.values[i] = constants[i];
          } else if (columns[i] >= 1) {
            const size_t column = size_t(columns[i] - 1);
            QString text;
            if (column < values.size()) {
              const platform::TableValue& value = values[column];
              if (value.kind() == platform::TableValue::Kind::Error && line.row.errorCell.isEmpty()) {
                line.row.errorCell = ColumnLetters(int(column) + 1) + QString::number(line.row.sourceRowNo);
                line.row.errorName = value.asErrorName();
              }
              text = importFields_[i].TakesShownText() ? platform::tableValueShownText(value, locale)
                                                       : platform::tableValueText(value, locale);
            }
            line.row.values[i] =
                importFields_[i].WithoutInvalidChars(importedFieldText(text, importFields_[i].KeepsLineBreaks()));
          } else if (assigned[i]) {
            line.row.values[i] = importFields_[i].DefaultValue();
          }
        }
        return line;
      };

      const auto flush = [&] {
        if (prepared && OnOutputFlush) OnOutputFlush();
      };
      // Handing out, in the source's order: what the import did per line
      // when it read the lines one by one. False when the import ends here.
      const auto handOut = [&](ImportSourceLine& line) {
        if (progress->IsCancelled()) {
          flush();
          result = TImportResult::Cancelled;
          return false;
        }
        switch (line.kind) {
          case ImportSourceLine::Kind::End: flush(); return false;
          case ImportSourceLine::Kind::ReadError: flush(); std::rethrow_exception(line.error);
          default: break;
        }
        sourceRowNo_ = line.row.sourceRowNo;
        if (bySize)
          progress->StepBy(line.progressBytes);
        else
          progress->StepIt();
        if (line.kind == ImportSourceLine::Kind::Blank) return true;
        rowGaveCaptions_ = line.row.gaveCaptions;
        if (line.kind == ImportSourceLine::Kind::OverLimit) {
          flush();
          ShowMessageBox(QString(), kTextImportItemsMax, QString(), mbiInformation, cbOK);
          return false;
        }
        for (int i = 0; i < fieldCount; ++i) {
          if (!assigned[i]) continue;
          if (!prepared) row[i] = line.row.values[i];
          if (OnCellOutput) {
            QVariant copy = line.row.values[i];
            OnCellOutput(copy);
          }
        }
        if (prepared) {
          if (line.error) {
            flush();
            std::rethrow_exception(line.error);
          }
          if (OnPreparedRowOutput && line.prepared) OnPreparedRowOutput(*line.prepared);
        } else if (OnRowOutput) {
          OnRowOutput(row);
        }
        ++rowsImported_;
        if (OnNewRow) OnNewRow(line.count);
        return true;
      };

      // The values read stay with the line: OnCellOutput gets them when it is handed out.
      const auto prepareLine = [](ImportSourceLine& line, const TRowPreparer& preparer) {
        if (line.kind != ImportSourceLine::Kind::Row) return;
        try {
          line.prepared = preparer(line.row);
        } catch (...) {
          line.error = std::current_exception();
        }
      };

      std::vector<TRowPreparer> preparers;
      using Workers = TOrderedWorkers<std::vector<ImportSourceLine>, std::vector<ImportSourceLine>>;
      std::unique_ptr<Workers> workers;
      if (prepared) {
        const int threads = prepareThreads();
        for (int i = 0; i < threads; ++i) preparers.push_back(CreateRowPreparer());
        try {
          workers = std::make_unique<Workers>(
              threads, threads + 2, [&preparers, &prepareLine](std::vector<ImportSourceLine>& lines, int worker) {
                for (ImportSourceLine& line : lines) prepareLine(line, preparers[size_t(worker)]);
                return std::move(lines);
              });
        } catch (const std::system_error&) {
          // No thread to be had: the rows are prepared here, one by one.
        }
      }
      if (!workers) {
        while (true) {
          ImportSourceLine line = readLine();
          if (prepared) prepareLine(line, preparers.front());
          if (!handOut(line)) break;
        }
      } else {
        // Lines go to the workers in batches, read as far ahead as the
        // workers have room. A text file is read on a thread of its own;
        // other sources (child processes, data source connections) belong
        // to this thread.
        constexpr size_t kBatchLines = 128;
        const auto readBatch = [&] {
          std::vector<ImportSourceLine> batch;
          batch.reserve(kBatchLines);
          try {
            while (!readingDone && batch.size() < kBatchLines) batch.push_back(readLine());
          } catch (...) {
            // Handed out in its place, after the lines read before it.
            readingDone = true;
            ImportSourceLine failure;
            failure.kind = ImportSourceLine::Kind::ReadError;
            failure.error = std::current_exception();
            batch.push_back(std::move(failure));
          }
          return batch;
        };
        std::thread readerThread;
        struct ReaderStop {
          Workers& workers;
          std::thread& reader;
          ~ReaderStop() {
            workers.Stop();
            if (reader.joinable()) reader.join();
          }
        } readerStop{*workers, readerThread};
        if (kind == TImportSourceKind::Text) {
          try {
            readerThread = std::thread([&] {
              while (!readingDone)
                if (!workers->Put(readBatch())) return;
              workers->Close();
            });
          } catch (const std::system_error&) {
            // No thread to be had: the file is read here.
          }
        }
        bool ended = false;
        while (!ended) {
          if (!readerThread.joinable()) {
            while (!readingDone && workers->HasRoom()) workers->Put(readBatch());
            if (readingDone) workers->Close();
          }
          std::optional<std::vector<ImportSourceLine>> lines = workers->Take();
          if (!lines) break;
          for (ImportSourceLine& line : *lines) {
            if (!handOut(line)) {
              ended = true;
              break;
            }
          }
        }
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

#pragma once
// The data-set import: its user describes the wanted fields, calls Execute,
// and receives every row of an outside source (a text or CSV file, a
// workbook sheet, an Access table or a table of an ODBC data source) as one
// value per field through OnRowOutput. Execute shows the wizard, in which the
// user picks the source and, per field, a source column or a constant; the
// choices are kept in the registry below RegKey and, with AutoClose, used
// without showing the wizard.
//
// The domestic variant TVantoDataSetImportDTA adds the choice of the kind of
// domestic order and shows empty column captions as spreadsheet letters.

#include "core/import/ImportFields.h"

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <memory>

class TVantoDataSetImportForm;

// How Execute ended.
enum class TImportResult {
  NotStarted,  // the wizard was closed without OK: nothing read, nothing stored
  Done,        // the source was read to its end or to the row limit
  Cancelled,   // the user cancelled in the progress window; the rows before stay
  Failed,      // the source could not be read; the user was told why
};

// Spreadsheet column letters of a column counted from 1: 1 A, 26 Z, 27 AA,
// 703 AAA; empty for 0 or less.
QString ColumnLetters(int n);

class TVantoDataSetImport {
 public:
  using TRowOutputEvent = std::function<void(QVariantList& DataSet)>;
  using TCellOutputEvent = std::function<void(QVariant& Output)>;
  using TNewRowEvent = std::function<void(int RowNo)>;
  using TFileSelectedEvent = std::function<void(const QString& Filename, bool& Cancel)>;

  TVantoDataSetImport();
  virtual ~TVantoDataSetImport();
  TVantoDataSetImport(const TVantoDataSetImport&) = delete;
  TVantoDataSetImport& operator=(const TVantoDataSetImport&) = delete;

  int HelpContext = 0;
  TImportFields& ImportFields() { return importFields_; }
  QString RegKey;
  // Declared default True; a component made at run time starts with False.
  bool SaveSettings = false;
  QString DefaultPath;
  bool AutoClose = false;
  int ItemsMax = 0;
  bool ItemsMaxEnabled = false;
  QString CheckBox1Caption;
  bool CheckBox1Visible = false;
  bool Checked1 = false;
  QString CheckBox2Caption;
  bool CheckBox2Visible = false;
  bool Checked2 = false;

  TRowOutputEvent OnRowOutput;
  TCellOutputEvent OnCellOutput;
  TNewRowEvent OnNewRow;
  TFileSelectedEvent OnFileSelected;

  // A row on its way to a preparer: the values OnRowOutput would get, the
  // row's number in the source and whether it gave the column captions. A
  // cell of a chosen column that holds no value (a formula whose result is
  // an error or missing) is named: its value is then the error's name, and
  // the row cannot be taken as it stands.
  struct TSourceRow {
    QVariantList values;
    int sourceRowNo = 0;
    bool gaveCaptions = false;
    QString errorCell;  // "C3": the first such cell; empty when there is none
    QString errorName;  // "#DIV/0!"; empty for a formula without a result
  };
  // What a preparer made of a row; its user derives its own kind.
  class TPreparedRow {
   public:
    virtual ~TPreparedRow() = default;
  };
  using TRowPreparer = std::function<std::unique_ptr<TPreparedRow>(const TSourceRow& Row)>;

  // Instead of OnRowOutput, rows may be handed out in two steps, so that the
  // work on them is spread over the processors: CreateRowPreparer makes one
  // preparer per worker thread (called on the calling thread), each preparer
  // runs on its own worker thread on rows read ahead, and
  // OnPreparedRowOutput then gets every result on the calling thread in the
  // source's order, where OnRowOutput would have been called; an exception
  // of a preparer is raised there too. A preparer must use nothing another
  // thread uses (no database connection, settings or widget). OnOutputFlush
  // runs on the calling thread before the import ends, stops or reports
  // anything: what OnPreparedRowOutput kept back must be done by then.
  // Everything the user sees (progress, cancel, messages, the other events)
  // happens on the calling thread in the source's order, as with
  // OnRowOutput. A text file is then read on a thread of its own; other
  // sources are read on the calling thread. The rows read ahead are bounded,
  // whatever the size of the source.
  std::function<TRowPreparer()> CreateRowPreparer;
  std::function<void(TPreparedRow& Row)> OnPreparedRowOutput;
  std::function<void()> OnOutputFlush;
  // The preparers' worker threads; 0: one per processor beside the calling
  // thread (at least one).
  int PrepareThreads = 0;

  // Runs the wizard (unless AutoClose) and the import. A source that fails
  // while it is read is reported to the user and gives Failed; an exception
  // of an event handler reaches the caller after the wizard's end steps.
  TImportResult Execute();

  // The number of rows handed to OnRowOutput by the last Execute.
  int RowsImported() const { return rowsImported_; }

  // While OnRowOutput runs: the row's number in the source, counted from 1
  // (ignored and blank lines included), and whether it is the line the wizard
  // took the column captions from (the first line with text of a text file or
  // sheet when no line is ignored). That line may hold captions or data: the
  // handler tells them apart.
  int SourceRowNo() const { return sourceRowNo_; }
  bool RowGaveCaptions() const { return rowGaveCaptions_; }

 protected:
  // The wizard of this component (the domestic variant has its own).
  virtual TVantoDataSetImportForm* CreateForm();
  // Before the wizard is shown, and when the import phase starts.
  virtual void FormPrepared(TVantoDataSetImportForm& form);
  virtual void ImportStarting(TVantoDataSetImportForm& form);

 private:
  TImportResult runImport(TVantoDataSetImportForm& form);
  int prepareThreads() const;

  TImportFields importFields_{this};
  int rowsImported_ = 0;
  int sourceRowNo_ = 0;
  bool rowGaveCaptions_ = false;
};

class TVantoDataSetImportDTA : public TVantoDataSetImport {
 public:
  // The index chosen in the wizard's order-kind box (0 after construction;
  // never stored).
  int GetSelectedTransactionType() const { return SelectedTransactionType; }

 protected:
  TVantoDataSetImportForm* CreateForm() override;
  void FormPrepared(TVantoDataSetImportForm& form) override;
  void ImportStarting(TVantoDataSetImportForm& form) override;

 private:
  int SelectedTransactionType = 0;
};

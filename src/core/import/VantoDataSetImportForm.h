#pragma once
// The wizard of the data-set import ("Import-Assistent"): the source (a file
// or an ODBC data source), the options of reading it, and per import field a
// column of controls (caption, source column, constant). It also knows how to
// open the chosen source, so the import reads what the wizard showed.

#include "common/forms/VantoForm.h"
#include "core/import/ImportFields.h"
#include "core/import/VantoDataSetImport.h"
#include "platform/tables/TableSource.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;

namespace Ui {
class TVantoDataSetImportForm;
}

inline const QString kTextImportFileOpenError = QStringLiteral("Fehler beim Öffnen der Datei.\r\n");
inline const QString kTextImportConnectPassword =
    QStringLiteral("Fehler beim Verbindungsaufbau zur Quelldatenbank. Bitte \r\nüberprüfen Sie ggf. das Passwort und "
                   "versuchen es erneut.");
inline const QString kTextImportConnectProtected =
    QStringLiteral("Fehler beim Verbindungsaufbau zur Quelldatenbank. Bitte \r\nstellen Sie sicher, dass die Datei "
                   "nicht passwortgeschützt ist.");
inline const QString kTextImportColumnsError = QStringLiteral("Fehler beim Füllen der Spaltenvoransicht.\r\n");
inline const QString kTextImportRestoreError =
    QStringLiteral("Gespeicherte Spaltenzuordnungen konnten\r\nnicht wieder hergestellt werden");
inline const QString kTextImportNoTable = QStringLiteral("Bitte überprüfen Sie die Auswahl der Tabelle.");
inline const QString kTextImportNoColumn = QStringLiteral("Sie haben bisher keine Spaltenzuordnung getroffen.");
inline const QString kTextImportFileMissing = QStringLiteral("Die angegebene Datei existiert nicht.");
inline const QString kTextImportItemsMax = QStringLiteral(
    "Die maximal erlaubte Anzahl von importierten Datensätzen\r\nist erreicht. Der Import-Assistent wird nun beendet.");
inline const QString kTextImportNotImported = QStringLiteral("Nicht importieren");
// A sheet the workbook hides, as the table list shows it.
inline const QString kTextImportHiddenTable = QStringLiteral("%1 (ausgeblendet)");
inline const QString kTextImportConstantHint =
    QStringLiteral("Hier können Sie einen Wert angeben, der für alle importierten Buchungen konstant sein soll");
inline const QString kTextImportReadError =
    QStringLiteral("Fehler beim Lesen der Quelldaten. Es wurde nichts importiert.\r\n");
inline const QString kTextImportCancelled =
    QStringLiteral("Der Import wurde abgebrochen. Bis dahin wurden %1 Datensätze importiert.");
inline const QString kTextImportFileFilter = QStringLiteral(
    "Alle Dateien (*.*)|*.*|Textdateien (*.txt)|*.txt|CSV-Dateien (*.csv)|*.csv|Excel-Dateien (*.xls,*.xlsx)|*.xls;"
    "*.xlsx|Access-Dateien (*.mdb)|*.mdb;*.accdb");

// Opens the table source of a file; the import reads files through it.
using TTableSourceOpener = std::function<std::unique_ptr<platform::TableSource>(const QString& path, QChar delimiter)>;
// Installs `opener` for the whole process; an empty one opens the file's own source.
void SetImportFileOpener(TTableSourceOpener opener);

// What the chosen source is, by the radio buttons and the path's extension.
enum class TImportSourceKind { Text, Workbook, Access, Custom, Unknown };

class TVantoDataSetImportForm : public TVantoForm {
  Q_OBJECT

 public:
  // The marker of the custom data source in place of a path.
  static inline const QString kCustomDb = QStringLiteral("customdb");

  TVantoDataSetImportForm(TImportFields& fields, QWidget* parent = nullptr);
  ~TVantoDataSetImportForm() override;

  Ui::TVantoDataSetImportForm* ui() const { return ui_.get(); }

  // Set by the component before the wizard is built.
  QString RegKey;
  TVantoDataSetImport::TFileSelectedEvent OnFileSelected;
  void SetHelpContext(int context);

  // The per-field controls, made once from the fields.
  void BuildFieldControls();
  QList<QComboBox*> ColumnBoxes;
  QList<QLineEdit*> ConstantEdits;
  QList<QLabel*> CaptionLabels;

  // The stored choices of the registry subkey "Import" of RegKey.
  void ReadSettings(const QString& defaultPath);
  void WriteSettings();
  QString SavedPath;
  QString SavedConString;
  int SavedTable = -1;

  // ---- the source, as the wizard shows it
  TImportSourceKind SourceKind() const;
  QString Path() const;
  QChar Delimiter() const;
  // The name of the table chosen (a hidden sheet is listed with a mark).
  QString SelectedTable() const;
  int IgnoreLines() const;
  bool CountLines() const;
  int ImportLinesCount() const;
  // The open source (opened again when the choice changed); throws
  // platform::TableSourceError.
  platform::TableSource& OpenSource();
  // Forgets the open source, so the next OpenSource reads the file again.
  void CloseSource();
  // The text shown for a source failure of this kind.
  QString SourceErrorText(const QString& reason) const;

  // The custom data source: a DSN or a connection string, and its login.
  void SetCustomSource(const QString& connection, const QString& user, const QString& password, bool savePassword);

  // ---- the wizard's handlers (called by the controls and by tests)
  void rdb_importdateiClick();
  void rdb_importdbClick();
  void btn_importdbClick();
  void btn_openClick();
  void edt_filepathChange();
  void cmb_delimiterChange();
  void edt_ignorelinesChange();
  void cmb_tableChange();
  void btn_okClick();
  // False (after telling the user) when the file cannot be read.
  bool AutoDetectDelimiter();
  bool LoadTableNames(const QString& pathOrMarker);
  void FillColumnLists(const QString& pathOrMarker);
  void RestoreColumnSettings();

 protected:
  // The caption of a column whose header is empty (counted from 1); the
  // domestic wizard shows its letters.
  virtual QString EmptyColumnCaption(int column) const;
  void showEvent(QShowEvent* event) override;

 private:
  QString importKey() const;
  QString connectionForRegistry() const;
  bool isHiddenTable(int index) const;
  // The first table that is not hidden; -1 when every one is.
  int firstShownTable() const;
  void showError(const QString& text, const QString& title = QStringLiteral("Fehler")) const;
  void showInformation(const QString& text, const QString& title = QString()) const;
  // The texts of the header row: the last ignored row, or the first.
  QStringList headerCaptions();

  std::unique_ptr<Ui::TVantoDataSetImportForm> ui_;
  TImportFields& fields_;
  int helpContext_ = 0;

  QString customUser_;
  QString customPassword_;
  bool savePassword_ = false;

  std::unique_ptr<platform::TableSource> source_;
  QString sourceKey_;
};

// The domestic wizard: the group " Buchungen sind " is shown and empty
// column captions become column letters.
class TVantoDataSetImportDTAForm : public TVantoDataSetImportForm {
  Q_OBJECT

 public:
  TVantoDataSetImportDTAForm(TImportFields& fields, QWidget* parent = nullptr);
  QComboBox* KindBox() const;

 protected:
  QString EmptyColumnCaption(int column) const override;
};

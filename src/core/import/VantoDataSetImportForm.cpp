/*
 * Lets the user choose an import source and, for each field, a source column or a constant, and
 * keeps those choices in the registry. A new path, delimiter or table ends in FillColumnLists,
 * which reads the captions through OpenSource and refills the column boxes. OpenSource holds one
 * open source under a key built from kind, path or connection, so repeated calls reuse it until
 * the key changes or CloseSource runs. BuildFieldControls must run before ReadSettings and
 * WriteSettings, because both walk the boxes it creates. RestoreColumnSettings can put stored
 * choices back only after the lists are filled, since it selects by index.
 */
#include "core/import/VantoDataSetImportForm.h"

#include "ui_VantoDataSetImportForm.h"

#include "common/controls/ModalRunner.h"
#include "common/shell/ShellExecuteInteractive.h"
#include "common/support/VantoEurekaLog.h"
#include "common/support/VantoUtils.h"
#include "core/import/ImportSourceDialog.h"
#include "core/import/OdbcConnectionText.h"
#include "platform/Registry.h"
#include "platform/tables/TableSourceError.h"
#include "platform/tables/TableSources.h"
#include "platform/tables/TableValueText.h"
#include "platform/tables/TextFileDecoder.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QStyleOptionComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>

#include <algorithm>

using platform::RegRoot;
using platform::Registry;
using platform::RegValue;

namespace {

// What a table list item holds besides its text: the table's own name, and
// whether the workbook hides it.
constexpr int kTableNameRole = Qt::UserRole;
constexpr int kTableHiddenRole = Qt::UserRole + 1;

// The delimiters of the wizard, in the order of its list.
const QString kDelimiterItems[] = {QStringLiteral(";"), QStringLiteral(":"), QStringLiteral(","),
                                   QStringLiteral("\t (Tabulator)")};

// Goes by the suffix alone, in either case, without looking into the file: "Liste.CSV" is Text,
// while a path without a suffix is Unknown and gets no column list.
TImportSourceKind fileKind(const QString& path) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  if (suffix == QLatin1String("txt") || suffix == QLatin1String("csv")) return TImportSourceKind::Text;
  if (suffix == QLatin1String("xls") || suffix == QLatin1String("xlsx")) return TImportSourceKind::Workbook;
  if (suffix == QLatin1String("mdb") || suffix == QLatin1String("accdb")) return TImportSourceKind::Access;
  return TImportSourceKind::Unknown;
}

// The row of the header: the last ignored line, or the first when none is ignored.
int headerRowIndex(int ignoreLines) { return ignoreLines > 1 ? ignoreLines - 1 : 0; }

// One opener shared by the wizards of the process. It is a static inside the function, so it
// exists from the first call on, whatever the order in which other statics are set up. As long as
// it is empty, OpenSource falls back to openFileTableSource.
TTableSourceOpener& installedOpener() {
  static TTableSourceOpener opener;
  return opener;
}

}  // namespace

// Takes effect the next time OpenSource has to open a file; a source that is already open stays in
// use until its key changes. ODBC sources do not pass through the opener, and an empty function
// brings back the default.
void SetImportFileOpener(TTableSourceOpener opener) { installedOpener() = std::move(opener); }

// Leaves the wizard without field controls and stored choices; BuildFieldControls and ReadSettings
// add these later, in that order.
TVantoDataSetImportForm::TVantoDataSetImportForm(TImportFields& fields, QWidget* parent)
    : TVantoForm(parent), ui_(std::make_unique<Ui::TVantoDataSetImportForm>()), fields_(fields) {
  ui_->setupUi(this);
  ui_->TansactionKindBox->setVisible(false);
  // The position in this list is what WriteSettings stores as "Delimiter", so reordering the items
  // would change the meaning of choices already stored. Only the first character of an item counts
  // as the delimiter.
  for (const QString& item : kDelimiterItems) ui_->cmb_delimiter->addItem(item);
  ui_->edt_filepath->SetFileFilter(kTextImportFileFilter);
  ui_->btn_open->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));

  connect(ui_->rdb_importdatei, &QRadioButton::clicked, this, guarded([this] { rdb_importdateiClick(); }));
  connect(ui_->rdb_importdb, &QRadioButton::clicked, this, guarded([this] { rdb_importdbClick(); }));
  connect(ui_->btn_importdb, &QPushButton::clicked, this, guarded([this] { btn_importdbClick(); }));
  connect(ui_->btn_open, &QToolButton::clicked, this, guarded([this] { btn_openClick(); }));
  connect(ui_->edt_filepath, &TVantoPathEdit::OnChange, this, guarded([this] { edt_filepathChange(); }));
  // QComboBox::activated comes from the user's choice alone, not from setCurrentIndex. Code that
  // changes the delimiter or the table must therefore refill the columns itself, as
  // RestoreColumnSettings does by calling cmb_tableChange.
  connect(ui_->cmb_delimiter, &QComboBox::activated, this, guarded([this] { cmb_delimiterChange(); }));
  connect(ui_->edt_ignorelines, &TVantoSpinEdit::OnChange, this, guarded([this] { edt_ignorelinesChange(); }));
  connect(ui_->cmb_table, &QComboBox::activated, this, guarded([this] { cmb_tableChange(); }));
  connect(ui_->btn_ok, &QPushButton::clicked, this, guarded([this] { btn_okClick(); }));
  connect(ui_->btn_cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(ui_->btn_help, &QPushButton::clicked, this, guarded([this] { HelpButtonClick(); }));
}

TVantoDataSetImportForm::~TVantoDataSetImportForm() = default;

void TVantoDataSetImportForm::SetHelpContext(int context) {
  helpContext_ = context;
  setProperty("helpContext", context);
}

namespace {

// The width of a drop-down list that shows pText whole.
int importComboWidthFor(const QComboBox* pBox, const QString& pText) {
  // The style adds its own frame and arrow to the bare text size, so the result follows the active
  // style and the box's font.
  QStyleOptionComboBox option;
  option.initFrom(pBox);
  const QFontMetrics metrics = pBox->fontMetrics();
  return pBox->style()
      ->sizeFromContents(QStyle::CT_ComboBox, &option, QSize(metrics.horizontalAdvance(pText), metrics.height()), pBox)
      .width();
}

}  // namespace

// Places one grid column per field with caption, column box and constant below each other. The
// position i ties the three lists to the field and to the registry names "Col0", "Edit0" and so
// on, so the lists must stay equally long and in field order. To be called once: a second call
// would append a second set of controls to the lists.
void TVantoDataSetImportForm::BuildFieldControls() {
  auto* grid = new QGridLayout(ui_->ScrollBoxContents);
  // The columns keep their widths: the scroll box scrolls instead of squeezing them.
  grid->setSizeConstraint(QLayout::SetMinimumSize);
  grid->setContentsMargins(8, 2, 8, 2);
  grid->setHorizontalSpacing(10);
  grid->setVerticalSpacing(1);
  for (int i = 0; i < fields_.Count(); ++i) {
    const TImportField& field = fields_[i];
    auto* label = new QLabel(field.Caption(), ui_->ScrollBoxContents);
    auto* box = new QComboBox(ui_->ScrollBoxContents);
    auto* edit = new QLineEdit(ui_->ScrollBoxContents);
    label->setObjectName(QStringLiteral("CaptionLabel%1").arg(i));
    box->setObjectName(QStringLiteral("ColumnBox%1").arg(i));
    edit->setObjectName(QStringLiteral("ConstantEdit%1").arg(i));
    edit->setToolTip(kTextImportConstantHint);
    // Never narrower than the box's first choice, "Nicht importieren".
    const int width = std::max(field.Width(), importComboWidthFor(box, kTextImportNotImported));
    // The casts give the braced list one element type; three different pointer types would not
    // compile here.
    for (QWidget* w : {static_cast<QWidget*>(label), static_cast<QWidget*>(box), static_cast<QWidget*>(edit)})
      w->setFixedWidth(width);
    grid->addWidget(label, 0, i);
    grid->addWidget(box, 1, i);
    grid->addWidget(edit, 2, i);
    CaptionLabels.append(label);
    ColumnBoxes.append(box);
    ConstantEdits.append(edit);
  }
  // The empty column after the last field and the empty row below the edits take up the spare
  // room, which keeps the fields together at the top left.
  grid->setColumnStretch(fields_.Count(), 1);
  grid->setRowStretch(3, 1);
}

// ---------------------------------------------------------------- stored choices

QString TVantoDataSetImportForm::importKey() const { return RegKey + QStringLiteral("\\Import"); }

// The order of steps matters. The kind of source comes first, because edt_filepathChange does
// nothing unless the file button is checked. Ignored lines, delimiter and SavedPath must be set
// before the path, because setting the path already reads the header and compares suffixes. The
// columns come last, when their lists are filled.
void TVantoDataSetImportForm::ReadSettings(const QString& defaultPath) {
  const QString key = importKey();
  const auto readInt = [&](const QString& name, int fallback) {
    // Negative numbers survive the unsigned registry value: WriteSettings stores -1 as 4294967295,
    // and the step through qint32 turns it back into -1. The fallback is used only when the value
    // cannot be read.
    const std::optional<quint32> value = Registry::readDword(RegRoot::CurrentUser, key, name);
    return value ? int(qint32(*value)) : fallback;
  };
  const auto readText = [&](const QString& name) {
    return Registry::readString(RegRoot::CurrentUser, key, name).value_or(QString());
  };
  if (readInt(QStringLiteral("CustomDB"), 0) != 0) {
    // setChecked does not emit clicked, so the handler that switches the controls is called by
    // hand.
    ui_->rdb_importdb->setChecked(true);
    rdb_importdbClick();
  }
  ui_->edt_ignorelines->SetValue(readInt(QStringLiteral("IgnoreLines"), 0));
  // This is only the starting point for a text file: AutoDetectDelimiter replaces it as soon as
  // the first line with text contains one of the listed delimiters.
  const int delimiter = readInt(QStringLiteral("Delimiter"), 0);
  if (delimiter >= 0 && delimiter < ui_->cmb_delimiter->count()) ui_->cmb_delimiter->setCurrentIndex(delimiter);
  SavedConString = readText(QStringLiteral("ConString"));
  SavedTable = readInt(QStringLiteral("Table"), -1);
  SavedPath = readText(QStringLiteral("Path"));
  ui_->edt_importlinecount->SetChecked(readInt(QStringLiteral("CountLines"), 0) != 0);
  ui_->edt_importlinecount->SetValue(readInt(QStringLiteral("ImportLinesCount"), 0));
  // A default path from the caller goes before the stored one. SavedPath keeps the stored one
  // nevertheless, since the later comparisons ask whether the stored choices were made for this
  // file.
  const QString path = defaultPath.isEmpty() ? SavedPath : defaultPath;
  // When the edit already holds this path, the handler is called directly, so that the columns are
  // loaded without relying on a change event.
  if (ui_->edt_filepath->Path() == path)
    edt_filepathChange();
  else
    ui_->edt_filepath->SetPath(path);  // runs edt_filepathChange
  // A stored data source is opened again, so its columns can be chosen (and
  // an import without the wizard can read it).
  if (ui_->rdb_importdb->isChecked() && !SavedConString.isEmpty() && LoadTableNames(kCustomDb))
    RestoreColumnSettings();
  // Entry 0 is "Nicht importieren", so a stored 3 means the third source column. With four
  // captions the list has five entries and 3 is taken; a stored 7 is skipped and the box keeps its
  // entry.
  for (int i = 0; i < ColumnBoxes.size(); ++i) {
    const int column = readInt(QStringLiteral("Col%1").arg(i), -1);
    if (column >= 0 && column < ColumnBoxes[i]->count()) ColumnBoxes[i]->setCurrentIndex(column);
    ConstantEdits[i]->setText(readText(QStringLiteral("Edit%1").arg(i)));
  }
}

// Collects the values in one batch and applies them in a single call. A failure is only written to
// the debug log, so it does not hold up the caller. The names must match those in ReadSettings and
// RestoreColumnSettings.
void TVantoDataSetImportForm::WriteSettings() {
  const QString key = importKey();
  platform::RegistryBatch batch;
  const auto setInt = [&](const QString& name, int value) { batch.setValue(key, name, RegValue::dword(quint32(value))); };
  const auto setText = [&](const QString& name, const QString& value) {
    batch.setValue(key, name, RegValue::string(value));
  };
  const bool custom = ui_->rdb_importdb->isChecked();
  setInt(QStringLiteral("CustomDB"), custom ? 1 : 0);
  setInt(QStringLiteral("IgnoreLines"), ui_->edt_ignorelines->Value());
  setInt(QStringLiteral("Delimiter"), ui_->cmb_delimiter->currentIndex());
  setInt(QStringLiteral("Table"), ui_->cmb_table->currentIndex());
  // Kept for other readers only: the saved password stays in "ConString" alone.
  setText(QStringLiteral("CustomConnectionString"), custom ? OdbcConnectionWithoutPassword(SavedConString) : QString());
  setText(QStringLiteral("Path"), Path());
  setText(QStringLiteral("ConString"), SavedConString);
  setInt(QStringLiteral("CountLines"), CountLines() ? 1 : 0);
  setInt(QStringLiteral("ImportLinesCount"), ImportLinesCount());
  // A box whose list was never filled has index -1, which is stored as such and ignored when read
  // back.
  for (int i = 0; i < ColumnBoxes.size(); ++i) {
    setInt(QStringLiteral("Col%1").arg(i), ColumnBoxes[i]->currentIndex());
    setText(QStringLiteral("Edit%1").arg(i), ConstantEdits[i]->text());
  }
  if (const int code = Registry::apply(RegRoot::CurrentUser, batch); code != 0)
    DebugLog(QStringLiteral("The import choices could not be stored under %1 (error %2)").arg(key).arg(code));
}

// ---------------------------------------------------------------- the source

TImportSourceKind TVantoDataSetImportForm::SourceKind() const {
  // Worked out anew on every call from the radio button and the path. With the data-source button
  // checked, the path plays no part, even if it names an existing file.
  return ui_->rdb_importdb->isChecked() ? TImportSourceKind::Custom : fileKind(Path());
}

QString TVantoDataSetImportForm::Path() const { return ui_->edt_filepath->Path(); }

QChar TVantoDataSetImportForm::Delimiter() const {
  // The tab entry reads "\t (Tabulator)", so taking the first character gives the tab itself and
  // drops the explanation. Without a current entry the semicolon is used.
  const QString item = ui_->cmb_delimiter->currentText();
  return item.isEmpty() ? QLatin1Char(';') : item.at(0);
}

// The text of a hidden sheet is altered for display, so the real name comes from the item's data.
// Without a selection there is no such data, and the empty current text is returned, which callers
// take as "no table".
QString TVantoDataSetImportForm::SelectedTable() const {
  const QVariant name = ui_->cmb_table->currentData(kTableNameRole);
  return name.isValid() ? name.toString() : ui_->cmb_table->currentText();
}

bool TVantoDataSetImportForm::isHiddenTable(int index) const {
  return ui_->cmb_table->itemData(index, kTableHiddenRole).toBool();
}

// Gives -1 for an empty list or one with hidden tables alone. Passed to setCurrentIndex, -1 clears
// the selection; FillColumnLists then stops early and btn_okClick asks for a table.
int TVantoDataSetImportForm::firstShownTable() const {
  for (int i = 0; i < ui_->cmb_table->count(); ++i) {
    if (!isHiddenTable(i)) return i;
  }
  return -1;
}
int TVantoDataSetImportForm::IgnoreLines() const { return qMax(0, ui_->edt_ignorelines->Value()); }
bool TVantoDataSetImportForm::CountLines() const { return ui_->edt_importlinecount->Checked(); }
int TVantoDataSetImportForm::ImportLinesCount() const { return ui_->edt_importlinecount->Value(); }

// Returns the open source, opening it only when there is none or the key differs. The reference
// lasts until CloseSource or until a call with another key, so it should not be kept across a
// change of path, delimiter or connection. A TableSourceError raised while opening reaches the
// caller.
platform::TableSource& TVantoDataSetImportForm::OpenSource() {
  const TImportSourceKind kind = SourceKind();
  QString key;
  if (kind == TImportSourceKind::Custom)
    key = QStringLiteral("odbc\n") + SavedConString + QLatin1Char('\n') + customUser_;
  else
    key = QStringLiteral("file\n") + Path() + QLatin1Char('\n') + (kind == TImportSourceKind::Text ? Delimiter() : QChar());
  // For a text file the delimiter belongs to the key, so choosing another one opens the file
  // again. The password does not belong to it; SetCustomSource closes the source itself, so that a
  // changed password is used.
  if (!source_ || key != sourceKey_) {
    // The old source is released before the new one is opened. If opening throws, source_ stays
    // empty and the next call tries again, whatever sourceKey_ still holds.
    source_.reset();
    if (kind == TImportSourceKind::Custom) {
      // The login goes into the connection string quoted: the ODBC driver of
      // Qt would paste it in as it is.
      const bool login = !customUser_.isEmpty() || !customPassword_.isEmpty();
      source_ = platform::openOdbcTableSource(
          login ? OdbcConnectionWithLogin(SavedConString, customUser_, customPassword_) : SavedConString);
    } else if (const TTableSourceOpener& opener = installedOpener()) {
      source_ = opener(Path(), Delimiter());
    } else {
      source_ = platform::openFileTableSource(Path(), Delimiter());
    }
    sourceKey_ = key;
  }
  return *source_;
}

// Used after a failed read too, so that the next OpenSource starts afresh instead of returning the
// source that failed.
void TVantoDataSetImportForm::CloseSource() {
  source_.reset();
  sourceKey_.clear();
}

// Picks the text by the kind selected at the moment of the call, so it must be called before the
// source selection changes. Unknown files share the wording of the data sources.
QString TVantoDataSetImportForm::SourceErrorText(const QString& reason) const {
  switch (SourceKind()) {
    case TImportSourceKind::Text: return kTextImportFileOpenError + reason;
    case TImportSourceKind::Workbook: return kTextImportColumnsError + reason;
    case TImportSourceKind::Access: return kTextImportConnectProtected + QStringLiteral("\r\n") + reason;
    default: return kTextImportConnectPassword + QStringLiteral("\r\n") + reason;
  }
}

// The login lives in exactly one place. When it is to be saved, it goes into SavedConString and
// the two members are emptied, so OpenSource does not add it a second time. Otherwise it stays in
// the members for the life of this wizard, and WriteSettings does not store it.
void TVantoDataSetImportForm::SetCustomSource(const QString& connection, const QString& user,
                                              const QString& password, bool savePassword) {
  customUser_ = user;
  customPassword_ = password;
  savePassword_ = savePassword;
  // The login is kept in the stored text only when asked; the ODBC layer
  // reads a DSN followed by ";UID=...;PWD=..." as well as a connection string.
  // Its values are quoted, so that none can end the login or add a key.
  QString text = connection;
  if (savePassword && (!user.isEmpty() || !password.isEmpty())) {
    text = OdbcConnectionWithLogin(connection, user, password);
    customUser_.clear();
    customPassword_.clear();
  }
  SavedConString = text;
  // The open source may still use the previous login, so it has to go even when the connection
  // text is the same.
  CloseSource();
}

void TVantoDataSetImportForm::showError(const QString& text, const QString& title) const {
  // The message box wants a non-const parent, while this method is const so that const callers can
  // report; hence the cast.
  ShowMessageBox(title, text, QString(), mbiError, cbOK, const_cast<TVantoDataSetImportForm*>(this));
}

void TVantoDataSetImportForm::showInformation(const QString& text, const QString& title) const {
  ShowMessageBox(title, text, QString(), mbiInformation, cbOK, const_cast<TVantoDataSetImportForm*>(this));
}

// ---------------------------------------------------------------- handlers

void TVantoDataSetImportForm::rdb_importdateiClick() {
  ui_->edt_filepath->setEnabled(true);
  ui_->btn_open->setEnabled(true);
  ui_->edt_ignorelines->setEnabled(true);
  ui_->cmb_delimiter->setEnabled(true);
  ui_->lab_delimiter->setEnabled(true);
  ui_->btn_importdb->setEnabled(false);
  ui_->cmb_table->setEnabled(false);
  ui_->lab_table->setEnabled(false);
  if (!Path().trimmed().isEmpty()) edt_filepathChange();
}

// Switches the controls and loads nothing. Tables and columns arrive through LoadTableNames,
// called from btn_importdbClick or ReadSettings.
void TVantoDataSetImportForm::rdb_importdbClick() {
  ui_->edt_filepath->setEnabled(false);
  ui_->btn_open->setEnabled(false);
  ui_->edt_ignorelines->setEnabled(false);
  ui_->cmb_delimiter->setEnabled(false);
  ui_->lab_delimiter->setEnabled(false);
  ui_->btn_importdb->setEnabled(true);
  ui_->cmb_table->setEnabled(true);
  ui_->lab_table->setEnabled(true);
}

void TVantoDataSetImportForm::btn_importdbClick() {
  TImportSourceDialog dialog(this);
  if (controls::RunModal(dialog) != QDialog::Accepted) return;
  if (dialog.Connection().isEmpty()) return;
  SetCustomSource(dialog.Connection(), dialog.User(), dialog.Password(), dialog.SavePassword());
  // LoadTableNames has already told the user about a failure, so nothing more is shown here.
  if (!LoadTableNames(kCustomDb)) return;
  // The new source is usable without the stored choices, so an exception while restoring them ends
  // in a notice and the wizard stays open.
  try {
    RestoreColumnSettings();
  } catch (const std::exception&) {
    showInformation(kTextImportRestoreError);
  }
}

void TVantoDataSetImportForm::btn_openClick() {
  if (QFileInfo(Path()).isFile())
    ShellExecuteInteractive(this, QStringLiteral("open"), Path(), QString(), QString(), 1);
  else
    ShowMessageBox(QStringLiteral("Fehler"), kTextImportFileMissing, QString(), mbiWarning, cbOK, this);
}

// Runs on every change of the path, also while it is being typed. Until the text names an existing
// file the method returns at once and leaves the lists as they are.
void TVantoDataSetImportForm::edt_filepathChange() {
  if (!ui_->rdb_importdatei->isChecked()) return;
  const QString path = Path();
  if (!QFileInfo(path).isFile()) return;
  // Emptied before anything is read: if the steps below fail, no box has a column to choose and
  // btn_okClick will not accept.
  for (QComboBox* box : ColumnBoxes) box->clear();
  for (QLineEdit* edit : ConstantEdits) edit->clear();
  ui_->btn_open->setEnabled(true);
  const TImportSourceKind kind = fileKind(path);
  if (kind == TImportSourceKind::Text) {
    // With a text file chosen, the next WriteSettings therefore stores an empty connection string.
    SavedConString.clear();
    ui_->cmb_delimiter->setEnabled(true);
    ui_->lab_delimiter->setEnabled(true);
    ui_->cmb_table->clear();
    ui_->cmb_table->setEnabled(false);
    ui_->lab_table->setEnabled(false);
    ui_->edt_ignorelines->setEnabled(true);
    if (!AutoDetectDelimiter()) return;  // told once, not again for the columns
  } else {
    ui_->edt_ignorelines->setEnabled(kind == TImportSourceKind::Workbook);
    ui_->cmb_delimiter->setEnabled(false);
    ui_->lab_delimiter->setEnabled(false);
    ui_->cmb_table->setEnabled(true);
    ui_->lab_table->setEnabled(true);
    if (!LoadTableNames(path)) return;
    // A hidden sheet (a template, a list of values) is never taken unless chosen.
    ui_->cmb_table->setCurrentIndex(firstShownTable());
  }
  FillColumnLists(path);
  // Compares suffixes, not kinds: after "alt.CSV" the choices are restored for "neu.csv", but not
  // for "neu.txt", although both are text files.
  if (QFileInfo(SavedPath).suffix().compare(QFileInfo(path).suffix(), Qt::CaseInsensitive) == 0)
    RestoreColumnSettings();
}

// Skips the automatic detection, so the user's delimiter stands. The changed key makes OpenSource
// read the file again, and the column choices and constants start empty.
void TVantoDataSetImportForm::cmb_delimiterChange() { FillColumnLists(Path()); }

void TVantoDataSetImportForm::edt_ignorelinesChange() {
  if (ui_->edt_ignorelines->Value() < 0) ui_->edt_ignorelines->SetValue(0);
}

// Refilling resets the column boxes and constants, so RestoreColumnSettings must call this before
// it sets them.
void TVantoDataSetImportForm::cmb_tableChange() {
  if (ui_->cmb_table->currentIndex() < 0) return;
  FillColumnLists(ui_->rdb_importdatei->isChecked() ? Path() : kCustomDb);
}

// Looks at the first line with text and selects the listed delimiter that occurs most often in it.
// "Name;Datum;10:30" has two semicolons and one colon, so the semicolon wins. When none occurs,
// the current choice stays. False means that the file could not be read and the user has been
// told.
bool TVantoDataSetImportForm::AutoDetectDelimiter() {
  QString line;
  try {
    platform::TextFileDecoder decoder(Path());
    QString buffer;
    for (;;) {
      const QString piece = decoder.read();
      buffer += piece;
      qsizetype start = 0;
      qsizetype end;
      bool found = false;
      // An empty piece marks the end of the file. What is left in the buffer then counts as a
      // line, so a file whose only line has no line break is still examined.
      while ((end = buffer.indexOf(QLatin1Char('\n'), start)) >= 0 || (piece.isEmpty() && start < buffer.size())) {
        if (end < 0) end = buffer.size();
        const QString candidate = buffer.mid(start, end - start);
        start = end + 1;
        if (!candidate.trimmed().isEmpty()) {
          line = candidate;
          found = true;
          break;
        }
      }
      if (found || piece.isEmpty()) break;
      // Keeps the unfinished last line, so that a line split over two pieces is joined before it
      // is examined.
      buffer = buffer.mid(start);
    }
  } catch (const platform::TableSourceError& e) {
    showError(kTextImportFileOpenError + e.message());
    return false;
  }
  int best = -1;
  qsizetype bestCount = 0;
  for (int i = 0; i < ui_->cmb_delimiter->count(); ++i) {
    const qsizetype count = line.count(ui_->cmb_delimiter->itemText(i).at(0));
    // The strict comparison keeps a count of zero from winning and settles a tie for the earlier
    // entry: "a;b:c" gives the semicolon.
    if (count > bestCount) {
      best = i;
      bestCount = count;
    }
  }
  if (best >= 0) ui_->cmb_delimiter->setCurrentIndex(best);
  return true;
}

// Fills the table list, and for a data source also selects a table and fills the columns; for a
// file the caller does those two steps. A text or unknown file just gets an empty list and true.
// False means that the user has been told of the failure.
bool TVantoDataSetImportForm::LoadTableNames(const QString& pathOrMarker) {
  ui_->cmb_table->clear();
  const bool custom = pathOrMarker == kCustomDb;
  const TImportSourceKind kind = custom ? TImportSourceKind::Custom : fileKind(pathOrMarker);
  if (kind != TImportSourceKind::Custom && kind != TImportSourceKind::Access && kind != TImportSourceKind::Workbook)
    return true;
  QStringList names;
  QStringList hidden;
  try {
    names = OpenSource().tableNames();
    hidden = OpenSource().hiddenTableNames();
  } catch (const platform::TableSourceError& e) {
    CloseSource();
    if (kind == TImportSourceKind::Workbook)
      showError(kTextImportColumnsError + e.message());
    else
      showInformation((kind == TImportSourceKind::Access ? kTextImportConnectProtected : kTextImportConnectPassword) +
                      QStringLiteral("\r\n") + e.message());
    return false;
  }
  for (const QString& name : names) {
    const bool isHidden = hidden.contains(name);
    ui_->cmb_table->addItem(isHidden ? kTextImportHiddenTable.arg(name) : name);
    ui_->cmb_table->setItemData(ui_->cmb_table->count() - 1, name, kTableNameRole);
    ui_->cmb_table->setItemData(ui_->cmb_table->count() - 1, isHidden, kTableHiddenRole);
  }
  if (custom) {
    // Adding the first item to an empty QComboBox selects it, hidden or not, so the selection has
    // to be set explicitly.
    ui_->cmb_table->setCurrentIndex(firstShownTable());
    FillColumnLists(kCustomDb);
  }
  return true;
}

// Reads from the top of the table to the header row. A source with fewer rows gives an empty list,
// which leaves the boxes with "Nicht importieren" alone.
QStringList TVantoDataSetImportForm::headerCaptions() {
  platform::TableSource& source = OpenSource();
  // A text file is its one table; a workbook's sheet is the one chosen.
  const QString table = SourceKind() == TImportSourceKind::Text ? source.tableNames().value(0) : SelectedTable();
  auto reader = source.openTable(table);
  platform::TableRow row;
  // With 0 or 1 ignored lines the first row is the header; with 3 the index is 2, so the loop
  // reads three rows and the third supplies the captions.
  const int header = headerRowIndex(IgnoreLines());
  for (int i = 0; i <= header; ++i) {
    if (!reader->next(row)) return {};
  }
  QStringList captions;
  for (const platform::TableValue& value : row) captions.append(platform::tableValueText(value));
  return captions;
}

// Resets the boxes and constants first, then reads the captions and adds them to each box. Entry 0
// stays "Nicht importieren", which makes the entry number equal to the column number counted from
// 1. After a failure or without a table only that entry remains.
void TVantoDataSetImportForm::FillColumnLists(const QString& pathOrMarker) {
  if (pathOrMarker.isEmpty()) return;
  for (QComboBox* box : ColumnBoxes) {
    box->clear();
    box->addItem(kTextImportNotImported);
  }
  for (QLineEdit* edit : ConstantEdits) edit->clear();
  const TImportSourceKind kind = pathOrMarker == kCustomDb ? TImportSourceKind::Custom : fileKind(pathOrMarker);
  QStringList captions;
  try {
    switch (kind) {
      case TImportSourceKind::Text: captions = headerCaptions(); break;
      case TImportSourceKind::Workbook:
        // No table chosen is not an error here; btn_okClick asks for one.
        if (SelectedTable().isEmpty()) return;
        captions = headerCaptions();
        break;
      case TImportSourceKind::Access:
      case TImportSourceKind::Custom:
        if (SelectedTable().isEmpty()) return;
        captions = OpenSource().columnNames(SelectedTable());
        break;
      case TImportSourceKind::Unknown: return;
    }
  } catch (const platform::TableSourceError& e) {
    CloseSource();
    if (kind == TImportSourceKind::Text)
      showError(kTextImportFileOpenError + e.message());
    else if (kind == TImportSourceKind::Workbook)
      showError(kTextImportColumnsError + e.message());
    else
      showError(kTextImportConnectPassword + QStringLiteral("\r\n") + e.message());
    return;
  }
  // An empty caption still gets an entry, because leaving it out would shift the numbers of the
  // columns behind it.
  QStringList items;
  for (int i = 0; i < captions.size(); ++i)
    items.append(captions[i].isEmpty() ? EmptyColumnCaption(i + 1) : captions[i]);
  for (QComboBox* box : ColumnBoxes) box->addItems(items);
}

// Reads the choices from the registry again, so it restores what was last stored and not what the
// wizard showed before. The table must come first: cmb_tableChange refills the lists and would
// wipe out columns and constants set earlier.
void TVantoDataSetImportForm::RestoreColumnSettings() {
  const QString key = importKey();
  const auto readInt = [&](const QString& name, int fallback) {
    const std::optional<quint32> value = Registry::readDword(RegRoot::CurrentUser, key, name);
    return value ? int(qint32(*value)) : fallback;
  };
  // A hidden sheet is taken again only from the file it was chosen in.
  const int table = readInt(QStringLiteral("Table"), -1);
  // SavedPath is the path read by ReadSettings. For a data source this is false, so a table marked
  // as hidden would not be restored there.
  const bool sameFile = ui_->rdb_importdatei->isChecked() && Path() == SavedPath;
  if (table >= 0 && table < ui_->cmb_table->count() && (!isHiddenTable(table) || sameFile)) {
    ui_->cmb_table->setCurrentIndex(table);
    cmb_tableChange();
  }
  for (int i = 0; i < ColumnBoxes.size(); ++i) {
    // An index the list does not have (another file, fewer columns) is left alone.
    const int column = readInt(QStringLiteral("Col%1").arg(i), -1);
    if (column >= 0 && column < ColumnBoxes[i]->count()) ColumnBoxes[i]->setCurrentIndex(column);
    ConstantEdits[i]->setText(
        Registry::readString(RegRoot::CurrentUser, key, QStringLiteral("Edit%1").arg(i)).value_or(QString()));
  }
}

// Checks in a fixed order: the OnFileSelected handler, the table, the columns, the file. A cancel
// from the handler closes the wizard as rejected; the other failures show a message and leave it
// open for correction.
void TVantoDataSetImportForm::btn_okClick() {
  if (OnFileSelected) {
    bool cancel = false;
    OnFileSelected(Path(), cancel);
    if (cancel) {
      reject();
      return;
    }
  }
  if (ui_->cmb_table->isEnabled() && ui_->cmb_table->currentText().isEmpty()) {
    ShowMessageBox(QStringLiteral("Fehler"), kTextImportNoTable, QString(), mbiWarning, cbOK, this);
    return;
  }
  bool anyColumn = false;
  // Index 0 is "Nicht importieren" and -1 an unfilled box, so only a real column counts. Constants
  // alone are not enough to start an import.
  for (QComboBox* box : ColumnBoxes) anyColumn = anyColumn || box->currentIndex() > 0;
  if (!anyColumn) {
    showInformation(kTextImportNoColumn, QStringLiteral("Hinweis"));
    return;
  }
  if (QFileInfo::exists(Path()) || !ui_->rdb_importdatei->isChecked())
    accept();
  else
    ShowMessageBox(QStringLiteral("Fehler"), kTextImportFileMissing, QString(), mbiWarning, cbOK, this);
}

void TVantoDataSetImportForm::showEvent(QShowEvent* event) {
  TVantoForm::showEvent(event);
  // The path edit is disabled while a data source is selected, so the focus is set only in file
  // mode.
  if (ui_->edt_filepath->isEnabled()) ui_->edt_filepath->Edit()->setFocus();
}

// Used by FillColumnLists for columns without a caption, numbered from 1. Here they stay blank in
// the list but can still be chosen.
QString TVantoDataSetImportForm::EmptyColumnCaption(int /*column*/) const { return QString(); }

// ---------------------------------------------------------------- domestic wizard

TVantoDataSetImportDTAForm::TVantoDataSetImportDTAForm(TImportFields& fields, QWidget* parent)
    : TVantoDataSetImportForm(fields, parent) {
  // The base constructor hides this box, so it has to be shown after that constructor has run.
  ui()->TansactionKindBox->setVisible(true);
  resize(544, 511);
}

QComboBox* TVantoDataSetImportDTAForm::KindBox() const { return ui()->lab_h1_cb; }

// A blank third column appears as "C" and the 27th as "AA", so the user can find it in the
// spreadsheet.
QString TVantoDataSetImportDTAForm::EmptyColumnCaption(int column) const { return ColumnLetters(column); }

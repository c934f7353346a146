/*
 * Fills the settings controls when the dialog shows and writes them back on OK, so closing with
 * Cancel leaves the stored settings as they were. OK first checks the typed folders, then has the
 * database moved, and stores the other values only after that has worked. The database folder
 * comes from three radio buttons: two fixed folders, or one typed by the user, which is remembered
 * while a fixed one is chosen. The print template is edited through its own button and doesn't
 * wait for OK.
 */
#include "app/dialogs/PropertyDialog.h"

#include "app/dialogs/DatabaseRelocation.h"
#include "app/dialogs/ReportTemplateEditor.h"
#include "common/files/PathDelimiters.h"
#include "common/support/VantoEurekaLog.h"
#include "common/support/VantoUtils.h"
#include "common/support/VantoUtilsFiles.h"
#include "core/database/DbConnection.h"
#include "core/options/GOptions.h"
#include "ui_PropertyDialog.h"

#include <QButtonGroup>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLayout>
#include <QShowEvent>
#include <QTabBar>

#include <unistd.h>

namespace {

const QString kProgramFolderName = QStringLiteral("Zahlora");
const QString kTextNoAbsoluteFolder = QStringLiteral(
    "The folder \"%1\" given for \"%2\" is no absolute path. Please enter a folder that begins with \"/\" or "
    "\"~/\".");
const QString kTextLocationNotWritable = QStringLiteral(
    "The folder \"%1\" cannot be created or is not writable. The database can only be kept there after an "
    "administrator has made the folder writable for you.");

// "~" and "~/..." name the home folder; everything else stays as typed.
QString expandHome(const QString& text) {
  const QString t = text.trimmed();
  if (t == u'~') return QDir::homePath();
  // mid(1) drops the "~" and keeps the slash: with the home folder "/home/u", "~/db" becomes
  // "/home/u/db". A form such as "~other/db" isn't expanded and so fails the absolute-path test in
  // folderOf.
  if (t.startsWith(QStringLiteral("~/"))) return QDir::homePath() + t.mid(1);
  return t;
}

// Making files in a folder takes both write and search permission, hence W_OK and X_OK together.
// An empty name counts as not writable.
bool isWritableFolder(const QString& folder) {
  return !folder.isEmpty() && QFileInfo(folder).isDir() &&
         ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
}

// A stored zip method that is neither radio button's leaves both unchecked.
void setCheckedAlone(QAbstractButton* button, bool checked) {
  // Qt refuses to uncheck the checked button of an auto-exclusive group, so exclusiveness is off
  // while the state is set. No sibling is unchecked meanwhile, so the caller must set each button
  // of the pair itself.
  button->setAutoExclusive(false);
  button->setChecked(checked);
  button->setAutoExclusive(true);
}

}  // namespace

TPropertyForm::TPropertyForm(TGlobalOptions& pOptions, TDatabase& pDatabase, IDatabaseRelocationHost* pHost,
                             QWidget* pParent)
    : TVantoForm(pParent), ui_(std::make_unique<Ui::TPropertyForm>()), options_(pOptions), database_(pDatabase),
      host_(pHost) {
  ui_->setupUi(this);
  SetBorderStyle(bsDialog);
  setWindowFlag(Qt::WindowContextHelpButtonHint, true);
  setProperty("helpKeyword", QStringLiteral("Settings"));
  ui_->PageControlEinst->tabBar()->setStyleSheet(QStringLiteral("QTabBar::tab { min-width: 115px; }"));
  // The three groups' fields start in one column.
  const int labelWidth = ui_->LabelDtaZVCount->sizeHint().width();
  for (QLabel* label : {ui_->LabelDtaZVCount, ui_->LabelDtaZVPath, ui_->LabelSepaPath, ui_->LabelDtaCount,
                        ui_->LabelDtaPath}) {
    label->setMinimumWidth(labelWidth);
  }
  for (TVantoSpinEdit* spin : {ui_->edt_einstanz, ui_->dtaNumReports}) spin->setMinimumWidth(64);
  ui_->btn_einstabb->setAutoDefault(false);
  ui_->btn_einsthilfe->setAutoDefault(false);

  // setChecked emits no clicked signal, so LoadData and the step back in DatabaseLocationClick can
  // set a radio button without running this handler again.
  for (QAbstractButton* radio : {static_cast<QAbstractButton*>(ui_->rdb_dokundeinst),
                                 static_cast<QAbstractButton*>(ui_->rdb_manual),
                                 static_cast<QAbstractButton*>(ui_->rb_commondir)}) {
    connect(radio, &QAbstractButton::clicked, this, guarded([this, radio] { DatabaseLocationClick(radio); }));
  }
  connect(ui_->edt_einstdbpfad, &TVantoPathEdit::OnChange, this, guarded([this] { edt_einstdbpfadChange(); }));
  connect(ui_->dtaSendasZip, &QAbstractButton::clicked, this, guarded([this] { dtaSendasZipClick(); }));
  connect(ui_->btn_einstok, &QAbstractButton::clicked, this, guarded([this] { btn_einstokClick(); }));
  connect(ui_->btn_einstabb, &QAbstractButton::clicked, this, [this] { reject(); });
  connect(ui_->btn_einsthilfe, &QAbstractButton::clicked, this, guarded([this] { HelpButtonClick(); }));
  connect(ui_->btn_einstedittemplate, &QAbstractButton::clicked, this,
          guarded([this] { btn_einstedittemplateClick(); }));
}

TPropertyForm::~TPropertyForm() = default;

void TPropertyForm::showEvent(QShowEvent* pEvent) {
  // A spontaneous show event comes from the window system, for instance when a minimised window is
  // restored. Loading then would overwrite what the user has typed.
  if (!pEvent->spontaneous()) {
    LoadData();
    ui_->PageControlEinst->setCurrentWidget(ui_->TabSheetProgramm);
    // The dialog's size is fixed before it shows; the loaded paths may need more
    // room, which the layouts of the hidden tabs were not told.
    for (QWidget* each : findChildren<QWidget*>()) each->updateGeometry();
    for (QLayout* each : findChildren<QLayout*>()) each->invalidate();
    layout()->activate();
    // The dialog can only grow here: 500x400 with a minimum hint of 560x380 becomes 560x400.
    setFixedSize(size().expandedTo(minimumSizeHint()));
  }
  TVantoForm::showEvent(pEvent);
}

void TPropertyForm::LoadData() {
  loading_ = true;
  ui_->edt_einstpfad->SetPath(options_.DtaZVOptions()->GetExpandedPath());
  ui_->edt_sepaPath->SetPath(options_.SepaOptions()->GetExpandedPath());
  ui_->dtaFilePath->SetPath(options_.DtaOptions()->GetExpandedPath());
  ui_->edt_einstanz->SetValue(options_.DtaZVOptions()->NumberReports());
  ui_->dtaNumReports->SetValue(options_.DtaOptions()->NumberReports());

  const TZipOptions& zip = *options_.ZipFile();
  ui_->dtaSendasZip->setChecked(zip.Enabled());
  // Called directly because setChecked raises no click; without it the password and method
  // controls would keep their former enabled state.
  dtaSendasZipClick();
  ui_->dtaZipPwd->setText(zip.Password());
  setCheckedAlone(ui_->dtaZipAES128, zip.Method() == TZipOptions::esAES128);
  setCheckedAlone(ui_->dtaZipPKzip, zip.Method() == TZipOptions::esPKStandard);

  const QString file = options_.Database()->GetExpandedFilePath();
  // The settings name the database file, the dialog shows its folder: "/data/z/my.db" appears as
  // "/data/z/".
  const QString folder = file.isEmpty() ? QString() : pathtext::withTrailingSlash(QFileInfo(file).path());
  ui_->edt_einstdbpfad->SetPath(folder);
  // Set even when the stored folder is one of the fixed ones, so a later switch to the
  // user-defined choice starts from the current folder and not from a blank edit.
  fUserDefinedPath = folder;
  switch (GetSpecialFolderOfPath(folder)) {
    case SF_APPDATA: ui_->rdb_dokundeinst->setChecked(true); break;
    case SF_COMMON_APPDATA: ui_->rb_commondir->setChecked(true); break;
    default: ui_->rdb_manual->setChecked(true); break;
  }
  // Must follow the switch, since checkedLocation reads the radio buttons set there.
  fLocation = checkedLocation();
  ui_->edt_einstdbpfad->setEnabled(ui_->rdb_manual->isChecked());
  loading_ = false;
}

// Expands "~" but doesn't test the paths; btn_einstokClick has done that before it calls this. An
// empty edit is passed on as an empty path.
void TPropertyForm::SaveData() {
  options_.DtaZVOptions()->SetExpandedPath(expandHome(ui_->edt_einstpfad->Path()));
  options_.DtaZVOptions()->SetNumberReports(ui_->edt_einstanz->Value());
  options_.SepaOptions()->SetExpandedPath(expandHome(ui_->edt_sepaPath->Path()));
  options_.DtaOptions()->SetExpandedPath(expandHome(ui_->dtaFilePath->Path()));
  options_.DtaOptions()->SetNumberReports(ui_->dtaNumReports->Value());
  TZipOptions& zip = *options_.ZipFile();
  zip.SetEnabled(ui_->dtaSendasZip->isChecked());
  zip.SetPassword(ui_->dtaZipPwd->text());
  // With neither radio button checked, esPKStandard is stored.
  zip.SetMethod(ui_->dtaZipAES128->isChecked() ? TZipOptions::esAES128 : TZipOptions::esPKStandard);
}

// The user-defined button is the fallback, so the result is never null.
QAbstractButton* TPropertyForm::checkedLocation() const {
  if (ui_->rdb_dokundeinst->isChecked()) return ui_->rdb_dokundeinst;
  if (ui_->rb_commondir->isChecked()) return ui_->rb_commondir;
  return ui_->rdb_manual;
}

void TPropertyForm::DatabaseLocationClick(QAbstractButton* pButton) {
  if (pButton == ui_->rdb_manual) {
    ui_->edt_einstdbpfad->setEnabled(true);
    ui_->edt_einstdbpfad->SetPath(fUserDefinedPath);
    fLocation = pButton;
    return;
  }
  const TVantoShellFolder kind = pButton == ui_->rb_commondir ? SF_COMMON_APPDATA : SF_APPDATA;
  QString folder = GetSpecialFolderAppDir(kind, kProgramFolderName, true);
  if (!isWritableFolder(folder)) {
    // A machine-wide folder exists only where an administrator made it
    // writable; the choice before the click stays.
    if (folder.isEmpty()) folder = GetSpecialFolderAppDir(kind, kProgramFolderName, false);
    ShowMessageBox(QString(), QString(), kTextLocationNotWritable.arg(folder), mbiError, cbOK, this);
    // The path edit hasn't been touched yet, so checking the former button is enough to bring back
    // the state before the click.
    if (fLocation) fLocation->setChecked(true);
    return;
  }
  // Disabling comes before SetPath: edt_einstdbpfadChange ignores a disabled edit, so the fixed
  // folder can't replace the path remembered for the user-defined choice.
  ui_->edt_einstdbpfad->setEnabled(false);
  ui_->edt_einstdbpfad->SetPath(folder);
  fLocation = pButton;
}

void TPropertyForm::edt_einstdbpfadChange() {
  if (!loading_ && ui_->edt_einstdbpfad->isEnabled()) fUserDefinedPath = ui_->edt_einstdbpfad->Path();
}

// Only the enabled state changes. A password already entered stays in the edit, and SaveData
// stores it even with zipping switched off.
void TPropertyForm::dtaSendasZipClick() {
  const bool zip = ui_->dtaSendasZip->isChecked();
  ui_->dtaZipPwd->setEnabled(zip);
  ui_->dtaZipAES128->setEnabled(zip);
  ui_->dtaZipPKzip->setEnabled(zip);
}

// "export" gives the error box and false, while "~/export" passes as a folder below the home
// folder. Empty text passes too, so a caller that needs a folder must test for it first.
bool TPropertyForm::folderOf(const QString& pText, const QString& pField, QString& pFolder) {
  pFolder = expandHome(pText);
  if (pFolder.isEmpty() || QDir::isAbsolutePath(pFolder)) return true;
  ShowMessageBox(QString(), QString(), kTextNoAbsoluteFolder.arg(pText.trimmed(), pField), mbiError, cbOK, this);
  return false;
}

// An empty export path only brings a warning and OK goes on; an empty database path ends it with
// the dialog still open.
void TPropertyForm::btn_einstokClick() {
  const auto warnEmpty = [this](TVantoPathEdit* edit, const QString& text) {
    if (edit->Path().trimmed().isEmpty()) ShowMessageBox(QString(), QString(), text, mbiWarning, cbOK, this);
  };
  warnEmpty(ui_->edt_einstpfad, kTextDtaZVPathEmpty);
  warnEmpty(ui_->edt_sepaPath, kTextSepaPathEmpty);
  warnEmpty(ui_->dtaFilePath, kTextDtaPathEmpty);
  if (ui_->edt_einstdbpfad->Path().trimmed().isEmpty()) {
    ShowMessageBox(QString(), QString(), kTextDatabasePathEmpty, mbiError, cbOK, this);
    return;
  }
  // Takes results that nobody reads: the three calls serve as checks, and SaveData expands the
  // edits again. The || stops at the first bad folder, so one error box shows at a time.
  QString folder;
  if (!folderOf(ui_->edt_einstpfad->Path(), QStringLiteral("DTAZV File Properties: Path"), folder) ||
      !folderOf(ui_->edt_sepaPath->Path(), QStringLiteral("SEPA File Properties: Path"), folder) ||
      !folderOf(ui_->dtaFilePath->Path(), QStringLiteral("DTA File Properties: Path"), folder)) {
    return;
  }
  QString databaseFolder;
  if (!folderOf(ui_->edt_einstdbpfad->Path(), QStringLiteral("Database"), databaseFolder)) return;

  TNoPagesRelocationHost noPages;
  // Runs before SaveData so that a cancelled or failed move leaves the other settings unwritten
  // and the dialog open for another try. An unchanged folder counts as success.
  switch (RelocateProgramDatabase(database_, *options_.Database(), databaseFolder, host_ ? *host_ : noPages, this)) {
    case TRelocationResult::Unchanged:
    case TRelocationResult::Moved: break;
    case TRelocationResult::Cancelled:
    case TRelocationResult::Failed: return;
  }
  SaveData();
  accept();
}

void TPropertyForm::btn_einstedittemplateClick() {
  try {
    EditReportTemplate(*options_.ReportOptions(), TPrintReportOptions::ptTransactionList,
                       TReportPreviewData::FromDatabase(database_, options_.LastAccount()), this);
  } catch (const report::EReportError& e) {
    ShowMessageBox(QString(), QString(), e.Message(), mbiError, cbOK, this);
  }
}

/*
 * Holds the program's settings in one object that GetGlobalOptions makes and loads on first use
 * and FreeGlobalOptions saves and destroys. The object owns its option groups, which exist from
 * CreateSubObjects to DestroySubObjects, so loading and saving must fall between the two. The
 * running DTAZV number takes a path of its own: the group asks the settings object through two
 * callbacks, which read and change the number in the settings file under a lock shared with other
 * processes. The report group picks printer and template and hands both account and transaction
 * data to a report engine it creates on demand.
 */
#include "core/options/GOptions.h"

#include "common/files/PathDelimiters.h"
#include "common/files/VantoFileUtils.h"
#include "common/files/VantoPathUtils.h"
#include "common/settings/VantoXMLUtils.h"
#include "common/shell/Nuvex.h"
#include "common/support/VantoUtils.h"
#include "common/support/VantoUtilsFiles.h"
#include "core/options/ProgramInstallation.h"
#include "core/report/ReportEngine.h"
#include "platform/Clock.h"
#include "platform/PrintService.h"
#include "platform/PrivateFolder.h"
#include "platform/ProgramInfo.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLockFile>
#include <QPrinterInfo>

#include <algorithm>

namespace {

const QString kProgramName = QStringLiteral("Zahlora");
// The section and entry have the same spelling as the properties DtaZVOptions and IncrementalID.
// The direct access to the number and the whole save must meet on one entry, so a renamed property
// needs the same change here.
const QString kDtaZVSection = QStringLiteral("DtaZVOptions");
const QString kIncrementalID = QStringLiteral("IncrementalID");

}  // namespace

// ---------------------------------------------------------------------------
// Export groups

TExportFileOptions::TExportFileOptions(const QString& InitialFileName)
    : fileName_(InitialFileName), path_(DocumentsFolderToken()), lastAction_(platform::Clock::current().today()) {}

QString TExportFileOptions::DocumentsFolderToken() {
  return TPath::SpecialFolderToken(SF_PERSONAL) + QLatin1Char('/');
}

QString TExportFileOptions::GetExpandedPath() const {
  // Only the fallback is given a trailing slash here; an expanded path is returned just as
  // ExpandSpecialFolder delivers it.
  const QString expanded = TPath::ExpandSpecialFolder(path_);
  if (!expanded.isEmpty()) return expanded;
  return pathtext::withTrailingSlash(GetSpecialFolderPath(SF_PERSONAL));
}

void TExportFileOptions::SetExpandedPath(const QString& Folder) { path_ = TPath::NormalizeSpecialFolder(Folder); }

int TDtaZVOptions::GetNextIncrementalID() {
  // The result becomes the held number and is passed to the source next time as the lower bound.
  // Without a source a plain count is kept: 0 gives 1, then 2.
  incrementalID_ = source_ ? source_(incrementalID_) : incrementalID_ + 1;
  return incrementalID_;
}

void TDtaZVOptions::GiveBackIncrementalID(int Number) {
  if (return_) return_(Number);
  // The held number has to drop along with the stored one, because the next number is one above
  // the larger of the two. If 5 is given back and only the file fell to 4, a held 5 would still
  // lead to 6.
  if (incrementalID_ == Number) incrementalID_ = Number - 1;
}

// ---------------------------------------------------------------------------
// Printers and report

namespace {

TPrinterList printSystemPrinters() {
  // Functions rather than finished lists, so each query asks Qt again and sees printers added
  // while the program runs.
  return {[] { return QPrinterInfo::availablePrinterNames(); }, [] { return QPrinterInfo::defaultPrinterName(); }};
}

TPrinterList& installedPrinterList() {
  static TPrinterList list = printSystemPrinters();
  return list;
}

}  // namespace

const TPrinterList& TPrinterList::Current() { return installedPrinterList(); }

void TPrinterList::Install(TPrinterList List) {
  installedPrinterList() = List.Names ? std::move(List) : printSystemPrinters();
  // The print service decides where a job goes by the same list.
  if (List.Names)
    platform::PrintService::setInstalledPrinters(installedPrinterList().Names, installedPrinterList().DefaultName);
  else
    platform::PrintService::setInstalledPrinters({}, {});
}

TPrintReportOptions::TPrintReportOptions()
    : reportDirectory_(TPath::NormalizeSpecialFolder(GetSpecialFolderAppDir(SF_APPDATA, kProgramName, false) +
                                                     QStringLiteral("Reports/"))) {}

// Defined here, where TReportEngine is a complete type; the header only declares it, and
// unique_ptr cannot delete an incomplete type.
TPrintReportOptions::~TPrintReportOptions() = default;

QString TPrintReportOptions::PrinterName() const {
  try {
    const TPrinterList& printers = TPrinterList::Current();
    const QString selected = platform::PrintService::selectedPrinter();
    // Only the user's choice of the PDF file is kept: without printers it is
    // the printer anyway, and a printer installed later is to be used.
    if (selected == platform::PrintService::pdfFilePrinterName()) return selected;
    if (printers.Names().isEmpty()) return QString();
    // A selected name is returned without checking it against the list. The default is asked for
    // only when nothing is selected, and only if the function is set, since calling an empty
    // std::function throws.
    return selected.isEmpty() && printers.DefaultName ? printers.DefaultName() : selected;
  } catch (const std::exception& e) {
    DebugLog(QStringLiteral("PrinterName : ") + QString::fromUtf8(e.what()));
    return QString();
  }
}

void TPrintReportOptions::SetPrinterName(const QString& Value) {
  // PrinterName yields an empty string when there are no printers; setting that value again leaves
  // the selection alone.
  if (Value.isEmpty()) return;
  try {
    if (Value == platform::PrintService::pdfFilePrinterName() || TPrinterList::Current().Names().contains(Value))
      platform::PrintService::selectPrinter(Value);
  } catch (const std::exception&) {
    DebugLog(QStringLiteral("PrinterName : ") + Value);
  }
}

bool TPrintReportOptions::HasPrinters() const { return !TPrinterList::Current().Names().isEmpty(); }

QString TPrintReportOptions::GetExpandedReportDirectory() const {
  return TPath::ExpandSpecialFolder(reportDirectory_);
}

QString TPrintReportOptions::ProgramReportDirectory() {
  return pathtext::withTrailingSlash(QCoreApplication::applicationDirPath()) + QStringLiteral("Reports");
}

QString TPrintReportOptions::GetUserTemplate(TAvailableTemplates Template) const {
  // Only the transaction list has a template. For any other value this and GetDefaultTemplate
  // return an empty string, and so does GetTemplate.
  if (Template != ptTransactionList) return QString();
  return pathtext::withTrailingSlash(GetExpandedReportDirectory()) + listReportFilename_;
}

QString TPrintReportOptions::GetDefaultTemplate(TAvailableTemplates Template) const {
  if (Template != ptTransactionList) return QString();
  return pathtext::withTrailingSlash(ProgramReportDirectory()) + listReportFilename_;
}

QString TPrintReportOptions::GetTemplate(TAvailableTemplates Template) const {
  const QString user = GetUserTemplate(Template);
  return !user.isEmpty() && TFile::Exists(user) ? user : GetDefaultTemplate(Template);
}

report::TReportEngine& TPrintReportOptions::ReportEngine() {
  // Made on the first request and then kept, so later reports reuse the same engine.
  if (!reportEngine_) reportEngine_ = std::make_unique<report::TReportEngine>();
  return *reportEngine_;
}

bool TPrintReportOptions::PrintReport(TAvailableTemplates Template, TVantoDataSet& AccountData,
                                      TVantoDataSet& TransactionData, const QString& PdfFolder) {
  report::TReportEngine& engine = ReportEngine();
  const QString templateFile = GetTemplate(Template);
  // The engine is shared between calls, so the template is loaded anew each time, before Print.
  engine.LoadFromFile(templateFile);
  // The print service prints on the printer selected for the program, which
  // is PrinterName; the PDF file is named after the report.
  const QString folder = pathtext::withTrailingSlash(PdfFolder.isEmpty() ? GetSpecialFolderPath(SF_PERSONAL) : PdfFolder);
  // completeBaseName drops only the last extension: "TransactionList.fr3" is offered as
  // "TransactionList.pdf", and "My.List.fr3" would become "My.List.pdf".
  return engine.Print(AccountData, TransactionData, platform::applicationTitle(),
                      {folder + QFileInfo(templateFile).completeBaseName() + QStringLiteral(".pdf"), true});
}

// ---------------------------------------------------------------------------
// The settings object

TGlobalOptions::TGlobalOptions() = default;

TGlobalOptions::~TGlobalOptions() { DestroySubObjects(); }

void TGlobalOptions::CreateSubObjects() {
  TVantoGlobalOptions::CreateSubObjects();
  design_ = std::make_unique<TDesignOptions>();
  database_ = std::make_unique<TDatabaseOptions>();
  zipFile_ = std::make_unique<TZipOptions>();
  dtaZVOptions_ = std::make_unique<TDtaZVOptions>();
  // The callbacks capture this object, which is sound because it owns the group and destroys it
  // before it goes away itself.
  dtaZVOptions_->SetIncrementalIDSource([this](int Held) { return takeNextIncrementalID(Held); });
  dtaZVOptions_->SetIncrementalIDReturn([this](int Number) { giveBackIncrementalID(Number); });
  sepaOptions_ = std::make_unique<TSepaOptions>();
  dtaOptions_ = std::make_unique<TDtaOptions>();
  reportOptions_ = std::make_unique<TPrintReportOptions>();
}

// The base class created its part first and so releases it last. A repeated call does no harm to
// the groups, as resetting an empty unique_ptr does nothing.
void TGlobalOptions::DestroySubObjects() {
  design_.reset();
  database_.reset();
  zipFile_.reset();
  dtaZVOptions_.reset();
  sepaOptions_.reset();
  dtaOptions_.reset();
  reportOptions_.reset();
  TVantoGlobalOptions::DestroySubObjects();
}

void TGlobalOptions::Load() {
  TVantoGlobalOptions::Load();
  // A 0 from an older or edited file would silently print no cover sheets.
  for (TExportFileOptions* options :
       std::initializer_list<TExportFileOptions*>{dtaZVOptions_.get(), sepaOptions_.get(), dtaOptions_.get()}) {
    options->SetNumberReports(std::max(options->NumberReports(), TExportFileOptions::kMinNumberReports));
  }
}

void TGlobalOptions::EndLoading() {
  // Checked before the decrement, since the count must not fall below zero. Calls nest: after two
  // BeginLoading and one EndLoading the count is 1 and IsLoading is still true.
  if (loadingCount_ == 0) throw EVantoException(QStringLiteral("Loading alread 0"));
  --loadingCount_;
}

// The settings file's lock: every change of the stored DTAZV number, and
// every whole save, holds it.
namespace {

class TSettingsFileLock {
 public:
  explicit TSettingsFileLock(const QString& SettingsFile) : lock_(SettingsFile + QStringLiteral(".lock")) {
    // The folder has to be there first, because QLockFile creates the lock file but not its
    // folder. lock() then waits without a time limit, and the destructor of QLockFile releases the
    // lock.
    platform::makePrivateFolder(TPath::ExtractFilePath(SettingsFile));
    lock_.lock();
  }

 private:
  QLockFile lock_;
};

}  // namespace

// Reads the number from the file, not from memory; 0 stands for no file or no entry. The callers
// hold the lock, so the value cannot change between this read and their write.
int TGlobalOptions::storedIncrementalID() const {
  if (FileName().isEmpty() || !TFile::Exists(FileName())) return 0;
  TXMLOptionsReaderWriter stored(FileName(), Name());
  const TOpenSection section(stored, kDtaZVSection, false);
  return stored.ReadInteger(kIncrementalID, 0);
}

int TGlobalOptions::takeNextIncrementalID(int Held) {
  if (FileName().isEmpty()) return Held + 1;
  const TSettingsFileLock lock(FileName());
  // The lock spans reading and writing, so two processes cannot take the same number. With 7
  // stored and 5 held the result is 8; with 3 stored and 5 held it is 6.
  const int next = std::max(storedIncrementalID(), Held) + 1;
  if (!TFile::Exists(FileName())) {
    // No file yet: the settings read so far go with the number.
    dtaZVOptions_->SetIncrementalID(next);
    // The base class's Save is called on purpose: the Save of this class would wait for the lock
    // that is already held here. The number is set beforehand, because GetNextIncrementalID stores
    // it only after this returns.
    TVantoGlobalOptions::Save();
    return next;
  }
  TXMLOptionsReaderWriter stored(FileName(), Name());
  {
    // Only the number is written; other changed settings stay in memory until Save. The block ends
    // the section's lifetime before Flush.
    const TOpenSection section(stored, kDtaZVSection, true);
    stored.WriteInteger(kIncrementalID, next);
  }
  stored.Flush(false);
  return next;
}

void TGlobalOptions::giveBackIncrementalID(int Number) {
  if (FileName().isEmpty()) return;
  const TSettingsFileLock lock(FileName());
  // If 5 comes back while the file says 6, another process has taken a number since, and the file
  // stays as it is. If it still says 5, it is set to 4 and 5 is handed out next.
  if (!TFile::Exists(FileName()) || storedIncrementalID() != Number) return;
  TXMLOptionsReaderWriter stored(FileName(), Name());
  {
    const TOpenSection section(stored, kDtaZVSection, true);
    stored.WriteInteger(kIncrementalID, Number - 1);
  }
  stored.Flush(false);
}

void TGlobalOptions::Save() {
  // Without a file name there is no path to derive a lock from and no stored number to compare.
  if (FileName().isEmpty()) {
    TVantoGlobalOptions::Save();
    return;
  }
  const TSettingsFileLock lock(FileName());
  // If another process has raised the stored number to 7 while 5 is held here, 7 is written and
  // also held from now on.
  dtaZVOptions_->SetIncrementalID(std::max(storedIncrementalID(), dtaZVOptions_->IncrementalID()));
  TVantoGlobalOptions::Save();
}

bool TGlobalOptions::ManageParameters() {
  const QStringList arguments = CommandLineArguments();
  if (arguments.isEmpty()) return false;
  bool terminate = false;
  if (FindCmdLineSwitch(arguments, QStringLiteral("install"))) {
    terminate = true;
    try {
      TProgramInstallation::Install();
    } catch (const std::exception& e) {
      ShowMessageOrLog(QString::fromUtf8(e.what()), mtError, {mbOK});
    }
  }
  if (FindCmdLineSwitch(arguments, QStringLiteral("uninstall"))) {
    terminate = true;
    // Set before the question is asked, so it holds whatever the answer or outcome.
    // FreeGlobalOptions then skips its save, which could otherwise write the settings file again
    // after its removal.
    uninstalling_ = true;
    try {
      uninstall();
    } catch (const std::exception& e) {
      // A failure is only logged here, while a failed install is shown to the user; in both cases
      // the program is still told to end.
      DebugLog(QStringLiteral("uninstall: ") + QString::fromUtf8(e.what()));
    }
  }
  return terminate;
}

void TGlobalOptions::uninstall() {
  const int answer =
      ShowMessageBox(platform::applicationTitle(),
                     QStringLiteral("Do you wish to delete all application settings and the database?"), QString(),
                     mbiQuestion, cbYes | cbNo);
  if (answer != mbrYes) return;
  TProgramInstallation::Uninstall(
      {database_->GetExpandedFilePath(), reportOptions_->GetUserTemplate(TPrintReportOptions::ptTransactionList),
       RegPath()});
}

// ---------------------------------------------------------------------------

namespace {

std::unique_ptr<TGlobalOptions>& globalOptions() {
  static std::unique_ptr<TGlobalOptions> options;
  return options;
}

}  // namespace

TGlobalOptions& GetGlobalOptions() {
  std::unique_ptr<TGlobalOptions>& options = globalOptions();
  if (!options) {
    options = TVantoGlobalOptions::Create<TGlobalOptions>(false, QString(), 0, false);
    // The name must be set before Load, which reads from that file. The object is already in its
    // place by then, so a nested call during loading gets this one and does not create a second.
    options->SetFileName(GetSpecialFolderAppDir(SF_APPDATA, kProgramName, false) + QStringLiteral("Zahlora.config"));
    options->Load();
    SetPrimaryDatabaseOptions(options->Database());
  }
  return *options;
}

void FreeGlobalOptions() {
  std::unique_ptr<TGlobalOptions>& options = globalOptions();
  if (!options) return;
  // The database group dies with the settings object, so the primary database must let go of it
  // first. Saving needs the groups and therefore comes before the reset. A later GetGlobalOptions
  // would build and load a new object.
  SetPrimaryDatabaseOptions(nullptr);
  if (!options->IsUninstalling()) options->Save();
  options.reset();
}

#pragma once
// The program's one settings object (TGlobalOptions) and its option groups:
// layout, database, zip, one group per payment-file kind and the order-list
// report. Values equal to a declared default are not written; paths are kept
// in special-folder token form and expanded on request.

#include "common/settings/VantoGlobalOptions.h"
#include "common/settings/VantoRTTIUtils.h"
#include "core/data/TransactionType.h"
#include "core/database/DbConnection.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TVantoDataSet;

namespace report {
class TReportEngine;
}

class TDesignOptions : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool ShowTransactionSidebar READ ShowTransactionSidebar WRITE SetShowTransactionSidebar)
  Q_PROPERTY(int TransactionSidebarSize READ TransactionSidebarSize WRITE SetTransactionSidebarSize)
  Q_PROPERTY(int AccountSidebarSize READ AccountSidebarSize WRITE SetAccountSidebarSize)
  VANTO_PROPERTY_DEFAULT(ShowTransactionSidebar, true)
  VANTO_PROPERTY_DEFAULT(TransactionSidebarSize, 160)
  VANTO_PROPERTY_DEFAULT(AccountSidebarSize, 160)

 public:
  bool ShowTransactionSidebar() const { return showTransactionSidebar_; }
  void SetShowTransactionSidebar(bool Value) { showTransactionSidebar_ = Value; }
  int TransactionSidebarSize() const { return transactionSidebarSize_; }
  void SetTransactionSidebarSize(int Value) { transactionSidebarSize_ = Value; }
  int AccountSidebarSize() const { return accountSidebarSize_; }
  void SetAccountSidebarSize(int Value) { accountSidebarSize_ = Value; }

 private:
  bool showTransactionSidebar_ = true;
  int transactionSidebarSize_ = 160;
  int accountSidebarSize_ = 160;
};

class TZipOptions : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
  Q_PROPERTY(QString Password READ Password WRITE SetPassword)
  Q_PROPERTY(TEncryptStrength Method READ Method WRITE SetMethod)
  VANTO_PROPERTY_DEFAULT(Enabled, false)
  VANTO_PROPERTY_DEFAULT(Method, esPKStandard)

 public:
  enum TEncryptStrength { esPKStandard, esAES128, esAES192, esAES256 };
  Q_ENUM(TEncryptStrength)

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool Value) { enabled_ = Value; }
  const QString& Password() const { return password_; }
  void SetPassword(const QString& Value) { password_ = Value; }
  TEncryptStrength Method() const { return method_; }
  void SetMethod(TEncryptStrength Value) { method_ = Value; }

 private:
  bool enabled_ = false;
  QString password_;
  TEncryptStrength method_ = esPKStandard;
};

// What the three export groups share: the file name, the folder in token
// form, the date of the first run and the number of accompanying sheets.
class TExportFileOptions : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
  Q_PROPERTY(QString Path READ Path WRITE SetPath)
  Q_PROPERTY(QDate LastAction READ LastAction WRITE SetLastAction)
  Q_PROPERTY(int NumberReports READ NumberReports WRITE SetNumberReports)
  VANTO_PROPERTY_DEFAULT(NumberReports, 1)

 public:
  const QString& FileName() const { return fileName_; }
  void SetFileName(const QString& Value) { fileName_ = Value; }
  const QString& Path() const { return path_; }
  void SetPath(const QString& Value) { path_ = Value; }
  QDate LastAction() const { return lastAction_; }
  void SetLastAction(QDate Value) { lastAction_ = Value; }
  int NumberReports() const { return numberReports_; }
  void SetNumberReports(int Value) { numberReports_ = Value; }
  // The fewest sheets the settings offer.
  static constexpr int kMinNumberReports = 1;

  // Path expanded; where that is empty, the documents folder.
  QString GetExpandedPath() const;
  // Stores Folder in token form.
  void SetExpandedPath(const QString& Folder);
  // The documents folder in token form, with a trailing "/": the initial
  // and the fallback folder.
  static QString DocumentsFolderToken();

 protected:
  explicit TExportFileOptions(const QString& InitialFileName);

 private:
  QString fileName_;
  QString path_;
  QDate lastAction_;
  int numberReports_ = 1;
};

class TDtaZVOptions : public TExportFileOptions {
  Q_OBJECT
  Q_PROPERTY(int IncrementalID READ IncrementalID WRITE SetIncrementalID)
  VANTO_PROPERTY_DEFAULT(IncrementalID, 0)

 public:
  // Takes the next number from the settings store, given the number held.
  using TIncrementalIDSource = std::function<int(int Held)>;
  // Gives a number taken from the store back to it.
  using TIncrementalIDReturn = std::function<void(int Number)>;

  TDtaZVOptions() : TExportFileOptions(QStringLiteral("DTAZV.TXT")) {}

  int IncrementalID() const { return incrementalID_; }
  void SetIncrementalID(int Value) { incrementalID_ = Value; }
  // The number of the next DTAZV file (the first one is 1). With a source
  // the number is taken from the store, so that it survives a crash and no
  // other process hands it out again.
  int GetNextIncrementalID();
  // Gives back the number GetNextIncrementalID gave for a file that was not
  // written, so that the next file gets it; unless a later number was taken
  // meanwhile: a gap in the numbers does no harm, a number twice would.
  void GiveBackIncrementalID(int Number);
  void SetIncrementalIDSource(TIncrementalIDSource Source) { source_ = std::move(Source); }
  void SetIncrementalIDReturn(TIncrementalIDReturn Return) { return_ = std::move(Return); }

 private:
  int incrementalID_ = 0;
  TIncrementalIDSource source_;
  TIncrementalIDReturn return_;
};

class TSepaOptions : public TExportFileOptions {
  Q_OBJECT

 public:
  TSepaOptions() : TExportFileOptions(QStringLiteral("Sepa.xml")) {}
};

class TDtaOptions : public TExportFileOptions {
  Q_OBJECT

 public:
  TDtaOptions() : TExportFileOptions(QStringLiteral("DTAUS0.TXT")) {}
};

// The printers the report options choose from: the printers' names and the
// default one. Production asks the print system; tests install a list.
struct TPrinterList {
  std::function<QStringList()> Names;
  std::function<QString()> DefaultName;

  static const TPrinterList& Current();
  // An empty list (no Names) restores the print system's.
  static void Install(TPrinterList List);
};

class TPrintReportOptions : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString ReportDirectory READ ReportDirectory WRITE SetReportDirectory)
  Q_PROPERTY(QString ListReportFilename READ ListReportFilename WRITE SetListReportFilename)
  Q_PROPERTY(QString PrinterName READ PrinterName WRITE SetPrinterName)

 public:
  enum TAvailableTemplates { ptUnknown, ptTransactionList };
  Q_ENUM(TAvailableTemplates)

  TPrintReportOptions();
  ~TPrintReportOptions() override;

  // In token form.
  const QString& ReportDirectory() const { return reportDirectory_; }
  void SetReportDirectory(const QString& Value) { reportDirectory_ = Value; }
  const QString& ListReportFilename() const { return listReportFilename_; }
  void SetListReportFilename(const QString& Value) { listReportFilename_ = Value; }
  // The printer selected for the whole program; empty without printers
  // unless the PDF-file printer was chosen (without printers it is the
  // printer anyway). Setting a name that is neither in the printer list nor
  // the PDF-file printer changes nothing.
  QString PrinterName() const;
  void SetPrinterName(const QString& Value);
  bool HasPrinters() const;

  QString GetExpandedReportDirectory() const;
  // The executable's "Reports" folder.
  static QString ProgramReportDirectory();
  QString GetUserTemplate(TAvailableTemplates Template) const;
  QString GetDefaultTemplate(TAvailableTemplates Template) const;
  // The user template when that file exists, else the program's.
  QString GetTemplate(TAvailableTemplates Template) const;

  report::TReportEngine& ReportEngine();
  // Prints the report of the template on the selected printer, without
  // preview; a missing or foreign template and a failed job raise
  // report::EReportError. On the PDF-file printer the user is asked for the
  // file, offered in PdfFolder (empty: the documents folder) under the
  // report's name; false when the user cancelled that.
  bool PrintReport(TAvailableTemplates Template, TVantoDataSet& AccountData, TVantoDataSet& TransactionData,
                   const QString& PdfFolder = QString());

 private:
  QString reportDirectory_;
  QString listReportFilename_ = QStringLiteral("TransactionList.fr3");
  std::unique_ptr<report::TReportEngine> reportEngine_;
};

class TGlobalOptions : public TVantoGlobalOptions {
  Q_OBJECT
  VANTO_SETTINGS_CLASS_NAME("TGlobalOptions")
  Q_PROPERTY(TDatabaseOptions* Database READ Database)
  Q_PROPERTY(int LastAccount READ LastAccount WRITE SetLastAccount)
  Q_PROPERTY(int InitialFrame READ InitialFrame WRITE SetInitialFrame)
  Q_PROPERTY(TZipOptions* ZipFile READ ZipFile)
  Q_PROPERTY(TDtaZVOptions* DtaZVOptions READ DtaZVOptions)
  Q_PROPERTY(TSepaOptions* SepaOptions READ SepaOptions)
  Q_PROPERTY(TDtaOptions* DtaOptions READ DtaOptions)
  Q_PROPERTY(TPrintReportOptions* ReportOptions READ ReportOptions)
  Q_PROPERTY(TDesignOptions* Design READ Design)
  Q_PROPERTY(TransactionKinds::TTransactionType LastNewTranasctionType READ LastNewTranasctionType WRITE SetLastNewTranasctionType)
  VANTO_PROPERTY_DEFAULT(InitialFrame, -1)

 public:
  TGlobalOptions();
  ~TGlobalOptions() override;

  void CreateSubObjects() override;
  void DestroySubObjects() override;
  // Reads the settings; a sheet count below the fewest is raised to it.
  void Load() override;
  // Writes the whole settings under the settings file's lock; the stored
  // DTAZV number is never lowered (another process may have taken numbers).
  void Save() override;

  TDatabaseOptions* Database() const { return database_.get(); }
  TZipOptions* ZipFile() const { return zipFile_.get(); }
  TDtaZVOptions* DtaZVOptions() const { return dtaZVOptions_.get(); }
  TSepaOptions* SepaOptions() const { return sepaOptions_.get(); }
  TDtaOptions* DtaOptions() const { return dtaOptions_.get(); }
  TPrintReportOptions* ReportOptions() const { return reportOptions_.get(); }
  TDesignOptions* Design() const { return design_.get(); }

  int LastAccount() const { return lastAccount_; }
  void SetLastAccount(int Value) { lastAccount_ = Value; }
  int InitialFrame() const { return initialFrame_; }
  void SetInitialFrame(int Value) { initialFrame_ = Value; }
  TTransactionType LastNewTranasctionType() const { return lastNewTranasctionType_; }
  void SetLastNewTranasctionType(TTransactionType Value) { lastNewTranasctionType_ = Value; }

  void BeginLoading() { ++loadingCount_; }
  // Raises EVantoException "Loading alread 0" without a matching BeginLoading.
  void EndLoading();
  bool IsLoading() const { return loadingCount_ > 0; }
  void BeginInitialLoading() { initialLoading_ = true; }
  void EndInitialLoading() { initialLoading_ = false; }
  bool IsInitialLoading() const { return initialLoading_; }
  QString GetDebugData() const { return QString(); }

  // Handles the "install" and "uninstall" switches of the command line.
  // True when the program is to end now.
  bool ManageParameters();
  // Set by "uninstall": the settings are no longer saved.
  bool IsUninstalling() const { return uninstalling_; }

 private:
  int takeNextIncrementalID(int Held);
  void giveBackIncrementalID(int Number);
  int storedIncrementalID() const;
  void uninstall();

  std::unique_ptr<TDesignOptions> design_;
  std::unique_ptr<TDatabaseOptions> database_;
  std::unique_ptr<TZipOptions> zipFile_;
  std::unique_ptr<TDtaZVOptions> dtaZVOptions_;
  std::unique_ptr<TSepaOptions> sepaOptions_;
  std::unique_ptr<TDtaOptions> dtaOptions_;
  std::unique_ptr<TPrintReportOptions> reportOptions_;
  bool uninstalling_ = false;
  int lastAccount_ = -1;
  int initialFrame_ = -1;
  int loadingCount_ = 0;
  bool initialLoading_ = false;
  TTransactionType lastNewTranasctionType_ = traSepa;
};

// The program's settings: made on the first call with the file
// "Zahlora.config" in the program's application-data folder, and loaded; the
// database group becomes the primary database's options.
TGlobalOptions& GetGlobalOptions();
// Program end: saves the settings unless uninstalling, and frees them.
void FreeGlobalOptions();

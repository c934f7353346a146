#include "core/database/DbConnection.h"

#include "common/files/VantoFileUtils.h"
#include "common/files/VantoPathUtils.h"
#include "common/support/VantoUtils.h"
#include "common/support/VantoUtilsFiles.h"
#include "core/database/DatabaseStructure.h"
#include "core/database/DbUtils.h"
#include "core/database/VantoDBUtils.h"
#include "core/database/VantoMDAC.h"

// ---------------------------------------------------------------- TDatabaseOptions

void TDatabaseOptions::SetFilePath(const QString& value) {
  // Paths compare with case: on this system two spellings are two files.
  if (!filePath_.isEmpty() && filePath_ != value) {
    // Never over an existing file; a failed copy is ignored.
    TFile::Copy(GetExpandedFilePath(), TPath::ExpandSpecialFolder(value), true, false);
  }
  filePath_ = value;
  if (OnChange) OnChange(*this);
}

QString TDatabaseOptions::GetExpandedFilePath() const { return TPath::ExpandSpecialFolder(filePath_); }

void TDatabaseOptions::SetExpandedFilePath(const QString& value) { SetFilePath(TPath::NormalizeSpecialFolder(value)); }

TBuiltConnectionString TDatabaseOptions::BuildConnectionString() {
  if (!connectionString_.isEmpty()) return {connectionString_, QString()};
  try {
    QString path = GetExpandedFilePath();
    if (!path.isEmpty() && TPath::FileExists(path) == 0) {
      CompactDatabase(path, password_);
    } else {
      path = LocateProgramDatabase(path, fileName_, kProgramDatabaseConnectionFormat, QString(),
                                   kProgramDatabaseConnectionFormatWithPassword, password_);
      SetExpandedFilePath(path);
    }
    // Read and write with sharing allowed. The primary connection is not open
    // yet, so opening and closing the file here takes no lock away from it.
    if (!CheckFileAccess(path, 66)) return {QString(), kTextNoPrivileges64642.arg(path)};
    return {password_.isEmpty() ? FormatConnectionString(kProgramDatabaseConnectionFormat, path)
                                : FormatConnectionString(kProgramDatabaseConnectionFormatWithPassword, path, password_),
            QString()};
  } catch (const std::exception& e) {
    return {QString(), ExceptionMessage(e)};
  }
}

// ---------------------------------------------------------------- TDatabase

TDatabase::~TDatabase() {
  try {
    CloseDatabase();
  } catch (...) {
    // A handler failing at the end changes nothing: the connection is closed.
  }
  if (options_) options_->OnChange = nullptr;
}

void TDatabase::OpenDatabase(TDatabaseOptions* pDatabaseOptions) {
  if (connection_) return;
  options_ = pDatabaseOptions;
  connection_ = std::make_unique<TVantoConnection>();
  // Locating the file may store its path in the options, which fires their
  // change event: this open already uses that path, so it must not reopen.
  opening_ = true;
  TBuiltConnectionString built;
  try {
    built = pDatabaseOptions->BuildConnectionString();
  } catch (...) {
    opening_ = false;
    throw;
  }
  opening_ = false;
  pDatabaseOptions->OnChange = [this](TDatabaseOptions& sender) { DatabaseOptionsChanged(sender); };
  if (built.Failed()) throw EDatabaseError(kTextConnectionFailed64640.arg(built.Failure));
  const QString& connectionString = built.ConnectionString;
  connection_->SetConnectionString(connectionString);
  try {
    connection_->Open();
    AfterOpen();
    if (OnAfterOpen) OnAfterOpen(*this);
    if (OnStateChanged) OnStateChanged(*this);
  } catch (const std::exception& e) {
    throw EDatabaseError(kTextConnectionFailed64640.arg(ExceptionMessage(e) + QStringLiteral(" conn: \r\n") +
                                                        HidePasswords(connectionString)));
  }
}

void TDatabase::CloseDatabase() {
  if (!connection_) return;
  if (OnBeforeClose) OnBeforeClose(*this);
  connection_->Close();
  connection_.reset();
  if (OnStateChanged) OnStateChanged(*this);
}

TVantoConnection* TDatabase::GetConnection() const {
  if (!connection_) throw EDatabaseError(kTextDatabaseNotOpen64641);
  return connection_.get();
}

void TDatabase::DatabaseOptionsChanged(TDatabaseOptions& sender) {
  if (opening_) return;
  DebugLog(QStringLiteral("LISTENER ") + sender.FilePath());
  CloseDatabase();
  OpenDatabase(&sender);
}

// ---------------------------------------------------------------- TPrimaryDatabase

void TPrimaryDatabase::OpenDatabase(TDatabaseOptions* pDatabaseOptions) {
  pDatabaseOptions->SetFileName(kProgramDatabaseFileName);
  // No database password: one compiled into the program would protect nothing.
  // The file is kept private by its mode (0600) instead.
  pDatabaseOptions->SetPassword(QString());
  TDatabase::OpenDatabase(pDatabaseOptions);
}

void TPrimaryDatabase::AfterOpen() {
  TDatabase::AfterOpen();
  if (!EnsureDatabaseStructure(GetConnection())) throw EDatabaseError(kTextStructureError64643);
}

int TPrimaryDatabase::NewRecord(const QString& /*pPK: the ID comes from the insert*/, const QString& pField,
                                const QString& pTable) {
  TVantoConnection* connection = GetConnection();
  TVantoCommand command(connection);
  command.SetCommandText(QStringLiteral("INSERT INTO ") + TDbUtils::GetQuotedName(pTable, connection, true, true) +
                         QLatin1Char('(') + pField + QStringLiteral(") VALUES (null)"));
  command.Execute();
  bool ok = false;
  const int id = command.LastInsertId().toInt(&ok);
  if (!ok || id <= 0) throw EDatabaseError(QStringLiteral("The new row of table %1 did not get an ID.").arg(pTable));
  return id;
}

// ---------------------------------------------------------------- the primary database

namespace {

std::unique_ptr<TPrimaryDatabase>& primaryDatabase() {
  static std::unique_ptr<TPrimaryDatabase> instance;
  return instance;
}

QPointer<TDatabaseOptions>& registeredOptions() {
  static QPointer<TDatabaseOptions> options;
  return options;
}

}  // namespace

TPrimaryDatabase& GetPrimaryDatabase() {
  if (!primaryDatabase()) {
    primaryDatabase() = std::make_unique<TPrimaryDatabase>();
    primaryDatabase()->OpenDatabase(&PrimaryDatabaseOptions());
  }
  return *primaryDatabase();
}

void FreePrimaryDatabase() { primaryDatabase().reset(); }

void InitializeDbConnection() { TMDACUtils::CheckMDACVersion(); }

void FinalizeDbConnection() { FreePrimaryDatabase(); }

TDatabaseOptions& PrimaryDatabaseOptions() {
  if (registeredOptions()) return *registeredOptions();
  static TDatabaseOptions ownOptions;
  return ownOptions;
}

void SetPrimaryDatabaseOptions(TDatabaseOptions* pOptions) { registeredOptions() = pOptions; }

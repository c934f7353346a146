#pragma once
// The program database: the database group of the program settings
// (TDatabaseOptions), a database object that owns one connection with its
// open and close events (TDatabase), and the program's own database
// (TPrimaryDatabase, "eu.mdb"), whose schema is brought up to date after
// every open. All table access of the program goes through the connection of
// the one primary database (GetPrimaryDatabase).

#include "core/database/DbComponents.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

inline const QString kTextConnectionFailed64640 = QStringLiteral(
    "The connection to the Database could not be established. Please ensure that the settings are "
    "correct.\r\n\r\nThe following message was returned:\r\n%1");
inline const QString kTextDatabaseNotOpen64641 = QStringLiteral("The database must be opened before it is used");
inline const QString kTextNoPrivileges64642 =
    QStringLiteral("The user does not have the required privileges to correctly access the given database file '%1'.");

// The connection-string texts of the program database. The provider name is
// what the program always wrote; on this system it opens the SQLite file.
inline const QString kProgramDatabaseConnectionFormat =
    QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;User ID=Admin;Data Source=%s;");
inline const QString kProgramDatabaseConnectionFormatWithPassword =
    QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;User ID=Admin;Data Source=%s;Jet OLEDB:Database Password=\"%s\";");
inline const QString kProgramDatabaseFileName = QStringLiteral("eu.mdb");

// What building a connection string gave: the string to open, or the text of
// the failure that stands in its place (never handed to a driver).
struct TBuiltConnectionString {
  QString ConnectionString;
  QString Failure;
  bool Failed() const { return !Failure.isEmpty(); }
};

class TDatabaseOptions : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString ConnectionString READ ConnectionString WRITE SetConnectionString)
  Q_PROPERTY(QString FilePath READ FilePath WRITE SetFilePath)

 public:
  explicit TDatabaseOptions(QObject* parent = nullptr) : QObject(parent) {}

  // When not empty, used unchanged as the connection string.
  const QString& ConnectionString() const { return connectionString_; }
  void SetConnectionString(const QString& value) { connectionString_ = value; }

  // The database file with special-folder tokens; empty until first located.
  const QString& FilePath() const { return filePath_; }
  // Copies the file of the old path to the new one (never over an existing
  // file; a failed copy is ignored), stores the value and fires OnChange.
  void SetFilePath(const QString& value);
  QString GetExpandedFilePath() const;
  // Stores a plain path with its special-folder prefix replaced by a token.
  void SetExpandedFilePath(const QString& value);

  // The file name used when the file has to be located, and its password.
  const QString& FileName() const { return fileName_; }
  void SetFileName(const QString& value) { fileName_ = value; }
  const QString& Password() const { return password_; }
  void SetPassword(const QString& value) { password_ = value; }

  // The connection string to open: ConnectionString when set; else the file
  // (compacted when it exists, located or created when not). On failure the
  // failure's text stands in place of the connection string, and the open
  // fails with it. A damaged file fails here (its backup is kept).
  TBuiltConnectionString BuildConnectionString();

  std::function<void(TDatabaseOptions& sender)> OnChange;

 private:
  QString connectionString_;
  QString filePath_;
  QString fileName_;
  QString password_;
};

class TDatabase {
 public:
  using TNotifyEvent = std::function<void(TDatabase& sender)>;

  TDatabase() = default;
  virtual ~TDatabase();
  TDatabase(const TDatabase&) = delete;
  TDatabase& operator=(const TDatabase&) = delete;

  // Opens the connection with the options; does nothing while a connection
  // object exists. Every failure arrives as one EDatabaseError with text
  // 64640; the connection object then stays until the next close.
  virtual void OpenDatabase(TDatabaseOptions* pDatabaseOptions);
  // Fires OnBeforeClose, closes and frees the connection, fires OnStateChanged.
  void CloseDatabase();
  // Raises EDatabaseError 64641 without a connection object.
  TVantoConnection* GetConnection() const;
  bool IsOpen() const { return connection_ != nullptr; }
  TDatabaseOptions* Options() const { return options_; }

  // The options' change handler: closes and opens again with them.
  void DatabaseOptionsChanged(TDatabaseOptions& sender);

  TNotifyEvent OnBeforeClose;
  TNotifyEvent OnStateChanged;
  TNotifyEvent OnAfterOpen;

 protected:
  virtual void AfterOpen() {}

 private:
  QPointer<TDatabaseOptions> options_;
  std::unique_ptr<TVantoConnection> connection_;
  bool opening_ = false;
};

class TPrimaryDatabase : public TDatabase {
 public:
  // Sets the file name "eu.mdb" and no password, then opens.
  void OpenDatabase(TDatabaseOptions* pDatabaseOptions) override;
  // Inserts a row with only pField set (to null) and returns its ID, taken
  // from the insert itself; raises when the insert fails.
  int NewRecord(const QString& pPK, const QString& pField, const QString& pTable);

 protected:
  // Brings the schema up to date; raises 64643 when that fails.
  void AfterOpen() override;
};

// The program's database, created and opened on the first call (a failed
// first open raises, and the object stays for later calls without a further open).
TPrimaryDatabase& GetPrimaryDatabase();
// Closes and frees the primary database (program end; tests start over with it).
void FreePrimaryDatabase();
// Program start: checks the database driver (a warning when it is missing or
// too old; start-up goes on either way). Program end: frees the primary
// database, closing it with its events.
void InitializeDbConnection();
void FinalizeDbConnection();
// The options the primary database opens with: the Database group of the
// program settings once they hand it over here; until then a group of its own.
TDatabaseOptions& PrimaryDatabaseOptions();
void SetPrimaryDatabaseOptions(TDatabaseOptions* pOptions);

#pragma once
// Takes over, once, what the first product version kept: its settings from
// its own registry key, and its accounts and EU standard transfers from its
// own Access database ("eu.mdb" in its database folder).
//
// The import is all or nothing: accounts and orders are stored in one
// transaction of the program database together with the Settings key
// "ImportedV1", so a failed run leaves nothing behind and a repeated run
// (when the registry flag could not be written) imports nothing twice. The
// online-banking contacts of the imported accounts are written only after
// that transaction committed, because the contact store cannot be rolled back.

#include "common/controls/ProgressIndicator.h"
#include "common/settings/VantoGlobalOptions.h"
#include "common/settings/VantoRTTIUtils.h"
#include "common/support/Exceptions.h"
#include "platform/tables/TableSource.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <utility>

// The first version's registry key (HKEY_CURRENT_USER).
inline const QString kFirstVersionRegPath = QStringLiteral("Software\\Vanto Software\\ZahloraV1");
// The Boolean value in the program's own registry key that records the import.
inline const QString kFirstVersionImportedValue = QStringLiteral("importedV1");
// The key of the program database's Settings table that records the import.
inline const QString kFirstVersionImportedSetting = QStringLiteral("ImportedV1");
inline const QString kFirstVersionDatabaseFile = QStringLiteral("eu.mdb");

// A first-version database that cannot be read or imported; nothing was stored.
ZAHLORA_EXCEPTION_CLASS(EFirstVersionImportError, EVantoException);

// The first version's settings, read from its registry key only.
class TZahlora1_GlobalOptions : public TVantoGlobalOptions {
  Q_OBJECT
  Q_PROPERTY(QString DTAPath READ DTAPath WRITE SetDTAPath)
  Q_PROPERTY(QString DTAFilename READ DTAFilename WRITE SetDTAFilename)
  Q_PROPERTY(int AnzZettel READ AnzZettel WRITE SetAnzZettel)
  Q_PROPERTY(QString DBPath READ DBPath WRITE SetDBPath)
  Q_PROPERTY(int DBPathType READ DBPathType WRITE SetDBPathType)
  Q_PROPERTY(bool ZipDTA READ ZipDTA WRITE SetZipDTA)
  Q_PROPERTY(QString ZipPassword READ ZipPassword WRITE SetZipPassword)
  Q_PROPERTY(int ZipEncryption READ ZipEncryption WRITE SetZipEncryption)
  Q_PROPERTY(bool ShowAllBuchungen READ ShowAllBuchungen WRITE SetShowAllBuchungen)
  VANTO_PROPERTY_DEFAULT(ZipDTA, false)
  VANTO_PROPERTY_DEFAULT(ShowAllBuchungen, true)

 public:
  TZahlora1_GlobalOptions();

  // The folder of the payment files; before loading the documents folder.
  const QString& DTAPath() const { return dtaPath_; }
  void SetDTAPath(const QString& Value) { dtaPath_ = Value; }
  const QString& DTAFilename() const { return dtaFilename_; }
  void SetDTAFilename(const QString& Value) { dtaFilename_ = Value; }
  int AnzZettel() const { return anzZettel_; }
  void SetAnzZettel(int Value) { anzZettel_ = Value; }
  // The folder of the old database; before loading the program's folder + "db".
  const QString& DBPath() const { return dbPath_; }
  void SetDBPath(const QString& Value) { dbPath_ = Value; }
  int DBPathType() const { return dbPathType_; }
  void SetDBPathType(int Value) { dbPathType_ = Value; }
  bool ZipDTA() const { return zipDTA_; }
  void SetZipDTA(bool Value) { zipDTA_ = Value; }
  const QString& ZipPassword() const { return zipPassword_; }
  void SetZipPassword(const QString& Value) { zipPassword_ = Value; }
  int ZipEncryption() const { return zipEncryption_; }
  void SetZipEncryption(int Value) { zipEncryption_ = Value; }
  bool ShowAllBuchungen() const { return showAllBuchungen_; }
  void SetShowAllBuchungen(bool Value) { showAllBuchungen_ = Value; }

  // A new settings object on the first version's registry key, not loaded.
  static std::unique_ptr<TZahlora1_GlobalOptions> CreateForRegistry();

 private:
  QString dtaPath_;
  QString dtaFilename_ = QStringLiteral("DTAZV.TXT");
  int anzZettel_ = 0;
  QString dbPath_;
  int dbPathType_ = 1;
  bool zipDTA_ = false;
  QString zipPassword_;
  int zipEncryption_ = 1;
  bool showAllBuchungen_ = false;
};

// Opens the old database file as a table source; raises what the source raises.
using TFirstVersionTableSourceFactory = std::function<std::unique_ptr<platform::TableSource>(const QString& File)>;
// Replaces how the old database is opened (tests serve tables of their own);
// an empty factory returns to the Access reader.
void SetFirstVersionTableSourceFactory(TFirstVersionTableSourceFactory Factory);

// HKEY_CURRENT_USER "Software\Vanto Software\ZahloraV1" exists.
bool FirstVersionInstalled();
// The value "importedV1" of the program's registry key; missing is False.
bool IsFirstVersionImported();
// Writes "importedV1" = True; False (with a debug-log line) when the
// registry could not be written.
bool SetFirstVersionImported();

// The whole import. False when no first version is installed, or when its
// database folder or file is not there (the settings are taken over all the
// same); True when the data were imported, or had been imported before.
// Raises EFirstVersionImportError when the old database cannot be read or
// stored; nothing of it is stored then.
bool ImportFirstVersionData();

// ---- the steps

// Loads the old settings and takes them over into the program's settings,
// which are saved at once.
void ImportFirstVersionOptions(TZahlora1_GlobalOptions& OldOptions);
// The old database, or nothing when its folder is no usable path or the
// file does not exist. Raises EFirstVersionImportError when the file cannot
// be opened as a database.
std::unique_ptr<platform::TableSource> OpenFirstVersionDatabase(TZahlora1_GlobalOptions& OldOptions);
// Opens and imports the old database; False when there is none.
bool ImportFirstVersionDatabase(TZahlora1_GlobalOptions& OldOptions);

// What storing the old accounts gave: the new account's ID for each old
// account number ("Nr"), and the online IDs of the new accounts, whose
// banking contacts are written once the transaction committed.
struct TFirstVersionAccounts {
  QHash<qint64, int> IDs;
  QList<std::pair<int, QString>> OnlineIDs;
};

// Stores the accounts of table "Kontos"; the caller holds the transaction.
TFirstVersionAccounts ImportFirstVersionAccounts(platform::TableSource& Source, IProgressIndicator& Progress);
// Stores the orders of table "Buchungen" with the new account of their old
// account number ("KontoID"); the caller holds the transaction. Rows of an
// account that is not there are left out; returns their count.
int ImportFirstVersionTransactions(platform::TableSource& Source, const QHash<qint64, int>& AccountIDs,
                                   IProgressIndicator& Progress);

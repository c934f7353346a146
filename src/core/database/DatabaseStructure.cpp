#include "core/database/DatabaseStructure.h"

#include "core/data/CountryInfo.h"
#include "core/database/CollationUpgrade.h"
#include "core/database/DbUtils.h"

#include <QSqlRecord>

#include <vector>

// Jet compared text without case for every letter: name lookups, Settings
// keys and IBAN lookups rely on it, hence the collation UNICODE_NOCASE
// (UnicodeNoCase.h) on every text column. Dates are ISO text, amounts REAL
// (read back into Currency).
const QString DatabaseSchema::kCreateAccounts = QStringLiteral(
    "CREATE TABLE Accounts (accID INTEGER PRIMARY KEY AUTOINCREMENT, accName TEXT(255) COLLATE UNICODE_NOCASE, "
    "accClientName1 TEXT(255) COLLATE UNICODE_NOCASE, accClientName2 TEXT(255) COLLATE UNICODE_NOCASE, "
    "accAddress1 TEXT(255) COLLATE UNICODE_NOCASE, accAddress2 TEXT(255) COLLATE UNICODE_NOCASE, "
    "accAccountNo TEXT(255) COLLATE UNICODE_NOCASE, accBankNo TEXT(255) COLLATE UNICODE_NOCASE, "
    "accBankName TEXT(255) COLLATE UNICODE_NOCASE, accIBAN TEXT(255) COLLATE UNICODE_NOCASE, "
    "accBIC TEXT(255) COLLATE UNICODE_NOCASE, accOnlineID TEXT(255) COLLATE UNICODE_NOCASE, "
    "accOnlineUserID TEXT(255) COLLATE UNICODE_NOCASE, accOnlineType INTEGER, "
    "accCurrency TEXT(255) COLLATE UNICODE_NOCASE, accAllowCurrencyChange INTEGER, accCompanyID INTEGER, "
    "accStateID INTEGER, accCentralBank INTEGER)");

const QString DatabaseSchema::kCreateCountry = QStringLiteral(
    "CREATE TABLE Country (ctyID INTEGER PRIMARY KEY AUTOINCREMENT, ctyName TEXT(255) COLLATE UNICODE_NOCASE, "
    "ctyPattern TEXT(255) COLLATE UNICODE_NOCASE, ctyCode TEXT(10) COLLATE UNICODE_NOCASE, "
    "ctyCurrency TEXT(3) COLLATE UNICODE_NOCASE, ctyCurrencyName TEXT(255) COLLATE UNICODE_NOCASE)");

const QString DatabaseSchema::kCreateTransactions = QStringLiteral(
    "CREATE TABLE Transactions (traID INTEGER PRIMARY KEY AUTOINCREMENT, "
    "traRecipientName1 TEXT(255) COLLATE UNICODE_NOCASE, traRecipientName2 TEXT(255) COLLATE UNICODE_NOCASE, "
    "traAddress1 TEXT(255) COLLATE UNICODE_NOCASE, traAddress2 TEXT(255) COLLATE UNICODE_NOCASE, "
    "traCountryCode INTEGER, traIBAN TEXT(255) COLLATE UNICODE_NOCASE, traBIC TEXT(255) COLLATE UNICODE_NOCASE, "
    "traAmount REAL, traCurrency TEXT(3) COLLATE UNICODE_NOCASE, traPurpose1 TEXT(255) COLLATE UNICODE_NOCASE, "
    "traPurpose2 TEXT(255) COLLATE UNICODE_NOCASE, traPurpose3 TEXT(255) COLLATE UNICODE_NOCASE, "
    "traPurpose4 TEXT(255) COLLATE UNICODE_NOCASE, traTransactionDate TEXT, traCreationDate TEXT, "
    "traTemplate INTEGER, traOpenProcess INTEGER, traOpenProcessDate TEXT, traAccountID INTEGER, traKind INTEGER, "
    "traExtendedType TEXT(255) COLLATE UNICODE_NOCASE, traDirty INTEGER, "
    "FOREIGN KEY (traAccountID) REFERENCES Accounts (accID), FOREIGN KEY (traCountryCode) REFERENCES Country (ctyID))");

namespace {

// Jet indexed the columns of a relationship by itself; SQLite needs them
// spelt out (the orders of one account are listed and counted by it, and
// deleting an account or a country checks its orders).
const QString kIndexTransactionsAccount =
    QStringLiteral("CREATE INDEX IF NOT EXISTS idxTransactionsAccount ON Transactions (traAccountID)");
const QString kIndexTransactionsCountry =
    QStringLiteral("CREATE INDEX IF NOT EXISTS idxTransactionsCountry ON Transactions (traCountryCode)");
// The history of an account lists its processed orders by processing date
// and filters them by a date range: in index order, without sorting them
// all, and with the columns its list reads, so that a long history is read
// in order rather than row by row all over the table. Only processed orders
// are in it, so queries of open orders (the exports) are not planned
// differently; marking an order processed adds its entry.
const QString kIndexTransactionsProcessed = QStringLiteral(
    "CREATE INDEX IF NOT EXISTS idxTransactionsProcessed ON Transactions (traAccountID, traOpenProcessDate, traID, "
    "traDirty, traAmount, traKind, traExtendedType) WHERE traOpenProcess = 0");

struct AddedColumn {
  QString column;
  QString alterStatement;
};

bool columnExists(TVantoConnection* connection, const QString& table, const QString& column) {
  return connection->Database().record(table).indexOf(column) >= 0;
}

// Creates the table when missing (then it is current), else adds the columns
// of its newer versions. A column that exists already counts as added.
bool bringTableToVersion(TVantoConnection* connection, const QString& table, const QString& createStatement,
                         int version, const std::vector<AddedColumn>& addedColumns) {
  if (EnsureTable(connection, table, createStatement) == 1) WriteSettingInt(connection, table, version);
  if (ReadSettingInt(connection, table, 0) >= version) return true;
  for (const AddedColumn& added : addedColumns) {
    if (columnExists(connection, table, added.column)) continue;
    if (!ExecuteSQL(connection, added.alterStatement)) return false;
  }
  WriteSettingInt(connection, table, version);
  return true;
}

}  // namespace

bool EnsureDatabaseStructure(TVantoConnection* pConnection) {
  // Also a database of version 12: its text columns may still be NOCASE.
  AdoptUnicodeNoCase(pConnection);
  if (ReadSettingInt(pConnection, QStringLiteral("DbVersion"), 0) >= DatabaseSchema::kDbVersion) {
    // Added without a new version: a database of this version made before
    // it gets it once (nothing is written when it exists).
    ExecuteSQL(pConnection, kIndexTransactionsProcessed);
    return true;
  }
  return UpdateDatabaseStructure(pConnection);
}

bool UpdateDatabaseStructure(TVantoConnection* pConnection) {
  using namespace DatabaseSchema;
  if (!pConnection) throw EDatabaseError(QStringLiteral("The database connection is not open."));
  TVantoTransaction transaction(*pConnection);
  bool result = true;
  result &= bringTableToVersion(
      pConnection, QStringLiteral("Accounts"), kCreateAccounts, kAccountsVersion,
      {{QStringLiteral("accCentralBank"), QStringLiteral("ALTER TABLE Accounts ADD COLUMN accCentralBank INTEGER")}});
  result &= bringTableToVersion(
      pConnection, QStringLiteral("Country"), kCreateCountry, kCountryVersion,
      {{QStringLiteral("ctyCurrency"),
        QStringLiteral("ALTER TABLE Country ADD COLUMN ctyCurrency TEXT(3) COLLATE UNICODE_NOCASE")},
       {QStringLiteral("ctyCurrencyName"),
        QStringLiteral("ALTER TABLE Country ADD COLUMN ctyCurrencyName TEXT(255) COLLATE UNICODE_NOCASE")}});
  TCountryData::InsertCountriesToDB(pConnection);
  result &= bringTableToVersion(
      pConnection, QStringLiteral("Transactions"), kCreateTransactions, kTransactionsVersion,
      {{QStringLiteral("traExtendedType"),
        QStringLiteral("ALTER TABLE Transactions ADD COLUMN traExtendedType TEXT(255) COLLATE UNICODE_NOCASE")}});
  ExecuteSQL(pConnection, kIndexTransactionsAccount);
  ExecuteSQL(pConnection, kIndexTransactionsCountry);
  ExecuteSQL(pConnection, kIndexTransactionsProcessed);
  if (result) WriteSettingInt(pConnection, QStringLiteral("DbVersion"), kDbVersion);
  transaction.Commit();
  return result;
}

#pragma once
// The schema of the program database (tables Accounts, Country, Transactions
// and Settings) and its upgrade to database version 12. Each table keeps its
// own schema version under its name in table Settings; "DbVersion" becomes 12
// when every table is up to date.

#include <QString>

class TVantoConnection;

namespace DatabaseSchema {

inline constexpr int kDbVersion = 12;
inline constexpr int kAccountsVersion = 12;
inline constexpr int kCountryVersion = 11;
inline constexpr int kTransactionsVersion = 12;

extern const QString kCreateAccounts;
extern const QString kCreateCountry;
extern const QString kCreateTransactions;

}  // namespace DatabaseSchema

inline const QString kTextStructureError64643 =
    QStringLiteral("Error occured during creation or update of program database");

// True when the schema is current: DbVersion 12 or more, or an update that
// succeeded. Reading DbVersion creates table Settings in a new database.
// Tables whose text columns are still declared NOCASE are first rebuilt with
// the Unicode-aware collation (CollationUpgrade.h), whatever the version.
bool EnsureDatabaseStructure(TVantoConnection* pConnection);
// Creates missing tables, adds missing columns and the missing countries, in
// one transaction. False when a column could not be added (DbVersion stays
// below 12, so the update runs again at the next open); raises when a missing
// table cannot be created.
bool UpdateDatabaseStructure(TVantoConnection* pConnection);

#pragma once
// Functions that build and run SQL on a connection, write SQL literals, keep
// the key/value table Settings inside a database and find the program's
// database file.
//
// Table and column names are passed plain and quoted inside. A condition is an
// SQL condition without the word WHERE, empty for none. Statement runners,
// counts and maxima catch every failure and return False or 0 with a
// debug-log line; value queries let failures propagate (EDatabaseError).

#include "core/database/DbComponents.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

// Texts of the program (resource numbers in the names).
inline const QString kTextCannotCreateTable64702 =
    QStringLiteral("Database Error! Cannot create %1-Table. Statement: %2 failed.");
inline const QString kTextCouldNotOpenDatabase64672 =
    QStringLiteral("Database Error! Could not open program database from '%1'");
inline const QString kTextCouldNotCreateDatabase64703 =
    QStringLiteral("Database Error! Could not create program database (%1)");

int GetRecordCount(TVantoConnection* pConnection, const QString& pTable, const QString& pCondition = QString());
// The first column of the first row; a null variant when there is no row.
QVariant GetFieldValue(TVantoConnection* pConnection, const QString& pTable, const QString& pColumn,
                       const QString& pCondition = QString());
int GetMaxValue(TVantoConnection* pConnection, const QString& pTable, const QString& pColumn,
                const QString& pCondition = QString());
bool TableExists(TVantoConnection* pConnection, const QString& pTable);
bool ExecuteSQL(TVantoConnection* pConnection, const QString& pStatement);
// The first column of the current row as text or integer ("" or 0 without a
// row); QueryInteger keeps pDefault when the value is not a whole number.
QString QueryString(TVantoConnection* pConnection, const QString& pSelect, const QString& pDefault);
int QueryInteger(TVantoConnection* pConnection, const QString& pSelect, int pDefault);

// The two formats take the file path as their first "%s" and the password as
// their second. A missing file is created (with its folder).
bool OpenOrCreateDatabase(const QString& pFilePath, const QString& pConnectionStringFormat,
                          const QString& pConnectionStringFormatWithPassword, const QString& pPassword);
// 0 when the table existed, 1 when created now; raises 64702 otherwise.
int EnsureTable(TVantoConnection* pConnection, const QString& pTable, const QString& pCreateStatement);
// The path of the program's database file: pPath when given (created when
// missing), else the first of the per-user application-data folder, the
// common one and the program's folder where the file opens or can be created.
QString LocateProgramDatabase(const QString& pPath, const QString& pFileName, const QString& pConnectionStringFormat,
                              const QString& pApplicationName, const QString& pConnectionStringFormatWithPassword,
                              const QString& pPassword);
// Compacts with a ".bak" beside; failures are only logged, except a damaged
// file (EDatabaseDamaged), which must not be opened as if it were whole.
void CompactDatabase(const QString& pFilePath, const QString& pPassword);
void CreateSettingsTable(TVantoConnection* pConnection);

// SQL literals in SQLite's forms.
QString SQLString(const QString& pText);      // O'Neil -> 'O''Neil'
QString SQLDate(const QDateTime& pDateTime);  // the date part: '2011-03-01'; invalid means now
QString SQLDate(const QDate& pDate);
QString SQLFloat(double pValue);  // shortest text, always with "."
QString SQLBoolean(bool pValue);  // "1" or "0"

// The Settings table; it is created (with DbVersion 0) on first use.
// Keys compare without case. A missing key reads as an empty text.
QString ReadSetting(TVantoConnection* pConnection, const QString& pKey, const QString& pDefault);
int ReadSettingInt(TVantoConnection* pConnection, const QString& pKey, int pDefault);
void WriteSetting(TVantoConnection* pConnection, const QString& pKey, const QString& pValue);
void WriteSettingInt(TVantoConnection* pConnection, const QString& pKey, int pValue);

// One line per row: the texts of all its columns run together.
QStringList SelectAsStrings(TVantoConnection* pConnection, const QString& pColumns, const QString& pTable,
                            const QString& pCondition = QString());

// Conversions that give the default for null and for values that do not convert.
int VariantToIntDef(const QVariant& pValue, int pDefault);
QString VariantToStrDef(const QVariant& pValue, const QString& pDefault);

// Delphi-style "%s" formatting of the connection-string formats ("%%" is "%");
// the file path is written as a connection-string value (quoted when it holds ";").
QString FormatConnectionString(const QString& pFormat, const QString& pFilePath, const QString& pPassword = QString());

// The message of any exception (Message() of ours, what() of others).
QString ExceptionMessage(const std::exception& e);

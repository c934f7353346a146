/*
 * Helper functions over a connection the caller passes in: they assemble SQL text, run it and turn
 * the result into plain values. Value queries build their text with selectFrom, or take it
 * ready-made, and read it through a short-lived data set; plain statements go through ExecuteSQL,
 * which turns an exception into False and a debug-log line. The Settings functions rest on both
 * paths and check for their table before each read or write. The last group deals with the
 * database file itself and probes paths with a connection of its own. Nothing is remembered
 * between calls.
 */
#include "core/database/DbUtils.h"

#include "common/files/VantoFileUtils.h"
#include "common/files/VantoPathUtils.h"
#include "common/support/VantoUtils.h"
#include "common/support/VantoUtilsFiles.h"
#include "core/database/VantoDBUtils.h"
#include "platform/Clock.h"
#include "platform/PrivateFolder.h"
#include "platform/ProgramInfo.h"

#include <QFileInfo>

#include <optional>

namespace {

QString quoted(TVantoConnection* connection, const QString& name) {
  return TDbUtils::GetQuotedName(name, connection, true, true);
}

// "SELECT <columns> FROM <quoted table>[ WHERE <condition>]".
QString selectFrom(TVantoConnection* connection, const QString& columns, const QString& table,
                   const QString& condition) {
  // Only the table name is quoted. The column text and the condition go in exactly as given, which
  // is what lets count(*) and MAX(...) through, so callers must quote any values or names inside
  // them.
  const QString select = QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM ") + quoted(connection, table);
  return condition.isEmpty() ? select : select + QStringLiteral(" WHERE ") + condition;
}

// Counts and maxima: any failure gives 0 and a debug-log line.
int queryIntegerOrZero(TVantoConnection* connection, const QString& select) {
  // QueryInteger lets a failing select raise, so the catch here is what makes counts and maxima
  // end in 0. The caller cannot tell that 0 from a real one; only the debug log shows the
  // difference.
  try {
    return QueryInteger(connection, select, 0);
  } catch (const std::exception& e) {
    DebugLog(select + QStringLiteral(" statement: ") + ExceptionMessage(e));
    return 0;
  }
}

// The collation on the primary key makes keys that differ only in case the same key. WriteSetting
// depends on this uniqueness: it is what makes its INSERT fail for an existing key.
const QString kCreateSettingsTable = QStringLiteral(
    "CREATE TABLE Settings (itemKey TEXT(255) COLLATE UNICODE_NOCASE PRIMARY KEY, "
    "itemValue TEXT(255) COLLATE UNICODE_NOCASE)");

}  // namespace

QString ExceptionMessage(const std::exception& e) {
  if (const auto* own = dynamic_cast<const Exception*>(&e)) return own->Message();
  return QString::fromUtf8(e.what());
}

QString FormatConnectionString(const QString& pFormat, const QString& pFilePath, const QString& pPassword) {
  const QString args[] = {TADOUtils::ConnectionStringValue(pFilePath), pPassword};
  // Index of the next value to insert: 0 is the path, 1 the password. The format is walked once
  // and inserted values are not scanned again, so a path that itself contains "%s" stays as it is.
  int next = 0;
  QString result;
  for (qsizetype i = 0; i < pFormat.size(); ++i) {
    if (pFormat[i] == QLatin1Char('%') && i + 1 < pFormat.size()) {
      if (pFormat[i + 1] == QLatin1Char('%')) {
        result += QLatin1Char('%');
        ++i;
        continue;
      }
      if (pFormat[i + 1] == QLatin1Char('s')) {
        // From the third "%s" on there is no value left: the marker is consumed and nothing is
        // written. A "%" before any other character, or at the very end, is copied as plain text.
        if (next < 2) result += args[next];
        ++next;
        ++i;
        continue;
      }
    }
    result += pFormat[i];
  }
  return result;
}

// ---------------------------------------------------------------- single values

int GetRecordCount(TVantoConnection* pConnection, const QString& pTable, const QString& pCondition) {
  return queryIntegerOrZero(pConnection, selectFrom(pConnection, QStringLiteral("count(*)"), pTable, pCondition));
}

int GetMaxValue(TVantoConnection* pConnection, const QString& pTable, const QString& pColumn,
                const QString& pCondition) {
  return queryIntegerOrZero(
      pConnection, selectFrom(pConnection, QStringLiteral("MAX(") + pColumn + QLatin1Char(')'), pTable, pCondition));
}

QVariant GetFieldValue(TVantoConnection* pConnection, const QString& pTable, const QString& pColumn,
                       const QString& pCondition) {
  TVantoDataSet dataSet(pConnection);
  dataSet.SetSQLText(selectFrom(pConnection, pColumn, pTable, pCondition));
  dataSet.Open();
  return dataSet.Fields(0).Value();
}

bool TableExists(TVantoConnection* pConnection, const QString& pTable) {
  if (pTable.isEmpty()) return false;
  // Existence is tested by running a select on the table. Whatever makes that select fail counts
  // as "no table", and each such miss leaves a debug-log line.
  return ExecuteSQL(pConnection, QStringLiteral("SELECT * FROM ") + quoted(pConnection, pTable));
}

bool ExecuteSQL(TVantoConnection* pConnection, const QString& pStatement) {
  // A null connection or an empty statement gives False without a log line, unlike a statement
  // that fails.
  if (!pConnection || pStatement.isEmpty()) return false;
  TVantoCommand command(pConnection);
  command.SetCommandText(pStatement);
  try {
    command.Execute();
    return true;
  } catch (const std::exception& e) {
    DebugLog(pStatement + QStringLiteral(" statement: ") + ExceptionMessage(e));
    return false;
  }
}

QString QueryString(TVantoConnection* pConnection, const QString& pSelect, const QString& pDefault) {
  TVantoDataSet dataSet(pConnection);
  dataSet.SetSQLText(pSelect);
  dataSet.Open();
  // The default is used only for a result without columns. A select that matches no row still has
  // its column, so it gives an empty text and not pDefault.
  return dataSet.FieldCount() > 0 ? dataSet.Fields(0).AsString() : pDefault;
}

int QueryInteger(TVantoConnection* pConnection, const QString& pSelect, int pDefault) {
  TVantoDataSet dataSet(pConnection);
  dataSet.SetSQLText(pSelect);
  dataSet.Open();
  if (dataSet.FieldCount() == 0) return pDefault;
  // Only a failed conversion falls back to the default; errors from opening the select have
  // already left the function by then.
  try {
    return dataSet.Fields(0).AsInteger();
  } catch (const EVariantTypeCastError&) {
    return pDefault;
  }
}

QStringList SelectAsStrings(TVantoConnection* pConnection, const QString& pColumns, const QString& pTable,
                            const QString& pCondition) {
  TVantoDataSet dataSet(pConnection);
  dataSet.SetSQLText(selectFrom(pConnection, pColumns, pTable, pCondition));
  dataSet.Open();
  QStringList lines;
  for (; !dataSet.Eof(); dataSet.Next()) {
    QString line;
    // No separator is added: the rows "ab", "c" and "a", "bc" both become "abc". Callers that need
    // the columns apart must select a separator themselves.
    for (int i = 0; i < dataSet.FieldCount(); ++i) line += dataSet.Fields(i).AsString();
    lines.append(line);
  }
  return lines;
}

int VariantToIntDef(const QVariant& pValue, int pDefault) {
  if (pValue.isNull()) return pDefault;
  try {
    // A nameless field is built around the value so that it converts by the same rules as a field
    // read from a data set.
    return TField(QString(), pValue).AsInteger();
  } catch (const std::exception&) {
    return pDefault;
  }
}

QString VariantToStrDef(const QVariant& pValue, const QString& pDefault) {
  if (pValue.isNull()) return pDefault;
  return TField(QString(), pValue).AsString();
}

// ---------------------------------------------------------------- tables

int EnsureTable(TVantoConnection* pConnection, const QString& pTable, const QString& pCreateStatement) {
  if (TableExists(pConnection, pTable)) return 0;
  if (ExecuteSQL(pConnection, pCreateStatement)) return 1;
  // Both texts are filled in by one arg call, which replaces the markers in a single pass, so a
  // "%1" or "%2" inside the table name or statement is left alone.
  throw EDatabaseError(kTextCannotCreateTable64702.arg(pTable, pCreateStatement));
}

void CreateSettingsTable(TVantoConnection* pConnection) {
  // Ties the new table to its DbVersion row, so that both are committed together. Without an open
  // connection no transaction is started, and a null connection ends in the exception below
  // because ExecuteSQL returns False for it.
  std::optional<TVantoTransaction> transaction;
  if (pConnection && pConnection->Connected()) transaction.emplace(*pConnection);
  if (!ExecuteSQL(pConnection, kCreateSettingsTable))
    throw EDatabaseError(kTextCannotCreateTable64702.arg(QStringLiteral("Settings"), kCreateSettingsTable));
  ExecuteSQL(pConnection, QStringLiteral("INSERT INTO Settings (itemKey, itemValue) VALUES (%1,%2)")
                              .arg(SQLString(QStringLiteral("DbVersion")), SQLString(QStringLiteral("0"))));
  if (transaction) transaction->Commit();
}

// ---------------------------------------------------------------- literals

QString SQLString(const QString& pText) {
  // An empty or null text gives the literal '' and not NULL.
  QString literal;
  literal.reserve(pText.size() + 2);
  literal += QLatin1Char('\'');
  for (const QChar c : pText) {
    literal += c;
    if (c == QLatin1Char('\'')) literal += c;
  }
  literal += QLatin1Char('\'');
  return literal;
}

QString SQLDate(const QDateTime& pDateTime) {
  const QDateTime value = pDateTime.isValid() ? pDateTime : platform::Clock::current().now();
  return SQLDate(value.date());
}

QString SQLDate(const QDate& pDate) {
  const QDate value = pDate.isValid() ? pDate : platform::Clock::current().today();
  if (!value.isValid()) return QString();
  // The digit loop below writes exactly four year digits, so the year 12011 would come out as
  // 2011. Years outside 1 to 9999 are therefore left to Qt.
  if (value.year() < 1 || value.year() > 9999)
    return QLatin1Char('\'') + value.toString(Qt::ISODate) + QLatin1Char('\'');
  // 'yyyy-MM-dd', written by hand: the date formatting of QDate is slow for
  // statements written by the hundred thousand.
  const int parts[] = {value.year(), value.month(), value.day()};
  const int widths[] = {4, 2, 2};
  QString literal;
  literal.reserve(12);
  literal += QLatin1Char('\'');
  for (int i = 0; i < 3; ++i) {
    if (i > 0) literal += QLatin1Char('-');
    // Takes the digits from the left: the year 2011 is divided by 1000, 100, 10 and 1 and gives 2,
    // 0, 1, 1; the month 3 is divided by 10 and 1 and gives 0, 3, so the leading zero comes by
    // itself.
    for (int divisor = widths[i] == 4 ? 1000 : 10; divisor > 0; divisor /= 10)
      literal += QLatin1Char(char('0' + parts[i] / divisor % 10));
  }
  literal += QLatin1Char('\'');
  return literal;
}

// Fifteen significant digits hide binary rounding: 0.1 + 0.2 is written as 0.3. Large values take
// exponent form, such as 1e+20.
QString SQLFloat(double pValue) { return QString::number(pValue, 'g', 15); }

QString SQLBoolean(bool pValue) { return pValue ? QStringLiteral("1") : QStringLiteral("0"); }

// ---------------------------------------------------------------- settings

QString ReadSetting(TVantoConnection* pConnection, const QString& pKey, const QString& pDefault) {
  if (!TableExists(pConnection, QStringLiteral("Settings"))) CreateSettingsTable(pConnection);
  return QueryString(pConnection, QStringLiteral("SELECT itemValue FROM Settings WHERE itemKey = ") + SQLString(pKey),
                     pDefault);
}

int ReadSettingInt(TVantoConnection* pConnection, const QString& pKey, int pDefault) {
  bool ok = false;
  // A missing key reads as an empty text, which does not convert, so here pDefault does take
  // effect. " 12 " gives 12, while "12.5" gives pDefault.
  const int value = ReadSetting(pConnection, pKey, QString::number(pDefault)).trimmed().toInt(&ok);
  return ok ? value : pDefault;
}

void WriteSetting(TVantoConnection* pConnection, const QString& pKey, const QString& pValue) {
  if (!TableExists(pConnection, QStringLiteral("Settings"))) CreateSettingsTable(pConnection);
  // Insert first, update second: for an existing key the primary key rejects the INSERT, which
  // leaves a debug-log line even though the write then succeeds through the UPDATE. That one
  // changes only the value, so the key keeps its first spelling. If the UPDATE fails too, only the
  // debug log tells.
  if (ExecuteSQL(pConnection, QStringLiteral("INSERT INTO Settings (itemKey, itemValue) VALUES (%1,%2)")
                                  .arg(SQLString(pKey), SQLString(pValue))))
    return;
  ExecuteSQL(
      pConnection,
      QStringLiteral("UPDATE Settings SET itemValue = %1 WHERE itemKey = %2").arg(SQLString(pValue), SQLString(pKey)));
}

void WriteSettingInt(TVantoConnection* pConnection, const QString& pKey, int pValue) {
  WriteSetting(pConnection, pKey, QString::number(pValue));
}

// ---------------------------------------------------------------- the database file

bool OpenOrCreateDatabase(const QString& pFilePath, const QString& pConnectionStringFormat,
                          const QString& pConnectionStringFormatWithPassword, const QString& pPassword) {
  // Local to this call: True means that the file could be opened, and the caller has to open a
  // connection of its own.
  TVantoConnection connection;
  connection.SetConnectionString(
      pPassword.isEmpty() ? FormatConnectionString(pConnectionStringFormat, pFilePath)
                          : FormatConnectionString(pConnectionStringFormatWithPassword, pFilePath, pPassword));
  try {
    connection.Open();
    return true;
  } catch (const std::exception& e) {
    DebugLog(ExceptionMessage(e));
  }
  // Reached after any failed open. The folder has to be there before the file can be created in
  // it.
  if (platform::makePrivateFolder(TPath::ExtractFilePath(pFilePath)) != 0) return false;
  // The creating call also returns the connection string for the second attempt, which replaces
  // the one built from the format.
  connection.SetConnectionString(TMDBUtils::CreateMDBFile(pFilePath, true, false, pPassword));
  try {
    connection.Open();
    return true;
  } catch (const std::exception& e) {
    DebugLog(ExceptionMessage(e));
    return false;
  }
}

QString LocateProgramDatabase(const QString& pPath, const QString& pFileName, const QString& pConnectionStringFormat,
                              const QString& pApplicationName, const QString& pConnectionStringFormatWithPassword,
                              const QString& pPassword) {
  const QString application = pApplicationName.isEmpty() ? platform::applicationTitle() : pApplicationName;
  // A given path is final: when it can be neither opened nor created this raises, and the standard
  // folders are not tried.
  if (!pPath.isEmpty()) {
    if (!OpenOrCreateDatabase(pPath, pConnectionStringFormat, pConnectionStringFormatWithPassword, pPassword))
      throw EDatabaseError(kTextCouldNotOpenDatabase64672.arg(pPath));
    return pPath;
  }
  const QString folders[] = {GetApplicationDataDir(application, false), GetApplicationDataDir(application, true),
                             TPath::ExtractFilePath(GetModulePath())};
  // Each folder is tried for opening and for creating before the next one has its turn. A new file
  // in the first folder thus wins over an existing one in a later folder.
  for (const QString& folder : folders) {
    const QString candidate = IncludeTrailingChar(folder, QLatin1Char('/')) + pFileName;
    if (OpenOrCreateDatabase(candidate, pConnectionStringFormat, pConnectionStringFormatWithPassword, pPassword))
      return candidate;
  }
  throw EDatabaseError(kTextCouldNotCreateDatabase64703.arg(pFileName));
}

void CompactDatabase(const QString& pFilePath, const QString& pPassword) {
  try {
    TMDBUtils::CompactMDBFile(pFilePath, true, pPassword);
  } catch (const EDatabaseDamaged&) {
    throw;
  } catch (const std::exception& e) {
    DebugLog(QStringLiteral("Could not compress log file ") + pFilePath + QStringLiteral(" :") + ExceptionMessage(e));
  }
}

/*
 * Lists the ODBC data sources the driver manager knows, and reads the tables of one of them
 * through Qt's QODBC driver. Listing goes straight to the ODBC C interface and needs no
 * connection. Each source registers a Qt connection under a name of its own: the constructor opens
 * it, the methods look it up by that name, and the destructor removes it. A reader runs its SELECT
 * when it is made, then turns one row of QVariants into TableValues at each call.
 */
#include "platform/tables/OdbcTableSource.h"

#include "platform/tables/TableSourceError.h"

#include <QAtomicInt>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <sql.h>
#include <sqlext.h>

#include <algorithm>

namespace platform {
namespace {

// Never gives an empty text, so the OdbcTableSource constructor can take an empty reason to mean
// that the connection opened.
QString errorText(const QSqlError& error) {
  const QString text = error.text().trimmed();
  return text.isEmpty() ? QStringLiteral("the driver gives no reason") : text;
}

TableValue valueOf(const QVariant& variant) {
  // Tested before the type, because a null QVariant still has one and would convert to 0, false or
  // an empty text.
  if (variant.isNull()) return {};
  switch (variant.metaType().id()) {
    case QMetaType::Bool:
      return TableValue::boolean(variant.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
      return TableValue::integer(variant.toLongLong());
    case QMetaType::ULongLong:
    case QMetaType::ULong:
      // Above 9223372036854775807 a number no longer fits a signed 64-bit integer and goes on as a
      // decimal, with a double's precision.
      if (variant.toULongLong() <= quint64(std::numeric_limits<qint64>::max())) return TableValue::integer(variant.toLongLong());
      return TableValue::decimal(variant.toDouble());
    case QMetaType::Double:
    case QMetaType::Float:
      return TableValue::decimal(variant.toDouble());
    case QMetaType::QDate:
      return TableValue::date(variant.toDate());
    case QMetaType::QDateTime: {
      const QDateTime dateTime = variant.toDateTime();
      // Midnight counts as no time of day: 2024-03-05 00:00 becomes the date alone, while 00:01 on
      // that day keeps its time.
      if (dateTime.time() == QTime(0, 0)) return TableValue::date(dateTime.date());
      return TableValue::dateTime(dateTime.date(), dateTime.time());
    }
    case QMetaType::QByteArray:
      return {};  // binary data is no value an import can use
    default:
      // Types without a case of their own, such as QTime, go on as their text.
      return TableValue::text(variant.toString());
  }
}

class OdbcTableReader : public TableReader {
 public:
  OdbcTableReader(const QSqlDatabase& database, const QString& sourceName, const QString& table)
      : sourceName_(sourceName), table_(table), query_(database) {
    const QString quoted = database.driver()->escapeIdentifier(table, QSqlDriver::TableName);
    QSqlQuery count(database);
    // A failed count is no error: rowCount_ stays empty and the table is read all the same.
    if (count.exec(QStringLiteral("SELECT COUNT(*) FROM ") + quoted) && count.next()) rowCount_ = count.value(0).toLongLong();
    // Has to come before exec(). It spares Qt from keeping the rows already passed, which counts
    // in a large table.
    query_.setForwardOnly(true);
    if (!query_.exec(QStringLiteral("SELECT * FROM ") + quoted)) fail(errorText(query_.lastError()));
    columns_ = query_.record().count();
  }

  std::optional<qint64> rowCount() const override { return rowCount_; }

  QStringList columnNames() const {
    QStringList names;
    const QSqlRecord record = query_.record();
    for (int i = 0; i < record.count(); ++i) names.append(record.fieldName(i));
    return names;
  }

  bool next(TableRow& row) override {
    if (!query_.next()) {
      // QSqlQuery::next() gives false at the end and on a failed fetch alike; without this check a
      // failure halfway would pass for the end of the table.
      if (query_.lastError().isValid()) fail(errorText(query_.lastError()));
      return false;
    }
    row.clear();
    row.reserve(size_t(columns_));
    for (int i = 0; i < columns_; ++i) row.push_back(valueOf(query_.value(i)));
    return true;
  }

 private:
  [[noreturn]] void fail(const QString& reason) const {
    throw TableSourceError(sourceName_, QStringLiteral("table \"%1\": %2").arg(table_, reason));
  }

  QString sourceName_;
  QString table_;
  QSqlQuery query_;
  int columns_ = 0;
  std::optional<qint64> rowCount_;
};

// Appends one kind of DSN. The direction passed in selects the list and its first entry;
// SQL_FETCH_NEXT then goes on within that list. A description too long for its buffer comes back
// cut but still counts as success. The loop ends at the last entry or at an error, keeping what it
// has.
void appendDataSources(SQLHENV environment, SQLUSMALLINT direction, bool system, QList<OdbcDataSourceName>& names) {
  const auto first = names.size();
  SQLCHAR name[SQL_MAX_DSN_LENGTH + 1];
  SQLCHAR description[512];
  SQLSMALLINT nameLength = 0;
  SQLSMALLINT descriptionLength = 0;
  while (SQL_SUCCEEDED(SQLDataSources(environment, direction, name, sizeof name, &nameLength, description,
                                      sizeof description, &descriptionLength))) {
    names.append({QString::fromUtf8(reinterpret_cast<const char*>(name)),
                  QString::fromUtf8(reinterpret_cast<const char*>(description)), system});
    direction = SQL_FETCH_NEXT;
  }
  // Sorts only what this call added, so the user's DSNs stay ahead of the system's.
  std::sort(names.begin() + first, names.end(), [](const OdbcDataSourceName& a, const OdbcDataSourceName& b) {
    return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
  });
}

}  // namespace

QList<OdbcDataSourceName> odbcDataSourceNames() {
  QList<OdbcDataSourceName> names;
  SQLHENV environment = SQL_NULL_HENV;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &environment))) return names;
  // ODBC wants the version declared before the environment is used; without it SQLDataSources
  // fails and both lists stay empty.
  SQLSetEnvAttr(environment, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  appendDataSources(environment, SQL_FETCH_FIRST_USER, false, names);
  appendDataSources(environment, SQL_FETCH_FIRST_SYSTEM, true, names);
  SQLFreeHandle(SQL_HANDLE_ENV, environment);
  return names;
}

QString OdbcTableSource::withoutPassword(const QString& dsnOrConnectionString) {
  // The value is either in braces, where a semicolon may stand and }} means a brace, or runs to
  // the next semicolon. "DSN=a;PWD={x;y};UID=b" becomes "DSN=a;PWD=***;UID=b"; without the first
  // alternative, "y}" would remain.
  static const QRegularExpression password(QStringLiteral("(\\b(?:PWD|PASSWORD)\\s*=\\s*)(\\{(?:[^}]|\\}\\})*\\}|[^;]*)"),
                                           QRegularExpression::CaseInsensitiveOption);
  QString text = dsnOrConnectionString;
  return text.replace(password, QStringLiteral("\\1***"));
}

OdbcTableSource::OdbcTableSource(const QString& dsnOrConnectionString, const QString& user, const QString& password)
    : sourceName_(withoutPassword(dsnOrConnectionString)) {
  static QAtomicInt counter;
  // Qt replaces a connection when another is added under its name, so every source takes a new
  // number.
  connectionName_ = QStringLiteral("table-source-odbc-%1").arg(counter.fetchAndAddRelaxed(1));
  if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QODBC"))) {
    throw TableSourceError(sourceName_, QStringLiteral("the ODBC driver of Qt (QODBC) is not installed"));
  }
  QString reason;
  {
    // The handle lives in this inner block because removeDatabase() below expects no QSqlDatabase
    // object to be using the connection any more.
    QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), connectionName_);
    database.setDatabaseName(dsnOrConnectionString);
    if (!user.isEmpty()) database.setUserName(user);
    if (!password.isEmpty()) database.setPassword(password);
    if (!database.open()) reason = errorText(database.lastError());
  }
  if (!reason.isEmpty()) {
    // A constructor that throws gets no destructor call, so the connection is removed here.
    QSqlDatabase::removeDatabase(connectionName_);
    // A driver may repeat the password on its own, without PWD= before it, where withoutPassword()
    // would not find it.
    if (!password.isEmpty()) reason.replace(password, QStringLiteral("***"));
    throw TableSourceError(sourceName_, QStringLiteral("the data source cannot be opened (%1)").arg(withoutPassword(reason)));
  }
}

OdbcTableSource::~OdbcTableSource() {
  {
    // False keeps Qt from opening the connection again just to close it. The block ends the handle
    // before the removal.
    QSqlDatabase database = QSqlDatabase::database(connectionName_, false);
    database.close();
  }
  QSqlDatabase::removeDatabase(connectionName_);
}

QStringList OdbcTableSource::tableNames() {
  // Tables and views, as a user of the data source sees them; no system tables.
  return QSqlDatabase::database(connectionName_, false).tables(QSql::TableType(QSql::Tables | QSql::Views));
}

QStringList OdbcTableSource::columnNames(const QString& table) {
  // The temporary reader runs its queries but fetches no data row; the names come from the
  // result's record.
  return OdbcTableReader(QSqlDatabase::database(connectionName_, false), sourceName_, table).columnNames();
}

std::unique_ptr<TableReader> OdbcTableSource::openTable(const QString& table) {
  return std::make_unique<OdbcTableReader>(QSqlDatabase::database(connectionName_, false), sourceName_, table);
}

}  // namespace platform

/*
 * Runs SQL on SQLite files or ODBC sources and hands the results back as typed values. The
 * provider in the connection string picks the driver; data sets and commands then take the Qt
 * handle from the connection when they create a query. They register with the connection, so
 * closing it drops their queries before the Qt connection is removed, and destroying it leaves
 * them with a null pointer. Transactions share one level counter in the connection: the first
 * level is the real transaction and deeper ones are numbered savepoints, so levels must end in the
 * reverse order of their start. Failures surface as exceptions.
 */
#include "core/database/DbComponents.h"

#include "core/database/UnicodeNoCase.h"
#include "core/database/VantoDBUtils.h"

#include <QSqlDriver>
#include <QHash>
#include <QSqlError>

#include <atomic>
#include <cmath>
#include <limits>

namespace {

const QString kSQLiteDriver = QStringLiteral("QSQLITE");
const QString kOdbcDriver = QStringLiteral("QODBC");

// Qt keeps connections in a process-wide list by name, and adding a name twice replaces the
// earlier one. The atomic counter gives each connection its own name, also across threads: 1, 2, 3
// and so on.
QString nextConnectionName() {
  static std::atomic<int> counter{0};
  return QStringLiteral("zahlora-connection-%1").arg(++counter);
}

// Joins what the database and the driver report, as in "no such table: X (Unable to execute
// statement)". Equal texts appear once, and the result is never empty.
QString errorText(const QSqlError& error) {
  QString text = error.databaseText().trimmed();
  const QString driverText = error.driverText().trimmed();
  if (!driverText.isEmpty() && driverText != text)
    text = text.isEmpty() ? driverText : text + QStringLiteral(" (") + driverText + QLatin1Char(')');
  return text.isEmpty() ? QStringLiteral("Unknown database error") : text;
}

[[noreturn]] void castError(const QVariant& value, const char* target) {
  throw EVariantTypeCastError(QStringLiteral("Could not convert variant of type (%1) into type (%2)")
                                  .arg(QString::fromLatin1(value.typeName()), QString::fromLatin1(target)));
}

// Bool counts as a number, so true reads as 1. Types not listed here go through their text form in
// the conversions below.
bool isNumber(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool: return true;
    default: return false;
  }
}

// Local midnight of a date. Every conversion to local time makes the C
// library look at the zone file again (a file-system call per value), which
// made long lists of orders slow; the midnights of the dates met are kept.
QDateTime localStartOfDay(QDate date) {
  if (!date.isValid()) return QDateTime();
  // One cache per thread, so no lock is needed. It is emptied as a whole at 4096 dates, which
  // bounds its memory; later dates simply fill it again.
  thread_local QHash<QDate, QDateTime> known;
  const auto it = known.constFind(date);
  if (it != known.constEnd()) return *it;
  if (known.size() >= 4096) known.clear();
  return *known.insert(date, date.startOfDay());
}

// A connection-string key whose value is a password.
bool isPasswordKey(QStringView key) {
  const QString k = key.trimmed().toString().toLower();
  return k == QLatin1String("pwd") || k.contains(QLatin1String("password"));
}

}  // namespace

// ---------------------------------------------------------------- TField

QString TField::AsString() const {
  if (value_.isNull()) return QString();
  // Fifteen significant digits hide binary rounding noise: a stored 0.1 + 0.2 reads as "0.3", not
  // "0.30000000000000004".
  if (value_.typeId() == QMetaType::Double) return QString::number(value_.toDouble(), 'g', 15);
  return value_.toString();
}

qint64 TField::AsLargeInt() const {
  if (value_.isNull()) return 0;
  if (value_.typeId() == QMetaType::Double || value_.typeId() == QMetaType::Float) {
    const double d = value_.toDouble();
    // The limit lies just below 2^63 (about 9.223e18). Casting a larger value, an infinity or NaN
    // to qint64 is undefined in C++, so these raise first.
    if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) castError(value_, "Int64");
    // With the default rounding mode 2.5 gives 2 and 3.5 gives 4.
    return static_cast<qint64>(std::nearbyint(d));  // to nearest, ties to even
  }
  if (isNumber(value_)) return value_.toLongLong();
  bool ok = false;
  // Text must be a whole number: "12.5" raises here, although a REAL 12.5 is rounded to 12 above.
  // Empty text raises too; only null reads as 0.
  const qint64 n = value_.toString().trimmed().toLongLong(&ok);
  if (!ok) castError(value_, "Int64");
  return n;
}

int TField::AsInteger() const {
  // Goes through the 64-bit value so that a number such as 3000000000 raises instead of wrapping
  // to a negative int.
  const qint64 n = AsLargeInt();
  if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()) castError(value_, "Integer");
  return static_cast<int>(n);
}

double TField::AsFloat() const {
  if (value_.isNull()) return 0.0;
  if (isNumber(value_)) return value_.toDouble();
  bool ok = false;
  const double d = value_.toString().trimmed().toDouble(&ok);
  if (!ok) castError(value_, "Double");
  return d;
}

Currency TField::AsCurrency() const {
  if (value_.isNull()) return Currency();
  // Both conversions may return no amount; the single check below turns either case into the cast
  // error.
  std::optional<Currency> amount;
  if (isNumber(value_))
    amount = Currency::fromDouble(value_.toDouble());
  else
    amount = Currency::parse(value_.toString());
  if (!amount) castError(value_, "Currency");
  return *amount;
}

bool TField::AsBoolean() const {
  if (value_.isNull()) return false;
  // Any non-zero number is true, so -1 and 0.5 both count. Text that is neither "true" nor "false"
  // follows the same rule after parsing, and raises when it is not a number.
  if (isNumber(value_)) return value_.toDouble() != 0.0;
  const QString s = value_.toString().trimmed();
  if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
  if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return false;
  bool ok = false;
  const double d = s.toDouble(&ok);
  if (!ok) castError(value_, "Boolean");
  return d != 0.0;
}

QDateTime TField::AsDateTime() const {
  if (value_.isNull()) return QDateTime();
  if (value_.typeId() == QMetaType::QDateTime) return value_.toDateTime();
  if (value_.typeId() == QMetaType::QDate) return localStartOfDay(value_.toDate());
  const QString s = value_.toString().trimmed();
  // Ten characters is the length of a bare date: "2024-03-09" becomes local midnight of that day.
  // An impossible date such as "2024-13-01" stays invalid and does not raise.
  if (s.size() == 10) return localStartOfDay(QDate::fromString(s, Qt::ISODate));
  QDateTime dt = QDateTime::fromString(s, Qt::ISODate);
  if (!dt.isValid()) dt = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  return dt;
}

// ---------------------------------------------------------------- TVantoConnection

TVantoConnection::TVantoConnection(const QString& connectionString) { SetConnectionString(connectionString); }

TVantoConnection::~TVantoConnection() {
  // Close may throw through a client or the driver, and an exception leaving a destructor would
  // end the program.
  try {
    Close();
  } catch (...) {
    // A destructor reports nothing: the connection is gone either way.
  }
  std::lock_guard lock(clientsLock_);
  // Runs with clientsLock_ held, so a client must only forget its pointer here. Calling
  // UnRegisterClient from this callback would lock the same non-recursive mutex again.
  for (TVantoConnectionClient* client : clients_) client->ConnectionFreed();
}

void TVantoConnection::SetConnectionString(const QString& value) {
  // An open connection belongs to the old string, so it is closed before the text changes. The new
  // string takes effect at the next Open.
  if (Connected()) Close();
  connectionString_ = value;
  // Read once here: names are quoted for every statement.
  dataSourceDriver_.clear();
  // Provider() reads connectionString_, so the member must be assigned before this test. The
  // prefix match also accepts a versioned name such as "MSDASQL.1".
  if (Provider().startsWith(QLatin1String("MSDASQL"), Qt::CaseInsensitive))
    dataSourceDriver_ = TODBCUtils::GetDriverNameForDSN(TADOUtils::GetServerNameByConnectionString(value));
}

QString TVantoConnection::Provider() const {
  const QString provider = TADOUtils::GetPartOfConnectionString(connectionString_, QStringLiteral("Provider="));
  return provider.isEmpty() ? QStringLiteral("MSDASQL") : provider;
}

bool TVantoConnection::HasFileProvider() const {
  const QString provider = Provider();
  return provider.compare(QLatin1String("Microsoft.Jet.OLEDB.4.0"), Qt::CaseInsensitive) == 0 ||
         provider.compare(QLatin1String("Microsoft.ACE.OLEDB.12.0"), Qt::CaseInsensitive) == 0;
}

void TVantoConnection::Open() {
  if (Connected()) return;
  // Needed before the provider is looked at: an empty string has no Provider part, would count as
  // "MSDASQL" and would be handed to ODBC.
  if (connectionString_.trimmed().isEmpty()) throw EDatabaseError(QStringLiteral("The connection string is empty."));
  const QString provider = Provider();
  if (HasFileProvider()) {
    openSQLite(TADOUtils::GetServerNameByConnectionString(connectionString_));
  } else if (provider.startsWith(QLatin1String("MSDASQL"), Qt::CaseInsensitive)) {
    openOdbc();
  } else {
    throw EDatabaseError(QStringLiteral("The provider \"%1\" is not available on this system.").arg(provider));
  }
}

void TVantoConnection::openSQLite(const QString& file) {
  if (file.isEmpty()) throw EDatabaseError(QStringLiteral("The connection string names no database file."));
  // Must come before db_.open(), because SQLite by default creates a file that does not exist.
  TMDBUtils::CheckIsSQLiteFile(file);
  if (!QSqlDatabase::isDriverAvailable(kSQLiteDriver))
    throw EDatabaseError(QStringLiteral(
        "The SQLite driver of Qt (QSQLITE) is not installed. Please install the Debian package libqt6sql6-sqlite."));
  // The shared lock is taken before SQLite opens the file. Only Busy stops the open; any other
  // result lets it go on.
  if (fileLock_.TryAcquire(file, TDatabaseFileLock::Mode::Shared, 10000) == TDatabaseFileLock::Result::Busy)
    throw EDatabaseError(
        QStringLiteral("The database file '%1' is being compacted by another program. Please try again.").arg(file));
  connectionName_ = nextConnectionName();
  db_ = QSqlDatabase::addDatabase(kSQLiteDriver, connectionName_);
  db_.setDatabaseName(file);
  isSQLite_ = true;
  try {
    if (!db_.open()) throw EDatabaseError(errorText(db_.lastError()));
    RegisterUnicodeNoCase(db_);
    // Reading the schema makes SQLite look at the file: a damaged file fails here.
    execOrThrow(QStringLiteral("PRAGMA schema_version"));
    // SQLite leaves foreign keys unenforced by default and keeps the setting per connection, so it
    // must be switched on at every open.
    execOrThrow(QStringLiteral("PRAGMA foreign_keys = ON"));
  } catch (...) {
    // Undoes a half-finished open: the Qt connection is removed and the file lock released, so
    // Open can be tried again.
    Close();
    throw;
  }
}

void TVantoConnection::openOdbc() {
  if (!QSqlDatabase::isDriverAvailable(kOdbcDriver))
    throw EDatabaseError(QStringLiteral(
        "The ODBC driver of Qt (QODBC) is not installed. Please install the Debian package libqt6sql6-odbc."));
  // ODBC takes the string without the ADO provider part.
  QStringList parts = connectionString_.split(QLatin1Char(';'));
  // For example "Provider=MSDASQL;DSN=Shop;" becomes "DSN=Shop;". The other parts keep their
  // order.
  parts.removeIf(
      [](const QString& p) { return p.trimmed().startsWith(QLatin1String("Provider="), Qt::CaseInsensitive); });
  connectionName_ = nextConnectionName();
  db_ = QSqlDatabase::addDatabase(kOdbcDriver, connectionName_);
  db_.setDatabaseName(parts.join(QLatin1Char(';')));
  isSQLite_ = false;
  if (!db_.open()) {
    // The error must be read before Close, which replaces db_ with an empty handle.
    const QString message = errorText(db_.lastError());
    Close();
    throw EDatabaseError(message);
  }
}

void TVantoConnection::execOrThrow(const QString& statement) {
  QSqlQuery query(db_);
  if (!query.exec(statement)) throw EDatabaseError(errorText(query.lastError()));
}

void TVantoConnection::Close() {
  {
    // The lock is held during the callbacks, so ConnectionClosing must not register or unregister
    // a client. Clients stay registered and can work again after the next Open.
    std::lock_guard lock(clientsLock_);
    for (TVantoConnectionClient* client : clients_) client->ConnectionClosing();
  }
  // Work left in an open transaction is discarded. Rolling back the outermost level ends the
  // savepoints inside it as well.
  if (db_.isValid() && db_.isOpen() && transactionLevel_ > 0) db_.rollback();
  transactionLevel_ = 0;
  if (db_.isValid()) db_.close();
  // Qt wants no handle or query on a connection when it is removed. That is why the clients let go
  // of their queries first and db_ is emptied before removeDatabase.
  db_ = QSqlDatabase();
  if (!connectionName_.isEmpty()) {
    QSqlDatabase::removeDatabase(connectionName_);
    connectionName_.clear();
  }
  // Comes last, so that the file stays protected from compaction until SQLite has closed it. Close
  // can be called repeatedly; on a closed connection these steps find nothing to do.
  fileLock_.Release();
}

QSqlDatabase TVantoConnection::Database() const {
  // The returned object is a handle to the same Qt connection, not a second one. Don't keep it
  // beyond Close, which removes that connection.
  if (!Connected()) throw EDatabaseError(QStringLiteral("The database connection is not open."));
  return db_;
}

// Inner levels are savepoints on every connection: without one, an inner
// rollback would be committed with the outer transaction.
void TVantoConnection::BeginTrans() {
  QSqlDatabase db = Database();
  if (transactionLevel_ == 0) {
    if (!db.transaction()) throw EDatabaseError(errorText(db.lastError()));
  } else {
    QSqlQuery query(db);
    // The savepoint carries the level before the increment: the second BeginTrans finds level 1
    // and creates vanto_1, the third creates vanto_2.
    if (!query.exec(QStringLiteral("SAVEPOINT vanto_%1").arg(transactionLevel_))) {
      const QString reason = errorText(query.lastError());
      if (isSQLite_) throw EDatabaseError(reason);
      throw EDatabaseError(
          QStringLiteral("This data source does not support nested transactions (savepoints): %1").arg(reason));
    }
  }
  // Counted only after the statement succeeded, so a refused begin leaves the level unchanged and
  // needs no rollback.
  ++transactionLevel_;
}

void TVantoConnection::CommitTrans() {
  if (transactionLevel_ <= 0) throw EDatabaseError(QStringLiteral("No transaction is active."));
  QSqlDatabase db = Database();
  if (transactionLevel_ == 1) {
    if (!db.commit()) throw EDatabaseError(errorText(db.lastError()));
  } else {
    // At level 2 this releases vanto_1, the name BeginTrans gave it. The changes pass into the
    // surrounding transaction and become permanent only with the outermost commit.
    execOrThrow(QStringLiteral("RELEASE SAVEPOINT vanto_%1").arg(transactionLevel_ - 1));
  }
  --transactionLevel_;
}

void TVantoConnection::RollbackTrans() {
  if (transactionLevel_ <= 0) throw EDatabaseError(QStringLiteral("No transaction is active."));
  QSqlDatabase db = Database();
  // Lowered first, so this level counts as left even when the rollback fails. The lowered value is
  // also the savepoint number: from level 2 it becomes 1, which names vanto_1.
  --transactionLevel_;
  if (transactionLevel_ == 0) {
    if (!db.rollback()) throw EDatabaseError(errorText(db.lastError()));
  } else {
    execOrThrow(QStringLiteral("ROLLBACK TO SAVEPOINT vanto_%1").arg(transactionLevel_));
    // ROLLBACK TO undoes the changes but leaves the savepoint in place; RELEASE removes it, so the
    // next inner level can use the name again.
    execOrThrow(QStringLiteral("RELEASE SAVEPOINT vanto_%1").arg(transactionLevel_));
  }
}

void TVantoConnection::RegisterClient(TVantoConnectionClient* client) {
  std::lock_guard lock(clientsLock_);
  clients_.insert(client);
}

void TVantoConnection::UnRegisterClient(TVantoConnectionClient* client) {
  std::lock_guard lock(clientsLock_);
  clients_.erase(client);
}

// ---------------------------------------------------------------- TVantoTransaction

TVantoTransaction::TVantoTransaction(TVantoConnection& connection) : connection_(connection) {
  connection_.BeginTrans();
}

TVantoTransaction::~TVantoTransaction() {
  if (done_) return;
  try {
    connection_.RollbackTrans();
  } catch (...) {
    // The exception that brought us here is the one the caller needs to see.
  }
}

void TVantoTransaction::Commit() {
  // If the commit throws, done_ stays false and the destructor still tries to roll back.
  connection_.CommitTrans();
  done_ = true;
}

// ---------------------------------------------------------------- TVantoDataSet

TVantoDataSet::TVantoDataSet(TVantoConnection* connection) { SetConnection(connection); }

// Takes this object off the connection's client list, which would otherwise keep a pointer to
// freed memory.
TVantoDataSet::~TVantoDataSet() { SetConnection(nullptr); }

void TVantoDataSet::SetConnection(TVantoConnection* connection) {
  if (connection == connection_) return;
  // The open query belongs to the old connection and must end before the link to it is cut. The
  // SQL text and the parameters are kept for the new connection.
  Close();
  if (connection_) connection_->UnRegisterClient(this);
  connection_ = connection;
  if (connection_) connection_->RegisterClient(this);
}

namespace {

// The "?" placeholders of a statement, outside of quoted texts and names.
qsizetype countPlaceholders(const QString& statement) {
  qsizetype count = 0;
  QChar closing;
  for (const QChar c : statement) {
    // Inside a quoted stretch only its closing character matters. A doubled quote closes and
    // reopens at once, so 'it''s ?' hides its question mark, and "[a?] = ? AND b = '?'" counts one
    // placeholder.
    if (!closing.isNull()) {
      if (c == closing) closing = QChar();
    } else if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
      closing = c;
    } else if (c == QLatin1Char('[')) {
      closing = QLatin1Char(']');
    } else if (c == QLatin1Char('?')) {
      ++count;
    }
  }
  return count;
}

}  // namespace

QSqlQuery& TVantoDataSet::run() {
  Close();
  if (!connection_) throw EDatabaseError(QStringLiteral("The data set has no connection."));
  // Built in a local variable and stored in query_ only after it ran, so a failed statement leaves
  // the data set closed.
  auto query = std::make_unique<QSqlQuery>(connection_->Database());
  // Rows are read once from start to end, which spares the driver from caching them. It must be
  // set before the statement runs.
  query->setForwardOnly(true);
  if (parameters_.isEmpty()) {
    if (!query->exec(SQLText())) throw EDatabaseError(errorText(query->lastError()));
  } else {
    const QString text = SQLText();
    if (!query->prepare(text)) throw EDatabaseError(errorText(query->lastError()));
    if (parameters_.size() != countPlaceholders(text))
      throw EDatabaseError(QStringLiteral("The statement takes %1 values, %2 were given: %3")
                               .arg(countPlaceholders(text))
                               .arg(parameters_.size())
                               .arg(text));
    for (qsizetype i = 0; i < parameters_.size(); ++i) query->bindValue(int(i), parameters_[i]);
    if (!query->exec()) throw EDatabaseError(errorText(query->lastError()));
  }
  query_ = std::move(query);
  return *query_;
}

void TVantoDataSet::Open() {
  QSqlQuery& query = run();
  record_ = query.record();
  fieldNames_.clear();
  for (int i = 0; i < record_.count(); ++i) fieldNames_ << record_.fieldName(i);
  // A new query stands before its first row; this step moves onto it, or reports the end at once
  // for an empty result.
  eof_ = !query.next();
}

int TVantoDataSet::ExecSQL() {
  // The count must be taken before Close destroys the query.
  const int rows = run().numRowsAffected();
  Close();
  return rows;
}

void TVantoDataSet::Close() {
  if (query_) query_->finish();
  query_.reset();
  record_ = QSqlRecord();
  fieldNames_.clear();
  eof_ = true;
}

void TVantoDataSet::Next() {
  if (query_ && !eof_) eof_ = !query_->next();
}

TField TVantoDataSet::Fields(int index) const {
  if (index < 0 || index >= fieldNames_.size())
    throw EDatabaseError(QStringLiteral("Field index out of range: %1").arg(index));
  // Past the last row, or with an empty result, a field keeps its name but has a null value, so it
  // reads as "" or 0 instead of raising.
  return TField(fieldNames_[index], eof_ ? QVariant() : query_->value(index));
}

std::optional<TField> TVantoDataSet::FindField(const QString& name) const {
  const int index = record_.indexOf(name);  // compares without case
  if (index < 0) return std::nullopt;
  return Fields(index);
}

TField TVantoDataSet::FieldByName(const QString& name) const {
  std::optional<TField> field = FindField(name);
  if (!field) throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(name));
  return *field;
}

// ---------------------------------------------------------------- TVantoCommand


TVantoCommand::TVantoCommand(TVantoConnection* connection) { SetConnection(connection); }

TVantoCommand::~TVantoCommand() { SetConnection(nullptr); }

void TVantoCommand::SetConnection(TVantoConnection* connection) {
  if (connection == connection_) return;
  query_.reset();
  // A query created for the new connection has nothing prepared yet. A text remembered here would
  // make Execute skip the prepare.
  preparedText_.clear();
  if (connection_) connection_->UnRegisterClient(this);
  connection_ = connection;
  if (connection_) connection_->RegisterClient(this);
}

int TVantoCommand::Execute() {
  // Cleared before anything can fail, so after an error no key of an earlier INSERT remains.
  lastInsertId_.clear();
  if (!connection_) throw EDatabaseError(QStringLiteral("The command has no connection."));
  if (!query_) {
    query_ = std::make_unique<QSqlQuery>(connection_->Database());
    query_->setForwardOnly(true);
  }
  const auto fail = [this] {
    // The message is fetched before finish, and the query object is kept for the next attempt.
    const QString message = errorText(query_->lastError());
    query_->finish();
    throw EDatabaseError(message);
  };
  if (parameters_.isEmpty()) {
    // Running a plain text replaces the prepared statement inside the query, so the next run with
    // values must prepare again.
    preparedText_.clear();
    if (!query_->exec(commandText_)) fail();
  } else {
    if (preparedText_ != commandText_ || commandText_.isEmpty()) {
      // Forgotten first and stored again only after prepare succeeds; a failed prepare is thus not
      // mistaken for a ready statement.
      preparedText_.clear();
      if (!query_->prepare(commandText_)) fail();
      preparedText_ = commandText_;
      placeholders_ = countPlaceholders(commandText_);
    }
    // A prepared query keeps the values of its last run: a missing value
    // would silently repeat the one before.
    if (parameters_.size() != placeholders_)
      throw EDatabaseError(QStringLiteral("The statement takes %1 values, %2 were given: %3")
                               .arg(placeholders_)
                               .arg(parameters_.size())
                               .arg(commandText_));
    for (qsizetype i = 0; i < parameters_.size(); ++i) query_->bindValue(int(i), parameters_[i]);
    if (!query_->exec()) fail();
  }
  // Asking a driver that cannot tell (ODBC) only prints a warning per statement.
  if (query_->driver()->hasFeature(QSqlDriver::LastInsertId)) lastInsertId_ = query_->lastInsertId();
  const int rows = query_->numRowsAffected();
  // Ends the run and frees its resources, but the statement stays prepared. With the same text,
  // the next Execute only binds new values.
  query_->finish();
  return rows;
}

// ---------------------------------------------------------------- passwords

QString HidePasswords(const QString& connectionString) {
  QString out;
  const qsizetype n = connectionString.size();
  qsizetype i = 0;
  while (i < n) {
    // One "key=value" part; a value in double quotes or braces may hold ";".
    const qsizetype eq = connectionString.indexOf(QLatin1Char('='), i);
    const qsizetype semi = connectionString.indexOf(QLatin1Char(';'), i);
    // A part without "=" before its semicolon has no value to hide and is copied unchanged,
    // semicolon included.
    if (eq < 0 || (semi >= 0 && semi < eq)) {
      const qsizetype end = semi < 0 ? n : semi + 1;
      out += connectionString.mid(i, end - i);
      i = end;
      continue;
    }
    const QStringView key = QStringView(connectionString).mid(i, eq - i);
    qsizetype valueEnd = eq + 1;
    if (valueEnd < n &&
        (connectionString[valueEnd] == QLatin1Char('"') || connectionString[valueEnd] == QLatin1Char('{'))) {
      const QChar close = connectionString[valueEnd] == QLatin1Char('"') ? QLatin1Char('"') : QLatin1Char('}');
      const qsizetype closing = connectionString.indexOf(close, valueEnd + 1);
      // Without a closing character the value runs to the end of the string, so an unfinished
      // password is hidden completely.
      valueEnd = closing < 0 ? n : closing + 1;
    }
    // The search starts behind the closing character, so a semicolon inside the value does not
    // split it: "DSN=Shop;PWD={a;b};UID=me" gives "DSN=Shop;PWD=***;UID=me".
    const qsizetype nextSemi = connectionString.indexOf(QLatin1Char(';'), valueEnd);
    valueEnd = nextSemi < 0 ? n : nextSemi;
    out += key;
    out += QLatin1Char('=');
    if (isPasswordKey(key))
      out += QStringLiteral("***");
    else
      out += QStringView(connectionString).mid(eq + 1, valueEnd - eq - 1);
    if (valueEnd < n) out += QLatin1Char(';');
    // Steps over the semicolon. After the last part this is n + 1, which also ends the loop.
    i = valueEnd + 1;
  }
  return out;
}

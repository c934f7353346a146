/*
 * Opens a file read-only on an SQLite handle of its own, and decides whether a connection's file
 * can be shared with such readers. SharedReadableFile() gives the path or an empty text; a
 * snapshot on that path then holds a read transaction while further read connections work.
 */
#include "core/database/SQLiteReadConnection.h"

#include "core/database/DbComponents.h"
#include "core/database/SQLiteStatement.h"
#include "core/database/UnicodeNoCase.h"

#include <sqlite3.h>

#include <algorithm>

namespace {

// As long as the program's connections wait for a busy file.
constexpr int kReadBusyTimeoutMs = 5000;

[[noreturn]] void failReading(sqlite3* handle, int code, const QString& what) {
  // A failed open can leave no handle, as when memory runs out; then the code alone gives the
  // message.
  const QString detail = QString::fromUtf8(handle ? sqlite3_errmsg(handle) : sqlite3_errstr(code));
  throw EDatabaseError(QStringLiteral("SQLite could not %1: %2").arg(what, detail));
}

void executeOnReadConnection(sqlite3* handle, const char* sql) {
  const int code = sqlite3_exec(handle, sql, nullptr, nullptr, nullptr);
  if (code != SQLITE_OK) failReading(handle, code, QString::fromLatin1(sql));
}

}  // namespace

TSQLiteReadConnection::TSQLiteReadConnection(const QString& file) {
  const int code = sqlite3_open_v2(file.toUtf8().constData(), &handle_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                                   nullptr);
  try {
    if (code != SQLITE_OK) failReading(handle_, code, QStringLiteral("open \"%1\" for reading").arg(file));
    sqlite3_busy_timeout(handle_, kReadBusyTimeoutMs);
    RegisterUnicodeNoCase(handle_);
  } catch (...) {
    // No destructor runs when a constructor throws, and SQLite usually hands out a handle even
    // when opening fails.
    sqlite3_close_v2(handle_);
    throw;
  }
}

TSQLiteReadConnection::~TSQLiteReadConnection() { sqlite3_close_v2(handle_); }

void TSQLiteReadConnection::LimitCacheTo(int pages) {
  // SQLite takes a negative cache_size as KiB, not pages: -2000 would mean about 2 MB, so values
  // below 1 become 1.
  const QByteArray pragma = "PRAGMA cache_size = " + QByteArray::number(std::max(pages, 1));
  executeOnReadConnection(handle_, pragma.constData());
}

QString TSQLiteReadConnection::SharedReadableFile(const TVantoConnection& connection) {
  if (!TSQLiteStatement::Supports(&connection)) return {};
  sqlite3* const handle = SQLiteHandleOf(connection);
  if (!sqlite3_get_autocommit(handle)) return {};
  const char* const file = sqlite3_db_filename(handle, "main");
  if (!file || !*file) return {};
  // The cast is needed because a statement registers itself with its connection.
  TSQLiteStatement mode(const_cast<TVantoConnection&>(connection), QStringLiteral("PRAGMA journal_mode"));
  // A reader of a file in WAL mode sees the state of its own start: no snapshot would hold.
  if (!mode.Step() || mode.Text(0).compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0) return {};
  return QString::fromUtf8(file);
}

TSQLiteReadSnapshot::TSQLiteReadSnapshot(const QString& file) : connection_(file) {
  // In a transaction the first read takes the shared lock and keeps it until the end.
  executeOnReadConnection(connection_.Handle(), "BEGIN; SELECT count(*) FROM sqlite_schema;");
}

// The result is ignored, as a destructor must not throw; connection_ closes after this body.
TSQLiteReadSnapshot::~TSQLiteReadSnapshot() { sqlite3_exec(connection_.Handle(), "COMMIT", nullptr, nullptr, nullptr); }

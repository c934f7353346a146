/*
 * Runs SQL on the raw SQLite handle and carries values between its columns and parameters and Qt
 * types. A constructor prepares the statement; callers then bind, step, read the current row, and
 * reset before they bind again. Members that bind, step or read fetch the statement through
 * statement(), which raises once ConnectionClosing() has finalized it. String() and Integer() take
 * short paths for common types and leave the rest to TField. Error codes from preparing, stepping
 * and binding end in fail().
 */
#include "core/database/SQLiteStatement.h"

#include <QSqlDriver>
#include <QStringDecoder>

#include <algorithm>
#include <limits>

#include <sqlite3.h>

sqlite3* SQLiteHandleOf(const TVantoConnection& connection) {
  if (!TSQLiteStatement::Supports(&connection))
    throw EDatabaseError(QStringLiteral("The connection is no open SQLite connection."));
  const QSqlDatabase db = connection.Database();
  const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
  // The type name is checked before the cast below, which would read any other content as a
  // sqlite3*. constData() points at the pointer stored in the variant, hence the dereference.
  if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
    throw EDatabaseError(QStringLiteral("The connection '%1' has no SQLite handle.").arg(db.connectionName()));
  sqlite3* const result = *static_cast<sqlite3* const*>(handle.constData());
  if (!result) throw EDatabaseError(QStringLiteral("The connection '%1' has no SQLite handle.").arg(db.connectionName()));
  return result;
}

bool TSQLiteStatement::Supports(const TVantoConnection* connection) {
  return connection && connection->IsSQLite() && connection->Connected();
}

// prepare() comes before the registration: if it throws, no destructor runs, and the connection
// would keep a client that no longer exists.
TSQLiteStatement::TSQLiteStatement(TVantoConnection& connection, const QString& sql)
    : connection_(&connection), handle_(SQLiteHandleOf(connection)), sql_(sql) {
  prepare();
  connection_->RegisterClient(this);
}

// With connection_ null the destructor unregisters nothing, and no ConnectionClosing() announces
// the end of the handle.
TSQLiteStatement::TSQLiteStatement(sqlite3* handle, const QString& sql) : connection_(nullptr), handle_(handle), sql_(sql) {
  if (!handle_) throw EDatabaseError(QStringLiteral("The connection is no open SQLite connection."));
  prepare();
}

void TSQLiteStatement::prepare() {
  // The length is in bytes, two for each QChar: a text of 10 takes 20. SQLite compiles the first
  // statement of the text and, without a tail pointer, does not tell of more.
  const int code = sqlite3_prepare16_v2(handle_, sql_.utf16(), int(sql_.size() * sizeof(QChar)), &statement_, nullptr);
  if (code != SQLITE_OK) {
    sqlite3_finalize(statement_);
    statement_ = nullptr;
    fail(code, "prepare");
  }
}

// After ConnectionClosing() the statement is null, which sqlite3_finalize() accepts as nothing to
// do.
TSQLiteStatement::~TSQLiteStatement() {
  if (connection_) connection_->UnRegisterClient(this);
  sqlite3_finalize(statement_);
}

// connection_ stays set, so the destructor still unregisters from a connection that is closed but
// exists.
void TSQLiteStatement::ConnectionClosing() {
  sqlite3_finalize(statement_);
  statement_ = nullptr;
}

// The destructor must not call a connection that is gone, so the pointer is cleared as well.
void TSQLiteStatement::ConnectionFreed() {
  ConnectionClosing();
  connection_ = nullptr;
}

sqlite3_stmt* TSQLiteStatement::statement(const char* what) const {
  if (!statement_)
    throw EDatabaseError(QStringLiteral("The statement cannot %1: its connection was closed.").arg(QLatin1String(what)));
  return statement_;
}

// sqlite3_errmsg() describes the handle's latest failure, so this must be called before other work
// on the handle replaces the message.
void TSQLiteStatement::fail(int code, const char* what) const {
  const char* detail = handle_ ? sqlite3_errmsg(handle_) : sqlite3_errstr(code);
  throw EDatabaseError(QStringLiteral("SQLite could not %1 the statement (%2): %3")
                           .arg(QLatin1String(what), QString::fromUtf8(detail), sql_));
}

bool TSQLiteStatement::Step() {
  const int code = sqlite3_step(statement("step"));
  if (code == SQLITE_ROW) return true;
  if (code == SQLITE_DONE) return false;
  // The reset makes the statement usable again after a failure. It reports the step's error once
  // more, so the message that fail() reads still fits.
  sqlite3_reset(statement_);
  fail(code, "run");
}

void TSQLiteStatement::Reset() { sqlite3_reset(statement("reset")); }

void TSQLiteStatement::Execute() {
  while (Step()) {
  }
  // SQLite refuses to bind to a statement that was stepped and not reset, so this lets the next
  // Bind() through.
  Reset();
}

int TSQLiteStatement::Changes() const {
  // Called for its check alone: it raises before handle_ is used when the connection has closed.
  statement("count the changes of");
  return sqlite3_changes(handle_);
}

bool TSQLiteStatement::IsNull(int column) const {
  return sqlite3_column_type(statement("read"), column) == SQLITE_NULL;
}

// SQLite converts a number to text here, and a column's type is undefined after a conversion;
// callers that need the type ask for it first.
QByteArrayView TSQLiteStatement::Utf8(int column) const {
  sqlite3_stmt* const s = statement("read");
  const unsigned char* text = sqlite3_column_text(s, column);  // first the text, then its size
  if (!text) return {};
  return QByteArrayView(reinterpret_cast<const char*>(text), sqlite3_column_bytes(s, column));
}

QString TSQLiteStatement::Text(int column) const {
  if (IsNull(column)) return {};
  return textOfValue(column);
}

// Three paths: "abc" is copied as Latin-1, the bytes C3 A9 are decoded by Qt, and a lone C3 makes
// the decoder report an error and goes to SQLite.
QString TSQLiteStatement::textOfValue(int column) const {
  // Decoded by Qt, which costs a fraction of SQLite's conversion; bytes that
  // are no valid UTF-8 go through SQLite's conversion, as with Qt's driver.
  const QByteArrayView utf8 = Utf8(column);
  // Most stored texts are ASCII.
  if (!utf8.isEmpty() &&
      std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return QString::fromLatin1(utf8);
  // Qt's decoding drops a leading byte-order mark, which Qt's driver keeps.
  if (!utf8.startsWith("\xEF\xBB\xBF")) {
    // Stateless makes a sequence cut off at the end an error, instead of keeping it for a next
    // call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(utf8);
    if (!decoder.hasError()) return text;
  }
  sqlite3_stmt* const s = statement("read");
  const void* utf16 = sqlite3_column_text16(s, column);
  if (!utf16) return {};
  // The size is asked after the conversion and counts bytes: 6 bytes are 3 QChars.
  return QString(static_cast<const QChar*>(utf16), sqlite3_column_bytes16(s, column) / qsizetype(sizeof(QChar)));
}

QVariant TSQLiteStatement::Value(int column) const {
  sqlite3_stmt* const s = statement("read");
  switch (sqlite3_column_type(s, column)) {
    case SQLITE_NULL: return QVariant(QMetaType::fromType<QString>());  // a null text, as Qt's driver has it
    case SQLITE_INTEGER: return QVariant(qint64(sqlite3_column_int64(s, column)));
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(s, column));
    case SQLITE_BLOB:
      // The bytes are copied, as SQLite's pointer does not outlast the row.
      return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(s, column)),
                                 sqlite3_column_bytes(s, column)));
    default: return QVariant(Text(column));
  }
}

TField TSQLiteStatement::Field(int column) const { return TField(QString(), Value(column)); }

QString TSQLiteStatement::String(int column) const {
  switch (Type(column)) {
    case TextValue: return textOfValue(column);
    case NullValue: return {};
    default: return Field(column).AsString();
  }
}

int TSQLiteStatement::Integer(int column) const {
  switch (Type(column)) {
    case IntegerValue: {
      const sqlite3_int64 value = sqlite3_column_int64(statement("read"), column);
      // 3000000000 lies above the int maximum of 2147483647, so it is left to the field rather
      // than cut to 32 bits.
      if (value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max()) return int(value);
      return Field(column).AsInteger();  // raises as the field does
    }
    case NullValue: return 0;
    default: return Field(column).AsInteger();
  }
}

TSQLiteStatement::ValueType TSQLiteStatement::Type(int column) const {
  switch (sqlite3_column_type(statement("read"), column)) {
    case SQLITE_INTEGER: return IntegerValue;
    case SQLITE_FLOAT: return FloatValue;
    case SQLITE_BLOB: return BlobValue;
    case SQLITE_NULL: return NullValue;
    default: return TextValue;
  }
}

void TSQLiteStatement::Bind(int parameter, const QVariant& value) {
  sqlite3_stmt* const s = statement("bind");
  int code = SQLITE_OK;
  // In Qt 6 a variant that holds a null QString is not itself null; that case is caught in the
  // text branch.
  if (value.isNull()) {
    code = sqlite3_bind_null(s, parameter);
  } else {
    switch (value.typeId()) {
      case QMetaType::Bool: code = sqlite3_bind_int(s, parameter, value.toBool() ? 1 : 0); break;
      case QMetaType::Int: code = sqlite3_bind_int(s, parameter, value.toInt()); break;
      // An unsigned value such as 4000000000 does not fit an int, so it is bound with 64 bits.
      case QMetaType::UInt:
      case QMetaType::LongLong: code = sqlite3_bind_int64(s, parameter, value.toLongLong()); break;
      case QMetaType::Double: code = sqlite3_bind_double(s, parameter, value.toDouble()); break;
      case QMetaType::QString: {
        const QString* text = static_cast<const QString*>(value.constData());
        // Qt's driver binds a null text as NULL, an empty one as ''.
        if (text->isNull()) {
          code = sqlite3_bind_null(s, parameter);
        } else if (text->startsWith(QChar(0xFEFF)) ||
                   std::any_of(text->begin(), text->end(), [](QChar c) { return c.isSurrogate(); })) {
          // SQLite's own conversion, as Qt's driver has it, for what may be
          // half of a pair and for a leading byte-order mark (which it drops).
          code = sqlite3_bind_text16(s, parameter, text->utf16(), int(text->size() * sizeof(QChar)), SQLITE_TRANSIENT);
        } else {
          // The same bytes, converted by Qt at a fraction of SQLite's cost.
          const QByteArray utf8 = text->toUtf8();
          // SQLITE_TRANSIENT has SQLite copy the bytes, since utf8 is destroyed at the end of this
          // block.
          code = sqlite3_bind_text(s, parameter, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        }
        break;
      }
      // Other types raise instead of being converted, among them the QByteArray that Value() gives
      // for a blob.
      default:
        throw EDatabaseError(QStringLiteral("A value of type %1 cannot be bound to: %2")
                                 .arg(QString::fromLatin1(value.typeName()), sql_));
    }
  }
  if (code != SQLITE_OK) fail(code, "bind a value to");
}

void TSQLiteStatement::BindUtf8(int parameter, QByteArrayView utf8) {
  // SQLite binds a null pointer as NULL, so a view without data is passed as "" and becomes an
  // empty text.
  const int code = sqlite3_bind_text(statement("bind"), parameter, utf8.data() ? utf8.data() : "", int(utf8.size()),
                                     SQLITE_STATIC);
  if (code != SQLITE_OK) fail(code, "bind a value to");
}

#pragma once
// One prepared statement stepped and bound directly on the SQLite handle of
// an open SQLite connection. Loops over many rows use it where Qt's layer
// costs more than the statement itself (a cached copy of every row, a name
// made for every bound value). Values read and bound follow the rules of
// Qt's SQLite driver, so a row reads and writes as it does through
// TVantoDataSet and TVantoCommand.
//
// The statement belongs to the connection's user-interface thread; when the
// connection closes it is finished and any further use raises.

#include "core/database/DbComponents.h"

#include <QByteArrayView>
#include <QString>
#include <QVariant>

struct sqlite3;
struct sqlite3_stmt;

class TSQLiteStatement final : public TVantoConnectionClient {
 public:
  // True when `connection` is an open SQLite connection (the program
  // database always is; an ODBC source is not).
  static bool Supports(const TVantoConnection* connection);

  // Prepares `sql`; raises EDatabaseError when the connection is no open
  // SQLite connection or SQLite refuses the statement.
  TSQLiteStatement(TVantoConnection& connection, const QString& sql);
  // Prepares `sql` on a connection opened outside the program's connections
  // (a worker's read connection), which outlives the statement.
  TSQLiteStatement(sqlite3* handle, const QString& sql);
  ~TSQLiteStatement() override;
  TSQLiteStatement(const TSQLiteStatement&) = delete;
  TSQLiteStatement& operator=(const TSQLiteStatement&) = delete;

  // The next row: true while there is one; raises EDatabaseError on failure.
  bool Step();
  // Back to the start, keeping the bound values.
  void Reset();
  // Runs a statement that returns no rows to its end and resets it.
  void Execute();
  // The rows the connection's last finished insert, update or delete changed.
  int Changes() const;

  enum ValueType { IntegerValue, FloatValue, TextValue, BlobValue, NullValue };
  // The kind of value a column of the current row holds.
  ValueType Type(int column) const;
  // Values of the current row, columns counted from 0, as Qt's driver
  // gives them: integers as qint64, floating-point numbers as double, texts
  // as QString, NULL as a null variant of type QString.
  QVariant Value(int column) const;
  // The column as a field of a data set (without a name), for its conversions.
  TField Field(int column) const;
  // What Field(column).AsString() and .AsInteger() give (raising as they
  // raise), for texts and integers read without a variant on the way.
  QString String(int column) const;
  int Integer(int column) const;
  bool IsNull(int column) const;
  // The column's text; a null text for NULL.
  QString Text(int column) const;
  // The column's text as SQLite keeps it, UTF-8; valid until the next call
  // for the column or the next step.
  QByteArrayView Utf8(int column) const;

  // Binds a value as Qt's driver binds it, parameters counted from 1: a null
  // QString and an invalid variant as NULL, int and bool as integers, double
  // as a floating-point number, a QString as text.
  void Bind(int parameter, const QVariant& value);
  // Binds UTF-8 text without copying it: the bytes must stay as they are
  // until the parameter is bound again or the statement ends.
  void BindUtf8(int parameter, QByteArrayView utf8);

 private:
  void prepare();
  // The text of a column known to hold a value that is not NULL.
  QString textOfValue(int column) const;
  void ConnectionClosing() override;
  void ConnectionFreed() override;
  [[noreturn]] void fail(int code, const char* what) const;
  sqlite3_stmt* statement(const char* what) const;

  TVantoConnection* connection_;
  sqlite3* handle_ = nullptr;
  sqlite3_stmt* statement_ = nullptr;
  QString sql_;
};

// The SQLite handle of an open SQLite connection; raises EDatabaseError for
// any other connection.
sqlite3* SQLiteHandleOf(const TVantoConnection& connection);

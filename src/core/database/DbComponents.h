#pragma once
// The three components through which all of the program's own database work
// runs: a connection opened from a connection string, a data set that reads
// the rows of one SELECT, and a command that runs one statement. The program
// database is SQLite (QSQLITE); ODBC data sources open through QODBC.
//
// Statements are text with values written into them through the SQL literal
// functions of DbUtils, so a colon inside a text is never taken for a
// parameter. A command may instead bind values to positional "?"
// placeholders: a statement run many times (one INSERT per imported row) is
// then prepared once and run with new values.

#include "common/support/Currency.h"
#include "common/support/Exceptions.h"
#include "core/database/DatabaseFileLock.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <mutex>
#include <optional>
#include <set>

// A failure of the database layer (open, statement, missing field).
ZAHLORA_EXCEPTION_CLASS(EDatabaseError, Exception);
// A database file whose content SQLite finds damaged.
ZAHLORA_EXCEPTION_CLASS(EDatabaseDamaged, EDatabaseError);
// A value that cannot be converted to the type asked for ("abc" as integer).
ZAHLORA_EXCEPTION_CLASS(EVariantTypeCastError, Exception);

// One column of the current row of a data set.
class TField {
 public:
  TField(QString name, QVariant value) : name_(std::move(name)), value_(std::move(value)) {}

  const QString& FieldName() const { return name_; }
  const QVariant& Value() const { return value_; }
  bool IsNull() const { return value_.isNull(); }

  // Null reads as "", 0, 0.0, False or an invalid date; a text that is not a
  // number raises EVariantTypeCastError when read as a number.
  QString AsString() const;
  int AsInteger() const;
  qint64 AsLargeInt() const;
  double AsFloat() const;
  // A REAL amount rounded to four decimals; raises for NaN or out of range.
  Currency AsCurrency() const;
  bool AsBoolean() const;
  // ISO text ("yyyy-MM-dd" or "yyyy-MM-ddTHH:mm:ss"); other text gives an invalid value.
  QDateTime AsDateTime() const;

 private:
  QString name_;
  QVariant value_;
};

class TVantoConnection;

// What a connection knows of the data sets and commands working on it: when
// the connection closes, their open statements are finished first; when it is
// freed, they are left without a connection.
class TVantoConnectionClient {
 public:
  virtual ~TVantoConnectionClient() = default;
  virtual void ConnectionClosing() = 0;
  virtual void ConnectionFreed() = 0;
};

class TVantoConnection {
 public:
  TVantoConnection() = default;
  explicit TVantoConnection(const QString& connectionString);
  ~TVantoConnection();
  TVantoConnection(const TVantoConnection&) = delete;
  TVantoConnection& operator=(const TVantoConnection&) = delete;

  // "Provider=Microsoft.Jet.OLEDB.4.0;...;Data Source=FILE;" opens the SQLite
  // file FILE (the program database keeps the connection-string texts of its
  // Access days, so names are bracketed as they were); "Provider=MSDASQL..."
  // or a string without provider is handed to ODBC.
  void SetConnectionString(const QString& value);
  const QString& ConnectionString() const { return connectionString_; }
  // The Provider part of the connection string; "MSDASQL" (ODBC) when none is given.
  QString Provider() const;
  // The provider is one of the Access (Jet, ACE) providers: an SQLite file here.
  bool HasFileProvider() const;
  // The ODBC driver of the data source ("Data Source=") of an ODBC connection
  // string, read from the ODBC ini files when the string is set; empty otherwise.
  const QString& DataSourceDriver() const { return dataSourceDriver_; }

  // Raises EDatabaseError when the source cannot be opened; a file that is
  // missing, an Access file or any other file that is not an SQLite database
  // is refused and never touched, and so is an empty connection string. An
  // SQLite connection registers the Unicode-aware collation and functions
  // (UnicodeNoCase.h) before its first statement.
  void Open();
  void Close();
  bool Connected() const { return db_.isValid() && db_.isOpen(); }

  // Nested transactions: the outermost level begins and commits the real
  // transaction, inner levels are savepoints. A data source without
  // savepoints refuses an inner level (EDatabaseError).
  void BeginTrans();
  void CommitTrans();
  void RollbackTrans();
  int TransactionLevel() const { return transactionLevel_; }

  // Registration of the data sets and commands that use this connection.
  void RegisterClient(TVantoConnectionClient* client);
  void UnRegisterClient(TVantoConnectionClient* client);

  // The Qt connection of an open connection (for the components).
  QSqlDatabase Database() const;
  bool IsSQLite() const { return isSQLite_; }

 private:
  void openSQLite(const QString& file);
  void openOdbc();
  void execOrThrow(const QString& statement);

  QString connectionString_;
  QString dataSourceDriver_;
  QString connectionName_;
  QSqlDatabase db_;
  bool isSQLite_ = false;
  TDatabaseFileLock fileLock_;  // shared while open: no compaction under us
  int transactionLevel_ = 0;
  std::mutex clientsLock_;
  std::set<TVantoConnectionClient*> clients_;
};

// Runs a multi-statement change as one transaction: committed by Commit(),
// rolled back when left without it (an exception on the way).
class TVantoTransaction {
 public:
  explicit TVantoTransaction(TVantoConnection& connection);
  ~TVantoTransaction();
  TVantoTransaction(const TVantoTransaction&) = delete;
  TVantoTransaction& operator=(const TVantoTransaction&) = delete;
  void Commit();

 private:
  TVantoConnection& connection_;
  bool done_ = false;
};

// The rows of one SELECT, read forward: Open places the data set on the first
// row (Eof when there is none), Next moves on.
class TVantoDataSet : public TVantoConnectionClient {
 public:
  explicit TVantoDataSet(TVantoConnection* connection = nullptr);
  ~TVantoDataSet() override;
  TVantoDataSet(const TVantoDataSet&) = delete;
  TVantoDataSet& operator=(const TVantoDataSet&) = delete;

  void SetConnection(TVantoConnection* connection);
  TVantoConnection* Connection() const { return connection_; }

  // The statement as lines; SQLText joins them with line breaks.
  QStringList& SQL() { return sql_; }
  void SetSQLText(const QString& text) { sql_ = QStringList{text}; }
  QString SQLText() const { return sql_.join(QLatin1Char('\n')); }

  // Values for the "?" placeholders of the statement, in their order; with
  // values the statement is prepared and they are bound, so user text and
  // long ID lists never become part of the statement text.
  void ClearParameters() { parameters_.clear(); }
  void AddParameter(const QVariant& value) { parameters_.append(value); }
  void SetParameters(QVariantList values) { parameters_ = std::move(values); }
  const QVariantList& Parameters() const { return parameters_; }

  // Raise EDatabaseError on failure.
  void Open();
  // Runs a statement without result set; returns the number of rows affected.
  int ExecSQL();
  void Close();
  bool Active() const { return query_ != nullptr; }

  bool Eof() const { return eof_; }
  void Next();
  int FieldCount() const { return record_.count(); }
  TField Fields(int index) const;
  // Names compare without case; a missing name raises EDatabaseError.
  TField FieldByName(const QString& name) const;
  std::optional<TField> FindField(const QString& name) const;

  void ConnectionClosing() override { Close(); }
  void ConnectionFreed() override { connection_ = nullptr; }

 private:
  QSqlQuery& run();

  TVantoConnection* connection_ = nullptr;
  QStringList sql_;
  QVariantList parameters_;
  std::unique_ptr<QSqlQuery> query_;
  QSqlRecord record_;
  // The names of record_'s fields, read once at Open: asking the record
  // copies a field description for every value read.
  QStringList fieldNames_;
  bool eof_ = true;
};

// Runs one statement text on a connection.
class TVantoCommand : public TVantoConnectionClient {
 public:
  explicit TVantoCommand(TVantoConnection* connection = nullptr);
  ~TVantoCommand() override;
  TVantoCommand(const TVantoCommand&) = delete;
  TVantoCommand& operator=(const TVantoCommand&) = delete;

  void SetConnection(TVantoConnection* connection);
  TVantoConnection* Connection() const { return connection_; }
  void SetCommandText(const QString& text) { commandText_ = text; }
  const QString& CommandText() const { return commandText_; }

  // Values for the "?" placeholders of the command text, in their order.
  // Without values the text runs as it is; with values it is prepared (once
  // while the text stays the same) and the values are bound.
  void ClearParameters() { parameters_.clear(); }
  void AddParameter(const QVariant& value) { parameters_.append(value); }
  void SetParameters(QVariantList values) { parameters_ = std::move(values); }
  const QVariantList& Parameters() const { return parameters_; }

  // Runs the statement; returns the rows affected; raises EDatabaseError
  // (also when the number of values does not match the placeholders).
  int Execute();
  // The key of the row the last executed INSERT created (null when none).
  const QVariant& LastInsertId() const { return lastInsertId_; }

  void ConnectionClosing() override {
    query_.reset();
    preparedText_.clear();
  }
  void ConnectionFreed() override { connection_ = nullptr; }

 private:
  TVantoConnection* connection_ = nullptr;
  QString commandText_;
  QVariantList parameters_;
  QString preparedText_;  // the text query_ is prepared with; empty: none
  qsizetype placeholders_ = 0;
  QVariant lastInsertId_;
  // Kept between executions: a command that runs many statements (one
  // INSERT per order) does not set up a new query each time.
  std::unique_ptr<QSqlQuery> query_;
};

// A connection string with the values of every password key (Password, PWD,
// "Jet OLEDB:Database Password", ...) replaced, for messages and logs.
QString HidePasswords(const QString& connectionString);

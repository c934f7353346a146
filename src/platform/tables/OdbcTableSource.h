#pragma once
// The tables of an ODBC data source, named by a DSN or given by a connection
// string. Table names come from the driver's catalogue (no system tables)
// and are quoted with the driver's own identifier quoting.

#include "platform/tables/TableSource.h"

namespace platform {

struct OdbcDataSourceName {
  QString name;
  QString description;  // the driver's description
  bool system = false;  // a system DSN, else the user's
};

// The user's and the system's DSNs, each kind sorted by name.
QList<OdbcDataSourceName> odbcDataSourceNames();

class OdbcTableSource : public TableSource {
 public:
  // Connects at once; throws TableSourceError naming the source (without
  // its password) and the driver's reason.
  OdbcTableSource(const QString& dsnOrConnectionString, const QString& user = {}, const QString& password = {});
  ~OdbcTableSource() override;
  OdbcTableSource(const OdbcTableSource&) = delete;
  OdbcTableSource& operator=(const OdbcTableSource&) = delete;

  QString sourceName() const override { return sourceName_; }
  QStringList tableNames() override;
  bool namesFromFirstRow() const override { return false; }
  QStringList columnNames(const QString& table) override;
  std::unique_ptr<TableReader> openTable(const QString& table) override;

  // The connection string with every password replaced by "***".
  static QString withoutPassword(const QString& dsnOrConnectionString);

 private:
  QString connectionName_;
  QString sourceName_;
};

}  // namespace platform

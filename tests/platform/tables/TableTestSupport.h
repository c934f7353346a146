#pragma once
// Shared helpers of the table-source tests: fixture paths, reading a whole
// table, and an ODBC configuration of our own for the SQLite fixture.

#include "platform/tables/TableSource.h"
#include "platform/tables/TableValueText.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <vector>

namespace tablestest {

inline QString importData(const QString& name) {
  return QStringLiteral(ZAHLORA_TEST_DATA_DIR "/import/") + name;
}

inline QString accessFixture(const QString& name) {
  return QStringLiteral(ZAHLORA_SHARED_DIR "/fixtures/access/") + name;
}

inline std::vector<platform::TableRow> readAll(platform::TableSource& source, const QString& table) {
  std::vector<platform::TableRow> rows;
  auto reader = source.openTable(table);
  platform::TableRow row;
  while (reader->next(row)) rows.push_back(row);
  return rows;
}

inline QStringList texts(const platform::TableRow& row, const QLocale& locale) {
  QStringList result;
  for (const auto& value : row) result.append(platform::tableValueText(value, locale));
  return result;
}

// ODBC configuration files of the test process's own, found by unixODBC
// through ODBCSYSINI and ODBCINI, set once (the driver manager keeps what it
// read): the SQLite driver and a driver whose library is missing; a system
// DSN for a copy of the scenario database; user DSNs for a database in a
// missing folder and for the missing driver.
class OdbcTestConfiguration {
 public:
  static constexpr const char* kDriver = "ZahloraSQLite3";
  static constexpr const char* kScenarioDsn = "ZahloraImportTest";
  static constexpr const char* kMissingDatabaseDsn = "ZahloraMissingDatabase";
  static constexpr const char* kMissingDriverDsn = "ZahloraMissingDriver";

  static const OdbcTestConfiguration& instance() {
    static const OdbcTestConfiguration configuration;
    return configuration;
  }

  QString scenarioDatabase() const { return folder_.filePath(QStringLiteral("scenario.sqlite")); }
  QString scenarioConnectionString() const {
    return QStringLiteral("DRIVER=ZahloraSQLite3;DATABASE=%1").arg(scenarioDatabase());
  }

 private:
  OdbcTestConfiguration() {
    // The driver may write to the database: it reads a copy.
    QFile::copy(importData(QStringLiteral("scenario.sqlite")), scenarioDatabase());
    write(QStringLiteral("odbcinst.ini"),
          QStringLiteral("[ZahloraSQLite3]\nDriver=libsqlite3odbc.so\n\n"
                         "[ZahloraNoLibrary]\nDriver=/nonexistent/libzahloranothing.so\n"));
    write(QStringLiteral("odbc.ini"), QStringLiteral("[%1]\nDriver=ZahloraSQLite3\nDatabase=%2\n")
                                          .arg(QLatin1String(kScenarioDsn), scenarioDatabase()));
    write(QStringLiteral("user-odbc.ini"),
          QStringLiteral("[%1]\nDriver=ZahloraSQLite3\nDatabase=%2\n\n[%3]\nDriver=ZahloraNoLibrary\nDatabase=%4\n")
              .arg(QLatin1String(kMissingDatabaseDsn), folder_.filePath(QStringLiteral("kein/Ordner/daten.sqlite")),
                   QLatin1String(kMissingDriverDsn), scenarioDatabase()));
    qputenv("ODBCSYSINI", QFile::encodeName(folder_.path()));
    qputenv("ODBCINI", QFile::encodeName(folder_.filePath(QStringLiteral("user-odbc.ini"))));
    // The driver manager goes with Qt's ODBC plugin when that is unloaded at
    // exit, and the configuration it caches for the process's life would look
    // leaked to the leak checker. Kept loaded, that cache stays reachable.
    for (const char* library : {"libodbc.so.2", "libodbcinst.so.2"}) dlopen(library, RTLD_NOW | RTLD_NODELETE);
  }

  void write(const QString& name, const QString& text) const {
    QFile file(folder_.filePath(name));
    if (file.open(QIODevice::WriteOnly)) file.write(text.toUtf8());
  }

  QTemporaryDir folder_;
};

// In place before the first test runs: the driver manager keeps the
// configuration it first read, and with the tests in any order any of them
// may be the first to load it.
inline const bool kOdbcTestConfigurationInPlace = (OdbcTestConfiguration::instance(), true);

}  // namespace tablestest

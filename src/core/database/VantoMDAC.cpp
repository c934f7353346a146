/*
 * Asks the SQLite library behind Qt's driver for its version over a throwaway in-memory database
 * and compares the answer with the required one. The version stays empty when the driver is
 * missing, cannot open the database or fails to answer, so all these cases lead to the same
 * warning in CheckVersion.
 */
#include "core/database/VantoMDAC.h"

#include "common/support/VantoUtils.h"
#include "common/support/VantoVersion.h"
#include "core/database/UnicodeNoCase.h"
#include "platform/ProgramInfo.h"

#include <QSqlDatabase>
#include <QSqlQuery>

QString TMDACUtils::GetMDACVersion() {
  const QString driver = QStringLiteral("QSQLITE");
  if (!QSqlDatabase::isDriverAvailable(driver)) return QString();
  const QString name = QStringLiteral("zahlora-version-check");
  QString version;
  {
    // The inner block ends the life of db and query before removeDatabase runs: Qt wants no open
    // query or QSqlDatabase object left on a connection that is being removed.
    QSqlDatabase db = QSqlDatabase::addDatabase(driver, name);
    db.setDatabaseName(QStringLiteral(":memory:"));
    if (db.open()) {
      try {
        RegisterUnicodeNoCase(db);  // as on every connection of the program
        QSqlQuery query(db);
        if (query.exec(QStringLiteral("SELECT sqlite_version()")) && query.next()) version = query.value(0).toString();
      } catch (const std::exception&) {
        // An SQLite that takes no functions of ours counts as missing.
      }
    }
    db.close();
  }
  QSqlDatabase::removeDatabase(name);
  return version;
}

bool TMDACUtils::CheckMDACVersion() { return CheckVersion(GetMDACVersion()); }

bool TMDACUtils::CheckVersion(const QString& pInstalledVersion) {
  const TVersion installed(pInstalledVersion);
  const TVersion required(kRequiredSQLiteVersion);
  if (!installed.Lesser(required)) return true;
  ShowMessageBox(platform::applicationTitle(), QString(),
                 kTextNewerDriverRequired64656.arg(required.ToString(), installed.ToString()) + QStringLiteral("\r\n") +
                     kTextInstallDriver64657,
                 84, 1, 0);
  return false;
}

void TMDACUtils::EnsureMDACRegistered() {}

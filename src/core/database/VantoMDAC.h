#pragma once
// The check of the data-access components at program start. On this system
// they are Qt's SQLite driver (QSQLITE) and the SQLite library under it,
// which must be 3.27 or later (VACUUM INTO compacts the program database).

#include <QString>

inline const QString kRequiredSQLiteVersion = QStringLiteral("3.27");
inline const QString kTextNewerDriverRequired64656 = QStringLiteral(
    "A newer version (%1 or better) of the SQLite driver is required. The currently installed version is V%2.");
inline const QString kTextInstallDriver64657 = QStringLiteral("Please install the Debian package libqt6sql6-sqlite.");

class TMDACUtils {
 public:
  TMDACUtils() = delete;

  // The SQLite version behind the Qt driver; empty without the driver.
  static QString GetMDACVersion();
  // Warns (message box) and gives False when the driver is missing or older
  // than required; the program starts either way.
  static bool CheckMDACVersion();
  // The same check for a given installed version (empty: no driver).
  static bool CheckVersion(const QString& pInstalledVersion);
  // Nothing to register: the driver comes with its Debian package.
  static void EnsureMDACRegistered();
};

#pragma once
// What the "install" and "uninstall" switches do to the system.
//
// Install registers the data-access components and puts the program into the
// desktop's menu: a desktop entry (marked as ours) and the program's icon
// under $XDG_DATA_HOME.
//
// Uninstall removes only what the program made: the database with its
// companion files, the program's own per-user and all-users folders, the
// user's report template, the crash log, the registry keys, and the desktop
// entry and icon when they are still ours. A folder that the program did not
// create is removed only when it is left empty, and empty parent folders go
// no further than "Vanto Software".

#include <QString>

class TProgramInstallation {
 public:
  TProgramInstallation() = delete;

  struct TUninstallTargets {
    QString DatabaseFile;  // expanded; empty: no database, and the program's folders stay
    QString UserTemplate;  // the report template in the user's report folder
    QString RegPath;       // the settings' registry key
  };

  // Raises EVantoOSError when the desktop entry or the icon cannot be written.
  static void Install();
  // Every step is tried, whatever the one before gave; failures go to the debug log.
  static void Uninstall(const TUninstallTargets& Targets);

  static QString DesktopEntryFile();
  static QString IconFile();
  // The desktop entry that Install writes for the running executable.
  static QByteArray DesktopEntry();
  static QByteArray ProgramIconData();
};

/*
 * Writes the icon and the menu entry into the user's data folder and removes the program's traces
 * again. DesktopEntry and ProgramIconData build the bytes in memory; Install writes them to disk,
 * and Uninstall builds the icon again to tell whether the file it finds is still the same. Write
 * errors leave Install as exceptions, whereas Uninstall wraps its removals in step and carries on.
 * The folder helpers then climb upwards for as long as rmdir succeeds within the vendor folder.
 */
#include "core/options/ProgramInstallation.h"

#include "common/files/PathDelimiters.h"
#include "common/files/VantoFileUtils.h"
#include "common/files/VantoPathUtils.h"
#include "common/support/Exceptions.h"
#include "common/support/VantoEurekaLog.h"
#include "common/support/VantoUtils.h"
#include "core/database/VantoMDAC.h"
#include "platform/AtomicFile.h"
#include "platform/ProgramInfo.h"
#include "platform/WinError.h"
#include "platform/banking/BankDirectory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <functional>

// Stands outside the namespace below because Q_INIT_RESOURCE cannot be used inside one.
static void initProgramIconResource() { Q_INIT_RESOURCE(VantoForms); }

namespace {

const QString kInstallationProgramName = QStringLiteral("Zahlora");
const QString kCompanyFolder = QStringLiteral("Vanto Software");
// Uninstall looks for exactly this line, so a changed text would leave entries written earlier in
// place.
const QByteArray kInstalledMarker = "X-Zahlora-Installed=true";

QString dataHome() {
  return pathtext::withoutTrailingSlash(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
}

// A value of the desktop entry's Exec key: the program quoted, as the
// desktop-entry format asks for arbitrary paths.
QString execValue(const QString& program) {
  // The loop escapes for the quoted argument, the later replacements for the value as a whole. A
  // program /opt/a$b becomes "/opt/a\$b" and then "/opt/a\\$b"; a backslash in the path ends up as
  // four.
  QString quoted;
  for (const QChar c : program) {
    if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\')) {
      quoted += QLatin1Char('\\');
    }
    quoted += c;
  }
  quoted = QLatin1Char('"') + quoted + QLatin1Char('"');
  // Has to follow the quoting, since the backslashes added there must be doubled too.
  quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
  // A single percent sign would start a field code such as %f.
  quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
  return quoted;
}

void writeWhole(const QString& file, const QByteArray& data) {
  const QString folder = TPath::ExtractFilePath(file);
  if (const int code = TDirectory::Force(folder, QString()); code != platform::ERROR_SUCCESS) {
    throw EVantoOSError(code, QStringLiteral("\"%1\" could not be created: %2").arg(folder, platform::GetSystemErrorText(code)));
  }
  if (const int code = platform::writeFileAtomically(file, data); code != platform::ERROR_SUCCESS) {
    throw EVantoOSError(code, QStringLiteral("\"%1\" could not be written: %2").arg(file, platform::GetSystemErrorText(code)));
  }
}

QByteArray readAll(const QString& file) {
  QFile f(file);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs one uninstall step; a failure is logged and the next step follows.
void step(const char* what, const std::function<void()>& body) {
  try {
    body();
  } catch (const std::exception& e) {
    DebugLog(QStringLiteral("uninstall, %1: %2").arg(QLatin1String(what), QString::fromUtf8(e.what())));
  }
}

bool isVendorFolder(const QString& folder) { return QFileInfo(folder).fileName() == kCompanyFolder; }

// The added slash lets the vendor folder itself match too, while a longer name that merely begins
// the same does not.
bool liesBelowVendorFolder(const QString& folder) {
  return pathtext::withTrailingSlash(folder).contains(QLatin1Char('/') + kCompanyFolder + QLatin1Char('/'));
}

// Removes Folder when it is empty, then each parent left empty while the
// folders lie within "Vanto Software" (that folder included, never above).
void removeEmptyFolders(const QString& Folder) {
  QString folder = pathtext::withoutTrailingSlash(Folder);
  while (!folder.isEmpty() && folder != QStringLiteral("/")) {
    // rmdir refuses a folder that still has content, so it doubles as the test for emptiness.
    if (!QDir().rmdir(folder)) return;
    if (isVendorFolder(folder)) return;
    folder = QFileInfo(folder).path();
    // Checked only for parents: the folder passed in may lie anywhere. From two levels below the
    // vendor folder the loop can remove three folders; from /home/u/Docs it stops after Docs.
    if (!liesBelowVendorFolder(folder)) return;
  }
}

void deleteFolderWhole(const QString& folder) {
  if (!TDirectory::Exists(folder)) return;
  int deleted = 0;
  if (const int code = TDirectory::DeleteEx(folder, true, false, deleted); code != platform::ERROR_SUCCESS) {
    throw EVantoOSError(code);
  }
  // With a trailing slash, path would return the folder itself instead of its parent.
  const QString parent = QFileInfo(pathtext::withoutTrailingSlash(folder)).path();
  if (isVendorFolder(parent)) removeEmptyFolders(parent);
}

// The database file and what SQLite and the program keep beside it: backup,
// compaction copy, locks and journals.
void deleteDatabase(const QString& file) {
  const QFileInfo info(file);
  // completeBaseName cuts only the last extension: data.db leads to data.bak and data.$$$, whereas
  // the locks and journals append to the full name, as in data.db-wal.
  const QString base = info.path() + QLatin1Char('/') + info.completeBaseName();
  const QStringList companions = {file,
                                  base + QStringLiteral(".bak"),
                                  base + QStringLiteral(".$$$"),
                                  file + QStringLiteral("-lock"),
                                  file + QStringLiteral("-export-lock"),
                                  file + QStringLiteral("-journal"),
                                  file + QStringLiteral("-wal"),
                                  file + QStringLiteral("-shm")};
  for (const QString& companion : companions) {
    if (TFile::Exists(companion)) TFile::Delete(companion, true);
  }
  removeEmptyFolders(info.path());
}

void eraseRegistryKeys(const QString& regPath, platform::RegRoot root) {
  if (!regPath.isEmpty()) RegEraseKey(regPath, root);
  // Comes second because a settings key below the vendor key would keep it from being empty.
  RegEraseKeyIfEmpty(QStringLiteral("Software\\") + kCompanyFolder, root);
}

void deleteIfOurs(const QString& file, const std::function<bool(const QByteArray&)>& isOurs) {
  if (!TFile::Exists(file) || !isOurs(readAll(file))) return;
  TFile::Delete(file, true);
}

}  // namespace

QString TProgramInstallation::DesktopEntryFile() {
  return dataHome() + QStringLiteral("/applications/zahlora.desktop");
}

QString TProgramInstallation::IconFile() {
  return dataHome() + QStringLiteral("/icons/hicolor/scalable/apps/zahlora.svg");
}

QByteArray TProgramInstallation::DesktopEntry() {
  // Both values go into one arg call, which fills the placeholders in a single pass; with chained
  // calls a "%2" inside the title would be replaced by the Exec value.
  QString entry = QStringLiteral("[Desktop Entry]\n"
                                 "Type=Application\n"
                                 "Name=%1\n"
                                 "Exec=%2\n"
                                 "Icon=zahlora\n"
                                 "Terminal=false\n"
                                 "Categories=Office;Finance;\n")
                      .arg(platform::applicationTitle(), execValue(QCoreApplication::applicationFilePath()));
  return entry.toUtf8() + kInstalledMarker + '\n';
}

QByteArray TProgramInstallation::ProgramIconData() {
  initProgramIconResource();
  return readAll(QStringLiteral(":/icons/zahlora.svg"));
}

void TProgramInstallation::Install() {
  try {
    TMDACUtils::EnsureMDACRegistered();
  } catch (const std::exception& e) {
    DebugLog(QStringLiteral("install, data-access components: ") + QString::fromUtf8(e.what()));
  }
  // The icon goes first: if writing it fails, no entry is written that names a missing icon.
  writeWhole(IconFile(), ProgramIconData());
  writeWhole(DesktopEntryFile(), DesktopEntry());
}

void TProgramInstallation::Uninstall(const TUninstallTargets& Targets) {
  step("crash log", [] { TEurekaUtils::DeleteLogFile(); });
  if (!Targets.DatabaseFile.isEmpty()) {
    step("database", [&] { deleteDatabase(Targets.DatabaseFile); });
    step("program folder", [] { deleteFolderWhole(TPath::GetAppDataPath(kInstallationProgramName, false)); });
    step("all-users folder", [] { deleteFolderWhole(TPath::GetAppDataPath(kInstallationProgramName, true)); });
  }
  step("report template", [&] {
    if (Targets.UserTemplate.isEmpty()) return;
    if (TFile::Exists(Targets.UserTemplate)) TFile::Delete(Targets.UserTemplate, true);
    removeEmptyFolders(TPath::ExtractFilePath(Targets.UserTemplate));
  });
  step("bank directory cache", [] {
    const QString cache = platform::banking::BankDirectory::InstalledCachePath();
    if (TFile::Exists(cache)) TFile::Delete(cache, true);
    removeEmptyFolders(TPath::ExtractFilePath(cache));
  });
  // Each root is a step of its own, so a refusal for one does not keep the other from being tried.
  step("registry", [&] { eraseRegistryKeys(Targets.RegPath, platform::RegRoot::CurrentUser); });
  step("registry of all users", [&] { eraseRegistryKeys(Targets.RegPath, platform::RegRoot::LocalMachine); });
  step("desktop entry", [] {
    deleteIfOurs(DesktopEntryFile(), [](const QByteArray& data) {
      // Compares whole lines, so an entry edited by the user is still removed as long as the
      // marker line is intact.
      return data.split('\n').contains(kInstalledMarker);
    });
  });
  // The icon carries no marker; it counts as ours only when it equals the built-in one byte for
  // byte, so a replaced icon stays.
  step("icon", [] { deleteIfOurs(IconFile(), [](const QByteArray& data) { return data == ProgramIconData(); }); });
}

#include "platform/DriveType.h"

#include "platform/MountTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

namespace platform {
namespace {

QMutex rootLock;
QString sysfsRootOverride;

QString sysfsRoot() {
  QMutexLocker lock(&rootLock);
  return sysfsRootOverride.isEmpty() ? QStringLiteral("/sys") : sysfsRootOverride;
}

QByteArray readTrimmed(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.read(64).trimmed() : QByteArray();
}

enum class DiskKind { Unknown, Fixed, Removable, Optical };

// The disk under a block device's sysfs folder: a partition belongs to the
// disk above it; a device-mapper or md device is made of its slaves, and
// counts as removable only when every one of them is (an encrypted stick is
// removable, a volume spanning a stick and a fixed disk is not).
DiskKind diskKindOf(const QString& deviceFolder, int depth) {
  if (depth > 8 || deviceFolder.isEmpty()) return DiskKind::Unknown;
  const QDir slaves(deviceFolder + QStringLiteral("/slaves"));
  const QStringList slaveNames = slaves.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
  if (!slaveNames.isEmpty()) {
    DiskKind combined = DiskKind::Unknown;
    for (const QString& name : slaveNames) {
      const DiskKind kind = diskKindOf(QFileInfo(slaves.filePath(name)).canonicalFilePath(), depth + 1);
      if (kind == DiskKind::Unknown) return DiskKind::Unknown;
      if (combined == DiskKind::Unknown || kind == DiskKind::Fixed) combined = kind;
    }
    return combined;
  }
  QString disk = deviceFolder;
  if (QFileInfo::exists(deviceFolder + QStringLiteral("/partition"))) disk = QFileInfo(deviceFolder).absolutePath();
  const QByteArray removable = readTrimmed(disk + QStringLiteral("/removable"));
  if (removable.isEmpty()) return DiskKind::Unknown;
  if (removable != "1") return DiskKind::Fixed;
  return QFileInfo(disk).fileName().startsWith(QLatin1String("sr")) ? DiskKind::Optical : DiskKind::Removable;
}

}  // namespace

void SetSysfsRootForTests(const QString& root) {
  QMutexLocker lock(&rootLock);
  sysfsRootOverride = root;
}

unsigned GetDriveType(const QString& path) {
  if (!path.startsWith(QLatin1Char('/'))) return DRIVE_NO_ROOT_DIR;
  // A link in the path leads to the drive it points to.
  QString resolved = QFileInfo(path).canonicalFilePath();
  if (resolved.isEmpty()) resolved = QDir::cleanPath(path);
  const std::optional<MountEntry> mount = MountTable::mountOf(resolved);
  if (!mount) return DRIVE_NO_ROOT_DIR;
  if (mount->isNetwork()) return DRIVE_REMOTE;
  if (mount->fsType == QLatin1String("tmpfs") || mount->fsType == QLatin1String("ramfs")) return DRIVE_RAMDISK;
  if (mount->major <= 0) return DRIVE_FIXED;
  const QString device = QFileInfo(sysfsRoot() + QStringLiteral("/dev/block/%1:%2").arg(mount->major).arg(mount->minor))
                             .canonicalFilePath();
  switch (diskKindOf(device, 0)) {
    case DiskKind::Removable: return DRIVE_REMOVABLE;
    case DiskKind::Optical: return DRIVE_CDROM;
    case DiskKind::Fixed:
    case DiskKind::Unknown: break;
  }
  return DRIVE_FIXED;
}

}  // namespace platform

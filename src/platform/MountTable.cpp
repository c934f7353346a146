/*
 * Turns the kernel's mountinfo text into a list of mounts and answers which of them holds a path
 * and whether it is a network one. A lookup fetches the table, parses it line by line and then
 * compares mount points with the path as plain text, without resolving links or "..". The only
 * state kept between calls is an optional installed text, guarded by a mutex, which takes the
 * place of the file under /proc.
 */
#include "platform/MountTable.h"

#include <QFile>
#include <QMutex>

namespace platform {
namespace {

QMutex installedLock;
QByteArray installedText;

// mountinfo escapes blanks, tabs, newlines and backslashes as \ooo.
QString unescape(const QByteArray& field) {
  QByteArray out;
  out.reserve(field.size());
  for (int i = 0; i < field.size(); ++i) {
    // Three more bytes must follow the backslash: "\040" is read as octal 40, which is 32, a
    // blank. A sequence that is not octal keeps its backslash as it stands.
    if (field[i] == '\\' && i + 3 < field.size()) {
      bool ok = false;
      const int value = field.mid(i + 1, 3).toInt(&ok, 8);
      if (ok) {
        out.append(static_cast<char>(value));
        i += 3;
        continue;
      }
    }
    out.append(field[i]);
  }
  return QString::fromLocal8Bit(out);
}

bool isAtElementBoundary(const QString& path, const QString& mountPoint) {
  if (mountPoint == QLatin1String("/")) return path.startsWith(QLatin1Char('/'));
  // Without the check of the next character "/mnt/data" would also hold "/mnt/data2". Reading it
  // is in range because a path that starts with the mount point and differs from it is longer.
  return path == mountPoint || (path.startsWith(mountPoint) && path.at(mountPoint.size()) == QLatin1Char('/'));
}

}  // namespace

bool MountTable::isNetworkFsType(const QString& fsType) {
  static const char* const kNetwork[] = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs", "sshfs"};
  for (const char* t : kNetwork) {
    if (fsType == QLatin1String(t)) return true;
  }
  return false;
}

bool MountEntry::isNetwork() const { return MountTable::isNetworkFsType(fsType); }

QString MountEntry::universalRoot() const {
  if (!isNetwork()) return {};
  QString s = source;
  if (s.startsWith(QLatin1String("//"))) return s.endsWith(QLatin1Char('/')) && s.size() > 2 ? s.chopped(1) : s;
  // nfs "server:/export", sshfs "user@host:folder"
  const int colon = s.indexOf(QLatin1Char(':'));
  if (colon <= 0) return {};
  QString server = s.left(colon);
  const int at = server.lastIndexOf(QLatin1Char('@'));
  // The login is not part of the server name: "user@host:folder" gives "//host/folder".
  if (at >= 0) server = server.mid(at + 1);
  QString share = s.mid(colon + 1);
  while (share.startsWith(QLatin1Char('/'))) share.remove(0, 1);
  while (share.endsWith(QLatin1Char('/'))) share.chop(1);
  return share.isEmpty() ? QStringLiteral("//") + server : QStringLiteral("//") + server + QLatin1Char('/') + share;
}

QList<MountEntry> MountTable::parse(const QByteArray& mountInfo) {
  // id parent major:minor root mountpoint options [optional fields] - fstype source superoptions
  QList<MountEntry> result;
  for (const QByteArray& line : mountInfo.split('\n')) {
    const QList<QByteArray> fields = line.split(' ');
    // The number of optional fields varies, so the type and source are counted from the "-"
    // separator, which comes after the six fixed fields at the earliest.
    const int dash = fields.indexOf("-");
    if (fields.size() < 6 || dash < 6 || dash + 2 >= fields.size()) continue;
    MountEntry e;
    e.mountPoint = unescape(fields[4]);
    e.fsType = unescape(fields[dash + 1]);
    e.source = unescape(fields[dash + 2]);
    const QList<QByteArray> device = fields[2].split(':');
    bool majorOk = false, minorOk = false;
    if (device.size() == 2) {
      e.major = device[0].toInt(&majorOk);
      e.minor = device[1].toInt(&minorOk);
    }
    // A half-read device number would be misleading, so both parts become -1 unless both parsed.
    if (!majorOk || !minorOk) e.major = e.minor = -1;
    if (!e.mountPoint.startsWith(QLatin1Char('/'))) continue;
    result.append(e);
  }
  return result;
}

QList<MountEntry> MountTable::current() {
  {
    QMutexLocker lock(&installedLock);
    if (!installedText.isEmpty()) return parse(installedText);
  }
  QFile f(QStringLiteral("/proc/self/mountinfo"));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return parse(f.readAll());
}

void MountTable::installForTests(const QByteArray& text) {
  QMutexLocker lock(&installedLock);
  installedText = text;
}

std::optional<MountEntry> MountTable::mountOf(const QString& absolutePath) {
  if (!absolutePath.startsWith(QLatin1Char('/'))) return std::nullopt;
  std::optional<MountEntry> best;
  // Later lines mount over earlier ones at the same point, so the last wins.
  for (const MountEntry& e : current()) {
    if (!isAtElementBoundary(absolutePath, e.mountPoint)) continue;
    if (!best || e.mountPoint.size() >= best->mountPoint.size()) best = e;
  }
  return best;
}

}  // namespace platform

#pragma once
// The mounted file systems of this process (/proc/self/mountinfo). They stand
// in for drives: the mount point that holds a path is its "drive part", and a
// network file system (nfs, cifs, smb3, sshfs) makes a path a network path.

#include <QList>
#include <QString>

#include <optional>

namespace platform {

struct MountEntry {
  QString mountPoint;  // absolute, without trailing "/" except for "/" itself
  QString fsType;      // "ext4", "nfs4", "cifs", "fuse.sshfs" ...
  QString source;      // "/dev/sda1", "server:/export", "//server/share", "user@host:dir"
  // The device the mount's file system lives on ("8:17"); major 0 for file
  // systems without a block device (tmpfs, network, btrfs subvolumes ...).
  int major = -1;
  int minor = -1;

  bool isNetwork() const;
  // The server and the exported folder of a network mount as "//server/share"
  // (share may hold further "/"), or empty for a local file system.
  QString universalRoot() const;
};

class MountTable {
 public:
  // Parses the text of a mountinfo file; malformed lines are skipped.
  static QList<MountEntry> parse(const QByteArray& mountInfo);
  // The mounts of this process, read afresh on every call unless a table was
  // installed for tests.
  static QList<MountEntry> current();
  // Installs `text` as the mountinfo of this process; an empty text returns
  // to the real one.
  static void installForTests(const QByteArray& text);

  // The mount whose mount point holds `absolutePath` (the longest match at an
  // element boundary); none for a relative path.
  static std::optional<MountEntry> mountOf(const QString& absolutePath);
  static bool isNetworkFsType(const QString& fsType);
};

}  // namespace platform

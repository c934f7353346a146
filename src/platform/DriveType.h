#pragma once
// What kind of drive holds a path, with the numbers Windows gives drive
// types. The mount that holds the path is its drive; the block device under
// the mount's file system is followed in sysfs down to its disk, whose
// "removable" flag tells a stick or a card from a fixed disk. A USB hard disk
// does not set the flag and counts as fixed, as it does on Windows.

#include <QString>

namespace platform {

inline constexpr unsigned DRIVE_UNKNOWN = 0;
inline constexpr unsigned DRIVE_NO_ROOT_DIR = 1;  // no mount holds the path
inline constexpr unsigned DRIVE_REMOVABLE = 2;
inline constexpr unsigned DRIVE_FIXED = 3;
inline constexpr unsigned DRIVE_REMOTE = 4;   // nfs, cifs, sshfs ...
inline constexpr unsigned DRIVE_CDROM = 5;    // an optical drive (sr*)
inline constexpr unsigned DRIVE_RAMDISK = 6;  // tmpfs, ramfs

// The type of the drive that holds `path` (absolute; a path that does not
// exist yet is judged by the mount its name lies under).
unsigned GetDriveType(const QString& path);

// Where sysfs is read ("/sys" unless a test installed a tree of its own);
// an empty root returns to "/sys".
void SetSysfsRootForTests(const QString& root);

}  // namespace platform

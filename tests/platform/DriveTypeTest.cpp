/*
 * Checks how a path is sorted into the Windows drive types. The path leads to the mount that holds
 * it, the mount's device number to a sysfs entry, and that entry to the removable flag of the disk
 * below. Both inputs are replaced here, the mount table by text and sysfs by a folder tree of
 * links and small files. The last test uses the real system instead.
 */
#include "platform/DriveType.h"
#include "platform/MountTable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace platform;

namespace {

// A sysfs tree shaped like the kernel's: /dev/block/M:m links into
// /devices, partitions below their disk, device-mapper devices with slaves.
class FakeSysfs {
 public:
  FakeSysfs() { SetSysfsRootForTests(dir.path()); }
  // The destructor body runs before dir is destroyed, so the sysfs root no longer points at the
  // folder when it is deleted.
  ~FakeSysfs() { SetSysfsRootForTests(QString()); }

  // Creates the disk without a device number. A disk that is mounted directly also needs
  // wholeDisk, called afterwards because its link points at this folder.
  void disk(const QString& name, const char* removable) {
    const QString folder = devices(name);
    QDir().mkpath(folder);
    write(folder + QStringLiteral("/removable"), removable);
  }
  // The partition gets no removable file of its own, so the flag has to be looked up in the disk
  // folder above it.
  void partition(const QString& diskName, const QString& name, const QString& number) {
    const QString folder = devices(diskName) + QLatin1Char('/') + name;
    QDir().mkpath(folder);
    write(folder + QStringLiteral("/partition"), "1\n");
    link(number, folder);
  }
  void wholeDisk(const QString& name, const QString& number) { link(number, devices(name)); }
  // A slave with a slash, such as sdb/sdb1, is a partition on a PCI disk; one without, such as
  // dm-0, is another mapped device. The link in the slaves folder takes the last part of the name,
  // here sdb1.
  void mapped(const QString& name, const QString& number, const QStringList& slaves) {
    const QString folder = dir.filePath(QStringLiteral("devices/virtual/block/") + name);
    QDir().mkpath(folder + QStringLiteral("/slaves"));
    write(folder + QStringLiteral("/removable"), "0\n");  // the kernel says 0 for every dm device
    for (const QString& slave : slaves) {
      const QString target = slave.contains(QLatin1Char('/'))
                                 ? devices(slave)
                                 : dir.filePath(QStringLiteral("devices/virtual/block/") + slave);
      QFile::link(target, folder + QStringLiteral("/slaves/") + slave.section(QLatin1Char('/'), -1));
    }
    link(number, folder);
  }

 private:
  // "sdb" or "sdb/sdb1" under the PCI path.
  QString devices(const QString& name) const {
    return dir.filePath(QStringLiteral("devices/pci0000:00/block/") + name);
  }
  void link(const QString& number, const QString& target) {
    QDir().mkpath(dir.filePath(QStringLiteral("dev/block")));
    // QFile::link does not replace an existing entry, so each device number can be used once per
    // tree.
    ASSERT_TRUE(QFile::link(target, dir.filePath(QStringLiteral("dev/block/") + number)));
  }
  static void write(const QString& path, const char* text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
  }

  QTemporaryDir dir;
};

}  // namespace

TEST(DriveType, FollowsTheMountToItsDisksRemovableFlag) {
  FakeSysfs sysfs;
  sysfs.disk(QStringLiteral("sda"), "0\n");
  sysfs.partition(QStringLiteral("sda"), QStringLiteral("sda1"), QStringLiteral("8:1"));
  sysfs.disk(QStringLiteral("sdb"), "1\n");  // a stick
  sysfs.partition(QStringLiteral("sdb"), QStringLiteral("sdb1"), QStringLiteral("8:17"));
  sysfs.disk(QStringLiteral("sdc"), "0\n");  // a USB hard disk
  sysfs.partition(QStringLiteral("sdc"), QStringLiteral("sdc1"), QStringLiteral("8:33"));
  // The optical drive has the same flag as the stick, so the flag alone cannot tell the two apart.
  sysfs.disk(QStringLiteral("sr0"), "1\n");
  sysfs.wholeDisk(QStringLiteral("sr0"), QStringLiteral("11:0"));
  sysfs.disk(QStringLiteral("sdd"), "1\n");  // a card without partitions
  sysfs.wholeDisk(QStringLiteral("sdd"), QStringLiteral("8:48"));
  sysfs.mapped(QStringLiteral("dm-0"), QStringLiteral("254:0"), {QStringLiteral("sdb/sdb1")});
  // LVM on the encrypted stick.
  sysfs.mapped(QStringLiteral("dm-1"), QStringLiteral("254:1"), {QStringLiteral("dm-0")});
  // This device spans the stick and the fixed disk, and the expected answer is fixed: a single
  // removable disk below is not enough.
  sysfs.mapped(QStringLiteral("dm-2"), QStringLiteral("254:2"),
               {QStringLiteral("sdb/sdb1"), QStringLiteral("sda/sda1")});

  // The third field is the device number that names the link under dev/block: 8:17 leads to sdb1
  // and so to the flag of sdb. 259:3 has no link in the tree. Numbers with major 0 belong to no
  // block device, so those mounts have to be judged by other fields, such as the file system type.
  MountTable::installForTests(
      "20 1 8:1 / /home rw - ext4 /dev/sda1 rw\n"
      "21 1 8:17 / /media/anna/STICK rw - vfat /dev/sdb1 rw\n"
      "22 1 8:33 / /media/anna/Backup rw - ext4 /dev/sdc1 rw\n"
      "23 1 11:0 / /media/anna/CD rw - iso9660 /dev/sr0 ro\n"
      "24 1 8:48 / /media/anna/CARD rw - exfat /dev/sdd rw\n"
      "25 1 254:0 / /media/anna/Secret rw - ext4 /dev/mapper/luks-1 rw\n"
      "26 1 254:1 / /media/anna/Volume rw - ext4 /dev/mapper/vg-data rw\n"
      "27 1 254:2 / /srv/span rw - ext4 /dev/mapper/span rw\n"
      "28 1 259:3 / /opt/nvme rw - ext4 /dev/nvme0n1p3 rw\n"
      "29 1 0:45 / /srv/sub rw - btrfs /dev/sda1 rw\n"
      "30 1 0:50 / /mnt/nas rw - nfs4 nas:/export rw\n"
      "31 1 0:51 / /mnt/share rw - cifs //nas/share rw\n"
      "32 1 0:52 / /run/user/1000 rw - tmpfs tmpfs rw\n"
      "33 1 0:53 / /mnt/ram rw - ramfs ramfs rw\n");

  struct Case {
    const char* path;
    unsigned type;
  };
  // Folders that do not exist yet take the type of the mount that would hold them, as with the
  // export folder on the stick. The table has no mount for "/", so /var/elsewhere belongs to none.
  const Case cases[] = {
      {"/home/anna/Dokumente", DRIVE_FIXED},
      {"/media/anna/STICK", DRIVE_REMOVABLE},
      {"/media/anna/STICK/Export/noch nicht da", DRIVE_REMOVABLE},
      {"/media/anna/Backup/Export", DRIVE_FIXED},
      {"/media/anna/CD", DRIVE_CDROM},
      {"/media/anna/CARD/Export", DRIVE_REMOVABLE},
      {"/media/anna/Secret/Export", DRIVE_REMOVABLE},
      {"/media/anna/Volume", DRIVE_REMOVABLE},
      {"/srv/span", DRIVE_FIXED},
      {"/opt/nvme", DRIVE_FIXED},  // a device sysfs does not know
      {"/srv/sub", DRIVE_FIXED},
      {"/mnt/nas/Export", DRIVE_REMOTE},
      {"/mnt/share", DRIVE_REMOTE},
      {"/run/user/1000/zahlora", DRIVE_RAMDISK},
      {"/mnt/ram", DRIVE_RAMDISK},
      {"/var/elsewhere", DRIVE_NO_ROOT_DIR},  // no mount holds it
      {"relative/Export", DRIVE_NO_ROOT_DIR},
      {"", DRIVE_NO_ROOT_DIR},
  };
  for (const Case& c : cases) EXPECT_EQ(GetDriveType(QString::fromUtf8(c.path)), c.type) << c.path;
  // The next test asks about the real mounts, so the lines above must not stay installed.
  MountTable::installForTests({});
}

TEST(DriveType, TheRealMountTableGivesThisProcessesRootADrive) {
  const unsigned type = GetDriveType(QStringLiteral("/"));
  // What the root lies on differs between machines, so the test only excludes the two answers that
  // mean no drive was found.
  EXPECT_NE(type, DRIVE_NO_ROOT_DIR);
  EXPECT_NE(type, DRIVE_UNKNOWN);
}

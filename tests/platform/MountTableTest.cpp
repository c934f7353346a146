/*
 * Feeds sample Linux mountinfo lines to the parser, then installs the same text as the table that
 * path lookups use.
 */
#include "platform/MountTable.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(MountTable, ParsesMountInfoWithEscapesAndOptionalFields) {
  const QByteArray text =
      "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
      "40 22 0:50 / /media/my\\040disk rw - vfat /dev/sdb1 rw\n"
      "41 22 0:51 / /mnt/nas rw shared:7 master:2 - cifs //nas/share rw\n"
      "42 22 0:52 / /mnt/nfs rw - nfs4 files:/export/data/ rw\n"
      "43 22 0:53 / /mnt/ssh rw - fuse.sshfs anna@host:backup rw\n"
      "broken line\n";
  // The sixth line lacks the fields of a mount entry and is skipped without spoiling the others.
  const QList<MountEntry> mounts = MountTable::parse(text);
  ASSERT_EQ(mounts.size(), 5);
  EXPECT_EQ(mounts[1].mountPoint, QStringLiteral("/media/my disk"));
  EXPECT_EQ(mounts[2].fsType, QStringLiteral("cifs"));
  EXPECT_FALSE(mounts[0].isNetwork());
  EXPECT_EQ(mounts[0].universalRoot(), QString());
  EXPECT_EQ(mounts[2].universalRoot(), QStringLiteral("//nas/share"));
  // The colon of an NFS or sshfs source becomes a slash, a trailing slash goes, and so does the
  // user before the at sign.
  EXPECT_EQ(mounts[3].universalRoot(), QStringLiteral("//files/export/data"));
  EXPECT_EQ(mounts[4].universalRoot(), QStringLiteral("//host/backup"));

  MountTable::installForTests(text);
  EXPECT_EQ(MountTable::mountOf(QStringLiteral("/media/my disk/x"))->mountPoint, QStringLiteral("/media/my disk"));
  // A mount point must match whole path components, so this longer name falls back to the root
  // mount.
  EXPECT_EQ(MountTable::mountOf(QStringLiteral("/media/my diskette"))->mountPoint, QStringLiteral("/"));
  EXPECT_FALSE(MountTable::mountOf(QStringLiteral("relative")).has_value());
  MountTable::installForTests({});
}

/*
 * Compares folder, path and network helpers with tables of inputs and expected results, and then
 * with folders made for the test. The special folders are expected at the XDG paths of the user
 * who runs the tests, so the expectations follow that environment. The network case installs a
 * mount table of its own and has to remove it at the end, since path checks in later tests would
 * ask it too.
 */
#include "common/shell/Nuvex.h"
#include "common/files/FileTestSupport.h"
#include "platform/MountTable.h"
#include "platform/XdgFolders.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace xdg = platform::xdg;

TEST(SpecialFolders, KindsMapToTheXdgFoldersAndVirtualKindsHaveNone) {
  const QString home = xdg::homeDir();
  struct Case {
    TVantoShellFolder kind;
    QString expected;
  };
  // A kind without a folder here gives an empty path and no error, so a caller has to test for
  // that before appending a name.
  const Case cases[] = {
      {SF_APPDATA, xdg::dataHome()},
      {SF_LOCAL_APPDATA, xdg::stateHome()},
      {SF_INTERNET_CACHE, xdg::cacheHome()},
      {SF_DESKTOP, home + QStringLiteral("/Desktop")},
      {SF_DESKTOPDIRECTORY, home + QStringLiteral("/Desktop")},
      {SF_PERSONAL, home + QStringLiteral("/Documents")},
      {SF_MYPICTURES, home + QStringLiteral("/Pictures")},
      {SF_TEMPLATES, home + QStringLiteral("/Templates")},
      {SF_STARTMENU, xdg::dataHome() + QStringLiteral("/applications")},
      {SF_STARTUP, xdg::configHome() + QStringLiteral("/autostart")},
      {SF_COMMON_APPDATA, QStringLiteral("/var/lib")},
      {SF_PROGRAM_FILES, QStringLiteral("/opt")},
      {SF_PROGRAM_FILESX86, QStringLiteral("/opt")},  // falls back to the plain kind
      {SF_FILESYSTEMFOLDER, QString()},
      {SF_DRIVES, QString()},
      {SF_CONTROLS, QString()},
      {SF_NETWORK, QString()},
      {SF_BITBUCKET, QString()},
      {SF_WINDOWS, QString()},
      {SF_SYSTEM, QString()},
      {SF_SYSTEMX86, QString()},
      {SF_INVALID, QString()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetSpecialFolderPath(c.kind), c.expected) << qPrintable(ShellFolderName(c.kind));
  }
  EXPECT_EQ(ShellFolderName(SF_COMMON_APPDATA), QStringLiteral("SF_COMMON_APPDATA"));
  EXPECT_EQ(ShellFolderCsidl(SF_APPDATA), 26);
  EXPECT_EQ(GetWindowsFolder(), QString());
  // This path and the temporary folder end with a slash, unlike results above such as /opt, so a
  // name can be appended directly.
  EXPECT_EQ(GetUserProfilePath(), home + QLatin1Char('/'));
  EXPECT_TRUE(GetTempFolder().endsWith(QLatin1Char('/')));
}

TEST(PathPredicates, TheNetworkFormAndDriveRoots) {
  struct Case {
    const char* path;
    bool unc;
    bool server;
    bool root;
  };
  // The answers do not exclude each other: //srv/share is a UNC path and a root, and //srv/ is a
  // UNC path and a server. /proc is a root because Linux mounts it separately.
  const Case cases[] = {
      {"//srv/share/dir", true, false, false},
      {"//srv/share", true, false, true},
      {"//srv/share/", true, false, true},
      {"//srv", false, true, false},
      {"//srv/", true, true, false},  // a further "/" makes it UNC, as on Windows
      {"/", false, false, true},
      {"/proc", false, false, true},
      {"/usr/share", false, false, false},
      {"", false, false, false},
      {"relative/x", false, false, false},
  };
  for (const auto& c : cases) {
    const QString p = QString::fromUtf8(c.path);
    EXPECT_EQ(IsUNCPath(p), c.unc) << c.path;
    EXPECT_EQ(IsUNCServerPath(p), c.server) << c.path;
    EXPECT_EQ(IsDriveRoot(p), c.root) << c.path;
  }
  // A closing slash makes no difference, but letter case does.
  EXPECT_TRUE(SamePath(QStringLiteral("/a/b/"), QStringLiteral("/a/b")));
  EXPECT_FALSE(SamePath(QStringLiteral("/a/B"), QStringLiteral("/a/b")));
  EXPECT_TRUE(StartsWithText(QStringLiteral("Recycler"), QStringLiteral("RECY")));
  // An empty prefix does not match, whereas QString::startsWith would say true.
  EXPECT_FALSE(StartsWithText(QStringLiteral("x"), QString()));
  EXPECT_TRUE(IsStrictSubPath(QStringLiteral("/a"), QStringLiteral("/a/b")));
  // /ab begins with the text /a but does not lie below it; the match has to end at a slash.
  EXPECT_FALSE(IsStrictSubPath(QStringLiteral("/a"), QStringLiteral("/ab")));
  // Positions count from 1 and 0 means not found. From position 3 the search passes over the b at
  // 2 and finds the one at 4.
  EXPECT_EQ(PosFrom(QStringLiteral("b"), QStringLiteral("abcb"), 3), 4);
  EXPECT_EQ(PosFrom(QStringLiteral("x"), QStringLiteral("abcb"), 1), 0);
  EXPECT_THROW(ForceDirectoriesEx(QString()), ENuvexError);
}

TEST(PathPredicates, ForceDirectoriesExCreatesEveryLevelButNeverAcceptsAFile) {
  QTemporaryDir dir;
  const QString deep = dir.filePath(QStringLiteral("a/b/c/"));
  EXPECT_TRUE(ForceDirectoriesEx(deep));
  EXPECT_TRUE(QFileInfo(deep).isDir());
  EXPECT_TRUE(ForceDirectoriesEx(deep)) << "an existing folder";
  ASSERT_TRUE(filetest::writeFile(dir.filePath(QStringLiteral("file"))));
  // A file in the way, as the last level or an earlier one, gives false. The empty path in the
  // test above throws instead.
  EXPECT_FALSE(ForceDirectoriesEx(dir.filePath(QStringLiteral("file"))));
  EXPECT_FALSE(ForceDirectoriesEx(dir.filePath(QStringLiteral("file/below"))));
}

TEST(PathPredicates, NetworkPathsComeFromTheMountTable) {
  QTemporaryDir dir;
  const QString nfs = dir.filePath(QStringLiteral("nfs"));
  // Nothing is really mounted. Paths under nfs match both lines, and the deeper one decides, which
  // makes them network paths; the temporary folder itself matches just the ext4 root.
  platform::MountTable::installForTests(filetest::mountLine(1, QStringLiteral("/"), QStringLiteral("ext4"), QStringLiteral("/dev/sda1")) +
                                        filetest::mountLine(2, nfs, QStringLiteral("nfs4"), QStringLiteral("files:/export")));
  EXPECT_TRUE(IsNetworkPath(nfs + QStringLiteral("/a/b")));
  EXPECT_TRUE(IsDriveRoot(nfs + QStringLiteral("/")));
  EXPECT_EQ(GetDrivePart(nfs + QStringLiteral("/a")), nfs);
  EXPECT_FALSE(IsNetworkPath(dir.path()));
  // The leading // is enough here, without a line in the table.
  EXPECT_TRUE(IsNetworkPath(QStringLiteral("//srv/share/x")));
  platform::MountTable::installForTests({});
}

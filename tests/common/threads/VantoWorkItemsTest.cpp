/*
 * These tests measure small trees with the folder size work item, run directly on the calling
 * thread without a pool. Each one builds files and links, calls DoWork through the helper measure
 * and compares size, files and folders in one go. The start folder counts as a folder itself. One
 * case needs a user without root's rights and starts a child process for that when the tests run
 * as root.
 */
#include "common/threads/VantoWorkItems.h"

#include "common/files/FileTestSupport.h"
#include "support/ChildProcess.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace {

struct Totals {
  qint64 size;
  int files;
  int folders;
  bool operator==(const Totals&) const = default;
};

// GoogleTest prints a value through this operator, so a failed comparison shows the three numbers
// instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Totals& t) {
  return os << "{size " << t.size << ", files " << t.files << ", folders " << t.folders << "}";
}

Totals measure(const QString& path, bool followLinks, bool recursive = true) {
  TVantoFolderSizeWorkItem item(path, recursive, followLinks);
  item.DoWork();
  return {item.Size(), item.FileCount(), item.FolderCount()};
}

// Missing parent folders are created first, so a test can name a deep file without building the
// way to it.
bool write(const QString& path, qint64 bytes) {
  return QDir().mkpath(QFileInfo(path).path()) && filetest::writeFile(path, QByteArray(bytes, 'x'));
}

class FolderSize : public ::testing::Test {
 protected:
  QString in(const QString& relative) const { return dir_.filePath(relative); }
  QTemporaryDir dir_;
};

TEST_F(FolderSize, CountsFilesAndFoldersAndSkipsALinkInsideTheTree) {
  ASSERT_TRUE(write(in("root/a.txt"), 5));
  ASSERT_TRUE(write(in("root/sub/b.txt"), 7));
  ASSERT_TRUE(write(in("root/sub/deeper/c.txt"), 11));
  ASSERT_TRUE(QFile::link(in("root/sub"), in("root/inner-link")));

  for (bool follow : {false, true}) {
    // 5 + 7 + 11 = 23 bytes; the folders are root, sub and deeper. With links followed the result
    // is the same, because the link leads to sub, which is counted once.
    EXPECT_EQ(measure(in("root"), follow), (Totals{23, 3, 3})) << "follow " << follow;
    EXPECT_EQ(measure(in("root/"), follow), (Totals{23, 3, 3})) << "follow " << follow;
  }
  EXPECT_EQ(measure(in("root/a.txt"), false), (Totals{5, 1, 0}));
  // Without recursion the folder counts, but not even the files directly inside it do.
  EXPECT_EQ(measure(in("root"), false, /*recursive=*/false), (Totals{0, 0, 1}));
  EXPECT_EQ(measure(in("missing"), true), (Totals{0, 0, 0}));
  EXPECT_EQ(measure(QStringLiteral("/"), false, /*recursive=*/false), (Totals{0, 0, 1}));
}

// Links back to the root, to an ancestor (absolute and relative), and a broken
// one: no endless walk, and each folder counted once.
TEST_F(FolderSize, LinksToTheRootOrAnAncestorAreWalkedOnceAndBrokenLinksSkipped) {
  ASSERT_TRUE(write(in("p/side.txt"), 3));
  ASSERT_TRUE(write(in("p/r/f.txt"), 2));
  ASSERT_TRUE(write(in("p/r/x/g.txt"), 4));
  ASSERT_TRUE(QFile::link(in("p/r"), in("p/r/toRoot")));
  // A relative target starts at the folder that holds the link: x/up leads to r, and r/toParent
  // leads to p.
  ASSERT_EQ(::symlink("..", QFile::encodeName(in("p/r/x/up")).constData()), 0);
  ASSERT_EQ(::symlink("..", QFile::encodeName(in("p/r/toParent")).constData()), 0);
  ASSERT_TRUE(QFile::link(in("nothing"), in("p/r/broken")));

  // Following: r, x and the parent p (through toParent); side.txt once.
  EXPECT_EQ(measure(in("p/r"), true), (Totals{9, 3, 3}));
  // Without following, f.txt and g.txt give 2 + 4 = 6 bytes in r and x. Following adds the parent
  // p and its side.txt, hence 9 bytes.
  EXPECT_EQ(measure(in("p/r"), false), (Totals{6, 2, 2}));
  // A relative link is returned as a full, cleaned path; a path that is no link gives an empty
  // string.
  EXPECT_EQ(GetReparsePointTarget(in("p/r/x/up")), QDir::cleanPath(in("p/r")));
  EXPECT_EQ(GetReparsePointTarget(in("p/r/f.txt")), QString());
}

TEST_F(FolderSize, ATerminatedScanKeepsWhatItCounted) {
  ASSERT_TRUE(write(in("root/a.txt"), 5));
  TVantoFolderSizeWorkItem item(in("root"), true, false);
  item.Terminate();
  item.DoWork();
  // The start folder is counted before the request to stop is looked at, its content after it. The
  // item's path has gained a trailing "/".
  EXPECT_EQ((Totals{item.Size(), item.FileCount(), item.FolderCount()}), (Totals{0, 0, 1}));
  EXPECT_EQ(item.Path(), in("root/"));
}

// Child: measures a tree as the unprivileged user "nobody" (root reads every folder).
int measureAsNobody(const QStringList& args) {
  // The exit codes keep a wrong call (2) apart from a refused change of user (3); the parent shows
  // the code when it differs from 0.
  if (args.size() != 1) return 2;
  // The group has to change first: once the user is no longer root, the process may not change its
  // group.
  if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 3;
  const Totals t = measure(args[0], false);
  std::printf("%lld %d %d\n", static_cast<long long>(t.size), t.files, t.folders);
  return 0;
}
ZAHLORA_TEST_CHILD("folder-size-as-nobody", measureAsNobody);

TEST_F(FolderSize, AnUnreadableFolderCountsWithoutItsContent) {
  ASSERT_TRUE(write(in("root/open/h.txt"), 1));
  ASSERT_TRUE(write(in("root/closed/secret.txt"), 100));
  // Without permissions the folder can be seen from its parent but not listed. The test restores
  // them at the end so that the temporary folder can be deleted.
  ASSERT_TRUE(QFile::setPermissions(in("root/closed"), QFileDevice::Permissions()));
  // One byte from h.txt; root, open and closed make three folders, the unreadable one included.
  const Totals expected{1, 1, 3};
  if (::geteuid() != 0) {
    EXPECT_EQ(measure(in("root"), false), expected);
  } else {
    // A temporary folder is open to its owner alone, so the child could not even reach the tree.
    // The closed folder is left out on purpose of this loop, or its file would be counted.
    for (const QString& folder : {dir_.path(), in("root"), in("root/open")}) ::chmod(QFile::encodeName(folder).constData(), 0755);
    ::chmod(QFile::encodeName(in("root/open/h.txt")).constData(), 0644);
    QProcess child;
    testsupport::startChild(child, QStringLiteral("folder-size-as-nobody"), {in("root")});
    ASSERT_TRUE(child.waitForFinished(30000));
    ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardError().constData();
    EXPECT_EQ(child.readAllStandardOutput().trimmed(), QByteArray("1 1 3"));
  }
  ::chmod(QFile::encodeName(in("root/closed")).constData(), 0700);
}

}  // namespace

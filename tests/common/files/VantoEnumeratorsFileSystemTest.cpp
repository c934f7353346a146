/*
 * Walks real folder trees with a file system enumerator and checks names, attributes, patterns,
 * error codes and the rules for entering links. An enumerator starts before its first entry: Next
 * moves on and the getters then describe the current entry, while GetEnumerator opens the level
 * below it. Objects made by CreateForObject already stand on their entry. The link test also
 * installs a mount table to put folders on different drives, and removes it at the end.
 */
#include "common/files/FileTestSupport.h"
#include "common/files/VantoEnumeratorsFileSystem.h"
#include "common/shell/NuvexImageList.h"
#include "common/support/Exceptions.h"
#include "platform/MountTable.h"
#include "platform/WinError.h"

#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using filetest::writeFile;

namespace {

// Consumes the enumerator from where it stands. The names are sorted because the file system gives
// no fixed order.
QStringList namesOf(TFileSystemEnumerator& e) {
  QStringList names;
  while (e.Next()) names << e.GetObjectName();
  names.sort();
  return names;
}

// Gives 0 when nothing was thrown. Other exception types pass through and fail the test.
int codeOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EVantoOSError& e) {
    return e.ErrorCode();
  }
  return 0;
}

}  // namespace

TEST(FileSystemEnumerator, WalksOneLevelWithWindowsAttributes) {
  QTemporaryDir dir;
  ASSERT_TRUE(writeFile(dir.filePath(QStringLiteral("plain.txt")), "12345"));
  ASSERT_TRUE(writeFile(dir.filePath(QStringLiteral(".hidden"))));
  ASSERT_TRUE(writeFile(dir.filePath(QStringLiteral("ro.txt"))));
  ::chmod(QFile::encodeName(dir.filePath(QStringLiteral("ro.txt"))).constData(), 0444);
  ASSERT_TRUE(writeFile(dir.filePath(QStringLiteral("sub/deep.txt"))));
  // A link to a folder, which must report itself as both folder and link.
  ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("sub")), dir.filePath(QStringLiteral("dirlink"))));
  QFile sparse(dir.filePath(QStringLiteral("sparse.bin")));
  // Growing the file to 4 MiB without writing leaves a hole with no disk space behind it. Such a
  // sparse file is what the enumerator reports as compressed.
  ASSERT_TRUE(sparse.open(QIODevice::WriteOnly) && sparse.resize(4 << 20));
  sparse.close();

  TFileSystemEnumerator e(dir.path(), 0);  // no trailing "/"
  QSet<QString> seen;
  // Each attribute is compared with the names that should have it, so a flag that is wrongly set
  // on another entry fails too.
  while (e.Next()) {
    const QString name = e.GetObjectName();
    seen.insert(name);
    EXPECT_EQ(e.GetFullPath(), dir.path() + QLatin1Char('/') + name);
    EXPECT_EQ(e.IsHidden(), name == QLatin1String(".hidden")) << qPrintable(name);
    EXPECT_EQ(e.IsReadOnly(), name == QLatin1String("ro.txt")) << qPrintable(name);
    EXPECT_EQ(e.IsFolder(), name == QLatin1String("sub") || name == QLatin1String("dirlink")) << qPrintable(name);
    EXPECT_EQ(e.IsLink(), name == QLatin1String("dirlink")) << qPrintable(name);
    EXPECT_EQ(e.IsCompressed(), name == QLatin1String("sparse.bin")) << qPrintable(name);
    if (name == QLatin1String("plain.txt")) {
      EXPECT_EQ(e.GetSize(), 5);
      // The whole value is compared, so no further attribute bit may be set.
      EXPECT_EQ(e.GetAttributes(), 0x80u);
      EXPECT_FALSE(IsFileTimeEmpty(e.LastChangeDate()));
      EXPECT_FALSE(e.GetOwner().isEmpty());
      EXPECT_GE(e.GetImageIndex(), 0);
    }
  }
  // Also shows what must be absent: the dot entries, and deep.txt from the level below.
  EXPECT_EQ(seen, (QSet<QString>{QStringLiteral("plain.txt"), QStringLiteral(".hidden"), QStringLiteral("ro.txt"),
                                 QStringLiteral("sub"), QStringLiteral("dirlink"), QStringLiteral("sparse.bin")}));
  EXPECT_TRUE(e.Next()) << "a further Next starts over";
  // The separator missing from the constructor's path has been added.
  EXPECT_EQ(e.GetEnumeratedPath(), dir.path() + QLatin1Char('/'));
}

TEST(FileSystemEnumerator, PatternsEmptyFoldersAndSingleObjects) {
  QTemporaryDir dir;
  ASSERT_TRUE(writeFile(dir.filePath(QStringLiteral("a.txt")), "abc"));
  ASSERT_TRUE(writeFile(dir.filePath(QStringLiteral("b.txt"))));
  ASSERT_TRUE(writeFile(dir.filePath(QStringLiteral("c.xml"))));
  QDir(dir.path()).mkdir(QStringLiteral("empty"));

  TFileSystemEnumerator txt(dir.filePath(QStringLiteral("*.txt")), 0);
  EXPECT_EQ(namesOf(txt), (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
  TFileSystemEnumerator one(dir.filePath(QStringLiteral("?.xml")), 0);
  // Needed before the path is read, as the enumerator does not yet stand on an entry.
  ASSERT_TRUE(one.Next());
  EXPECT_EQ(one.GetFullPath(), dir.filePath(QStringLiteral("c.xml")));

  // An existing folder without entries just ends the walk and raises nothing.
  TFileSystemEnumerator empty(dir.filePath(QStringLiteral("empty")), 0);
  EXPECT_FALSE(empty.Next());
  TFileSystemEnumerator emptyAll(dir.filePath(QStringLiteral("empty/*")), 0);
  EXPECT_FALSE(emptyAll.Next()) << "\"*\" matches the dot entries, so nothing is missing";

  // A pattern without a match raises an error instead of returning false. The lambda holds both
  // construction and Next, so the code is caught whichever of them throws.
  EXPECT_EQ(codeOf([&] { TFileSystemEnumerator(dir.filePath(QStringLiteral("*.doc")), 0).Next(); }),
            platform::ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(codeOf([&] { TFileSystemEnumerator(dir.filePath(QStringLiteral("nope/")), 0).Next(); }),
            platform::ERROR_PATH_NOT_FOUND);
  // The folder exists and just the name is missing. In the next check the folder "x" is missing
  // too, which gives the path error instead.
  EXPECT_EQ(codeOf([&] { TFileSystemEnumerator::CreateForObject(dir.filePath(QStringLiteral("nope.txt")), false); }),
            platform::ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(codeOf([&] { TFileSystemEnumerator::CreateForObject(dir.filePath(QStringLiteral("x/nope.txt")), false); }),
            platform::ERROR_PATH_NOT_FOUND);
  EXPECT_THROW(TFileSystemEnumerator(QString(), 0), EInvalidParmeterException);

  // The getters work here without a call to Next, and the first Next already reports the end.
  const auto single = TFileSystemEnumerator::CreateForObject(dir.filePath(QStringLiteral("a.txt")), false);
  EXPECT_EQ(single->GetFullPath(), dir.filePath(QStringLiteral("a.txt")));
  EXPECT_EQ(single->GetSize(), 3);
  EXPECT_FALSE(single->Next());
}

TEST(FileSystemEnumerator, LinksAreDescendedOnlyByTheLoopRules) {
  QTemporaryDir dir;
  const QString top = dir.filePath(QStringLiteral("top"));
  ASSERT_TRUE(writeFile(dir.filePath(QStringLiteral("outside/o.txt"))));
  // The level holds one real folder and two links: "away" leads out of top, "inside" back into it.
  ASSERT_TRUE(writeFile(top + QStringLiteral("/real/r.txt")));
  ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("outside")), top + QStringLiteral("/away")));
  ASSERT_TRUE(QFile::link(top + QStringLiteral("/real"), top + QStringLiteral("/inside")));
  // Starts from the beginning, so one enumerator can be searched repeatedly. Null means either
  // that the entry was not entered or that it was not found, so the names passed in must exist.
  const auto childOf = [](TFileSystemEnumerator& e, const QString& name) {
    e.Reset();
    while (e.Next()) {
      if (e.GetObjectName() == name) return e.GetEnumerator();
    }
    return std::shared_ptr<IHierarchicalEnumerator>();
  };

  TFileSystemEnumerator plain(top, 0);
  EXPECT_NE(childOf(plain, QStringLiteral("real")), nullptr);
  EXPECT_EQ(childOf(plain, QStringLiteral("away")), nullptr) << "links are not followed";

  // A level without any real folder is followed through its links.
  const QString onlyLinks = dir.filePath(QStringLiteral("onlylinks"));
  QDir().mkpath(onlyLinks);
  ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("outside")), onlyLinks + QStringLiteral("/l")));
  TFileSystemEnumerator linksOnly(onlyLinks, 0);
  const auto followed = childOf(linksOnly, QStringLiteral("l"));
  ASSERT_NE(followed, nullptr);
  // The new level starts before its first entry, like any other enumerator.
  ASSERT_TRUE(followed->Next());
  EXPECT_EQ(followed->GetObjectName(), QStringLiteral("o.txt"));

  // Following links below a start folder on its own drive: a target on the
  // same drive is not entered, one on another drive is.
  platform::MountTable::installForTests(filetest::mountLine(1, QStringLiteral("/"), QStringLiteral("ext4"), QStringLiteral("/dev/a")) +
                                        filetest::mountLine(2, top, QStringLiteral("ext4"), QStringLiteral("/dev/b")));
  // By the table, top lies on another drive than "outside", which belongs to the root mount.
  TFileSystemEnumerator follow(top, heoFollowLinks);
  const auto real = childOf(follow, QStringLiteral("real"));
  ASSERT_NE(real, nullptr);
  // Searching this level needs the concrete type. The pointer is valid as long as "real" holds the
  // object.
  auto* realLevel = static_cast<TFileSystemEnumerator*>(real.get());
  // Both links are made after the level was opened; childOf resets it first, so they are still
  // found.
  ASSERT_TRUE(QFile::link(top + QStringLiteral("/real"), top + QStringLiteral("/real/loop")));
  ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("outside")), top + QStringLiteral("/real/far")));
  EXPECT_EQ(childOf(*realLevel, QStringLiteral("loop")), nullptr) << "a link back into the drive";
  EXPECT_NE(childOf(*realLevel, QStringLiteral("far")), nullptr) << "a link to another drive";
  // Takes the test's drives away again, as later tests would otherwise see them.
  platform::MountTable::installForTests({});
}

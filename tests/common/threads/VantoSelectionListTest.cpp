#include "common/threads/VantoSelectionList.h"

#include "common/files/FileTestSupport.h"
#include "common/files/VantoFileUtils.h"
#include "platform/LastError.h"
#include "platform/WinError.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

namespace {

using FileAccess::FILE_ATTRIBUTE_DIRECTORY;
using FileAccess::FILE_ATTRIBUTE_REPARSE_POINT;

class FileLookUp : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(filetest::writeFile(path(QStringLiteral("a.txt")), "12345"));
    ASSERT_TRUE(filetest::writeFile(path(QStringLiteral("b.txt"))));
    ASSERT_TRUE(filetest::writeFile(path(QStringLiteral("star*.txt")), "literal"));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("folder"))));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("folder")), path(QStringLiteral("link"))));
  }
  QString path(const QString& name) const { return dir_.filePath(name); }
  QTemporaryDir dir_;
};

TEST(MakeLongPath, EveryPathIsItsOwnLongForm) {
  for (const QString& p : {QStringLiteral("/home/user/file.txt"), QStringLiteral("//server/share/x"),
                           QStringLiteral("relative/path"), QString()}) {
    EXPECT_EQ(MakeLongPath(p), p);
  }
}

TEST_F(FileLookUp, FindsTheObjectWithItsAttributesSizeAndName) {
  TWin32FindData data;
  TFindHandle handle = TVantoSelectionList::FindFirstFile(path(QStringLiteral("a.txt")), data);
  ASSERT_TRUE(handle.IsValid());
  EXPECT_EQ(data.cFileName, QStringLiteral("a.txt"));
  EXPECT_EQ(data.nFileSize, 5);
  EXPECT_EQ(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
  EXPECT_FALSE(FindNextFile(handle, data));  // a literal name finds one object
  EXPECT_EQ(platform::GetLastError(), platform::ERROR_NO_MORE_FILES);

  // A link to a folder is reported as a folder and a link, not followed.
  handle = TVantoSelectionList::FindFirstFile(path(QStringLiteral("link")), data);
  ASSERT_TRUE(handle.IsValid());
  EXPECT_EQ(data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT),
            FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT);
}

TEST_F(FileLookUp, APatternWalksEveryMatchWhileALiteralNameWins) {
  TWin32FindData data;
  TFindHandle handle = TVantoSelectionList::FindFirstFile(path(QStringLiteral("?.txt")), data);
  ASSERT_TRUE(handle.IsValid());
  std::set<QString> names{data.cFileName};
  while (FindNextFile(handle, data)) names.insert(data.cFileName);
  EXPECT_EQ(names, (std::set<QString>{QStringLiteral("a.txt"), QStringLiteral("b.txt")}));

  // "star*.txt" exists under that very name, so it is not read as a pattern.
  handle = TVantoSelectionList::FindFirstFile(path(QStringLiteral("star*.txt")), data);
  ASSERT_TRUE(handle.IsValid());
  EXPECT_EQ(data.nFileSize, 7);
  EXPECT_FALSE(FindNextFile(handle, data));

  EXPECT_FALSE(TVantoSelectionList::FindFirstFile(path(QStringLiteral("*.none")), data).IsValid());
  EXPECT_FALSE(TVantoSelectionList::FindFirstFile(path(QStringLiteral("missing/*.txt")), data).IsValid());
}

TEST_F(FileLookUp, NothingFoundGivesAnInvalidHandleAndTheReason) {
  TWin32FindData data;
  TFindHandle handle = TVantoSelectionList::FindFirstFile(path(QStringLiteral("missing")), data);
  EXPECT_FALSE(handle.IsValid());
  EXPECT_EQ(platform::GetLastError(), platform::ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(FindNextFile(handle, data));
  EXPECT_FALSE(TVantoSelectionList::FindFirstFile(QString(), data).IsValid());
}

TEST_F(FileLookUp, IsFileAndIsFolder) {
  struct Case {
    QString path;
    bool isFile;
    bool isFolder;
  };
  const Case cases[] = {
      {path(QStringLiteral("a.txt")), true, false},
      {path(QStringLiteral("a.txt/")), false, false},
      {path(QStringLiteral("folder")), false, true},
      {path(QStringLiteral("folder/")), false, true},  // looked up without its "/"
      {path(QStringLiteral("link")), false, true},
      {path(QStringLiteral("missing")), false, false},
      {QStringLiteral("/"), false, true},               // a drive root, not looked up
      {QStringLiteral("//server/share"), false, true},  // a share root, unreachable or not
      {QString(), false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TVantoSelectionList::IsFile(c.path), c.isFile) << c.path.toStdString();
    EXPECT_EQ(TVantoSelectionList::IsFolder(c.path), c.isFolder) << c.path.toStdString();
  }
}

TEST(GetParentPathFromPath, TheFolderPartOfThePathWithoutItsTrailingSlash) {
  const std::pair<QString, QString> cases[] = {
      {QStringLiteral("/a/b/c.txt"), QStringLiteral("/a/b/")},
      {QStringLiteral("/a/b/"), QStringLiteral("/a/")},
      {QStringLiteral("/a"), QStringLiteral("/")},
      {QStringLiteral("/"), QStringLiteral("/")},
      {QStringLiteral("name"), QString()},
      {QString(), QString()},
  };
  for (const auto& [in, expected] : cases) {
    EXPECT_EQ(TVantoSelectionList::GetParentPathFromPath(in), expected) << in.toStdString();
  }
}

}  // namespace

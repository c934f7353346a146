/*
 * These tests run path look-up and the selection model against real files in a temporary folder.
 * The look-up part opens a find handle, walks it with FindNextFile and reads the reason for an end
 * or a failure from GetLastError straight afterwards. The selection part adds and removes paths
 * and then reads entries, states and totals. A folder's total is computed by the global pool and
 * reaches the list through calls run on the main thread, so a test has to pump until the pool is
 * idle before it reads totals. The pool therefore has to exist before the first folder is added
 * and is freed after the list is cleared.
 */
#include "common/threads/VantoSelectionList.h"

#include "ThreadTestSupport.h"
#include "common/shell/ShellLink.h"
#include "common/threads/ThreadPool.h"

#include "common/files/FileTestSupport.h"
#include "common/files/VantoFileUtils.h"
#include "platform/LastError.h"
#include "platform/WinError.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

namespace {

using FileAccess::FILE_ATTRIBUTE_DIRECTORY;
using FileAccess::FILE_ATTRIBUTE_REPARSE_POINT;

// The tests count on this tree: a.txt holds 5 bytes, two names fit "?.txt", one file has a "*" in
// its real name, and one link leads to a folder. A failed ASSERT in SetUp keeps the test body from
// running on half a tree.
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
    // The empty path is covered too: it comes back empty and is not turned into a folder or a
    // root.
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
  // The error is read right after the call that set it, as a later call may overwrite it. This
  // value tells a search that ran out from one that failed.
  EXPECT_EQ(platform::GetLastError(), platform::ERROR_NO_MORE_FILES);

  // A link to a folder is reported as a folder and a link, not followed.
  handle = TVantoSelectionList::FindFirstFile(path(QStringLiteral("link")), data);
  ASSERT_TRUE(handle.IsValid());
  // Comparing with both flags together demands that both are set; a plain non-zero test would pass
  // with one of them.
  EXPECT_EQ(data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT),
            FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT);
}

TEST_F(FileLookUp, APatternWalksEveryMatchWhileALiteralNameWins) {
  TWin32FindData data;
  TFindHandle handle = TVantoSelectionList::FindFirstFile(path(QStringLiteral("?.txt")), data);
  ASSERT_TRUE(handle.IsValid());
  // FindFirstFile already delivers the first match, so the set starts with it and the loop adds
  // the later ones. A set is used because a folder has no promised order.
  std::set<QString> names{data.cFileName};
  while (FindNextFile(handle, data)) names.insert(data.cFileName);
  EXPECT_EQ(names, (std::set<QString>{QStringLiteral("a.txt"), QStringLiteral("b.txt")}));

  // "star*.txt" exists under that very name, so it is not read as a pattern.
  handle = TVantoSelectionList::FindFirstFile(path(QStringLiteral("star*.txt")), data);
  ASSERT_TRUE(handle.IsValid());
  // 7 is the length of "literal", so the size shows which file the handle stands on.
  EXPECT_EQ(data.nFileSize, 7);
  EXPECT_FALSE(FindNextFile(handle, data));

  // A pattern without a match and a pattern in a folder that does not exist both end like a
  // missing literal name: with an invalid handle.
  EXPECT_FALSE(TVantoSelectionList::FindFirstFile(path(QStringLiteral("*.none")), data).IsValid());
  EXPECT_FALSE(TVantoSelectionList::FindFirstFile(path(QStringLiteral("missing/*.txt")), data).IsValid());
}

TEST_F(FileLookUp, NothingFoundGivesAnInvalidHandleAndTheReason) {
  TWin32FindData data;
  TFindHandle handle = TVantoSelectionList::FindFirstFile(path(QStringLiteral("missing")), data);
  EXPECT_FALSE(handle.IsValid());
  EXPECT_EQ(platform::GetLastError(), platform::ERROR_FILE_NOT_FOUND);
  // An invalid handle may be passed on: FindNextFile returns false, so a loop over it simply does
  // not run.
  EXPECT_FALSE(FindNextFile(handle, data));
  EXPECT_FALSE(TVantoSelectionList::FindFirstFile(QString(), data).IsValid());
}

TEST_F(FileLookUp, IsFileAndIsFolder) {
  struct Case {
    QString path;
    bool isFile;
    bool isFolder;
  };
  // The two answers are not opposites: "a.txt/" and a missing path are neither file nor folder. A
  // link to a folder counts as a folder, with no need for a "/" at its end.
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
  // A "/" at the end is dropped before the last part is cut off, so "/a/b/" gives "/a/" and not
  // itself. The result keeps its own trailing "/", the root is its own parent, and a bare name has
  // no parent at all.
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

// The selection model on a small tree, with its totals computed by the
// program's pool.
class SelectionModel : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pool comes first because the list hands it a calculation as soon as a folder is added.
    CreateGlobalWorkerThreadPool();
    // Folders a and b both hold 30 bytes, but in two files and in one, so the file count tells
    // them apart. x/a repeats the name of the top folder a, which the test of states needs.
    for (const auto& [name, bytes] : {std::pair{"a/a1.txt", 10}, {"a/a2.txt", 20}, {"b/b1.txt", 30}, {"c.txt", 40},
                                      {"x/a/y.txt", 1}}) {
      ASSERT_TRUE(filetest::writeFile(in(QLatin1String(name)), QByteArray(bytes, 'x')));
    }
    ASSERT_TRUE(QFile::link(in("b"), in("shortcut")));
    list_.SetOnChange([this](TVantoSelectionList*) { ++changes_; });
  }
  void TearDown() override {
    // The order matters: clearing cancels calculations of this list, then the pool is freed, then
    // the main thread pumps until the last worker is gone. A worker may still be waiting for a
    // call on the main thread, and without the pumping it could not end.
    list_.Clear();
    FreeGlobalWorkerThreadPool();
    EXPECT_TRUE(threadtest::pumpUntil([] { return TWorkerThread::InstanceCount() == 0; }));
  }
  QString in(const QString& relative) const { return dir_.filePath(relative); }
  // Waits until every size calculation has reached the totals.
  void settle() {
    ASSERT_TRUE(threadtest::pumpUntil([] { return !GlobalWorkerThreadPool()->WorkActive(); }));
    // A worker may hand over its result after the last CheckSynchronize in pumpUntil and become
    // idle before the next check. This extra call runs such a result, so the totals are complete.
    CheckSynchronize();
  }
  void expectTotals(qint64 size, int files, int folders) {
    settle();
    EXPECT_EQ(list_.Size(), size);
    EXPECT_EQ(list_.FileCount(), files);
    EXPECT_EQ(list_.FolderCount(), folders);
  }

  QTemporaryDir dir_;
  TVantoSelectionList list_;
  int changes_ = 0;
};

TEST_F(SelectionModel, AddCompleteAndRemoveKeepEntriesAndTotals) {
  list_.AddPathToSelection(in("a/a1.txt"));
  EXPECT_EQ(list_.Paths(), QStringList{in("a/a1.txt")});
  EXPECT_EQ(list_.Size(), 10);  // a file counts at once
  // A folder is grayed while something below it is selected but not everything; its unticked file
  // stays unchecked.
  EXPECT_EQ(list_.IsPathSelected(in("a")), ssGrayed);
  EXPECT_EQ(list_.IsPathSelected(in("a/a2.txt")), ssUnChecked);

  // The last unticked child: one entry for the folder instead of its children.
  changes_ = 0;
  list_.AddPathToSelection(in("a/a2.txt"));
  // Dropping the children's entries and adding the folder's entry reach the listener as one
  // change.
  EXPECT_EQ(changes_, 1);
  EXPECT_EQ(list_.Paths(), QStringList{in("a/*")});
  // 10 + 20 bytes in two files; the folder a itself counts as the one folder.
  expectTotals(30, 2, 1);

  // A file in a folder selected as a whole changes nothing.
  changes_ = 0;
  list_.AddPathToSelection(in("a/a1.txt"));
  EXPECT_EQ(changes_, 0);
  EXPECT_EQ(list_.IsPathSelected(in("a/a1.txt")), ssChecked);

  // Removing it through the folder leaves its sibling.
  list_.RemovePathFromSelection(in("a/a1.txt"));
  EXPECT_EQ(list_.Paths(), QStringList{in("a/a2.txt")});
  expectTotals(20, 1, 0);

  list_.AddPathToSelection(in("b"));
  EXPECT_EQ(list_.Paths(), (QStringList{in("a/a2.txt"), in("b/*")}));
  // The 20 bytes of a2.txt plus the 30 of b1.txt, with b as the one whole folder.
  expectTotals(50, 2, 1);
  list_.RemovePathFromSelection(in("b/"));
  expectTotals(20, 1, 0);

  list_.RemovePathFromSelection(in("a/a2.txt"));
  EXPECT_TRUE(list_.Paths().isEmpty());
  expectTotals(0, 0, 0);
}

TEST_F(SelectionModel, StatesOfPaths) {
  // States do not depend on sizes, so the calculation is switched off and nothing has to be waited
  // for.
  list_.SetCalculateSelectedFiles(false);
  list_.AddPathToSelection(in("x/a/y.txt"));
  list_.AddPathToSelection(in("c.txt"));
  const std::pair<QString, TVantoSelectionState> cases[] = {
      {in("x/a/y.txt"), ssChecked},
      {in("x/a"), ssChecked},         // completed: y.txt is all it holds
      {in("x"), ssChecked},
      {in("a"), ssUnChecked},         // "/x/a/" does not make ".../a/" grayed
      {in("c.txt/"), ssDisabled},     // a file with a trailing "/" is nothing
      {in("C.TXT"), ssDisabled},      // names are case-sensitive
      {in("missing"), ssDisabled},
      {QString(), ssDisabled},
      {QStringLiteral("."), ssDisabled},
  };
  for (const auto& [path, state] : cases) EXPECT_EQ(list_.IsPathSelected(path), state) << path.toStdString();
  // Completion climbs: y.txt fills x/a, and x/a fills x, so one entry for x is left. It stops
  // there because the temporary folder still holds unticked items. The new entry stands before
  // c.txt, which was added later.
  EXPECT_EQ(list_.Paths(), (QStringList{in("x/*"), in("c.txt")}));
}

TEST_F(SelectionModel, AFolderShortcutStandsForItsTargetOrIsDisabled) {
  list_.SetCalculateSelectedFiles(false);
  list_.AddPathToSelection(in("shortcut"));
  // The entry names the target, not the link, so link and target share one state.
  EXPECT_EQ(list_.Paths(), QStringList{in("b/*")});
  EXPECT_EQ(list_.IsPathSelected(in("shortcut")), ssChecked);
  list_.SetHandleShellLinks(false);
  // Without link handling the shortcut cannot be selected, although its target still is, and
  // removing it leaves the target's entry alone.
  EXPECT_EQ(list_.IsPathSelected(in("shortcut")), ssDisabled);
  list_.RemovePathFromSelection(in("shortcut"));
  EXPECT_EQ(list_.Paths(), QStringList{in("b/*")});
}

TEST_F(SelectionModel, ClearCancelsCalculationsStillWaiting) {
  // A paused pool keeps the calculation for b in the queue, so Clear meets it before it has
  // started.
  GlobalWorkerThreadPool()->SetPaused(true);
  list_.AddPathToSelection(in("b"));
  list_.Clear();
  GlobalWorkerThreadPool()->SetPaused(false);
  list_.AddPathToSelection(in("c.txt"));
  // c.txt alone counts. Had the cancelled calculation still delivered, the totals would be 70
  // bytes, 2 files and 1 folder.
  expectTotals(40, 1, 0);
}

TEST_F(SelectionModel, RenamesDrivesAndNetworkPaths) {
  list_.SetCalculateSelectedFiles(false);
  list_.SetPaths({in("a"), in("c.txt")});
  EXPECT_EQ(list_.Paths(), (QStringList{in("a/*"), in("c.txt")}));
  list_.PathWasRenamed(in("a/"), in("z"));
  list_.PathWasRenamed(in("c.txt"), in("d.txt"));
  EXPECT_EQ(list_.Paths(), (QStringList{in("z/*"), in("d.txt")}));
  EXPECT_FALSE(list_.DifferentDrives());
  EXPECT_TRUE(list_.IsLocalPathSelected());
  EXPECT_FALSE(list_.IsUNCPathSelected());

  list_.SetPaths({in("c.txt"), QStringLiteral("/proc/version")});  // another mount point
  EXPECT_TRUE(list_.DifferentDrives());
}

TEST(ShellLink, OwnsOneSelectionListAndIsEnabled) {
  TVantoShellLink link;
  EXPECT_TRUE(link.Enabled());
  EXPECT_TRUE(link.ShowParentFolderItem());
  EXPECT_EQ(link.Version(), QStringLiteral("TVantoShellLink V7.0.3.515"));
  // A QPointer turns null when its object is deleted, which is how the test sees that the replaced
  // list was freed.
  QPointer<TVantoSelectionList> first = link.SelectionList();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->Parent(), &link);
  auto* second = new TVantoSelectionList;
  // The link becomes the parent of the new list and frees it with itself, so the test must not
  // delete it.
  link.SetSelectionList(second);
  EXPECT_TRUE(first.isNull());
  EXPECT_EQ(link.SelectionList(), second);
  EXPECT_EQ(second->Parent(), &link);
  // A bare base component starts out disabled; being enabled is something the shell link adds.
  EXPECT_FALSE(TVantoBaseComponent().Enabled());
}

}  // namespace

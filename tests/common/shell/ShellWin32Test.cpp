/*
 * Checks shell helpers that keep Windows calling habits on a Linux file system: item ID lists,
 * masks, shortcuts, folder browsing, icons, path lists and opening files. An item ID list is a
 * chain of names leading down from the desktop; the tests turn paths into lists, cut or join them,
 * and turn them back. Failures show in several ways that have to be kept apart: a null list, an
 * empty text, a code in GetLastError, or ENuvexError. The last case changes the command line and
 * the main form flag, which the whole process shares.
 */
#include "common/files/FileTestSupport.h"
#include "common/files/VantoFileUtils.h"
#include "common/shell/NuvexImageList.h"
#include "common/shell/NuvexPathList.h"
#include "common/shell/NuvexShellObject.h"
#include "common/shell/ShellExecuteInteractive.h"
#include "common/shell/ShellWin32.h"
#include "common/support/VantoUtils.h"
#include "platform/LastError.h"
#include "platform/WinError.h"
#include "platform/XdgFolders.h"
#include "support/FileSizeLimit.h"

#include <QCompleter>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
// No names at all give an empty list, which means the desktop and is not the same as a null list.
PItemIdList listOf(const QStringList& names) { return ItemIdListFromNames(names); }
}  // namespace

TEST(ItemIdLists, ChainsOfSizedItems) {
  const PItemIdList ab = listOf({QStringLiteral("/"), QStringLiteral("ab")});
  // An item takes 2 bytes for its size and 2 for each UTF-16 unit of its name, and a 2-byte zero
  // ends the chain: 4 for "/", 6 for "ab" and 2 for the end, 12 in all.
  EXPECT_EQ(GetItemIdListSize(ab), (2 + 2) + (2 + 4) + 2);
  EXPECT_EQ(GetItemIdListCount(ab), 2);
  EXPECT_EQ(GetItemIdListCount(AllocItemIdList(64)), 0) << "zero-filled: an empty list";
  // A null list lacks even the end mark, so its size is 0 and not 2.
  EXPECT_EQ(GetItemIdListSize(PItemIdList()), 0);
  EXPECT_TRUE(CopyItemIdList(PItemIdList()).isNull());
  const PItemIdList joined = ConcatItemIdLists(ab, listOf({QStringLiteral("c")}));
  EXPECT_EQ(ItemIdListNames(joined), (QStringList{QStringLiteral("/"), QStringLiteral("ab"), QStringLiteral("c")}));
  // Items count from 0, and the one picked comes back as a list of its own. Index 3 is past the
  // last of the three items and gives a null list.
  EXPECT_EQ(ItemIdListNames(GetItemIdListItem(joined, 1)), QStringList{QStringLiteral("ab")});
  EXPECT_TRUE(GetItemIdListItem(joined, 3).isNull());
  // The number is how many items to keep from the front, not how many to drop.
  EXPECT_EQ(ItemIdListNames(TruncateItemIdList(joined, 1)), QStringList{QStringLiteral("/")});
  EXPECT_EQ(ItemIdListNames(ConcatItemIdLists(PItemIdList(), ab)), ItemIdListNames(ab));
}

TEST(ItemIdLists, PathsAndPlaces) {
  QTemporaryDir dir;
  ASSERT_TRUE(filetest::writeFile(dir.filePath(QStringLiteral("f.txt"))));
  // A null parent list means the path is absolute. With a parent, as below, the result is relative
  // to it and holds just the item f.txt.
  const PItemIdList file = PathToItemIdList(PItemIdList(), dir.filePath(QStringLiteral("f.txt")));
  EXPECT_EQ(GetPathFromItemIdList(file), dir.filePath(QStringLiteral("f.txt")));
  const PItemIdList folder = PathToItemIdList(PItemIdList(), dir.path());
  EXPECT_EQ(ItemIdListNames(PathToItemIdList(folder, QStringLiteral("f.txt"))), QStringList{QStringLiteral("f.txt")});
  EXPECT_TRUE(PathToItemIdList(PItemIdList(), dir.filePath(QStringLiteral("missing"))).isNull());
  // The null list does not tell the reason; the error code does, and it has to be read before
  // another call replaces it.
  EXPECT_EQ(platform::GetLastError(), platform::ERROR_FILE_NOT_FOUND);

  // The empty path stands for the place that holds the drives, while the empty list on the next
  // line is the desktop.
  EXPECT_EQ(GetSpecialFolderOfIdList(PathToItemIdList(PItemIdList(), QString())), SF_DRIVES);
  EXPECT_EQ(GetSpecialFolderOfIdList(listOf({})), SF_DESKTOP);
  EXPECT_EQ(GetSpecialFolderOfIdList(folder), SF_FILESYSTEMFOLDER);
  // This user may not have the data folder yet, and a missing path gives no list to recognise.
  QDir().mkpath(platform::xdg::dataHome());
  EXPECT_EQ(GetSpecialFolderOfIdList(GetSpecialFolderIdList(SF_APPDATA)), SF_APPDATA);
  // The second argument limits the kinds that may be answered. The network place is not among
  // them, so the general kind comes back.
  EXPECT_EQ(GetSpecialFolderOfIdList(GetSpecialFolderIdList(SF_NETWORK), {SF_DRIVES}), SF_FILESYSTEMFOLDER);
  EXPECT_TRUE(GetSpecialFolderIdList(SF_INVALID).isNull());

  // The test sets up no such server, yet the path gets its list, unlike the missing local file
  // above.
  const PItemIdList share = PathToItemIdList(PItemIdList(), QStringLiteral("//srv/share/doc"));
  EXPECT_TRUE(IsNetworkItemIdList(share));
  EXPECT_EQ(GetPathFromItemIdList(share), QStringLiteral("//srv/share/doc"));
  // Keeps two items, the network and the server. A server alone has no file system path, so its
  // name has to come from GetNetworkRemoteName, given the parent list and the single item.
  const PItemIdList server = TruncateItemIdList(share, 2);
  EXPECT_EQ(GetPathFromItemIdList(server), QString());
  EXPECT_EQ(GetNetworkRemoteName(TruncateItemIdList(share, 1), GetItemIdListItem(share, 1)), QStringLiteral("//srv"));
  EXPECT_FALSE(IsNetworkItemIdList(file));
}

TEST(ShellHelpers, FileMasksMatchAsTheShellDoes) {
  struct Case {
    const char* name;
    const char* mask;
    bool matches;
  };
  // Matching ignores case, and a semicolon separates alternatives. *.* also takes names without a
  // dot, such as README, while "*." takes just those; a? does not stretch to abc.
  const Case cases[] = {
      {"a.txt", "*.txt", true},        {"A.TXT", "*.txt", true},  {"README", "*.*", true}, {"a.b.c", "*.*", true},
      {"README", "*.", true},          {"a.b", "*.", false},      {"a.txt", "*.xml;*.txt", true},
      {"ab", "a?", true},              {"abc", "a?", false},      {"x.doc", "*.txt", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchesFileMask(QString::fromUtf8(c.name), QString::fromUtf8(c.mask)), c.matches) << c.name << " " << c.mask;
  }
  EXPECT_FALSE(DisableWow64Redirection());
}

TEST(ShellHelpers, ShortcutsAreLinksOrDesktopEntries) {
  QTemporaryDir dir;
  const QString target = dir.filePath(QStringLiteral("doc.pdf"));
  ASSERT_TRUE(filetest::writeFile(target));
  ASSERT_TRUE(QFile::link(target, dir.filePath(QStringLiteral("link"))));
  EXPECT_EQ(GetShellLinkTarget(dir.filePath(QStringLiteral("link"))), target);

  // The name has no ending and the folder menu does not exist yet: the call adds .desktop and
  // makes the folder.
  ASSERT_TRUE(TFile::CreateShellShortcut(dir.filePath(QStringLiteral("menu/Doc")), target, QString(), 1, QStringLiteral("A document")));
  EXPECT_TRUE(filetest::readFile(dir.filePath(QStringLiteral("menu/Doc.desktop"))).contains("Type=Link"));
  EXPECT_EQ(ResolveShellLink(dir.filePath(QStringLiteral("menu/Doc.desktop"))), target);

  const QString tool = dir.filePath(QStringLiteral("my tool"));
  ASSERT_TRUE(filetest::writeFile(tool));
  ASSERT_TRUE(TFile::CreateShellShortcut(dir.filePath(QStringLiteral("Tool.desktop")), tool, QStringLiteral("--run 100%"), 1, QString()));
  const QByteArray entry = filetest::readFile(dir.filePath(QStringLiteral("Tool.desktop")));
  // In an Exec line a percent sign starts a field code, so 100% has to be doubled, and the path is
  // quoted because it contains a blank.
  EXPECT_TRUE(entry.contains("Exec=\"" + tool.toUtf8() + "\" --run 100%%")) << entry.constData();
  // The target comes back bare, without the quotes and the arguments.
  EXPECT_EQ(GetShellLinkTarget(dir.filePath(QStringLiteral("Tool.desktop"))), tool);
  EXPECT_EQ(GetShellLinkTarget(target), QString());
}

TEST(ShellHelpers, AShortcutOnAFullDiskLeavesTheOldOneAndSetsTheCode) {
  QTemporaryDir dir;
  const QString target = dir.filePath(QStringLiteral("doc.pdf"));
  const QString shortcut = dir.filePath(QStringLiteral("Doc.desktop"));
  ASSERT_TRUE(filetest::writeFile(target));
  ASSERT_TRUE(filetest::writeFile(shortcut, "old"));
  // Ten bytes do not even hold the header [Desktop Entry], so writing must fail. 1 means the call
  // claimed success, 2 that it set another code.
  const int result = testsupport::runWithFileSizeLimit(10, [&] {
    if (TFile::CreateShellShortcut(shortcut, target, QString(), 1, QString())) return 1;
    return platform::GetLastError() == platform::ERROR_DISK_FULL ? 0 : 2;
  });
  EXPECT_EQ(result, 0);
  // The old text survives, so the new entry must not be written over the file in place.
  EXPECT_EQ(filetest::readFile(shortcut), "old");
  EXPECT_TRUE(testsupport::leftoverTemporaryFiles(dir.path()).isEmpty());
}

TEST(Nuvex, UsablePathsAndNamesOfSelectedPlaces) {
  QTemporaryDir dir;
  ASSERT_TRUE(filetest::writeFile(dir.filePath(QStringLiteral("a.txt"))));
  TNuvex shell;
  // A full path is split: the part up to the last slash becomes the folder and the rest the
  // selected object.
  shell.SetObjectName(dir.filePath(QStringLiteral("a.txt")));
  EXPECT_EQ(shell.Folder(), dir.path() + QLatin1Char('/'));
  EXPECT_EQ(shell.ObjectName(), QStringLiteral("a.txt"));
  EXPECT_FALSE(shell.IsFolder());

  // A server has no path: its parent's object names it.
  shell.SetFolderIdList(PathToItemIdList(PItemIdList(), QStringLiteral("//srv/share")));
  // Cuts the folder's own list down to the network and the server.
  shell.SetFolderIdList(TruncateItemIdList(shell.FolderIdList(), 2));
  EXPECT_EQ(shell.Folder(), QString());
  // Moves up one level and selects the place it came from, which is how the server's name becomes
  // visible.
  EXPECT_TRUE(shell.SelectParent());
  EXPECT_EQ(shell.ObjectName(), QStringLiteral("//srv"));

  // The root has no last part to split off, so it serves as its own name.
  shell.SetObjectName(QStringLiteral("/"));
  EXPECT_EQ(shell.ObjectName(), QStringLiteral("/"));
  EXPECT_TRUE(shell.IsDrive());

  shell.SetFolder(dir.path());
  try {
    // A bare name is looked up in the current folder, so SetFolder has to come first. The message
    // shows that folder with its slash added.
    shell.SetObjectName(QStringLiteral("zz"));
    FAIL();
  } catch (const ENuvexError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Error! Cannot find Object \"zz\" in Folder \"%1/\"").arg(dir.path()));
  }
  EXPECT_THROW(shell.SetFolder(dir.filePath(QStringLiteral("missing"))), ENuvexError);
  EXPECT_EQ(shell.Version(), QStringLiteral("TNuvex V7.0.3.515"));
  shell.SetSpecialFolder(SF_NETWORK);
  EXPECT_EQ(shell.SpecialFolder(), SF_NETWORK);
}

TEST(Nuvex, FiltersLetFoldersAndMatchingFilesThrough) {
  QTemporaryDir dir;
  for (const char* name : {"a.txt", "b.xml", "c.doc"}) ASSERT_TRUE(filetest::writeFile(dir.filePath(QString::fromUtf8(name))));
  QDir(dir.path()).mkdir(QStringLiteral("sub"));
  TNuvex shell;
  shell.SetFilter(QStringLiteral("*.txt;*.xml"));
  EXPECT_EQ(shell.Filter(), QStringLiteral("*.txt;*.xml"));
  shell.SetFolder(dir.path());
  QStringList seen;
  while (shell.Next()) seen << shell.ObjectName();
  // c.doc fits neither mask and is left out, while sub passes although no mask fits it. The order
  // is compared too.
  EXPECT_EQ(seen, (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.xml"), QStringLiteral("sub")}));
  shell.SetFilter(QStringLiteral("*"));
  EXPECT_EQ(shell.Filter(), QStringLiteral("*"));
}

TEST(SystemImageList, IconsAreSharedByKind) {
  // The list has no parent, so it belongs to this test and goes with the end of the scope.
  TVantoSystemImageList images(nullptr);
  // Both spellings of an extension must give one name, or the same kind of file would take two
  // places in the list.
  EXPECT_EQ(TVantoSystemImageList::DummyNameForExtension(QStringLiteral(".txt")),
            TVantoSystemImageList::DummyNameForExtension(QStringLiteral("txt")));
  const int text = images.GetIndexFromExtension(QStringLiteral("txt"), si_small, false);
  EXPECT_GE(text, 0);
  EXPECT_EQ(images.GetIndexFromExtension(QStringLiteral(".txt"), si_small, false), text);
  EXPECT_EQ(images.GetIndexFromPathByExt(QStringLiteral("/x/report.txt"), si_small, false), text);
  const int folder = images.GetFolderIconNumber(false);
  // A closing slash is enough to make this a folder. The network path below has no ending either
  // and gets the same icon.
  EXPECT_EQ(images.GetIndexFromPathByExt(QStringLiteral("/x/"), si_small, false), folder);
  EXPECT_EQ(images.GetIndexFromPathByExt(QStringLiteral("//srv/share"), si_small, false), folder);
  EXPECT_GE(images.GetIndexFromItemIdList(GetSpecialFolderIdList(SF_NETWORK), si_small, false), 0);
  EXPECT_FALSE(images.Icon(text).isNull());
  EXPECT_TRUE(images.Icon(-1).isNull());
  images.SetSize(si_large);
  // The index was taken for small icons and stays valid after the change of size; large ones are
  // 32 pixels wide.
  EXPECT_EQ(images.Pixmap(text).width(), 32);
}

TEST(PathList, KeepsNormalisedPathsOnceAndReportsChanges) {
  TVantoPathList list;
  QStringList events;
  list.OnAdd = [&](const QString& p, int i) { events << QStringLiteral("+%1@%2").arg(p).arg(i); };
  list.OnRemove = [&](const QString& p, int i) { events << QStringLiteral("-%1@%2").arg(p).arg(i); };
  // Add returns the index of the new entry, or -1 when nothing was added, be it for a duplicate
  // here or for a missing path once CheckIfExists is set.
  EXPECT_EQ(list.Add(QStringLiteral("/a/b/")), 0);
  EXPECT_EQ(list.Add(QStringLiteral("/")), 1);
  EXPECT_EQ(list.Add(QStringLiteral("/a/b")), -1) << "already listed";
  EXPECT_EQ(list.Item(0), QStringLiteral("/a/b"));
  // A zero character follows each path, so that the paths can be told apart; after the last one
  // two more mark the end.
  EXPECT_EQ(list.StringPointer(), QStringLiteral("/a/b") + QChar(u'\0') + QStringLiteral("/") + QString(3, QChar(u'\0')));
  EXPECT_FALSE(list.ContainsNetworkPath());
  list.Add(QStringLiteral("//srv/share/x"));
  EXPECT_TRUE(list.ContainsNetworkPath());
  list.Delete(1);
  // The refused duplicate leaves no event, and the removal reports the index the path had before
  // it went.
  EXPECT_EQ(events, (QStringList{QStringLiteral("+/a/b/@0"), QStringLiteral("+/@1"), QStringLiteral("+//srv/share/x@2"),
                                 QStringLiteral("-/@1")}));
  list.CheckIfExists = true;
  EXPECT_EQ(list.Add(QStringLiteral("/no/such/path/zq")), -1);

  TWideStringBuilder builder;
  builder.AllocBy = 8;
  builder.Append(QStringLiteral("abc"));
  builder.Append(QStringLiteral("defgh"));
  EXPECT_EQ(builder.ToString(), QStringLiteral("abcdefgh"));
  EXPECT_EQ(builder.Allocated() % 8, 0);
  // Eight characters and a closing zero at 2 bytes each make 18. As the size is also a multiple of
  // 8, the smallest that passes is 24.
  EXPECT_GE(builder.Allocated(), 18);
  TWideStringBuilder zeros;
  zeros.IncludeTrailingZeroCharacter = true;
  zeros.Append(QStringList{QStringLiteral("a"), QStringLiteral("b")});
  // With the option set, each appended string gets a zero and the whole text one more: a, zero, b,
  // zero, zero.
  EXPECT_EQ(zeros.ToString(), QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b") + QString(2, QChar(u'\0')));
}

TEST(ShellHelpers, OpeningNeedsAUserInterfaceAndAKnownOperation) {
  SetCommandLineArguments(QStringList{QStringLiteral("/nogui")});
  // /tmp exists, so -1 comes from /nogui alone. Below, the empty command line removes that reason
  // and the hidden main form gives the same answer.
  EXPECT_EQ(ShellExecuteInteractive(nullptr, QString(), QStringLiteral("/tmp"), QString(), QString(), 1), -1);
  SetCommandLineArguments(QStringList{});
  TApplicationState::SetShowMainForm(false);
  EXPECT_EQ(ShellExecuteInteractive(nullptr, QString(), QStringLiteral("/tmp"), QString(), QString(), 1), -1);
  // Now opening is allowed, and the call looks at its arguments: a missing file and an unknown
  // operation each have their own code.
  TApplicationState::SetShowMainForm(true);
  EXPECT_EQ(ShellExecuteInteractive(nullptr, QString(), QStringLiteral("/no/such/file.pdf"), QString(), QString(), 1), SE_ERR_FNF);
  EXPECT_EQ(ShellExecuteInteractive(nullptr, QStringLiteral("print"), QStringLiteral("/tmp"), QString(), QString(), 1), SE_ERR_NOASSOC);
  SetCommandLineArguments(std::nullopt);

  QLineEdit edit;
  EXPECT_TRUE(SetEditAutoComplete(&edit, true, false));
  EXPECT_NE(edit.completer(), nullptr);
  EXPECT_FALSE(SetEditAutoComplete(&edit, false, true)) << "no URL history on Linux";
  // Asking for neither kind succeeds and takes the completer away again.
  EXPECT_TRUE(SetEditAutoComplete(&edit, false, false));
  EXPECT_EQ(edit.completer(), nullptr);
}

/*
 * Checks the TPath functions: joining and canonicalising paths, comparing them element by element,
 * probing the disk, and swapping well-known folders for tokens. Most tests are tables of inputs
 * and expected strings, so a new rule usually needs just another row. Tests that need real entries
 * create a temporary folder, and those about special folders derive their expectations from the
 * data folder of the running user.
 */
#include "common/files/VantoPathUtils.h"
#include "common/files/FileTestSupport.h"
#include "platform/WinError.h"
#include "platform/XdgFolders.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace filetest;

namespace {
// Tests with a single input leave b null and must not convert it.
struct PathCase {
  const char* a;
  const char* b;
  const char* expected;
};
}  // namespace

TEST(TPath, CombineJoinsBelowTheBaseAndCanonicalises) {
  // Joining comes first, then "." and ".." are resolved: "/a/b" and "../c" give "/a/b/../c" and so
  // "/a/c". A slash at the end of the second part is kept, and an empty part leaves the other as
  // it is.
  const PathCase cases[] = {
      {"/a/b", "c", "/a/b/c"},
      {"/a/b/", "c/", "/a/b/c/"},
      {"/a/b", "/x/y", "/x/y"},  // a rooted path replaces the base
      {"/a/b", "//srv/share/x", "//srv/share/x"},
      {"/a/b", "../c", "/a/c"},
      {"/a", "../../..", "/"},  // ".." never climbs above the root
      {"/a/b", "./c/./d", "/a/b/c/d"},
      {"", "x/./y", "x/y"},
      {"/a/b", "", "/a/b"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TPath::Combine(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), QString::fromUtf8(c.expected))
        << c.a << " + " << c.b;
  }
}

TEST(TPath, CombineRefusesARelativeBase) {
  try {
    TPath::Combine(QStringLiteral("rel/dir"), QStringLiteral("x"));
    FAIL() << "no exception";
  } catch (const EInvalidPathException& e) {
    // The text is compared literally, so any change of the message has to be made here too.
    EXPECT_EQ(e.Message(), QStringLiteral("BasePath (rel/dir) my not be relative!"));
  }
}

TEST(TPath, CanonicalizeAndExtractFilePath) {
  // What ".." may remove depends on the start. A relative path keeps the surplus, so "a/../../b"
  // becomes "../b", while the root and a share such as "//srv/share" are never climbed above.
  const PathCase canonical[] = {
      {"/a/./b/../c", nullptr, "/a/c"}, {"/..", nullptr, "/"},          {"/a//b/", nullptr, "/a/b/"},
      {"a/../../b", nullptr, "../b"},   {"//srv/share/../x", nullptr, "//srv/share/x"},
  };
  for (const auto& c : canonical) EXPECT_EQ(TPath::Canonicalize(QString::fromUtf8(c.a)), QString::fromUtf8(c.expected)) << c.a;

  // The result has no slash at its end except for the root. The root and a bare share return
  // themselves, and a name without a folder gives an empty string.
  const PathCase folder[] = {
      {"/a/b.txt", nullptr, "/a"}, {"/a", nullptr, "/"},       {"/", nullptr, "/"},
      {"file", nullptr, ""},       {"/a/b/", nullptr, "/a/b"}, {"//srv/share/x", nullptr, "//srv/share"},
      {"//srv/share", nullptr, "//srv/share"},
  };
  for (const auto& c : folder) EXPECT_EQ(TPath::ExtractFilePath(QString::fromUtf8(c.a)), QString::fromUtf8(c.expected)) << c.a;
}

TEST(TPath, RemoveFileExtensionIgnoresCaseAndKeepsShortPaths) {
  EXPECT_EQ(TPath::RemoveFileExtension(QStringLiteral("/a/report.PDF"), QStringLiteral(".pdf")), QStringLiteral("/a/report"));
  // The extension is the whole path here, and removing it would leave nothing, so the path is
  // kept.
  EXPECT_EQ(TPath::RemoveFileExtension(QStringLiteral("x.pdf"), QStringLiteral("x.pdf")), QStringLiteral("x.pdf"));
  EXPECT_EQ(TPath::RemoveFileExtension(QStringLiteral("/a/report.txt"), QStringLiteral(".pdf")), QStringLiteral("/a/report.txt"));
}

TEST(TPath, SubPathsAndDrivesCompareElementWise) {
  struct Case {
    const char* parent;
    const char* sub;
    bool expected;
  };
  // "/a/bc" starts with the text "/a/b" but has a different second element, so it is not below it.
  // The same path with a slash added is not below itself either, and an empty side never matches.
  const Case cases[] = {
      {"/a/b", "/a/b/c", true}, {"/a/b/", "/a/b/c/d", true}, {"/a/b", "/a/bc", false},
      {"/a/b", "/a/b/", false}, {"", "/a", false},           {"/a/b", "", false},
      {"/A/b", "/a/b/c", false},  // case-sensitive
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TPath::IsSubPathOf(QString::fromUtf8(c.parent), QString::fromUtf8(c.sub)), c.expected)
        << c.parent << " / " << c.sub;
  }
  QTemporaryDir dir;
  // IsLocalDrive is true for the root but not for a folder below it. IsLocalPath accepts that
  // folder and refuses shares and relative paths.
  EXPECT_TRUE(TPath::IsLocalDrive(QStringLiteral("/")));
  EXPECT_FALSE(TPath::IsLocalDrive(dir.path()));
  EXPECT_TRUE(TPath::IsLocalPath(dir.path()));
  EXPECT_FALSE(TPath::IsLocalPath(QStringLiteral("//srv/share")));
  EXPECT_FALSE(TPath::IsLocalPath(QStringLiteral("relative")));
  EXPECT_TRUE(TPath::RootEquals(dir.path(), dir.filePath(QStringLiteral("x"))));
  EXPECT_FALSE(TPath::RootEquals(dir.path(), QStringLiteral("//srv/share/x")));
}

TEST(TPath, FileExistsAnswersWithWindowsCodes) {
  QTemporaryDir dir;
  ASSERT_TRUE(writeFile(dir.filePath(QStringLiteral("f.txt"))));
  EXPECT_EQ(TPath::FileExists(dir.filePath(QStringLiteral("f.txt"))), 0);
  EXPECT_EQ(TPath::FileExists(dir.filePath(QStringLiteral("missing.txt"))), platform::ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(TPath::FileExists(dir.filePath(QStringLiteral("no/missing.txt"))), platform::ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(TPath::FileExists(dir.path()), platform::ERROR_FILE_NOT_FOUND);  // a folder is no file

  // f.txt keeps the folder from being empty. A missing folder answers false too, so false does not
  // prove that the folder has content.
  EXPECT_FALSE(TPath::IsDirectoryEmpty(dir.path()));
  QDir(dir.path()).mkdir(QStringLiteral("empty"));
  EXPECT_TRUE(TPath::IsDirectoryEmpty(dir.filePath(QStringLiteral("empty"))));
  EXPECT_FALSE(TPath::IsDirectoryEmpty(dir.filePath(QStringLiteral("missing"))));
}

TEST(TPath, SpecialFolderTokensRoundTripAndMatchOnlyWholeLeadingElements) {
  const QString data = platform::xdg::dataHome();
  const QString inside = data + QStringLiteral("/Vanto Software/Zahlora/eu.mdb");
  EXPECT_EQ(TPath::NormalizeSpecialFolder(inside), QStringLiteral("%SF_APPDATA%/Vanto Software/Zahlora/eu.mdb"));
  EXPECT_EQ(TPath::ExpandSpecialFolder(TPath::NormalizeSpecialFolder(inside)), inside);
  // The start-menu folder lies inside the data folder: the inner one wins
  // (of the two kinds with that folder, the later).
  EXPECT_EQ(TPath::NormalizeSpecialFolder(data + QStringLiteral("/applications/z.desktop")),
            QStringLiteral("%SF_STARTMENU%/z.desktop"));
  // The folder itself, with nothing after it, becomes the bare token without a slash.
  EXPECT_EQ(TPath::NormalizeSpecialFolder(data), QStringLiteral("%SF_APPDATA%"));

  // In turn: a longer name that merely starts like the data folder, a different case, the data
  // folder further inside the path, and an empty path.
  const QString unchanged[] = {data + QStringLiteral("X/file"), data.toUpper() + QStringLiteral("/file"),
                               QStringLiteral("/elsewhere") + data, QString()};
  for (const QString& p : unchanged) EXPECT_EQ(TPath::NormalizeSpecialFolder(p), p) << qPrintable(p);

  // A token counts only in its exact case, at the start of the path, and followed by a slash or
  // the end.
  const QString notTokens[] = {QStringLiteral("%sf_appdata%/x"), QStringLiteral("%SF_APPDATA%x"),
                               QStringLiteral("/x/%SF_APPDATA%")};
  for (const QString& p : notTokens) EXPECT_EQ(TPath::ExpandSpecialFolder(p), p) << qPrintable(p);
}

TEST(TPath, ATokenOfAKindWithoutFolderHereExpandsToNoPath) {
  // Never a path below the root, such as "/system32".
  const QString paths[] = {QStringLiteral("%SF_WINDOWS%/system32"), QStringLiteral("%SF_SYSTEM%"),
                           QStringLiteral("%SF_SYSTEMX86%/drivers/etc"), QStringLiteral("%SF_BITBUCKET%/x"),
                           QStringLiteral("%SF_INVALID%")};
  for (const QString& p : paths) EXPECT_EQ(TPath::ExpandSpecialFolder(p), QString()) << qPrintable(p);
  // The contrast to the kinds above: this one has a folder here, so the rest of the path is
  // appended to it.
  EXPECT_EQ(TPath::ExpandSpecialFolder(QStringLiteral("%SF_PROGRAM_FILES%/x")), QStringLiteral("/opt/x"));
}

TEST(TPath, AppDataPathLiesBelowTheDataFolderAndIsNotCreated) {
  const QString data = platform::xdg::dataHome();
  // The result ends in a slash, so callers can append a file name directly.
  EXPECT_EQ(TPath::GetAppDataPath(), data + QStringLiteral("/Vanto Software/Zahlora/"));
  const QString other = TPath::GetAppDataPath(QStringLiteral("Other"), false);
  EXPECT_EQ(other, data + QStringLiteral("/Vanto Software/Other/"));
  EXPECT_FALSE(QFileInfo::exists(other));
  // The second argument chooses the machine-wide place instead of the user's data folder. Asking
  // for either path must not create it.
  EXPECT_EQ(TPath::GetAppDataPath(QStringLiteral("Other"), true), QStringLiteral("/var/lib/Vanto Software/Other/"));
  EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/var/lib/Vanto Software/Other")));
}

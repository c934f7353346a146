/*
 * Checks how a version text is split into four numbers and a suffix, printed, compared and turned
 * into a float, and how file version information is looked up and formatted. The first tests are
 * tables run through TVersion. The later ones format a hand-filled information block, then query
 * the running executable and temporary files, since version information is tied to the program's
 * own path.
 */
#include "common/support/VantoVersion.h"

#include "platform/ProgramInfo.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(TVersion, ParsesPartsAndSuffix) {
  // The suffix starts after the first blank inside the trimmed text, so dots behind it split
  // nothing: "2 beta.5" is 2 with suffix "beta.5". A part that is no number counts as 0 but keeps
  // its place, and a fifth part is dropped.
  const struct { const char* text; int major, minor, revision, bugfix; const char* suffix; } cases[] = {
      {"2.1", 2, 1, 0, 0, ""},
      {"2.1.3 beta 2", 2, 1, 3, 0, "beta 2"},
      {"2 beta.5", 2, 0, 0, 0, "beta.5"},
      {"", 0, 0, 0, 0, ""},
      {"  1.2.3.4.5  ", 1, 2, 3, 4, ""},
      {"1.x.3", 1, 0, 3, 0, ""},
      {"3.0 RC1 (build 7.1)", 3, 0, 0, 0, "RC1 (build 7.1)"},
  };
  for (const auto& c : cases) {
    const TVersion v(QString::fromLatin1(c.text));
    EXPECT_EQ(v.Major, c.major) << c.text;
    EXPECT_EQ(v.Minor, c.minor) << c.text;
    EXPECT_EQ(v.Revision, c.revision) << c.text;
    EXPECT_EQ(v.Bugfix, c.bugfix) << c.text;
    EXPECT_EQ(v.Suffix, QString::fromLatin1(c.suffix)) << c.text;
  }
}

TEST(TVersion, ToStringDropsZeroTailParts) {
  const struct { const char* text; const char* shown; } cases[] = {
      {"2.1.0.5", "2.1.0.5"}, {"2.1.5", "2.1.5"}, {"2.01", "2.1"},
      {"2.0.0.0", "2.0"},     {"2.1.3.0", "2.1.3"}, {"2.0.0.4", "2.0.0.4"}, {"3.0 beta", "3.0 beta"},
  };
  for (const auto& c : cases) EXPECT_EQ(TVersion(QString::fromLatin1(c.text)).ToString(), QString::fromLatin1(c.shown));
}

TEST(TVersion, ComparesNumbersThenSuffix) {
  // The suffix decides only between equal numbers and ignores case. An empty suffix sorts before
  // any other, so 3.0 comes below 3.0 beta.
  const struct { const char* a; const char* b; int sign; } cases[] = {
      {"3.0", "3.0 beta", -1}, {"2.10", "2.9", 1},  {"2.1.0.1", "2.1", 1}, {"1.9.9.9", "2.0", -1},
      {"3.0 BETA", "3.0 beta", 0}, {"3.0 beta", "3.0 alpha", 1}, {"1.2", "1.2.0.0", 0},
  };
  for (const auto& c : cases) {
    const TVersion a(QString::fromLatin1(c.a)), b(QString::fromLatin1(c.b));
    EXPECT_EQ(a.CompareTo(b), c.sign) << c.a << " vs " << c.b;
    // Swapping the sides must flip the sign, or sorting with CompareTo would be inconsistent.
    EXPECT_EQ(b.CompareTo(a), -c.sign) << c.b << " vs " << c.a;
  }
  // No version at all ranks below even 0.0.
  EXPECT_EQ(TVersion(QStringLiteral("0.0")).CompareTo(nullptr), 1);
  EXPECT_TRUE(TVersion(QStringLiteral("2.8")).GreaterEqual(TVersion(QStringLiteral("2.8"))));
  EXPECT_TRUE(TVersion(QStringLiteral("2.7.9")).Lesser(TVersion(QStringLiteral("2.8"))));
}

TEST(TVersion, AsFloatKeepsItsOverlappingEncoding) {
  // The value is major + minor/10 + revision/100: 2.1.3 gives 2 + 0.1 + 0.03 = 2.13. Parts above 9
  // carry over, so 2.10 gives 2 + 1 = 3.0, the same as version 3.0; use CompareTo to order
  // versions.
  EXPECT_DOUBLE_EQ(TVersion(QStringLiteral("2.1.3")).AsFloat(), 2.13);
  EXPECT_DOUBLE_EQ(TVersion(QStringLiteral("1.2.1")).AsFloat(), 1.21);
  EXPECT_DOUBLE_EQ(TVersion(QStringLiteral("1.2.10")).AsFloat(), 1.3);
  EXPECT_DOUBLE_EQ(TVersion(QStringLiteral("2.10")).AsFloat(), 3.0);
  EXPECT_DOUBLE_EQ(TVersion(QStringLiteral("2.9")).AsFloat(), 2.9);
}

TEST(TVersion, FileFunctionTexts) {
  // The subtype selects the text for types 3 and 4, where an unknown one gives an empty text. Type
  // 5 prints it as eight hex digits.
  const struct { quint32 type, subtype; const char* text; } cases[] = {
      {0, 0, "Unknown"}, {1, 0, "Application"}, {2, 0, "DLL"}, {3, 1, "Printer Driver"},
      {3, 8, "InstallableDriver"}, {3, 10, "Communications Driver"}, {3, 11, ""}, {4, 3, "Truetype Font"},
      {4, 4, ""}, {5, 0x2A, "Virtual Defice Identifier = 0000002A"}, {6, 0, ""}, {7, 0, "Static-link Library"},
  };
  for (const auto& c : cases) EXPECT_EQ(TVersion::FileFunctionText(c.type, c.subtype), QString::fromLatin1(c.text));
}

TEST(TVersion, FormatsTheWholeInformationBlock) {
  TFileVersionInfo info;
  info.FileVersion = QStringLiteral("1.2.3.4");
  info.ProductVersion = QStringLiteral("1.2");
  info.DebugBuild = true;
  const QString all = TVersion::FormatFileInfo(fiAll, info);
  const QStringList lines = all.split(QStringLiteral("\r\n"));
  // Stops here on a wrong count, as the fixed indexes below would run past the end of the list.
  ASSERT_EQ(lines.size(), 20);
  EXPECT_EQ(lines[0], QStringLiteral("FileType= "));
  EXPECT_EQ(lines[3], QStringLiteral("FileVersion= 1.2.3.4"));
  // True is written as -1 and false as 0.
  EXPECT_EQ(lines[14], QStringLiteral("DebugBuild= -1"));
  EXPECT_EQ(lines[19], QStringLiteral("InfoInferred= 0"));
  EXPECT_FALSE(all.endsWith(QLatin1Char('\n')));
  // Product version, three blanks, then the file version in parentheses; the blanks and
  // parentheses stay when both are empty.
  EXPECT_EQ(TVersion::FormatFileInfo(fiVersionAll, info), QStringLiteral("1.2   (1.2.3.4)"));
  EXPECT_EQ(TVersion::FormatFileInfo(fiVersionAll, TFileVersionInfo{}), QStringLiteral("   ()"));
}

TEST(TVersion, OnlyTheRunningProgramHasVersionInformation) {
  const QString self = platform::runningExecutablePath();
  EXPECT_EQ(TVersion::GetFileInfo(fiFileVersion), platform::programVersionInfo().fileVersion);
  EXPECT_EQ(TVersion::GetFileInfo(fiProductName, self), QStringLiteral("Zahlora"));
  EXPECT_EQ(TVersion::GetFileVersion().Major, TVersion(platform::programVersionInfo().fileVersion).Major);

  // The copy has the same bytes under another path and still yields no version, so the path
  // decides and not the content.
  QTemporaryDir dir;
  const QString other = dir.filePath(QStringLiteral("other.exe"));
  ASSERT_TRUE(QFile::copy(self, other));
  EXPECT_EQ(TVersion::GetFileInfo(fiFileVersion, other), QString());
  EXPECT_EQ(TVersion::GetFileInfo(fiVersionAll, dir.filePath(QStringLiteral("missing"))), QStringLiteral("   ()"));
  // The file type is filled in even for a file without version information.
  EXPECT_FALSE(TVersion::CreateFileVersionInfo(other).FileType.isEmpty());
}

TEST(TVersion, ReadingCanKeepTheLastAccessTime) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("file.txt"));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("x");
  // A time far in the past makes any update of the access time by the read visible.
  const QDateTime past(QDate(2001, 2, 3), QTime(4, 5, 6));
  ASSERT_TRUE(f.setFileTime(past, QFileDevice::FileAccessTime));
  f.close();
  TVersion::GetFileInfo(fiAll, path, true);
  EXPECT_EQ(QFileInfo(path).fileTime(QFileDevice::FileAccessTime), past);
}

/*
 * Checks the string helpers and the function that writes text to files. The first tests feed
 * tables of inputs to matching, splitting, replacing and trimming, and pin down the edge cases:
 * case folding, empty arguments, quotes and trailing delimiters. The file tests prepare raw bytes
 * on disk, call WriteTextToFile and compare the bytes afterwards, because encoding and byte order
 * mark are what matter. They also cover what happens to an existing file when writing fails; the
 * function reports by return code, with 0 for success.
 */
#include "common/support/VantoStringUtils.h"
#include "platform/WinError.h"
#include "support/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// A file that cannot be opened yields a marker text, so it is not mistaken for an empty one.
QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeRaw(const QString& path, const QByteArray& data) {
  QFile f(path);
  // A failed assertion leaves only this helper; the calling test is marked as failed but runs on.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(data);
}

}  // namespace

TEST(TString, MatchesRegEx) {
  // The pattern is searched anywhere in the text unless it is anchored, letter case is ignored,
  // and a dot also matches a line break. An invalid pattern simply does not match instead of
  // raising, while an empty one matches every text.
  const struct { const char* pattern; const char* text; bool match; } cases[] = {
      {"^[0-9]{8}$", "12345678", true}, {"^[0-9]{8}$", "1234567", false}, {"^[0-9]{8}$", "123456789", false},
      {"ab", "xxABxx", true},            {"^a.b$", "a\nb", true},          {"([A-Z]{2})[0-9]{2}", "de89", true},
      {"(unclosed", "(unclosed", false}, {"", "anything", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TString::MatchesRegEx(QString::fromLatin1(c.pattern), QString::fromLatin1(c.text)), c.match)
        << c.pattern << " on " << c.text;
  }
}

TEST(TString, SplitQuoted) {
  // A delimiter at the end adds an empty item, but an empty text gives no item at all. Quotes
  // protect delimiters, a doubled quote stands for one, and an unclosed quote runs to the end.
  // Text after a closing quote depends on trimming: without it, "b"c becomes two items, with it,
  // "q"tail becomes one. A quote in the middle of an item stays in the result even when quotes are
  // not kept.
  const struct { const char* text; bool keepQuotes; bool trim; QStringList items; } cases[] = {
      {"a, \"b,c\" , d", false, true, {"a", "b,c", "d"}},
      {"a, \"b,c\" , d", true, true, {"a", "\"b,c\"", "d"}},
      {"a,", false, true, {"a", ""}},
      {"", false, true, {}},
      {"\"b\"c,d", false, false, {"b", "c", "d"}},
      {"\"say \"\"hi\"\"\",x", false, false, {"say \"hi\"", "x"}},
      {"\"open,rest", false, false, {"open,rest"}},
      {"x\"a,b\"y,z", false, false, {"x\"a,b\"y", "z"}},
      {" \"q\"tail ,z", false, true, {"qtail", "z"}},
      {" a , b ", false, false, {" a ", " b "}},
      {",", false, false, {"", ""}},
  };
  for (const auto& c : cases) {
    // The old entry must be gone afterwards: SplitQuoted replaces the list, whereas SplitTrimmed
    // appends to it.
    QStringList list{QStringLiteral("stale")};
    TString::SplitQuoted(QString::fromLatin1(c.text), list, QLatin1Char(','), QLatin1Char('"'), c.keepQuotes, c.trim);
    EXPECT_EQ(list, c.items) << c.text;
  }
}

TEST(TString, CharacterHelpers) {
  EXPECT_EQ(TString::CountChar(QStringLiteral("a;b;;c"), QLatin1Char(';')), 3);
  EXPECT_EQ(TString::RemoveChars(QStringLiteral("DE89 3704-0044"), QStringLiteral(" -")), QStringLiteral("DE8937040044"));
  // Removing characters respects case, unlike the text functions tested below.
  EXPECT_EQ(TString::RemoveChars(QStringLiteral("Abc"), QStringLiteral("a")), QStringLiteral("Abc"));
  EXPECT_EQ(TString::RemoveChars(QStringLiteral("abc"), QString()), QStringLiteral("abc"));
  EXPECT_TRUE(TString::ContainsAnyChar(QStringLiteral("a/b"), QStringLiteral("\\/")));
  EXPECT_FALSE(TString::ContainsAnyChar(QStringLiteral("ab"), QStringLiteral("B")));
  EXPECT_FALSE(TString::ContainsAnyChar(QStringLiteral("ab"), QString()));
  EXPECT_EQ(TString::Spaces(3), QStringLiteral("   "));
  // A negative count gives an empty string instead of an error.
  EXPECT_EQ(TString::Spaces(-1), QString());
}

TEST(TString, ReplaceTextIgnoresCaseInOnePass) {
  // Replaced text is not searched again: "aaa" with a to aa ends at six letters, where repeated
  // searching would never finish. An empty search text leaves the string as it is.
  const struct { const char* s; const char* from; const char* to; const char* result; } cases[] = {
      {"Hello hello HELLO", "hello", "bye", "bye bye bye"},
      {"aaa", "a", "aa", "aaaaaa"},
      {"abc", "", "x", "abc"},
      {"%SF_APPDATA%\\x", "%sf_appdata%", "/data", "/data\\x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TString::ReplaceText(QString::fromLatin1(c.s), QString::fromLatin1(c.from), QString::fromLatin1(c.to)),
              QString::fromLatin1(c.result));
  }
}

TEST(TString, StartsAndEndsTextFoldOnlyAtoZ) {
  // Ü and ü count as different, because only the letters A to Z are folded.
  EXPECT_FALSE(TString::StartsText(QStringLiteral("\u00DCbersicht"), QStringLiteral("\u00FCber")));
  EXPECT_TRUE(TString::StartsText(QStringLiteral("C:\\Data"), QStringLiteral("c:\\")));
  // An empty prefix does not match, while an empty suffix below does. Callers must not expect the
  // two functions to agree here.
  EXPECT_FALSE(TString::StartsText(QStringLiteral("abc"), QString()));
  EXPECT_FALSE(TString::StartsText(QStringLiteral("ab"), QStringLiteral("abc")));
  EXPECT_TRUE(TString::EndsText(QStringLiteral("file.TXT"), QStringLiteral(".txt")));
  EXPECT_TRUE(TString::EndsText(QStringLiteral("abc"), QString()));
  EXPECT_FALSE(TString::EndsText(QStringLiteral("bc"), QStringLiteral("abc")));
  EXPECT_FALSE(TString::EndsText(QStringLiteral("stra\u00C4"), QStringLiteral("\u00E4")));
}

TEST(TString, SplitTrimmedAndJoinQuoted) {
  QStringList list{QStringLiteral("kept")};
  // A blank item in the middle stays as an empty string, but the delimiter at the end adds
  // nothing: "a; ;b;" gives three items behind the one already in the list.
  TString::SplitTrimmed(QStringLiteral("a; ;b;"), list, QStringLiteral(";"));
  EXPECT_EQ(list, (QStringList{"kept", "a", "", "b"}));
  list.clear();
  // Text made of blanks only adds no item, not even an empty one.
  TString::SplitTrimmed(QStringLiteral("  "), list, QStringLiteral(";"));
  EXPECT_TRUE(list.isEmpty());
  TString::SplitTrimmed(QStringLiteral(" x -- y "), list, QStringLiteral("--"));
  EXPECT_EQ(list, (QStringList{"x", "y"}));
  EXPECT_EQ(TString::JoinQuoted({}, QStringLiteral(","), QStringLiteral("'")), QString());
  EXPECT_EQ(TString::JoinQuoted({"a", "b"}, QStringLiteral(", "), QStringLiteral("'")), QStringLiteral("'a', 'b'"));
}

TEST(TString, TrimCharSet) {
  // With notInSet the meaning is reversed: characters are cut from the ends until one from the set
  // appears, so "ab12cd34ef" with the digits leaves "12cd34", including the letters inside. An
  // empty set cuts nothing.
  const struct { const char* s; const char* set; bool left, right, notInSet; const char* result; } cases[] = {
      {"xxHelloxx", "x", true, true, false, "Hello"},
      {"xxxx", "x", true, true, false, ""},
      {"xxxx", "x", false, true, false, ""},
      {"ab12cd34ef", "0123456789", true, true, true, "12cd34"},
      {"XaX", "x", true, true, false, "a"},  // membership ignores case
      {"xxHelloxx", "x", true, false, false, "Helloxx"},
      {"", "x", true, true, false, ""},
      {"abc", "", true, true, false, "abc"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TString::TrimCharSet(QString::fromLatin1(c.s), QString::fromLatin1(c.set), c.left, c.right, c.notInSet),
              QString::fromLatin1(c.result))
        << c.s;
  }
}

TEST(TString, WriteTextToFileEncodings) {
  QTemporaryDir dir;
  const QString text = QStringLiteral("\u00C4\u20AC");
  // The two characters tell the encodings apart: the euro sign is 0x80 in Windows-1252, neither
  // exists in ASCII, so both become question marks, and UTF-8 and UTF-16 start with their byte
  // order marks. The unknown encoding 77 behaves like teAnsi.
  const struct { int encoding; QByteArray bytes; } cases[] = {
      {teAnsi, QByteArray("\xC4\x80")},
      {teAscii, QByteArray("??")},
      {teUtf8, QByteArray("\xEF\xBB\xBF\xC3\x84\xE2\x82\xAC")},
      {teUnicode, QByteArray("\xFF\xFE\xC4\x00\xAC\x20", 6)},
      {77, QByteArray("\xC4\x80")},
  };
  for (const auto& c : cases) {
    const QString path = dir.filePath(QStringLiteral("enc%1.txt").arg(c.encoding));
    ASSERT_EQ(TString::WriteTextToFile(path, text, false, c.encoding), 0);
    EXPECT_EQ(readAll(path), c.bytes) << "encoding " << c.encoding;
  }
}

TEST(TString, WriteTextToFileAppendsInTheFilesOwnEncoding) {
  QTemporaryDir dir;
  const QString plain = dir.filePath(QStringLiteral("plain.txt"));
  writeRaw(plain, "abc");
  ASSERT_EQ(TString::WriteTextToFile(plain, QStringLiteral("\u00E4"), true, teUtf8), 0);
  EXPECT_EQ(readAll(plain), QByteArray("abc\xE4"));  // no mark: Windows-1252 whatever was asked

  const QString utf16 = dir.filePath(QStringLiteral("utf16.txt"));
  writeRaw(utf16, QByteArray("\xFF\xFEx\x00", 4));
  // The mark at the start of the file outweighs the requested teAnsi, so y is added as two bytes,
  // low byte first, and without a second mark.
  ASSERT_EQ(TString::WriteTextToFile(utf16, QStringLiteral("y"), true, teAnsi), 0);
  EXPECT_EQ(readAll(utf16), QByteArray("\xFF\xFEx\x00y\x00", 6));

  const QString utf16be = dir.filePath(QStringLiteral("utf16be.txt"));
  writeRaw(utf16be, QByteArray("\xFE\xFF\x00x", 4));
  ASSERT_EQ(TString::WriteTextToFile(utf16be, QStringLiteral("y"), true, teAnsi), 0);
  // In the big-endian file the zero byte comes first.
  EXPECT_EQ(readAll(utf16be), QByteArray("\xFE\xFF\x00x\x00y", 6));

  // An existing but empty file has no encoding yet, so the requested one applies and its mark is
  // written.
  const QString empty = dir.filePath(QStringLiteral("empty.txt"));
  writeRaw(empty, "");
  ASSERT_EQ(TString::WriteTextToFile(empty, QStringLiteral("z"), true, teUtf8), 0);
  EXPECT_EQ(readAll(empty), QByteArray("\xEF\xBB\xBFz"));

  const QString fresh = dir.filePath(QStringLiteral("new/sub/fresh.txt"));
  ASSERT_EQ(TString::WriteTextToFile(fresh, QStringLiteral("a"), true, teUtf8), 0);
  ASSERT_EQ(TString::WriteTextToFile(fresh, QStringLiteral("b"), true, teUtf8), 0);
  // The literal is split because a and b are hex digits and would otherwise be read as part of the
  // escape before them.
  EXPECT_EQ(readAll(fresh), QByteArray("\xEF\xBB\xBF" "ab"));  // one mark, created folders
}

TEST(TString, WriteTextToFileRewritesInTheAskedEncoding) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("f.txt"));
  // Starts as UTF-16, to show that a rewrite, unlike appending, ignores the encoding of the old
  // content.
  writeRaw(path, QByteArray("\xFF\xFEo\x00l\x00" "d\x00", 8));
  ::chmod(QFile::encodeName(path).constData(), 0640);
  ASSERT_EQ(TString::WriteTextToFile(path, QStringLiteral("new"), false, teUtf8), 0);
  EXPECT_EQ(readAll(path), QByteArray("\xEF\xBB\xBFnew"));
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // the replaced file keeps its mode
  // The link is created only later, so the folder must hold exactly this one file.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"f.txt"});  // no temporary left behind

  // Through a symbolic link the named file is rewritten and the link stays.
  const QString link = dir.filePath(QStringLiteral("link.txt"));
  ASSERT_TRUE(QFile::link(path, link));
  // Replacing the link itself would leave the old content in the file it points to.
  ASSERT_EQ(TString::WriteTextToFile(link, QStringLiteral("via"), false, teAnsi), 0);
  EXPECT_TRUE(QFileInfo(link).isSymLink());
  EXPECT_EQ(readAll(path), QByteArray("via"));
}

TEST(TString, WriteTextToFileOnAFullDiskLeavesTheOldFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("f.txt"));
  writeRaw(path, "old text");
  const QString text(100000, QLatin1Char('n'));
  // In ANSI each character takes one byte, so a limit of 99999 lets 100000 characters fail at the
  // very end, after nearly everything has been written.
  const int code = testsupport::runWithFileSizeLimit(
      text.size() - 1, [&] { return TString::WriteTextToFile(path, text, false, teAnsi); });
  EXPECT_EQ(code, platform::ERROR_DISK_FULL);
  // The new text must not touch the old file before it is complete, otherwise this content would
  // already be lost.
  EXPECT_EQ(readAll(path), QByteArray("old text"));
  EXPECT_TRUE(testsupport::leftoverTemporaryFiles(dir.path()).isEmpty());
}

TEST(TString, WriteTextToFileReportsEveryFailure) {
  QTemporaryDir dir;
  // An ordinary file that the next call uses as if it were a folder.
  writeRaw(dir.filePath(QStringLiteral("afile")), "x");
  // A folder below a file cannot be created.
  EXPECT_EQ(TString::WriteTextToFile(dir.filePath(QStringLiteral("afile/sub/x.txt")), QStringLiteral("a"), false, teUtf8), 3);
  // A folder in the place of the file.
  QDir().mkpath(dir.filePath(QStringLiteral("folder")));
  // Both ways of writing have to fail on a folder, appending as well as rewriting. Only a nonzero
  // code is required here, not a particular one.
  EXPECT_NE(TString::WriteTextToFile(dir.filePath(QStringLiteral("folder")), QStringLiteral("a"), true, teUtf8), 0);
  EXPECT_NE(TString::WriteTextToFile(dir.filePath(QStringLiteral("folder")), QStringLiteral("a"), false, teUtf8), 0);
  EXPECT_NE(TString::WriteTextToFile(QString(), QStringLiteral("a"), false, teUtf8), 0);
  // Root may write despite the permission bits, so this case would not fail for that user and is
  // skipped.
  if (::geteuid() != 0) {
    QDir().mkpath(dir.filePath(QStringLiteral("ro")));
    ::chmod(QFile::encodeName(dir.filePath(QStringLiteral("ro"))).constData(), 0500);
    EXPECT_EQ(TString::WriteTextToFile(dir.filePath(QStringLiteral("ro/x.txt")), QStringLiteral("a"), false, teUtf8), 5);
  }
}

// Control characters go as well as blanks, but the no-break space U+00A0 stays. QString::trimmed
// does the opposite for both U+0001 and U+00A0, so it cannot stand in for this function.
TEST(TString, TrimRemovesBlanksAndControlCharacters) {
  EXPECT_EQ(TString::Trim(QStringLiteral("\t a b \r\n")), QStringLiteral("a b"));
  EXPECT_EQ(TString::Trim(QStringLiteral(" \x01 ")), QString());
  EXPECT_EQ(TString::Trim(QStringLiteral("\u00A0x\u00A0")), QStringLiteral("\u00A0x\u00A0"));
}

/*
 * Checks the helpers for paths, mounts, special folders, links, security identifiers and file
 * writing against known inputs. There is no fixture: tests that need files work in a temporary
 * folder of their own, and the one that needs network mounts installs a made-up mount table and
 * takes it out again. Failures are observed in two ways, through the last error code after a call
 * that still returns a text, and through exceptions from the buffer and the file stream.
 */
#include "common/files/FileTestSupport.h"
#include "common/support/Exceptions.h"
#include "common/support/VantoUtils.h"
#include "common/support/VantoUtilsFiles.h"
#include "platform/LastError.h"
#include "platform/MountTable.h"
#include "platform/WinError.h"
#include "platform/XdgFolders.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace xdg = platform::xdg;

// The dot may be given with the extension or left out. "report." with "pdf" uses the dot that is
// there and gives "report.pdf", while "a.doc" with "txt" becomes "a.doc.txt", as a different
// extension is kept and not replaced. An empty name stays empty, and the dot in "dir.d/file"
// belongs to a folder and does not count.
TEST(VantoUtilsFiles, ExtensionsAreComparedWithoutCaseAndAppendedOnce) {
  struct Case {
    const char* name;
    const char* ext;
    const char* ensured;
  };
  const Case cases[] = {
      {"report.", "pdf", "report.pdf"},   {"report.PDF", ".pdf", "report.PDF"}, {"a.doc", "txt", "a.doc.txt"},
      {"", "pdf", ""},                    {"noext", "", "noext"},               {"dir.d/file", ".d", "dir.d/file.d"},
      {"archive.tar", ".GZ", "archive.tar.GZ"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EnsureExtension(QString::fromUtf8(c.name), QString::fromUtf8(c.ext)), QString::fromUtf8(c.ensured)) << c.name;
  }
  // A slash at the end is passed over, but an extension on a parent folder is not taken for that
  // of the file.
  EXPECT_TRUE(HasExtension(QStringLiteral("/x/a.TXT/"), QStringLiteral("txt")));
  EXPECT_FALSE(HasExtension(QStringLiteral("/x.txt/a"), QStringLiteral("txt")));
}

// The mount point is replaced by the source of the mount. For /mnt/nfs/a/b.txt the rest "/a/b.txt"
// is put behind fileserver:/export/data, written as //fileserver/export/data. A cifs source has
// that form already, and a path on a local file system comes back unchanged.
TEST(VantoUtilsFiles, UniversalNamesComeFromNetworkMounts) {
  platform::MountTable::installForTests(
      filetest::mountLine(1, QStringLiteral("/"), QStringLiteral("ext4"), QStringLiteral("/dev/sda1")) +
      filetest::mountLine(2, QStringLiteral("/mnt/nfs"), QStringLiteral("nfs"), QStringLiteral("fileserver:/export/data")) +
      filetest::mountLine(3, QStringLiteral("/media/nas"), QStringLiteral("cifs"), QStringLiteral("//nas/share")));
  EXPECT_EQ(GetUniversalName(QStringLiteral("/mnt/nfs/a/b.txt")), QStringLiteral("//fileserver/export/data/a/b.txt"));
  EXPECT_EQ(GetUniversalName(QStringLiteral("/media/nas")), QStringLiteral("//nas/share"));
  EXPECT_EQ(GetUniversalName(QStringLiteral("/home/u/x")), QStringLiteral("/home/u/x"));
  // The dots are resolved first: /media/nas/q/../r.txt is /media/nas/r.txt, which lies on the
  // share.
  EXPECT_EQ(ExpandUniversalFileName(QStringLiteral("/media/nas/q/../r.txt")), QStringLiteral("//nas/share/r.txt"));
  EXPECT_EQ(GetUNCServerName(ExpandUniversalFileName(QStringLiteral("/mnt/nfs/f"))), QStringLiteral("fileserver"));
  EXPECT_EQ(GetUNCServerName(QStringLiteral("/local/path")), QString());
  // A server without a share is not a complete network name, so no server is reported.
  EXPECT_EQ(GetUNCServerName(QStringLiteral("//srv")), QString());
  // The table is shared by the whole process, so the made-up mounts must not stay for tests that
  // run later.
  platform::MountTable::installForTests({});
}

TEST(VantoUtilsFiles, SpecialFolderOfAPathIsTheDeepestWholeElementMatch) {
  const QString data = xdg::dataHome();
  EXPECT_EQ(GetSpecialFolderOfPath(data + QStringLiteral("/Vanto Software/x")), SF_APPDATA);
  EXPECT_EQ(GetSpecialFolderOfPath(data), SF_APPDATA);
  // This path lies below both the data folder and its applications folder; the deeper one wins.
  EXPECT_EQ(GetSpecialFolderOfPath(data + QStringLiteral("/applications/y.desktop")), SF_PROGRAMS);
  // The text begins with the data folder's path, but "X" continues its last element and so names a
  // sibling. A plain prefix comparison would get this wrong.
  EXPECT_EQ(GetSpecialFolderOfPath(data + QStringLiteral("X/y")), SF_FILESYSTEMFOLDER);
  EXPECT_EQ(GetSpecialFolderOfPath(QStringLiteral("/usr/bin/ls")), SF_FILESYSTEMFOLDER);

  // "APPLICATION.TITLE" is a placeholder that the helper replaces with the program's own title, as
  // the next check shows. The last argument asks for the folder to be created.
  const QString appDir = GetSpecialFolderAppDir(SF_APPDATA, QStringLiteral("APPLICATION.TITLE"), true);
  EXPECT_EQ(appDir, data + QStringLiteral("/Vanto Software/Zahlora/"));
  EXPECT_TRUE(QFileInfo(appDir).isDir());
  EXPECT_EQ(GetSpecialFolderAppDir(SF_APPDATA, QString(), false), data + QStringLiteral("/Vanto Software/"));
  // A special folder without a counterpart here gives an empty path, even when creation is asked
  // for.
  EXPECT_EQ(GetSpecialFolderAppDir(SF_WINDOWS, QStringLiteral("X"), true), QString());
  EXPECT_EQ(GetApplicationDataDir(QStringLiteral("Other"), false), data + QStringLiteral("/Vanto Software/Other/"));
}

TEST(VantoUtilsFiles, LinksAreReparsePoints) {
  QTemporaryDir dir;
  ASSERT_TRUE(filetest::writeFile(dir.filePath(QStringLiteral("f"))));
  // The target is stored as the relative text "f", so reading the link has to return just that and
  // no absolute path.
  ASSERT_TRUE(QFile::link(QStringLiteral("f"), dir.filePath(QStringLiteral("rel"))));
  EXPECT_TRUE(IsReparsePoint(dir.filePath(QStringLiteral("rel"))));
  // With a slash at the end, POSIX calls look at what the link points to, so the helper has to
  // judge the name without it.
  EXPECT_TRUE(IsReparsePoint(dir.filePath(QStringLiteral("rel/"))));
  EXPECT_FALSE(IsReparsePoint(dir.filePath(QStringLiteral("f"))));
  EXPECT_EQ(ReadReparsePointTarget(dir.filePath(QStringLiteral("rel"))), QStringLiteral("f"));
  EXPECT_EQ(ReadReparsePointTarget(dir.filePath(QStringLiteral("f"))), QString());
}

TEST(VantoUtilsFiles, SecurityIdentifiersAsTextAndNames) {
  EXPECT_EQ(SidToText(TSid::FromUid(1000)), QStringLiteral("S-1-22-1-1000"));
  EXPECT_EQ(SidToText(TSid::FromGid(100)), QStringLiteral("S-1-22-2-100"));
  EXPECT_EQ(SidToText(TSid::Everyone()), QStringLiteral("S-1-1-0"));
  // The first argument is the authority and the list holds the numbers after it, which gives
  // S-1-5-32-544.
  EXPECT_EQ(SidToText(TSid(5, {32, 544})), QStringLiteral("S-1-5-32-544"));

  EXPECT_EQ(SIDToUserName(TSid::FromUid(0), QString()), QStringLiteral("root"));
  // The last error holds the outcome of the latest call, so it is compared before the next lookup.
  EXPECT_EQ(platform::GetLastError(), 0);
  EXPECT_EQ(SIDToUserName(TSid::FromUid(0), QString()), QStringLiteral("root")) << "from the cache";
  // Relies on this number belonging to no account on the machine. The lookup then falls back to
  // the text form and reports the reason through the last error.
  EXPECT_EQ(SIDToUserName(TSid::FromUid(3999999), QString()), QStringLiteral("S-1-22-1-3999999"));
  EXPECT_EQ(platform::GetLastError(), platform::ERROR_NONE_MAPPED);
  // This identifier stands for no Unix user, which gives the text form as well but a different
  // error code from an unknown user.
  EXPECT_EQ(SIDToUserName(TSid(5, {32, 544}), QString()), QStringLiteral("S-1-5-32-544"));
  EXPECT_EQ(platform::GetLastError(), platform::ERROR_INVALID_PARAMETER);
  EXPECT_EQ(SIDToUserName(TSid::Everyone(), QString()), QStringLiteral("Everyone"));
}

TEST(VantoUtilsFiles, NumbersAndWildcards) {
  // The low half comes first: 1 * 2^32 + 4294967295 = 8589934591, which is 0x1FFFFFFFF. A low half
  // that was sign-extended on the way would spoil the sum.
  EXPECT_EQ(MakeInt64(0xFFFFFFFFu, 1), 0x1FFFFFFFFLL);
  // The top bit of the high half becomes the sign, so the result is the negative number
  // -9223372036854775803.
  EXPECT_EQ(MakeInt64(5, 0x80000000u), qint64(0x8000000000000005ULL));
  EXPECT_TRUE(ContainsWildcards(QStringLiteral("a*")));
  EXPECT_TRUE(ContainsWildcards(QStringLiteral("a?b")));
  EXPECT_FALSE(ContainsWildcards(QStringLiteral("/a/b")));
  EXPECT_EQ(GetWindowsDir(), QString());
  EXPECT_FALSE(GetComputerNameText().isEmpty());
  EXPECT_TRUE(QFileInfo(GetModulePath()).isExecutable());
}

TEST(VantoUtilsFiles, BufferedWritesFlushAtTheThresholdAndKeepDataOnFailure) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("out.txt"));
  THandleStreamBuffer stream;
  stream.Handle = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT, 0600);
  // With a threshold of 4, the first 2 bytes stay in memory. The next 3 bring the total to 5, and
  // the whole buffer is written at once, not just its first 4 bytes.
  stream.Threshold = 4;
  BufferedWrite(stream, "ab", 2);
  EXPECT_EQ(filetest::readFile(file), "");
  BufferedWrite(stream, "cde", 3);
  EXPECT_EQ(filetest::readFile(file), "abcde");
  EXPECT_EQ(stream.BufferedCount, 0);
  BufferedWrite(stream, "f", 1);
  ::close(stream.Handle);
  // The descriptor is closed by now, so the write fails. The byte must still be in the buffer
  // afterwards, or a failed flush would lose data without a trace.
  EXPECT_THROW(FlushBuffer(stream), EVantoOSError);
  EXPECT_EQ(stream.Buffer, "f");
}

TEST(VantoUtilsFiles, AFileStreamMakesTheFoldersOfANewFileAndOpensOnlyExistingOnes) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("new/folder/file.txt"));
  {
    // The inner scope closes the stream, so the data has reached the file before it is opened
    // again below.
    TVantoFileStream created(file, fmCreate);
    EXPECT_TRUE(created.isOpen());
    EXPECT_EQ(created.write("data"), 4);
  }
  TVantoFileStream reading(file, fmOpenRead | fmShareDenyNone);
  EXPECT_EQ(reading.readAll(), "data");
  try {
    // Opening for reading and writing does not create a missing file; that takes fmCreate.
    TVantoFileStream missing(dir.filePath(QStringLiteral("missing.txt")), fmOpenReadWrite);
    ADD_FAILURE() << "a missing file opened";
  } catch (const EOSError& e) {
    EXPECT_EQ(e.ErrorCode(), platform::ERROR_FILE_NOT_FOUND);
  }
  // The folder is missing here as well. Folders are made for a new file, and a failed read must
  // leave nothing behind.
  EXPECT_THROW(TVantoFileStream(dir.filePath(QStringLiteral("absent/file.txt")), fmOpenRead), EOSError);
  EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("absent")))) << "reading makes no folder";
}

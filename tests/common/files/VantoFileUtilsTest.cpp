/*
 * Runs the TFile and TDirectory operations and the file time helpers on real files and compares
 * their results with Windows error codes, where 0 means success. Most tests share a fixture whose
 * temporary folder holds what they create. Cases that need a private mount or an unprivileged user
 * run in a child process, because such changes must not reach the test process itself. The child
 * reports through its exit code: 0 is a pass, other numbers tell which step failed, and the parent
 * turns that number into an expectation or a skip.
 */
#include "common/files/VantoFileUtils.h"
#include "common/files/VantoPathUtils.h"
#include "common/support/Exceptions.h"
#include "common/files/FileTestSupport.h"
#include "platform/MountTable.h"
#include "platform/ProcessUmask.h"
#include "platform/WinError.h"
#include "support/ChildProcess.h"
#include "support/FileSizeLimit.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>

using namespace filetest;
using namespace platform;

namespace {

class FileUtils : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so names such as "b.txt" can recur in several
  // tests without meeting each other.
  QString path(const QString& rel) const { return dir_.filePath(rel); }
  // Its destructor removes the folder with all contents, so tests must leave the tree in a state
  // the current user can delete.
  QTemporaryDir dir_;
};

}  // namespace

// The limit is 3 and four versions are backed up, so v1 drops out and slots 0 to 2 hold v2, v3 and
// v4. The highest number is thus the newest copy, and no slot 3 may appear.
TEST_F(FileUtils, BackupRotatesNumberedCopies) {
  const QString file = path(QStringLiteral("settings.xml"));
  const auto slot = [&](int i) { return path(QStringLiteral("settings.bak%1.xml").arg(i)); };
  for (int round = 1; round <= 4; ++round) {
    ASSERT_TRUE(writeFile(file, QByteArray("v") + QByteArray::number(round)));
    ASSERT_EQ(TFile::Backup(file, 3), 0) << round;
  }
  EXPECT_EQ(readFile(slot(0)), "v2");
  EXPECT_EQ(readFile(slot(1)), "v3");
  EXPECT_EQ(readFile(slot(2)), "v4");
  EXPECT_FALSE(exists(slot(3)));

  // A missing source must be reported without creating a slot for it, while a limit of 0 counts as
  // success.
  EXPECT_EQ(TFile::Backup(path(QStringLiteral("missing.xml")), 3), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(exists(path(QStringLiteral("missing.bak0.xml"))));
  EXPECT_EQ(TFile::Backup(file, 0), 0);
}

TEST_F(FileUtils, CopyReportsWindowsCodes) {
  ASSERT_TRUE(writeFile(path(QStringLiteral("src.txt")), "source"));
  ASSERT_TRUE(writeFile(path(QStringLiteral("old.txt")), "old"));
  QDir(dir_.path()).mkdir(QStringLiteral("folder"));
  // Both names are relative to the fixture's folder; expected is the returned code.
  struct Case {
    const char* from;
    const char* to;
    bool failIfExists;
    int expected;
  };
  // The order of the rows matters. The row that refuses to overwrite needs old.txt in place, and
  // new.txt succeeds with failIfExists set because no earlier row created it. The last row
  // replaces old.txt, which the content check below relies on.
  const Case cases[] = {
      {"missing.txt", "t1.txt", false, ERROR_FILE_NOT_FOUND},
      {"nofolder/x.txt", "t2.txt", false, ERROR_PATH_NOT_FOUND},
      {"src.txt", "nofolder/t.txt", false, ERROR_PATH_NOT_FOUND},
      {"src.txt", "old.txt", true, ERROR_FILE_EXISTS},
      {"folder", "t3.txt", false, ERROR_ACCESS_DENIED},
      {"src.txt", "folder", false, ERROR_ACCESS_DENIED},
      {"src.txt", "src.txt", false, ERROR_SHARING_VIOLATION},
      {"src.txt", "new.txt", true, 0},
      {"src.txt", "old.txt", false, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TFile::Copy(path(QString::fromUtf8(c.from)), path(QString::fromUtf8(c.to)), c.failIfExists, false),
              c.expected)
        << c.from << " -> " << c.to;
  }
  EXPECT_EQ(readFile(path(QStringLiteral("new.txt"))), "source");
  EXPECT_EQ(readFile(path(QStringLiteral("old.txt"))), "source");
  // The copy takes over the source's modification time, so the two are equal although the target
  // was written later.
  EXPECT_EQ(QFileInfo(path(QStringLiteral("old.txt"))).lastModified(), QFileInfo(path(QStringLiteral("src.txt"))).lastModified());
  // The pattern matches hidden names ending in a dot and six characters, such as
  // ".old.txt.aB3xY9". QDir::Hidden is needed because dot files are otherwise left out of the
  // listing.
  EXPECT_TRUE(QDir(dir_.path()).entryList(QStringList{QStringLiteral(".*.??????")}, QDir::Hidden | QDir::Files).isEmpty())
      << "no temporary file is left behind";
  // An empty name is treated as a caller's mistake and raises, unlike the failures above, which
  // come back as codes.
  EXPECT_THROW(TFile::Copy(path(QStringLiteral("src.txt")), QString(), false, false), EInvalidPathException);
}

// A file size limit stands in for the full disk. At 299999 bytes it is one short of the 300000
// byte source, so the copy fails only at its very end, when a target written in place would
// already have lost its old content.
TEST_F(FileUtils, CopyOnAFullDiskLeavesTheOldTarget) {
  const QString source = path(QStringLiteral("src.bin"));
  const QString target = path(QStringLiteral("old.bin"));
  ASSERT_TRUE(writeFile(source, QByteArray(300000, 'n')));
  ASSERT_TRUE(writeFile(target, "old content"));
  const int code =
      testsupport::runWithFileSizeLimit(300000 - 1, [&] { return TFile::Copy(source, target, false, false); });
  EXPECT_EQ(code, ERROR_DISK_FULL);
  EXPECT_EQ(readFile(target), "old content");
  EXPECT_TRUE(testsupport::leftoverTemporaryFiles(dir_.path()).isEmpty());
}

// The mode depends on whether the target exists: a new file takes the source's mode less the
// umask, an existing one keeps its own.
TEST_F(FileUtils, ACopyKeepsTheSourcesTimeAndANewOneItsModeLessTheUmask) {
  const QString source = path(QStringLiteral("tool.sh"));
  ASSERT_TRUE(writeFile(source, "#!/bin/sh\n"));
  ::chmod(QFile::encodeName(source).constData(), 0775);
  EXPECT_EQ(TFile::Copy(source, path(QStringLiteral("new.sh")), true, false), 0);
  // With a umask of 022 this gives 0755. Reading the umask from the process keeps the test
  // independent of the environment it runs in.
  EXPECT_EQ(modeOf(path(QStringLiteral("new.sh"))), mode_t(0775 & ~processUmask()));
  EXPECT_EQ(QFileInfo(path(QStringLiteral("new.sh"))).lastModified(), QFileInfo(source).lastModified());

  // The target is private at 0600, so taking over the source's 0775 would open it to other users.
  ASSERT_TRUE(writeFile(path(QStringLiteral("mine.sh")), "old"));
  ::chmod(QFile::encodeName(path(QStringLiteral("mine.sh"))).constData(), 0600);
  EXPECT_EQ(TFile::Copy(source, path(QStringLiteral("mine.sh")), false, false), 0);
  EXPECT_EQ(modeOf(path(QStringLiteral("mine.sh"))), mode_t(0600)) << "an existing target keeps its mode";
}

TEST_F(FileUtils, MoveAndRenameReportWindowsCodes) {
  ASSERT_TRUE(writeFile(path(QStringLiteral("a.txt")), "a"));
  ASSERT_TRUE(writeFile(path(QStringLiteral("b.txt")), "b"));
  // Rename never replaces a target; the check after it shows that b.txt kept its content.
  EXPECT_EQ(TFile::Rename(path(QStringLiteral("a.txt")), path(QStringLiteral("b.txt"))), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(readFile(path(QStringLiteral("b.txt"))), "b");
  EXPECT_EQ(TFile::Rename(path(QStringLiteral("missing.txt")), path(QStringLiteral("c.txt"))), ERROR_FILE_NOT_FOUND);
  // Neither sub nor sub/deeper exists yet, so Move has to create both before it can succeed.
  EXPECT_EQ(TFile::Move(path(QStringLiteral("a.txt")), path(QStringLiteral("sub/deeper/a.txt"))), 0);
  EXPECT_EQ(readFile(path(QStringLiteral("sub/deeper/a.txt"))), "a");
  EXPECT_THROW(TFile::Move(QString(), path(QStringLiteral("x"))), EInvalidPathException);

  // Starts at -1 so that a call which leaves the count unset cannot pass for one that removed
  // nothing.
  int removed = -1;
  // The replace flag lets the move overwrite b.txt. Taking a.txt away empties sub/deeper and then
  // sub, which are removed from the inside out; the climb ends at the fixture's folder, which
  // still holds b.txt, hence a count of 2.
  EXPECT_EQ(TFile::MoveEx(path(QStringLiteral("sub/deeper/a.txt")), path(QStringLiteral("b.txt")),
                          FileAccess::MOVEFILE_REPLACE_EXISTING, false, false, ltNone, true, removed),
            0);
  EXPECT_EQ(readFile(path(QStringLiteral("b.txt"))), "a");
  EXPECT_EQ(removed, 2) << "sub/deeper and sub became empty";

  // With ltSymbolicLink the old name stays usable: after the move it is a link to the new place.
  EXPECT_EQ(TFile::MoveEx(path(QStringLiteral("b.txt")), path(QStringLiteral("c.txt")), 0, false, false,
                          ltSymbolicLink, false, removed),
            0);
  EXPECT_EQ(QFile::symLinkTarget(path(QStringLiteral("b.txt"))), path(QStringLiteral("c.txt")));
  // ltNone names no kind of link, so there is nothing to create and the call raises instead of
  // returning a code.
  EXPECT_THROW(TFile::CreateLink(path(QStringLiteral("l")), path(QStringLiteral("c.txt")), ltNone), EUnknownTypeException);
}

// A rename cannot cross file systems, so a file has to be copied and its source removed. A folder
// is not copied that way and is refused with ERROR_NOT_SAME_DEVICE.
TEST_F(FileUtils, MoveToAnotherFileSystemCopiesFilesButNotFolders) {
  struct stat here {}, shm {};
  // The device numbers must differ, otherwise each move would be a plain rename and the test would
  // prove nothing.
  if (::stat(QFile::encodeName(dir_.path()).constData(), &here) != 0 || ::stat("/dev/shm", &shm) != 0 ||
      here.st_dev == shm.st_dev || ::access("/dev/shm", W_OK) != 0)
    GTEST_SKIP() << "no second writable file system";
  QTemporaryDir other(QStringLiteral("/dev/shm/zahlora-test-XXXXXX"));
  ASSERT_TRUE(writeFile(path(QStringLiteral("f.txt")), "payload"));
  ASSERT_TRUE(writeFile(path(QStringLiteral("folder/x")), "x"));

  EXPECT_EQ(TFile::Move(path(QStringLiteral("f.txt")), other.filePath(QStringLiteral("f.txt"))), 0);
  EXPECT_EQ(readFile(other.filePath(QStringLiteral("f.txt"))), "payload");
  EXPECT_FALSE(exists(path(QStringLiteral("f.txt"))));
  EXPECT_EQ(TFile::Move(path(QStringLiteral("folder")), other.filePath(QStringLiteral("folder"))), ERROR_NOT_SAME_DEVICE);
  int removed = 0;
  // A hard link cannot span two file systems, so the link asked for is impossible and the code
  // says so. In its place a text file named after the old file plus ".txt" tells where the file
  // went.
  EXPECT_EQ(TFile::MoveEx(other.filePath(QStringLiteral("f.txt")), path(QStringLiteral("g.txt")), 0, false, false,
                          ltHardLink, false, removed),
            ERROR_NOT_SAME_DEVICE);
  EXPECT_TRUE(readFile(other.filePath(QStringLiteral("f.txt.txt"))).contains("has been moved by Zahlora to"));
}

TEST_F(FileUtils, DeleteReportsWindowsCodesAndCleansUpEmptyFolders) {
  ASSERT_TRUE(writeFile(path(QStringLiteral("f.txt"))));
  // The code tells which part is missing: the last element gives FILE_NOT_FOUND, a folder on the
  // way PATH_NOT_FOUND. A folder handed to the file function is refused as access denied.
  EXPECT_EQ(TFile::Delete(path(QStringLiteral("missing.txt")), false), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(TFile::Delete(path(QStringLiteral("no/missing.txt")), true), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(TFile::Delete(dir_.path(), false), ERROR_ACCESS_DENIED);
  EXPECT_EQ(TFile::Delete(path(QStringLiteral("f.txt")), false), 0);

  // keep.txt is what ends the clean-up: c, b and a become empty one after the other and are
  // removed, which makes 3, while root still has content and stays.
  ASSERT_TRUE(writeFile(path(QStringLiteral("root/keep.txt"))));
  ASSERT_TRUE(writeFile(path(QStringLiteral("root/a/b/c/only.txt"))));
  int removed = -1;
  EXPECT_EQ(TFile::DeleteEx(path(QStringLiteral("root/a/b/c/only.txt")), false, true, removed), 0);
  EXPECT_EQ(removed, 3);
  EXPECT_TRUE(exists(path(QStringLiteral("root/keep.txt"))));
  EXPECT_FALSE(exists(path(QStringLiteral("root/a"))));
}

// RemoveReadOnlyAttribute returns true only when it changed something. From 0444 it sets the
// owner's write bit alone, giving 0644, so a second call finds nothing to do and returns false.
TEST_F(FileUtils, ReadOnlyAttributeIsTheMissingWriteBit) {
  const QString file = path(QStringLiteral("ro.txt"));
  ASSERT_TRUE(writeFile(file));
  ::chmod(QFile::encodeName(file).constData(), 0444);
  EXPECT_TRUE(TFile::RemoveReadOnlyAttribute(file));
  EXPECT_EQ(modeOf(file), mode_t(0644));
  EXPECT_FALSE(TFile::RemoveReadOnlyAttribute(file)) << "nothing left to clear";
  EXPECT_FALSE(TFile::RemoveAttribute(file, FileAccess::FILE_ATTRIBUTE_HIDDEN));
}

TEST_F(FileUtils, CreateFileFollowsTheDispositions) {
  using namespace FileAccess;
  const QString file = path(QStringLiteral("c.txt"));
  int fd = -1;
  EXPECT_EQ(TFile::CreateFile(file, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, -1, fd), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(fd, -1);
  // OPEN_ALWAYS creates the missing file and returns 0. The same call repeated below returns
  // ERROR_ALREADY_EXISTS and still hands out an open descriptor, as on Windows, so a caller must
  // not read that code as a failure and must close the descriptor.
  EXPECT_EQ(TFile::CreateFile(file, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, -1, fd), 0);
  ASSERT_GE(fd, 0);
  ::close(fd);
  EXPECT_EQ(TFile::CreateFile(file, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, -1, fd), ERROR_ALREADY_EXISTS);
  EXPECT_GE(fd, 0) << "opened although the code says the file existed";
  ::close(fd);
  EXPECT_EQ(TFile::CreateFile(file, GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, -1, fd), ERROR_FILE_EXISTS);
  EXPECT_EQ(TFile::CreateFile(dir_.path(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, -1, fd), ERROR_ACCESS_DENIED);
  // As on Windows, a folder can be opened only with FILE_FLAG_BACKUP_SEMANTICS; without it the
  // same call is denied.
  EXPECT_EQ(TFile::CreateFile(dir_.path(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, -1, fd), 0);
  ::close(fd);
}

TEST_F(FileUtils, TimesCanBeReadAndSetExceptTheCreationTime) {
  const QString file = path(QStringLiteral("t/new.txt"));
  const FILETIME stamp = LocalDateTimeToFileTime(QDateTime(QDate(2021, 6, 1), QTime(12, 30, 0)));
  // The first flag lets SetTime create a missing file, the second makes a failure raise. With both
  // off the missing file gives false; with the first on, the file is created together with its
  // folder t.
  EXPECT_FALSE(TFile::SetTime(file, stamp, {dtLastChange}, false, false));
  EXPECT_THROW(TFile::SetTime(file, stamp, {dtLastChange}, false, true), EVantoOSError);
  EXPECT_TRUE(TFile::SetTime(file, stamp, {dtLastChange, dtLastAccess}, true, false));
  FILETIME read{};
  ASSERT_TRUE(TFile::GetTime(file, read, dtLastChange));
  EXPECT_EQ(read, stamp);
  // The compilation date equals the modification time set above.
  EXPECT_EQ(TFile::CompilationDate(file), QDateTime(QDate(2021, 6, 1), QTime(12, 30, 0)));
  // The creation time cannot be set, and dtLastSave cannot be read, even though the file exists.
  // Both answer false, whereas reading the time of a missing file raises.
  EXPECT_FALSE(TFile::SetTime(file, stamp, {dtCreation}, false, false));
  EXPECT_FALSE(TFile::GetTime(file, read, dtLastSave));
  EXPECT_THROW(TFile::GetTime(path(QStringLiteral("missing")), read, dtLastChange), EVantoOSError);
  // Without the raise flag a missing file has size 0, so this result alone does not tell it from
  // an empty file.
  EXPECT_EQ(TFile::GetSize(path(QStringLiteral("missing")), false), 0);
  EXPECT_THROW(TFile::GetSize(path(QStringLiteral("missing")), true), EOSError);
  EXPECT_EQ(TFile::GetVersionFloat(file, false), -1);
  // 7 is no known kind of version, which raises even with the last flag off.
  EXPECT_THROW(TFile::GetVersion(7, file, false), EUnknownTypeException);
}

// A FILETIME counts units of 100 ns in two 32-bit halves, so 10'000'000 is one second. The low
// half starts at 0xFFFFFFF0 and the addition carries into the high half, which goes from 1 to 2.
// Comparing half by half would see a large gap where there is one second.
TEST(FileTime, ComparesWithATolerance) {
  const FILETIME a = Int64ToFileTime(0x1FFFFFFF0ULL);
  const FILETIME oneSecondLater = Int64ToFileTime(0x1FFFFFFF0ULL + 10'000'000);  // low half wraps
  const FILETIME threeSecondsLater = Int64ToFileTime(0x1FFFFFFF0ULL + 30'000'000);
  EXPECT_NE(a.dwHighDateTime, oneSecondLater.dwHighDateTime);
  // One second lies within the tolerance and counts as equal, three seconds do not. Both argument
  // orders are tried because an unsigned difference would wrap in one of them.
  EXPECT_EQ(CompareFileTime(a, oneSecondLater, kFileTimeTwoSeconds), 0);
  EXPECT_EQ(CompareFileTime(oneSecondLater, a, kFileTimeTwoSeconds), 0);
  EXPECT_EQ(CompareFileTime(threeSecondsLater, a, kFileTimeTwoSeconds), 1);
  EXPECT_EQ(CompareFileTime(a, threeSecondsLater, kFileTimeTwoSeconds), -1);
  // The 500 ms must survive the round trip, and an invalid date becomes the empty file time.
  const QDateTime t(QDate(1999, 12, 31), QTime(23, 59, 59, 500));
  EXPECT_EQ(FileTimeToLocalDateTime(LocalDateTimeToFileTime(t)), t);
  EXPECT_TRUE(IsFileTimeEmpty(LocalDateTimeToFileTime(QDateTime())));
}

// No template is named, so the new levels a and b take the 0750 of the folder that already exists
// above them.
TEST_F(FileUtils, ForceCreatesMissingLevelsWithTheTemplatesPermissions) {
  const QString base = path(QStringLiteral("private"));
  ASSERT_TRUE(QDir().mkdir(base));
  ::chmod(QFile::encodeName(base).constData(), 0750);
  EXPECT_EQ(TDirectory::Force(base + QStringLiteral("/a/b/"), QString()), 0);
  EXPECT_EQ(modeOf(base + QStringLiteral("/a")), mode_t(0750));
  EXPECT_EQ(modeOf(base + QStringLiteral("/a/b")), mode_t(0750));
  EXPECT_EQ(TDirectory::Force(base + QStringLiteral("/a/b"), QString()), 0) << "existing";
  EXPECT_EQ(TDirectory::Force(QStringLiteral("/"), QString()), 0) << "the root";
  EXPECT_EQ(TDirectory::Force(QString(), QString()), 0);
  ASSERT_TRUE(writeFile(path(QStringLiteral("file"))));
  // A file in the way gives the same code whether it is the last element or one further up.
  // Passing nullptr as the second argument gives a truth value instead, false for this failure.
  EXPECT_EQ(TDirectory::Force(path(QStringLiteral("file")), QString()), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(TDirectory::Force(path(QStringLiteral("file/below")), QString()), ERROR_ALREADY_EXISTS);
  EXPECT_FALSE(TDirectory::Force(path(QStringLiteral("file/below")), nullptr));
}

TEST_F(FileUtils, RecursiveDeleteRemovesLinksButNeverWhatTheyPointTo) {
  // The link targets live in a temporary folder of their own, so a deletion that followed a link
  // would show up as lost content there.
  QTemporaryDir outside;
  ASSERT_TRUE(writeFile(outside.filePath(QStringLiteral("precious/data.txt")), "keep"));
  ASSERT_TRUE(writeFile(outside.filePath(QStringLiteral("single.txt")), "keep"));
  const QString tree = path(QStringLiteral("tree"));
  ASSERT_TRUE(writeFile(tree + QStringLiteral("/sub/file.txt")));
  ASSERT_TRUE(writeFile(tree + QStringLiteral("/.hidden")));
  ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("precious")), tree + QStringLiteral("/sub/dirlink")));
  ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("single.txt")), tree + QStringLiteral("/filelink")));
  // Its target never exists. A check that follows links would take this entry for missing and
  // leave it behind, and the tree could not be removed.
  ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("gone")), tree + QStringLiteral("/dangling")));

  EXPECT_EQ(TDirectory::Delete(tree, true), 0);
  EXPECT_FALSE(exists(tree));
  EXPECT_EQ(readFile(outside.filePath(QStringLiteral("precious/data.txt"))), "keep");
  EXPECT_EQ(readFile(outside.filePath(QStringLiteral("single.txt"))), "keep");

  // A link handed over as the folder itself is removed, not walked.
  ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("precious")), path(QStringLiteral("top"))));
  EXPECT_EQ(TDirectory::Delete(path(QStringLiteral("top")), false), 0);
  EXPECT_FALSE(exists(path(QStringLiteral("top"))));
  EXPECT_EQ(readFile(outside.filePath(QStringLiteral("precious/data.txt"))), "keep");

  EXPECT_EQ(TDirectory::Delete(path(QStringLiteral("missing")), false), ERROR_PATH_NOT_FOUND);

  // An empty name deletes nothing, not even in the current folder.
  const QString previous = QDir::currentPath();
  // The fixture's folder becomes the current one so that an empty name wrongly resolved against it
  // would hit stays.txt. The setting is process-wide and the folder goes away with the fixture, so
  // the previous one is put back.
  ASSERT_TRUE(QDir::setCurrent(dir_.path()));
  ASSERT_TRUE(writeFile(path(QStringLiteral("stays.txt"))));
  EXPECT_EQ(TDirectory::Delete(QString(), true), ERROR_PATH_NOT_FOUND);
  QDir::setCurrent(previous);
  EXPECT_TRUE(exists(path(QStringLiteral("stays.txt"))));
}

// ---- Another file system mounted below a folder being deleted. The tmpfs is
// mounted in a forked child with a mount namespace of its own, so it never
// shows outside the test and goes away with the child.

namespace {

// Exit code by which the child asks for a skip. It must differ from 0 and from the step numbers 10
// to 16 that the child returns.
constexpr int kMountNotPermitted = 77;

// The kernel accepts an id map only once per namespace, so the text is handed over whole.
bool writeProcFile(const char* name, const QByteArray& text) {
  QFile file(QString::fromLatin1(name));
  return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// Call this only in a forked child, since it changes the namespaces of the calling process. The
// ids are read first because inside a new user namespace they show as the overflow id until a map
// is written.
bool mountTmpfsPrivately(const QString& where) {
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  // Root needs only a mount namespace. Anyone else adds a user namespace and becomes root inside
  // it: for user 1000 the map reads "0 1000 1". Setgroups has to be denied before the group map,
  // which the kernel otherwise refuses to an unprivileged process.
  if (::unshare(CLONE_NEWNS) != 0) {
    // Without root: a user namespace brings the right to mount.
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || !writeProcFile("/proc/self/setgroups", "deny") ||
        !writeProcFile("/proc/self/uid_map", "0 " + QByteArray::number(uid) + " 1") ||
        !writeProcFile("/proc/self/gid_map", "0 " + QByteArray::number(gid) + " 1"))
      return false;
  }
  // The whole mount tree is made private first; otherwise the new mount could propagate back to
  // the parent's namespace.
  return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         ::mount("tmpfs", QFile::encodeName(where).constData(), "tmpfs", 0, "size=1m") == 0;
}

// Runs body in a child and returns its exit code, of which only the low 8 bits survive. -1 means
// that the fork or the wait failed or that a signal ended the child.
int runForked(const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  // _exit skips destructors and exit handlers, so the child does not delete the fixture's folder
  // that the parent still uses.
  if (child == 0) ::_exit(body() & 0xff);
  int status = 0;
  // A signal can interrupt the wait, which is no failure, so it is repeated.
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST_F(FileUtils, RecursiveDeleteLeavesAnotherFileSystemMountedBelow) {
  const QString tree = path(QStringLiteral("tree"));
  const QString mountPoint = tree + QStringLiteral("/sub/mnt");
  ASSERT_TRUE(writeFile(tree + QStringLiteral("/plain.txt")));
  ASSERT_TRUE(writeFile(tree + QStringLiteral("/sub/x.txt")));
  ASSERT_TRUE(QDir().mkpath(mountPoint));
  // Expectations recorded in the child would be lost with it, so each step returns a number of its
  // own.
  const int result = runForked([&] {
    if (!mountTmpfsPrivately(mountPoint)) return kMountNotPermitted;
    if (!writeFile(mountPoint + QStringLiteral("/other.txt"), "other")) return 10;
    int removed = 0;
    if (TDirectory::DeleteEx(tree, false, false, removed) != ERROR_DIR_NOT_EMPTY) return 11;
    if (readFile(mountPoint + QStringLiteral("/other.txt")) != "other") return 12;
    // With force the same obstacle raises, and the message must name the mount point in quotes.
    // Returning 13 means that no exception came.
    try {
      TDirectory::Delete(tree, true);
      return 13;
    } catch (const EVantoOSError& e) {
      if (e.ErrorCode() != ERROR_NOT_SAME_DEVICE) return 14;
      if (!e.Message().contains(QStringLiteral("\"%1\"").arg(mountPoint))) return 15;
    }
    return readFile(mountPoint + QStringLiteral("/other.txt")) == "other" ? 0 : 16;
  });
  if (result == kMountNotPermitted) GTEST_SKIP() << "no tmpfs can be mounted in a namespace of its own here";
  EXPECT_EQ(result, 0);
  // Everything around the mount point went; the folders holding it stay.
  EXPECT_FALSE(exists(tree + QStringLiteral("/plain.txt")));
  EXPECT_FALSE(exists(tree + QStringLiteral("/sub/x.txt")));
  // The parent never sees the tmpfs, only the folder beneath it. The child's deletions around it
  // happened on the shared file system and are visible here.
  EXPECT_TRUE(exists(mountPoint));
}

// ---- Permission cases run in a child process without root's rights.

namespace {

// The customary id of the user nobody, used for the group as well.
constexpr uid_t kNobody = 65534;

// Returns 1 from the enclosing function, so it fits only functions that return int. The message
// goes to stderr because only the exit code reaches the parent.
#define CHILD_EXPECT(cond)                                       \
  do {                                                           \
    if (!(cond)) {                                               \
      fprintf(stderr, "child: failed: %s (line %d)\n", #cond, __LINE__); \
      return 1;                                                  \
    }                                                            \
  } while (0)

int runScenario(const QStringList& args);

// Runs as nobody, keeping root as the saved identity so that the test
// process can clean up its own folders as root at exit.
int runUnprivileged(const QStringList& args) {
  // Without root there is no identity to change and the scenario runs as the current user.
  const bool root = ::getuid() == 0;
  // Groups go first, because once the user id is given up the process may no longer change them.
  // The way back is reversed: regaining user 0 restores the right to set the group.
  if (root && (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, 0) != 0 ||
               ::setresuid(kNobody, kNobody, 0) != 0))
    return 90;
  const int result = runScenario(args);
  if (root && (::setresuid(0, 0, 0) != 0 || ::setresgid(0, 0, 0) != 0)) return 91;
  return result;
}

// Expects the scenario's name and the base folder. A missing argument reads as an empty string,
// and a name that matches no scenario ends in 99.
int runScenario(const QStringList& args) {
  const QString scenario = args.value(0);
  const QString base = args.value(1);
  if (scenario == QLatin1String("readonly-folder")) {
    // Deleting an entry needs write permission on the folder that holds it, not on the file. The
    // folder ro is 0555, so the plain call fails and the forced one has to make ro writable first.
    const QString file = base + QStringLiteral("/ro/f.txt");
    CHILD_EXPECT(TFile::Delete(file, false) == ERROR_ACCESS_DENIED);
    CHILD_EXPECT(exists(file));
    CHILD_EXPECT(TFile::Delete(file, true) == 0);
    CHILD_EXPECT(!exists(file));
    // A tree with a read-only folder: without force every step fails and the
    // last one (the top folder) reports that it is not empty.
    CHILD_EXPECT(TDirectory::Delete(base + QStringLiteral("/tree"), false) == ERROR_DIR_NOT_EMPTY);
    CHILD_EXPECT(exists(base + QStringLiteral("/tree/ro/g.txt")));
    CHILD_EXPECT(TDirectory::Delete(base + QStringLiteral("/tree"), true) == 0);
    CHILD_EXPECT(!exists(base + QStringLiteral("/tree")));
    return 0;
  }
  if (scenario == QLatin1String("undeletable")) {
    try {
      TDirectory::Delete(base + QStringLiteral("/tree"), true);
      return 2;
    } catch (const EVantoOSError& e) {
      CHILD_EXPECT(e.ErrorCode() == ERROR_ACCESS_DENIED);
    }
    // The folder roots belongs to root, so nobody can remove mine.txt but not stays.txt, and the
    // top folder cannot become empty.
    int removed = 0;
    CHILD_EXPECT(TDirectory::DeleteEx(base + QStringLiteral("/tree"), false, false, removed) == ERROR_DIR_NOT_EMPTY);
    CHILD_EXPECT(!exists(base + QStringLiteral("/tree/mine.txt")));
    CHILD_EXPECT(exists(base + QStringLiteral("/tree/roots/stays.txt")));
    return 0;
  }
  return 99;
}

// The name must match the one runChild passes to startChild.
ZAHLORA_TEST_CHILD("files-unprivileged", runUnprivileged);

// Returns the child's exit code, or -1 after a crash, so that a crash cannot be mistaken for a
// scenario's result.
int runChild(const QString& scenario, const QString& base) {
  QProcess child;
  testsupport::startChild(child, QStringLiteral("files-unprivileged"), {scenario, base});
  child.waitForFinished(30000);
  return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
}

// Hands the tree to nobody, hidden entries included. Without root it does nothing: the child then
// runs as the same user, who owns the files already.
void chownTree(const QString& path) {
  if (::getuid() != 0) return;
  ::chown(QFile::encodeName(path).constData(), kNobody, kNobody);
  QDir dir(path);
  for (const QFileInfo& e : dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
    if (e.isDir()) chownTree(e.filePath());
    else ::chown(QFile::encodeName(e.filePath()).constData(), kNobody, kNobody);
  }
}

}  // namespace

TEST(FileUtilsPermissions, ForceLiftsTheReadOnlyStateOfTheHoldingFolder) {
  QTemporaryDir base(QStringLiteral("/tmp/zahlora-perm-XXXXXX"));
  ASSERT_TRUE(writeFile(base.filePath(QStringLiteral("ro/f.txt"))));
  ASSERT_TRUE(writeFile(base.filePath(QStringLiteral("tree/ro/g.txt"))));
  ASSERT_TRUE(writeFile(base.filePath(QStringLiteral("tree/plain.txt"))));
  // Force can lift a read-only state only as the folder's owner, hence the change of owner. The
  // modes are set after the files are written, and they are restored at the end so that the folder
  // can be cleaned up.
  chownTree(base.path());
  ::chmod(QFile::encodeName(base.filePath(QStringLiteral("ro"))).constData(), 0555);
  ::chmod(QFile::encodeName(base.filePath(QStringLiteral("tree/ro"))).constData(), 0555);
  EXPECT_EQ(runChild(QStringLiteral("readonly-folder"), base.path()), 0);
  ::chmod(QFile::encodeName(base.filePath(QStringLiteral("ro"))).constData(), 0755);
  ::chmod(QFile::encodeName(base.filePath(QStringLiteral("tree/ro"))).constData(), 0755);
}

TEST(FileUtilsPermissions, AForcedDeleteThatMeetsAFileThatStaysRaises) {
  if (::getuid() != 0) GTEST_SKIP() << "needs a folder of another user";
  QTemporaryDir base(QStringLiteral("/tmp/zahlora-perm-XXXXXX"));
  ASSERT_TRUE(writeFile(base.filePath(QStringLiteral("tree/mine.txt"))));
  // The order decides the ownership: tree and mine.txt go to nobody, while roots and stays.txt are
  // created afterwards and remain root's.
  chownTree(base.path());
  ASSERT_TRUE(writeFile(base.filePath(QStringLiteral("tree/roots/stays.txt"))));  // owned by root
  EXPECT_EQ(runChild(QStringLiteral("undeletable"), base.path()), 0);
}

/*
 * Carries out Windows-style file and folder operations with Linux system calls and reports the
 * outcome as Windows error codes. The helpers at the top do the copying, moving and unlinking; the
 * TFile and TDirectory methods add forced retries, permissions, links and the clearing of empty
 * parent folders. Results travel in three ways: a returned code, a bool with the code in the
 * last-error value, or an exception, so a caller must know which one a method uses. Deleting a
 * folder recurses through TDirectory::DeleteEx, which hands files and links to TFile::DeleteEx and
 * removes the folder itself last.
 */
#include "common/files/VantoFileUtils.h"
#include "common/files/PathDelimiters.h"

#include "common/files/Hardlinks.h"
#include "common/files/VantoEnumeratorsFileSystem.h"
#include "common/files/VantoPathUtils.h"
#include "common/support/Exceptions.h"
#include "common/support/VantoStringUtils.h"
#include "common/support/VantoUtils.h"
#include "common/support/VantoUtilsFiles.h"
#include "common/support/VantoVersion.h"
#include "common/support/unitNTSecurity.h"
#include "platform/AtomicFile.h"
#include "platform/LastError.h"
#include "platform/ProcessUmask.h"
#include "platform/ProgramInfo.h"
#include "platform/WinError.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <vector>

using namespace platform;
using namespace FileAccess;

namespace {

using pathtext::withTrailingSlash;
using pathtext::withoutTrailingSlash;

// The result owns the bytes that constData points to. A temporary lives until the end of the full
// expression, which is enough for one system call; a pointer needed on a later line requires a
// named QByteArray.
QByteArray nativePath(const QString& path) { return QFile::encodeName(TPath::GetUnicodeAPICallPath(path)); }



// The trailing slash goes first, so that "/a/b/" yields the folder holding b and not b itself.
QString parentOf(const QString& path) { return TPath::ExtractFilePath(withoutTrailingSlash(path)); }

// For "/a/b.txt" the last slash is at 2, so the text from 3 on, "b.txt", is returned. Without a
// slash lastIndexOf gives -1 and the whole text remains.
QString fileNameOf(const QString& path) {
  const QString p = withoutTrailingSlash(path);
  return p.mid(p.lastIndexOf(QLatin1Char('/')) + 1);
}

int codeForPath(int error, const QString& path) { return winErrorFromErrnoForPath(error, path); }

// Only an empty path is refused; a relative one passes and is resolved against the current folder
// by the system call.
void requireQualified(const QString& path) {
  if (path.isEmpty())
    throw EInvalidParmeterException(QStringLiteral("The passed value for pPath is no qualified path identifier: \"%1\"").arg(path));
}

// stat of what a name points to; raises EVantoOSError for a missing object.
struct statx statOrRaise(const QString& path) {
  // An empty path raises another exception type than a missing object, so a caller that wants no
  // exception has to catch both, as TFile::GetSize does.
  requireQualified(path);
  struct statx stx {};
  // Asking for the creation time does not guarantee it: a caller must test STATX_BTIME in stx_mask
  // before using stx_btime.
  if (::statx(AT_FDCWD, nativePath(path).constData(), 0, STATX_BASIC_STATS | STATX_BTIME, &stx) != 0)
    throw EVantoOSError(codeForPath(errno, path));
  return stx;
}

FILETIME toFileTime(const statx_timestamp& t) { return UnixTimeToFileTime(t.tv_sec, t.tv_nsec); }

timespec toTimespec(const FILETIME& ft) {
  qint64 seconds = 0;
  qint64 nanoseconds = 0;
  FileTimeToUnixTime(ft, seconds, nanoseconds);
  return timespec{static_cast<time_t>(seconds), static_cast<long>(nanoseconds)};
}

// Owns one file descriptor and closes it on every way out of a scope. Copying is barred because
// two owners would close the same number twice, and by the second time it may belong to another
// file. A negative number means that nothing is held, so a failed open can be passed in directly.
class FdGuard {
 public:
  explicit FdGuard(int fd) : fd_(fd) {}
  ~FdGuard() {
    if (fd_ >= 0) ::close(fd_);
  }
  FdGuard(const FdGuard&) = delete;
  FdGuard& operator=(const FdGuard&) = delete;
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// Copies a file's content and last-change time through an atomic write: a
// failure leaves the target as it was. A new target gets the source's
// permission bits less the umask; an existing one keeps its own.
int copyFileContents(const QString& from, const QString& to, bool failIfExists) {
  struct stat src {};
  // stat follows a link, so the content of the file it names is copied, and a link to a folder is
  // refused like the folder itself.
  if (::stat(nativePath(from).constData(), &src) != 0) return codeForPath(errno, from);
  if (S_ISDIR(src.st_mode)) return ERROR_ACCESS_DENIED;

  AtomicFile::Options options;
  options.failIfExists = failIfExists;
  options.modificationTime = src.st_mtim;
  // The mask 07777 strips the file-type bits from st_mode. A source of mode 0755 under umask 027
  // gives a new file of mode 0750.
  options.newFileMode = src.st_mode & 07777 & ~platform::processUmask();
  AtomicFile out(TPath::GetUnicodeAPICallPath(to), options);
  // Writing to a link writes to the file it names.
  const QString target = out.targetPath();
  // These tests run before anything is opened for writing. Comparing device and inode finds the
  // source behind another name, such as a hard link or a symbolic link, which a comparison of
  // paths would miss.
  struct stat dst {};
  if (::stat(nativePath(target).constData(), &dst) == 0) {
    if (failIfExists) return ERROR_FILE_EXISTS;
    if (S_ISDIR(dst.st_mode)) return ERROR_ACCESS_DENIED;
    if (dst.st_dev == src.st_dev && dst.st_ino == src.st_ino) return ERROR_SHARING_VIOLATION;
    // The new content is written to a temporary file, so write permission on the existing target
    // has to be asked for explicitly; otherwise a read-only file could be replaced wherever its
    // folder is writable.
    if (::access(nativePath(target).constData(), W_OK) != 0) return winErrorFromErrno(errno);
  }
  const QString folder = parentOf(target);
  struct stat folderStat {};
  // A bare file name has no folder part and lies in the current folder, hence ".".
  if (::stat(nativePath(folder.isEmpty() ? QStringLiteral(".") : folder).constData(), &folderStat) != 0 ||
      !S_ISDIR(folderStat.st_mode))
    return ERROR_PATH_NOT_FOUND;

  // The source is opened before the output, so an unreadable source ends the copy before any
  // writing is prepared.
  FdGuard in(::open(nativePath(from).constData(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return codeForPath(errno, from);
  if (const int code = out.open(); code != ERROR_SUCCESS) return code;
  std::vector<char> buffer(1 << 20);
  for (;;) {
    const ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
    // A signal may interrupt a read before any data arrives; that is no failure and the read is
    // repeated. Zero bytes mean the end of the file, after which the commit decides the result.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return winErrorFromErrno(errno);  // the temporary file goes with `out`
    if (n == 0) break;
    if (!out.write(buffer.data(), n)) return out.error();
  }
  return out.commit();
}

// Moves a file, link or folder as MoveFileEx with pFlags does.
int moveEntry(const QString& from, const QString& to, quint32 flags) {
  if (flags & MOVEFILE_DELAY_UNTIL_REBOOT) return ERROR_NOT_SUPPORTED;  // no delayed moves on Linux
  struct stat src {};
  // lstat looks at the entry itself, so a symbolic link is moved as a link, even when its target
  // does not exist.
  if (::lstat(nativePath(from).constData(), &src) != 0) return codeForPath(errno, from);
  // Moving an entry onto its own name succeeds without doing anything. Without this test the
  // no-replace branch would report that the target already exists.
  if (TPath::Canonicalize(TPath::Normalize(from)) == TPath::Canonicalize(TPath::Normalize(to))) return ERROR_SUCCESS;
  const bool replace = (flags & MOVEFILE_REPLACE_EXISTING) != 0;
  const QByteArray source = nativePath(from);
  const QByteArray target = nativePath(to);
  int result = 0;
  if (!replace) {
    // RENAME_NOREPLACE makes the existence test and the rename one step in the kernel. A file
    // system without support for the flag answers EINVAL and an old kernel ENOSYS; then a lookup
    // of the target comes before a plain rename, which would otherwise replace an existing file
    // silently.
    result = ::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE);
    if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
      struct stat st {};
      if (::lstat(target.constData(), &st) == 0) return ERROR_ALREADY_EXISTS;
      result = ::rename(source.constData(), target.constData());
    }
  } else {
    result = ::rename(source.constData(), target.constData());
  }
  if (result == 0) {
    // Syncing the folder that receives the entry asks for the new name to reach the disk. It is
    // best effort: the move has already happened, so a folder that cannot be opened does not turn
    // it into a failure.
    if (flags & MOVEFILE_WRITE_THROUGH) {
      FdGuard folder(::open(nativePath(parentOf(to).isEmpty() ? QStringLiteral(".") : parentOf(to)).constData(),
                            O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      if (folder.get() >= 0) ::fsync(folder.get());
    }
    return ERROR_SUCCESS;
  }
  // errno is saved at once, because later library calls may overwrite it.
  const int error = errno;
  if (error == EEXIST && !replace) return ERROR_ALREADY_EXISTS;
  // Only EXDEV, a rename across file systems, goes on to the copy below. That path is open with
  // flags 0, which TFile::Move passes, or with MOVEFILE_COPY_ALLOWED; other flags without it end
  // in ERROR_NOT_SAME_DEVICE.
  if (error != EXDEV) return winErrorFromErrno(error, ErrnoContext::MissingPath);

  // Another file system: a file is copied and its original deleted; a folder cannot move.
  if (!(flags == 0 || (flags & MOVEFILE_COPY_ALLOWED)) || S_ISDIR(src.st_mode)) return ERROR_NOT_SAME_DEVICE;
  // A link is made anew with its target text rather than copied, since copyFileContents would
  // follow it and leave a regular file in its place. symlink never replaces an entry, so an
  // existing target must be unlinked first.
  if (S_ISLNK(src.st_mode)) {
    const QByteArray link = QFile::encodeName(ReadReparsePointTarget(from));
    struct stat st {};
    if (::lstat(target.constData(), &st) == 0) {
      if (!replace) return ERROR_ALREADY_EXISTS;
      if (S_ISDIR(st.st_mode)) return ERROR_ACCESS_DENIED;
      ::unlink(target.constData());
    }
    if (::symlink(link.constData(), target.constData()) != 0) return winErrorFromErrno(errno);
  } else if (const int code = copyFileContents(from, to, !replace); code != ERROR_SUCCESS) {
    // copyFileContents and a rename name the same conflict differently; the code is translated so
    // that a move reports ERROR_ALREADY_EXISTS on either path.
    return code == ERROR_FILE_EXISTS ? ERROR_ALREADY_EXISTS : code;
  }
  // The original goes last, once the copy is complete. If this fails, both entries exist and the
  // caller gets the error.
  if (::unlink(source.constData()) != 0) return codeForPath(errno, from);
  return ERROR_SUCCESS;
}

// Deletes a file or a link (never a folder, which gives 5 as on Windows).
int unlinkEntry(const QString& path) {
  if (path.isEmpty()) return ERROR_PATH_NOT_FOUND;
  // With a trailing slash lstat would resolve a link to a folder and see the folder. Cutting it
  // lets the link itself be examined and deleted.
  const QByteArray native = nativePath(withoutTrailingSlash(path));
  struct stat st {};
  if (::lstat(native.constData(), &st) != 0) return codeForPath(errno, path);
  if (S_ISDIR(st.st_mode)) return ERROR_ACCESS_DENIED;
  if (::unlink(native.constData()) != 0) return codeForPath(errno, path);
  return ERROR_SUCCESS;
}

std::optional<uid_t> ownerOf(const QString& path) {
  struct stat st {};
  if (::stat(nativePath(path).constData(), &st) != 0) return std::nullopt;
  return st.st_uid;
}

// Text of a value in a desktop entry: backslashes doubled.
QString desktopEntryText(const QString& s) {
  QString out = s;
  // Backslashes are doubled before line breaks are replaced; in the other order the backslash of
  // the new "\n" would be doubled too and be read back as plain text.
  out.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
  out.replace(QLatin1Char('\n'), QLatin1String("\\n"));
  return out;
}

// An argument of an Exec line, quoted as the desktop-entry rules ask.
QString execQuoted(const QString& s) {
  QString quoted;
  // Escapes the four characters that keep a meaning inside double quotes, then doubles "%", which
  // would start a field code. For example, 50%$x becomes "50%%\$x" with its quotes. The result
  // still needs desktopEntryText, which doubles the backslash for the file.
  for (const QChar c : s) {
    if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
      quoted += QLatin1Char('\\');
    quoted += c;
  }
  quoted.replace(QLatin1Char('%'), QLatin1String("%%"));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

}  // namespace

// ---------------------------------------------------------------- TFile

bool TFile::DisableWow64FsRedirection() { return false; }

bool TFile::RevertWow64FsRedirection(bool pOldValue) { return pOldValue; }

// True for whatever is not a folder, devices and sockets included. Links are followed, so a link
// to a folder or to a missing target gives false.
bool TFile::Exists(const QString& pFileName) {
  if (pFileName.isEmpty()) return false;
  struct stat st {};
  return ::stat(nativePath(pFileName).constData(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// The last error is set on success as well. After CREATE_ALWAYS or OPEN_ALWAYS it can be
// ERROR_ALREADY_EXISTS although the handle is valid, so success must be judged by the handle.
int TFile::CreateFile(const QString& pFileName, quint32 pDesiredAccess, quint32 pShareMode,
                      const TAccessControlList* pPermissions, quint32 pCreationDisposition,
                      quint32 pFlagsAndAttributes, int pTemplateFileHandle) {
  int handle = INVALID_HANDLE_VALUE;
  const int code = CreateFile(pFileName, pDesiredAccess, pShareMode, pPermissions, pCreationDisposition,
                              pFlagsAndAttributes, pTemplateFileHandle, handle);
  SetLastError(code);
  return handle;
}

int TFile::CreateFile(const QString& pFileName, quint32 pDesiredAccess, quint32 pShareMode,
                      const TAccessControlList* pPermissions, quint32 pCreationDisposition,
                      quint32 pFlagsAndAttributes, int pTemplateFileHandle, int& pFileHandle) {
  Q_UNUSED(pShareMode);
  Q_UNUSED(pTemplateFileHandle);
  pFileHandle = INVALID_HANDLE_VALUE;
  if (pFileName.isEmpty()) return ERROR_PATH_NOT_FOUND;
  const bool read = pDesiredAccess & (GENERIC_READ | GENERIC_ALL);
  const bool write = pDesiredAccess & (GENERIC_WRITE | GENERIC_ALL);
  // An access mask with neither read nor write still opens for reading, because open has no mode
  // without access; the caller then needs read permission.
  int flags = O_CLOEXEC | (read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY);
  if (pFlagsAndAttributes & FILE_FLAG_WRITE_THROUGH) flags |= O_DSYNC;
  const bool truncate = pCreationDisposition == CREATE_ALWAYS || pCreationDisposition == TRUNCATE_EXISTING;
  // Emptying a file needs write access, so the combination is refused before open could touch the
  // file.
  if (truncate && !write) return ERROR_INVALID_PARAMETER;
  // The mode applies only to a file made by this call and is reduced by the umask. A new 0444 file
  // stays writable through the descriptor that created it; only later opens are bound by the mode.
  const mode_t mode = (pFlagsAndAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  const QByteArray native = nativePath(pFileName);

  int fd = -1;
  bool created = false;
  int code = ERROR_SUCCESS;
  switch (pCreationDisposition) {
    case CREATE_NEW:
      fd = ::open(native.constData(), flags | O_CREAT | O_EXCL, mode);
      created = fd >= 0;
      break;
    case CREATE_ALWAYS:
    case OPEN_ALWAYS:
      // Trying O_EXCL first shows whether this call made the file, which a plain O_CREAT would not
      // tell. The answer matters below: only a new file gets pPermissions, and only a new file is
      // unlinked when setting them fails.
      fd = ::open(native.constData(), flags | O_CREAT | O_EXCL, mode);
      created = fd >= 0;
      if (fd < 0 && errno == EEXIST) {
        fd = ::open(native.constData(), flags | (truncate ? O_TRUNC : 0));
        if (fd >= 0) code = ERROR_ALREADY_EXISTS;  // reported although the open succeeded
      }
      break;
    case OPEN_EXISTING:
    case TRUNCATE_EXISTING:
      fd = ::open(native.constData(), flags | (truncate ? O_TRUNC : 0));
      break;
    default: return ERROR_INVALID_PARAMETER;
  }
  if (fd < 0) return errno == EEXIST ? ERROR_FILE_EXISTS : codeForPath(errno, pFileName);
  struct stat st {};
  // Linux lets a folder be opened for reading, so the type is checked afterwards, on the
  // descriptor rather than on the name, which could meanwhile stand for something else.
  if (!(pFlagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS) && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return ERROR_ACCESS_DENIED;  // a folder opens only with backup semantics
  }
  if (created && pPermissions != nullptr) {
    try {
      SetFileAcl(pFileName, *pPermissions);
    } catch (const EOSError& e) {
      ::close(fd);
      ::unlink(native.constData());
      return e.ErrorCode();
    }
  }
  pFileHandle = fd;
  return code;
}

int TFile::Delete(const QString& pFileName, bool pForce) {
  int count = 0;
  return DeleteEx(pFileName, pForce, false, count);
}

int TFile::DeleteEx(const QString& pFileName, bool pForce, bool pDeleteEmptyFolders, int& pDeletedFoldersCount) {
  int code = unlinkEntry(pFileName);
  if (pForce && code == ERROR_ACCESS_DENIED) {
    // The right to delete lies with the folder that holds the entry.
    const QString folder = parentOf(pFileName);
    // Both retries act on the parent folder and lead to another attempt only if they report
    // success. The milder step, adding the owner's write bit, comes first; Capture, which changes
    // owner and access list, follows only while the delete still fails. These changes to the
    // folder are not undone afterwards.
    if (RemoveReadOnlyAttribute(folder)) code = unlinkEntry(pFileName);
    if (code != ERROR_SUCCESS && Capture(folder)) code = unlinkEntry(pFileName);
  }
  // A missing file is left out because there is nothing to postpone. DeleteAfterReboot returns
  // false here, so the code of the failed attempt stands, while the last-error value becomes
  // ERROR_NOT_SUPPORTED.
  if (pForce && code != ERROR_SUCCESS && code != ERROR_FILE_NOT_FOUND && DeleteAfterReboot(pFileName))
    code = ERROR_SUCCESS_REBOOT_REQUIRED;
  if (pDeleteEmptyFolders && code == ERROR_SUCCESS)
    pDeletedFoldersCount = TDirectory::DeleteIfEmpty(parentOf(pFileName), true);
  return code;
}

bool TFile::DeleteAfterReboot(const QString& pFileName) {
  Q_UNUSED(pFileName);
  SetLastError(ERROR_NOT_SUPPORTED);
  return false;
}

// Folders count as 0. Without pRaiseExceptionOnError a missing file gives 0 too, so the two cannot
// be told apart from an empty file.
qint64 TFile::GetSize(const QString& pFileName, bool pRaiseExceptionOnError) {
  try {
    const struct statx stx = statOrRaise(pFileName);
    return S_ISDIR(stx.stx_mode) ? 0 : qint64(stx.stx_size);
  } catch (const EOSError&) {
    if (pRaiseExceptionOnError) throw;
  } catch (const EInvalidParmeterException&) {
    if (pRaiseExceptionOnError) throw;
  }
  return 0;
}

qint64 TFile::GetCompressedFileSize(const QString& pFileName) {
  struct stat st {};
  if (pFileName.isEmpty() || ::stat(nativePath(pFileName).constData(), &st) != 0) return -1;
  // st_blocks counts units of 512 bytes whatever the block size of the file system: 8 blocks are
  // 4096 bytes. A sparse file can therefore give less than GetSize.
  return qint64(st.st_blocks) * 512;
}

int TFile::GetNumberOfHardLinks(int pFileHandle, int pDefaultValue) {
  struct stat st {};
  if (pFileHandle < 0 || ::fstat(pFileHandle, &st) != 0) return pDefaultValue;
  return static_cast<int>(st.st_nlink);
}

bool TFile::GetAlternateStreamSizes(int pFileHandle, qint64& pSize) {
  Q_UNUSED(pFileHandle);
  Q_UNUSED(pSize);
  return false;
}

int TFile::GetHardLinksAndAlternateDataStreams(const QString& pFileName, qint64& pSize, bool& pADSIncluded) {
  Q_UNUSED(pSize);
  pADSIncluded = false;
  struct stat st {};
  // A file that cannot be examined counts as having one link, the number of an ordinary file.
  // pSize is left as the caller set it.
  if (pFileName.isEmpty() || ::stat(nativePath(pFileName).constData(), &st) != 0) return 1;
  return static_cast<int>(st.st_nlink);
}

// A missing object raises an exception; false means that the object exists but the requested time
// is unavailable, and pFileTime then keeps its old value.
bool TFile::GetTime(const QString& pFullPath, FILETIME& pFileTime, TDateType pFileTimeType) {
  const struct statx stx = statOrRaise(pFullPath);
  switch (pFileTimeType) {
    case dtLastAccess: pFileTime = toFileTime(stx.stx_atime); return true;
    case dtLastChange: pFileTime = toFileTime(stx.stx_mtime); return true;
    case dtCreation:
      if (!(stx.stx_mask & STATX_BTIME)) return false;  // the file system keeps no creation time
      pFileTime = toFileTime(stx.stx_btime);
      return true;
    default: return false;
  }
}

bool TFile::SetTime(const QString& pFullPath, const FILETIME& pFileTime, const TDateTypes& pFileTimeTypes,
                    bool pCreateIfNotExist, bool pDoRaiseOSError) {
  // Linux offers no call to set a creation time, so a request that includes it is refused as a
  // whole before any file is created or any other time is changed.
  if (pFileTimeTypes.count(dtCreation)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return false;
  }
  const QByteArray native = nativePath(pFullPath);
  if (pCreateIfNotExist) {
    const QString folder = TPath::ExtractFilePath(pFullPath);
    if (!folder.isEmpty()) TDirectory::Force(folder, QString());
    const int opened = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (opened < 0) {
      if (pDoRaiseOSError) throw EVantoOSError(codeForPath(errno, pFullPath));
      return false;
    }
    ::close(opened);
  }
  struct stat st {};
  if (pFullPath.isEmpty() || ::stat(native.constData(), &st) != 0) {
    const int code = pFullPath.isEmpty() ? int(ERROR_PATH_NOT_FOUND) : codeForPath(errno, pFullPath);
    if (pDoRaiseOSError) throw EVantoOSError(code);
    return false;
  }
  const bool empty = IsFileTimeEmpty(pFileTime);
  // UTIME_OMIT tells utimensat to leave a time alone. Slot 0 is the last access and slot 1 the
  // last change; a slot is filled only if its type is requested and the given time is not empty.
  timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}};
  if (pFileTimeTypes.count(dtLastAccess) && !empty) times[0] = toTimespec(pFileTime);
  if (pFileTimeTypes.count(dtLastChange) && !empty) times[1] = toTimespec(pFileTime);
  if (::utimensat(AT_FDCWD, native.constData(), times, 0) != 0) {
    SetLastError(winErrorFromErrno(errno));
    return false;
  }
  return true;
}

// The date is that of the last change to the file, not one read from its content. A missing file
// raises the exception of GetTime.
QDateTime TFile::CompilationDate(const QString& pFileName) {
  FILETIME ft;
  GetTime(pFileName, ft, dtLastChange);
  return FileTimeToLocalDateTime(ft);
}

QString TFile::GetVersion(int pVersionType, const QString& pPath, bool pPreserveLastAccessTime) {
  switch (pVersionType) {
    case avtFileVersion: return TVersion::GetFileInfo(fiFileVersion, pPath, pPreserveLastAccessTime);
    case avtProductVersion: return TVersion::GetFileInfo(fiProductVersion, pPath, pPreserveLastAccessTime);
    case avtProductAndFileVersion: return TVersion::GetFileInfo(fiVersionAll, pPath, pPreserveLastAccessTime);
    default: throw EUnknownTypeException(QStringLiteral("Unknown TAppVersionType: %1").arg(pVersionType));
  }
}

double TFile::GetVersionFloat(const QString& pFileName, bool pPreserveLastAccessTime) {
  const QStringList parts =
      TVersion::GetFileInfo(fiFileVersion, pFileName, pPreserveLastAccessTime).split(QLatin1Char('.'));
  if (parts.size() < 2) return -1;
  const QString text = parts[0] + QLatin1Char('.') + parts[1] + (parts.size() > 2 ? parts[2] : QString());
  bool ok = false;
  const double value = text.toDouble(&ok);
  return ok ? value : -1;
}

int TFile::Copy(const QString& pFromFile, const QString& pToFile, bool pFailIfExists, bool pPreservePermissions) {
  if (pFromFile.isEmpty() || pToFile.isEmpty())
    throw EInvalidPathException(QStringLiteral("The parameters pFromFile and pToFile may not be empty."));
  std::optional<TAccessControlList> acl;
  std::optional<uid_t> owner;
  if (pPreservePermissions) {
    // Owner and access list are extras: failing to read or set them does not change the code of
    // the copy, so ERROR_SUCCESS does not prove that they were carried over.
    try {
      acl = GetFileAcl(pFromFile);
    } catch (const EOSError&) {
    }
    owner = ownerOf(pFromFile);
  }
  const int code = copyFileContents(pFromFile, pToFile, pFailIfExists);
  if (pPreservePermissions && code == ERROR_SUCCESS) {
    if (owner) SetOwner(pToFile, TSid::FromUid(*owner));
    if (acl) {
      try {
        SetFileAcl(pToFile, *acl);
      } catch (const EOSError&) {
      }
    }
  }
  return code;
}

int TFile::Move(const QString& pFileName, const QString& pNewFileName) {
  int count = 0;
  return MoveEx(pFileName, pNewFileName, 0, false, false, ltNone, false, count);
}

int TFile::Rename(const QString& pFileName, const QString& pNewFileName) { return Move(pFileName, pNewFileName); }

int TFile::MoveEx(const QString& pFileName, const QString& pNewFileName, quint32 pFlags, bool pPreserveCreationDate,
                  bool pPreservePermissions, TLinkType pCreateLinkType, bool pDeleteEmptyFolders,
                  int& pDeletedFolderCount) {
  // A creation time cannot be set on Linux; a move within one file system
  // keeps it anyway.
  Q_UNUSED(pPreserveCreationDate);
  pDeletedFolderCount = 0;
  if (pFileName.isEmpty() || pNewFileName.isEmpty())
    throw EInvalidPathException(QStringLiteral("The parameters aFileName and NewFileName may not be empty."));
  std::optional<TAccessControlList> acl;
  std::optional<uid_t> owner;
  // Access list and owner must be read before the move, because afterwards the old name no longer
  // leads to the file.
  if (pPreservePermissions) {
    try {
      acl = GetFileAcl(pFileName);
    } catch (const EOSError&) {
    }
    owner = ownerOf(pFileName);
  }
  const QString targetFolder = parentOf(pNewFileName);
  // The result is not checked here; if the folder could not be made, moveEntry fails and its code
  // reaches the caller.
  if (!targetFolder.isEmpty()) TDirectory::Force(targetFolder, nullptr);
  int code = moveEntry(pFileName, pNewFileName, pFlags);

  // The link takes over the old name, which is free only once the move has succeeded. If it cannot
  // be made, the file stays at its new place, a text file beside the old name says where it went,
  // and the link's error is returned. The old folder is cleared only when no link was wanted,
  // since the link or the note would live in it.
  if (pCreateLinkType != ltNone && code == ERROR_SUCCESS) {
    if (!CreateLink(pFileName, pNewFileName, pCreateLinkType)) {
      code = GetLastError() != ERROR_SUCCESS ? GetLastError() : int(ERROR_GEN_FAILURE);
      const QString note = QStringLiteral("The file \"%1\" has been moved by %2 to \"%3\"")
                               .arg(fileNameOf(pFileName), applicationTitle(), TPath::Normalize(pNewFileName));
      TString::WriteTextToFile(pFileName + QStringLiteral(".txt"), note, true, teUtf8);
    }
  } else if (pDeleteEmptyFolders && code == ERROR_SUCCESS) {
    pDeletedFolderCount = TDirectory::DeleteIfEmpty(parentOf(pFileName), true);
  }
  if (pPreservePermissions && code == ERROR_SUCCESS && acl) {
    if (owner) SetOwner(pNewFileName, TSid::FromUid(*owner));
    try {
      SetFileAcl(pNewFileName, *acl);
    } catch (const EOSError&) {
    }
  }
  return code;
}

bool TFile::CreateLink(const QString& pLinkFileName, const QString& pDestinationFileName, TLinkType pLinkType) {
  switch (pLinkType) {
    case ltHardLink: return CreateHardLink(pLinkFileName, pDestinationFileName);
    case ltSymbolicLink: return CreateSymbolicLink(pLinkFileName, pDestinationFileName, false);
    case ltShortCut: return CreateShellShortcut(pLinkFileName, pDestinationFileName, QString(), 1, QString());
    // Tries the kinds in turn and stops at the first success. A hard link cannot cross file
    // systems or name a folder, a symbolic link can do both, and the desktop entry remains where
    // the file system supports neither.
    case ltAuto:
      return CreateHardLink(pLinkFileName, pDestinationFileName) ||
             CreateSymbolicLink(pLinkFileName, pDestinationFileName, false) ||
             CreateShellShortcut(pLinkFileName, pDestinationFileName, QString(), 1, QString());
    default:
      throw EUnknownTypeException(
          QStringLiteral("Unexpected enumerator type was passed as parameter pLinkType: %1").arg(int(pLinkType)));
  }
}

bool TFile::CreateHardLink(const QString& pLinkFileName, const QString& pDestinationFileName) {
  return CreateHardLinkW(pLinkFileName, pDestinationFileName, nullptr);
}

bool TFile::CreateSymbolicLink(const QString& pLinkFileName, const QString& pDestinationFileName,
                               bool pLinkTargetIsDirectory) {
  Q_UNUSED(pLinkTargetIsDirectory);  // a symbolic link serves files and folders alike
  if (pLinkFileName.isEmpty() || pDestinationFileName.isEmpty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (::symlink(nativePath(pDestinationFileName).constData(), nativePath(pLinkFileName).constData()) != 0) {
    SetLastError(codeForPath(errno, pLinkFileName));
    return false;
  }
  SetLastError(ERROR_SUCCESS);
  return true;
}

bool TFile::CreateShellShortcut(const QString& pShortCutFileName, const QString& pDestinationFileName,
                                const QString& pArguments, int pShowCmd, const QString& pDescription) {
  Q_UNUSED(pShowCmd);
  if (pShortCutFileName.isEmpty() || pDestinationFileName.isEmpty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  QString workingDirectory;
  if (!TDirectory::Exists(pShortCutFileName)) {
    workingDirectory = TPath::ExtractFilePath(pShortCutFileName);
    if (!workingDirectory.isEmpty()) TDirectory::Force(workingDirectory, QString());
  }
  // The entry may end up under another name than the one passed in, because the extension is
  // ensured first; the steps below use fileName.
  const QString fileName = EnsureExtension(pShortCutFileName, QStringLiteral(".desktop"));
  const QFileInfo destination(pDestinationFileName);
  // Arguments make sense only for something that is run, so their presence alone makes the entry
  // an application. Without them the target must be an executable file; documents and folders
  // become a link entry with a file URL.
  const bool program = !pArguments.isEmpty() || (destination.isFile() && destination.isExecutable());
  QString text = QStringLiteral("[Desktop Entry]\nVersion=1.0\n");
  text += QStringLiteral("Name=%1\n").arg(desktopEntryText(QFileInfo(fileName).completeBaseName()));
  if (!pDescription.isEmpty()) text += QStringLiteral("Comment=%1\n").arg(desktopEntryText(pDescription));
  if (program) {
    text += QStringLiteral("Type=Application\n");
    QString exec = execQuoted(destination.absoluteFilePath());
    // The arguments are taken as an already quoted command-line part. Only "%" is doubled in them,
    // while the program path goes through execQuoted in full.
    if (!pArguments.isEmpty()) exec += QLatin1Char(' ') + QString(pArguments).replace(QLatin1Char('%'), QLatin1String("%%"));
    text += QStringLiteral("Exec=%1\n").arg(desktopEntryText(exec));
    if (!workingDirectory.isEmpty()) text += QStringLiteral("Path=%1\n").arg(desktopEntryText(workingDirectory));
  } else {
    text += QStringLiteral("Type=Link\n");
    text += QStringLiteral("URL=%1\n").arg(QString::fromUtf8(QUrl::fromLocalFile(destination.absoluteFilePath()).toEncoded()));
  }
  if (const int code = writeFileAtomically(fileName, text.toUtf8()); code != ERROR_SUCCESS) {
    SetLastError(code);
    return false;
  }
  // The execute bit for the owner is added after the write, as desktops commonly ask for it before
  // they start an application entry. A failure here is not reported.
  if (program) QFile::setPermissions(fileName, QFile::permissions(fileName) | QFileDevice::ExeOwner);
  SetLastError(ERROR_SUCCESS);
  return true;
}

bool TFile::RemoveAttribute(const QString& pFileName, quint32 pAttribute) {
  struct stat st {};
  if (pFileName.isEmpty() || ::stat(nativePath(pFileName).constData(), &st) != 0) return false;
  // Read-only means that no write bit is set for anyone. Mode 0444 becomes 0644, as only the
  // owner's bit is added. The result is true only if the mode was changed, so a file that was
  // already writable gives false, and the forced deletes then skip the pointless retry.
  if ((pAttribute & FILE_ATTRIBUTE_READONLY) && (st.st_mode & 0222) == 0)
    return ::chmod(nativePath(pFileName).constData(), (st.st_mode & 07777) | S_IWUSR) == 0;
  return false;
}

bool TFile::RemoveReadOnlyAttribute(const QString& pFileName) {
  return RemoveAttribute(pFileName, FILE_ATTRIBUTE_READONLY);
}

int TFile::GetOwner(const QString& pFileName, QString& pOwner) {
  pOwner.clear();
  struct stat st {};
  if (pFileName.isEmpty()) return ERROR_PATH_NOT_FOUND;
  if (::stat(nativePath(pFileName).constData(), &st) != 0) return codeForPath(errno, pFileName);
  pOwner = SIDToUserName(TSid::FromUid(st.st_uid), pFileName);
  return ERROR_SUCCESS;
}

// On failure the system's error text is returned in place of a name; a caller that must tell them
// apart needs the overload with the code.
QString TFile::GetOwner(const QString& pFileName) {
  QString owner;
  const int code = GetOwner(pFileName, owner);
  return code == ERROR_SUCCESS ? owner : GetSystemErrorText(code);
}

bool TFile::SetOwner(const QString& pFilePath, const QString& pOwner) {
  try {
    TSid sid;
    QString domain;
    TSidNameUse use = SidTypeUnknown;
    GetAccountSid(pOwner, sid, domain, use);
    return SetOwner(pFilePath, sid);
  } catch (const EOSError&) {
    return false;
  }
}

bool TFile::SetOwner(const QString& pFilePath, const TSid& pOwnerSID) {
  try {
    TNTFileObject(pFilePath).SetOwner(pOwnerSID);
    return true;
  } catch (const EOSError& e) {
    SetLastError(e.ErrorCode());
    return false;
  }
}

bool TFile::Capture(const QString& pPath) {
  const TSid me = TSid::CurrentUser();
  // A failed change of owner does not stop the method: the access entry is still tried, since the
  // current user may already be allowed to change the list. The final result is nevertheless true
  // only if both steps succeeded.
  const bool ownerSet = SetOwner(pPath, me);
  try {
    TNTFileObject object(pPath);
    TAccessControlList list;
    if (!object.GetDacl(list)) return false;
    // The new entry is added to the existing list, so the rights of others stay. The inherit flags
    // pass it on to files and folders created inside.
    list.Add(TAccessControlElement(aceAllow, me, AccessRights::GENERIC_ALL,
                                   AceFlags::OBJECT_INHERIT_ACE | AceFlags::CONTAINER_INHERIT_ACE));
    object.SetDacl(list);
  } catch (const EOSError& e) {
    SetLastError(e.ErrorCode());
    return false;
  }
  return ownerSet;
}

int TFile::Backup(const QString& pFilename, int pNumberOfBackups) {
  const int code = TPath::FileExists(pFilename);
  if (code != ERROR_SUCCESS || pNumberOfBackups <= 0) return code;
  const QString name = fileNameOf(pFilename);
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  const QString ext = dot < 0 ? QString() : name.mid(dot);
  const QString base = TPath::RemoveFileExtension(pFilename, ext);
  // The number goes before the extension, so a backup keeps its file type. With three backups the
  // slots are bak0 to bak2, and the first free one is used as long as there is one.
  const auto slot = [&](int i) { return base + QStringLiteral(".bak%1").arg(i) + ext; };
  for (int i = 0; i < pNumberOfBackups; ++i) {
    if (!Exists(slot(i))) return Copy(pFilename, slot(i), false, false);
  }
  // With all slots taken, the oldest, bak0, must go first, because Rename does not replace an
  // existing file. Then bak1 becomes bak0, bak2 becomes bak1, and the new copy takes bak2. Any
  // failure ends the rotation at once, before a further slot is touched.
  if (const int deleted = Delete(slot(0), false); deleted != ERROR_SUCCESS) return deleted;
  for (int k = 0; k + 1 < pNumberOfBackups; ++k) {
    if (const int renamed = Rename(slot(k + 1), slot(k)); renamed != ERROR_SUCCESS) return renamed;
  }
  return Copy(pFilename, slot(pNumberOfBackups - 1), false, false);
}

// ----------------------------------------------------------- TDirectory

namespace {

// Declared ahead because DeleteEx uses it and its body stands at the end.
bool confirmDriveDelete(const QString& folder);

// Identifies the file system a folder lies on. The device numbers alone do not reveal a bind mount
// of the same file system, which is why the mount-root flag is kept beside them.
struct FileSystemIdentity {
  quint32 deviceMajor = 0;
  quint32 deviceMinor = 0;
  bool mountRoot = false;
};

std::optional<FileSystemIdentity> fileSystemOf(const QString& folder) {
  struct statx stx {};
  if (::statx(AT_FDCWD, nativePath(folder).constData(), AT_SYMLINK_NOFOLLOW, STATX_TYPE, &stx) != 0)
    return std::nullopt;
  // The attribute counts only if the mask says that the kernel reports it; a clear bit without the
  // mask would mean unknown, not false.
  return FileSystemIdentity{stx.stx_dev_major, stx.stx_dev_minor,
                            (stx.stx_attributes_mask & stx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0};
}

// A folder below `parent` on which another file system is mounted: another
// device, or the root of a mount of the same one (a bind mount).
bool isMountPointBelow(const QString& folder, const std::optional<FileSystemIdentity>& parent) {
  const std::optional<FileSystemIdentity> own = fileSystemOf(folder);
  if (!own || !parent) return false;
  return own->mountRoot || own->deviceMajor != parent->deviceMajor || own->deviceMinor != parent->deviceMinor;
}

// Removes the folder itself; a forced removal may lift the read-only state
// of, and take over, the folder that holds it.
int removeFolder(const QString& folder, bool force, bool deleteEmptyFolders, int& count) {
  // Without force there is a single attempt. With it, the parent folder is made writable and, if
  // that does not help, captured, each step followed by another attempt only when it reports
  // success.
  int code = TDirectory::RemoveDirEx(folder, deleteEmptyFolders, count);
  if (code != ERROR_SUCCESS && force) {
    const QString parent = parentOf(folder);
    if (TFile::RemoveReadOnlyAttribute(parent)) code = TDirectory::RemoveDirEx(folder, deleteEmptyFolders, count);
    if (code != ERROR_SUCCESS && TFile::Capture(parent)) code = TDirectory::RemoveDirEx(folder, deleteEmptyFolders, count);
  }
  return code;
}

}  // namespace

// Links are followed, so a link to a folder counts as a folder here, unlike in RemoveDirEx and
// DeleteIfEmpty.
bool TDirectory::Exists(const QString& pFolderName) {
  struct stat st {};
  return !pFolderName.isEmpty() && ::stat(nativePath(pFolderName).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

int TDirectory::Force(const QString& pFolderName, const QString& pTemplateFolder) {
  if (pFolderName.isEmpty()) return ERROR_SUCCESS;
  QString name = TPath::IsRelative(pFolderName) ? TPath::Combine(TPath::GetCurrentDir(), pFolderName) : pFolderName;
  name = withoutTrailingSlash(name);
  const QString parent = TPath::ExtractFilePath(name);
  // Ends the recursion: at an existing folder, or where the path has no further parent.
  if (Exists(name) || parent == name || parent.isEmpty()) return ERROR_SUCCESS;
  const QString templateFolder = pTemplateFolder.isEmpty() ? parent : pTemplateFolder;
  // The missing parents are made first, from the top down. They get no template, so each takes its
  // mode from its own parent; pTemplateFolder shapes only the last folder.
  if (const int code = Force(parent, QString()); code != ERROR_SUCCESS) return code;
  struct stat st {};
  // The owner always gets full rights, or the next level could not be created inside: a template
  // of 0555 gives 0755. mkdir then applies the umask.
  const mode_t mode = ::stat(nativePath(templateFolder).constData(), &st) == 0 ? ((st.st_mode & 0777) | S_IRWXU) : 0777;
  if (::mkdir(nativePath(name).constData(), mode) != 0) {
    const int error = errno;
    if (error == EEXIST && Exists(name)) return ERROR_SUCCESS;  // made meanwhile
    return winErrorFromErrno(error, ErrnoContext::MissingPath);
  }
  return ERROR_SUCCESS;
}

bool TDirectory::Force(const QString& pFolderName, const TAccessControlList* pPermissions) {
  const int code = Force(pFolderName, QString());
  if (code != ERROR_SUCCESS) {
    SetLastError(code);
    return false;
  }
  // The list is set even if the folder existed before, and only on the last folder, not on parents
  // made along the way.
  if (pPermissions != nullptr) {
    try {
      SetFileAcl(pFolderName, *pPermissions);
    } catch (const EOSError& e) {
      SetLastError(e.ErrorCode());
      return false;
    }
  }
  return true;
}

int TDirectory::RemoveDir(const QString& pFolderName) {
  int count = 0;
  return RemoveDirEx(pFolderName, false, count);
}

int TDirectory::RemoveDirEx(const QString& pFolderName, bool pDeleteEmptyFolders, int& pDeletedFolderCount) {
  // Without the trailing slash lstat sees a link as a link, which is then refused with
  // ERROR_DIRECTORY rather than followed.
  const QString folder = withoutTrailingSlash(pFolderName);
  const QByteArray native = nativePath(folder);
  struct stat st {};
  int code = ERROR_SUCCESS;
  if (folder.isEmpty()) code = ERROR_PATH_NOT_FOUND;
  else if (::lstat(native.constData(), &st) != 0) code = codeForPath(errno, folder);
  else if (!S_ISDIR(st.st_mode)) code = ERROR_DIRECTORY;
  else if (::rmdir(native.constData()) != 0) code = errno == EEXIST ? int(ERROR_DIR_NOT_EMPTY) : codeForPath(errno, folder);
  if (code != ERROR_SUCCESS) {
    pDeletedFolderCount = 0;
    return code;
  }
  // Counts this folder and each empty parent removed after it. Without pDeleteEmptyFolders a
  // success leaves the caller's count unchanged.
  if (pDeleteEmptyFolders) pDeletedFolderCount = 1 + DeleteIfEmpty(parentOf(folder), true);
  return ERROR_SUCCESS;
}

int TDirectory::DeleteIfEmpty(const QString& pFolderName, bool pRecursive) {
  const QString folder = withoutTrailingSlash(pFolderName);
  struct stat st {};
  // A link is not a folder of this tree, however empty its target.
  if (folder.isEmpty() || ::lstat(nativePath(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) return 0;
  // Returns the number of folders removed and climbs until one is not empty or cannot be removed.
  // If /a/b/c is empty, b holds only c and a holds more, the result is 2. Failures are not
  // reported; they merely end the climb.
  if (!TPath::IsDirectoryEmpty(folder)) return 0;
  if (RemoveDir(folder) != ERROR_SUCCESS) return 0;
  if (!pRecursive) return 1;
  const QString parent = parentOf(folder);
  if (parent.isEmpty() || parent == folder) return 1;
  return 1 + DeleteIfEmpty(parent, true);
}

int TDirectory::Delete(const QString& pFolderName, bool pForce) {
  int count = 0;
  return DeleteEx(pFolderName, pForce, false, count);
}

int TDirectory::DeleteEx(const QString& pFolderName, bool pForce, bool pDeleteEmptyFolders, int& pDeletedFoldersCount) {
  // No name is no folder (never the current one or the root); a relative
  // name is made absolute first, so that "." in "/" is known as a drive root.
  if (pFolderName.isEmpty()) return ERROR_PATH_NOT_FOUND;
  const QString folder = withoutTrailingSlash(TPath::Normalize(pFolderName));
  // This must come before the listing: enumerating a path that goes through a link would reach,
  // and delete, the content of its target.
  if (IsReparsePoint(folder)) {
    // A link goes itself; what it points to stays untouched.
    const int code = unlinkEntry(folder);
    if (code == ERROR_SUCCESS && pDeleteEmptyFolders) pDeletedFoldersCount = DeleteIfEmpty(parentOf(folder), true);
    return code;
  }
  // The question is asked before anything is listed or deleted; a refusal leaves the drive
  // untouched.
  if (TPath::IsLocalDrive(folder) && !confirmDriveDelete(folder)) return ERROR_OPERATION_ABORTED;

  int code = ERROR_PATH_NOT_FOUND;
  // Only the last element may hold a pattern, so "*" lists the children while wildcard characters
  // in the folder's own name stay literal. Options 0 leave link following off.
  TFileSystemEnumerator entries(withTrailingSlash(folder) + QLatin1Char('*'), 0);
  bool found = false;
  try {
    found = entries.Next();
  } catch (const EOSError&) {
    return ERROR_PATH_NOT_FOUND;
  }
  const bool root = IsDriveRoot(folder);
  // Taken once as the reference for the children. Each recursive call takes its own, so a mount at
  // any depth is compared with the folder directly above it.
  const std::optional<FileSystemIdentity> fileSystem = fileSystemOf(folder);
  if (found) {
    do {
      const QString child = entries.GetFullPath();
      // The order of the tests matters: the mount check must precede the recursion, which would
      // otherwise empty the other file system. Links to folders fail both folder tests and are
      // unlinked like files.
      if (entries.IsFolder() && !entries.IsLink() && isMountPointBelow(child, fileSystem)) {
        // Another file system is never emptied by deleting a folder that
        // holds its mount point; the mount point stays, and so does the folder.
        code = ERROR_NOT_SAME_DEVICE;
        const QString text = QStringLiteral("\"%1\" is the mount point of another file system and is not deleted.").arg(child);
        DebugLog(text);
        // With force the whole deletion stops here, while entries already deleted stay deleted.
        // Without it the loop goes on with the remaining children.
        if (pForce) throw EVantoOSError(code, text);
      } else if (entries.IsFolder() && !entries.IsLink()) {
        code = DeleteEx(child, pForce, pDeleteEmptyFolders, pDeletedFoldersCount);
      } else {
        code = TFile::DeleteEx(child, pForce, pDeleteEmptyFolders, pDeletedFoldersCount);
        if (pForce && code != ERROR_SUCCESS) throw EVantoOSError(code);
      }
    } while (entries.Next());
  }
  // A drive root is only emptied, never removed. For another folder the removal's code replaces
  // those of the children; nothing is hidden by that, as a child left behind makes rmdir fail.
  if (!root) code = removeFolder(folder, pForce, pDeleteEmptyFolders, pDeletedFoldersCount);
  else if (!found) code = ERROR_SUCCESS;
  return code;
}

namespace {

// Emptying a whole drive needs the user's word; only Yes goes on, so a
// dialog closed without an answer deletes nothing.
bool confirmDriveDelete(const QString& folder) {
  const QString instruction = QStringLiteral("You are trying to delete all content on drive \"%1\"!\r\n\r\nAre you sure you want to proceed?").arg(folder);
  // A false result makes DeleteEx return ERROR_OPERATION_ABORTED.
  return ShowMessageBox(QStringLiteral("Confirm Delete Operation"), instruction, QString(), mbiWarning, cbYes | cbNo,
                        nullptr) == mbrYes;
}

}  // namespace

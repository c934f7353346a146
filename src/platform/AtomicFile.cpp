/*
 * Replaces a file as a whole: the new content goes into a temporary file beside the target, and
 * commit() renames it into place, so the target keeps its old content until then. The order is
 * open, write or copyFrom, then commit; the later steps open the file themselves if needed. The
 * first failure is remembered and removes the temporary file, further writes are refused, and
 * commit returns that code. An object destroyed without a commit cleans up after itself.
 */
#include "platform/AtomicFile.h"

#include "platform/ProcessUmask.h"
#include "platform/WinError.h"

#include <QFile>

#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <limits.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// "/a/b" gives "/a", "/a" gives "/" and a bare "a" gives ".".
QByteArray folderOf(const QByteArray& path) {
  const qsizetype slash = path.lastIndexOf('/');
  if (slash < 0) return QByteArrayLiteral(".");
  if (slash == 0) return QByteArrayLiteral("/");
  return path.left(slash);
}

// The file a chain of symbolic links ends at; the path itself for anything else.
QByteArray resolveLinks(QByteArray path) {
  // Links are followed because a rename onto a link would replace the link, not the file behind
  // it. The limit ends the walk when links form a circle.
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    QByteArray link(PATH_MAX, '\0');
    const ssize_t n = ::readlink(path.constData(), link.data(), link.size());
    if (n <= 0) return path;
    link.truncate(n);
    // A relative link counts from the folder it lies in: "/x/l" pointing to "../y/f" becomes
    // "/x/../y/f".
    path = link.startsWith('/') ? link : folderOf(path) + '/' + link;
  }
  return path;
}

// Never returns 0, which callers would take for success.
int codeFor(int errnoValue) {
  // A file-size limit stops a write exactly as a full disk does.
  if (errnoValue == EFBIG || errnoValue == ENOSPC || errnoValue == EDQUOT) return ERROR_DISK_FULL;
  const int code = winErrorFromErrno(errnoValue);
  return code != 0 ? code : ERROR_WRITE_FAULT;
}

// Makes the rename itself last through a power failure. Errors are ignored, as the new file is
// already in place.
void syncFolder(const QByteArray& folder) {
  const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

AtomicFile::AtomicFile(const QString& path) : AtomicFile(path, Options{}) {}

AtomicFile::AtomicFile(const QString& path, const Options& options)
    : path_(path), target_(QFile::decodeName(resolveLinks(QFile::encodeName(path)))), options_(options) {}

AtomicFile::~AtomicFile() { discard(); }

// Keeps the first code, so that a later failure does not hide the cause.
int AtomicFile::fail(int code) {
  if (error_ == 0) error_ = code;
  discard();
  return error_;
}

namespace {

const QByteArray kTemporaryInfix = QByteArrayLiteral(".zahlora-");
const QByteArray kTemporarySuffix = QByteArrayLiteral(".tmp");

}  // namespace

// Must follow the name pattern of open(): for "a.xml" it accepts ".a.xml.zahlora-Ab12Cd.tmp", with
// exactly six letters or digits in the middle.
bool AtomicFile::isTemporaryOf(const QString& entryName, const QString& targetFileName) {
  const QByteArray entry = QFile::encodeName(entryName);
  const QByteArray head = '.' + QFile::encodeName(targetFileName) + kTemporaryInfix;
  if (entry.size() != head.size() + 6 + kTemporarySuffix.size()) return false;
  if (!entry.startsWith(head) || !entry.endsWith(kTemporarySuffix)) return false;
  for (const char c : entry.mid(head.size(), 6)) {
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

int AtomicFile::open() {
  if (fd_ >= 0) return 0;
  if (path_.isEmpty()) return error_ = ERROR_PATH_NOT_FOUND;
  const QByteArray target = QFile::encodeName(target_);
  const qsizetype slash = target.lastIndexOf('/');
  // In the target's own folder, because a rename cannot cross file systems.
  tempName_ = (slash < 0 ? QByteArray() : target.left(slash + 1)) + '.' + target.mid(slash + 1) + kTemporaryInfix +
              "XXXXXX" + kTemporarySuffix;
  // Replaces the six X in tempName_ itself; the suffix length tells it where they end.
  fd_ = ::mkostemps(tempName_.data(), int(kTemporarySuffix.size()), O_CLOEXEC);
  if (fd_ < 0) {
    const int e = errno;
    // No file was made, so discard() must find no name to remove.
    tempName_.clear();
    if (e == ENOENT) return error_ = ERROR_PATH_NOT_FOUND;
    return error_ = codeFor(e);
  }
  return 0;
}

bool AtomicFile::write(const char* data, qint64 size) {
  if (error_ != 0) return false;
  if (fd_ < 0 && open() != 0) return false;
  written_ = written_ || size > 0;
  while (size > 0) {
    const ssize_t n = ::write(fd_, data, static_cast<size_t>(size));
    if (n < 0 && errno == EINTR) continue;
    // A write that takes nothing counts as a full disk, so the loop cannot run forever.
    if (n <= 0) {
      fail(n < 0 ? codeFor(errno) : ERROR_DISK_FULL);
      return false;
    }
    data += n;
    size -= n;
    unsynced_ += n;
  }
  startWriteBackOfFullPieces();
  return true;
}

void AtomicFile::startWriteBackOfFullPieces() {
  // The disk starts on the bytes while more are made, so that the sync at
  // the commit finds little left to wait for. Only a hint: where the file
  // system does not take it, the commit syncs everything as before.
  if (unsynced_ < kWriteBackPieceBytes) return;
  ::sync_file_range(fd_, synced_, unsynced_, SYNC_FILE_RANGE_WRITE);
  synced_ += unsynced_;
  unsynced_ = 0;
}

bool AtomicFile::copyFrom(int sourceFd) {
  if (error_ != 0) return false;
  if (fd_ < 0 && open() != 0) return false;
  // A clone shares the source's blocks until either file changes: no data is
  // read or written. It takes the whole file, so only into an empty one.
  if (!written_ && ::lseek(sourceFd, 0, SEEK_CUR) == 0 && ::ioctl(fd_, FICLONE, sourceFd) == 0) {
    written_ = true;
    // Cloning leaves the file position at 0; without this a following write would overwrite the
    // cloned data.
    if (::lseek(fd_, 0, SEEK_END) >= 0) return true;
    fail(codeFor(errno));
    return false;
  }
  written_ = true;
  bool inKernel = true;
  for (;;) {
    if (inKernel) {
      // Null offsets make the call move both file positions, so the plain copy below can go on
      // where this one stopped.
      const ssize_t n = ::copy_file_range(sourceFd, nullptr, fd_, nullptr, size_t(1) << 30, 0);
      if (n > 0) continue;
      if (n == 0) return true;
      if (errno == EINTR) continue;
      // Not between these files or not on this kernel: the plain way.
      if (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL) {
        inKernel = false;
        continue;
      }
      fail(codeFor(errno));
      return false;
    }
    char buffer[1 << 16];
    const ssize_t n = ::read(sourceFd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Not codeFor(), whose fallback would report a failed read as a write fault.
      fail(winErrorFromErrno(errno) != 0 ? winErrorFromErrno(errno) : ERROR_READ_FAULT);
      return false;
    }
    if (n == 0) return true;
    if (!write(buffer, n)) return false;
  }
}

int AtomicFile::commit() {
  if (error_ != 0) return fail(error_);
  if (fd_ < 0 && open() != 0) return error_;
  const QByteArray target = QFile::encodeName(target_);

  struct stat existing {};
  const bool exists = ::stat(target.constData(), &existing) == 0;
  if (exists && options_.failIfExists) return fail(ERROR_FILE_EXISTS);
  // The temporary file starts out private to its owner. An existing target passes on its mode; a
  // new one gets 0666 less the umask, which fchmod does not apply: with 022 that is 0644.
  const mode_t mode =
      exists ? (existing.st_mode & 07777) : options_.newFileMode.value_or(0666 & ~processUmask());
  if (::fchmod(fd_, mode) != 0) return fail(codeFor(errno));
  // Set after the last write, which would change the time again, and before the sync, which then
  // covers it.
  if (options_.modificationTime) {
    const timespec times[2] = {{0, UTIME_NOW}, *options_.modificationTime};
    if (::futimens(fd_, times) != 0) return fail(codeFor(errno));
  }
  // Must come before the rename, or a crash could leave the target's name on incomplete data.
  if (::fsync(fd_) != 0) return fail(codeFor(errno));
  struct stat written {};
  if (options_.beforeRename && ::fstat(fd_, &written) != 0) return fail(codeFor(errno));
  const int fd = fd_;
  // Cleared before closing, so that discard() cannot close the same number twice.
  fd_ = -1;
  if (::close(fd) != 0) return fail(codeFor(errno));
  if (options_.beforeRename) {
    if (const int code = options_.beforeRename(target_, written); code != 0) return fail(code);
  }

  // The check above spares the work in the usual case; this one also holds when another process
  // creates the target in between.
  if (options_.failIfExists) {
    if (::renameat2(AT_FDCWD, tempName_.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) != 0) {
      if (errno == EEXIST) return fail(ERROR_FILE_EXISTS);
      if (errno != EINVAL && errno != ENOSYS) return fail(codeFor(errno));
      // A file system without exclusive rename: a hard link fails on an existing name.
      if (::link(tempName_.constData(), target.constData()) != 0)
        return fail(errno == EEXIST ? ERROR_FILE_EXISTS : codeFor(errno));
      ::unlink(tempName_.constData());
    }
  } else if (::rename(tempName_.constData(), target.constData()) != 0) {
    return fail(winErrorFromErrnoForPath(errno, target_));
  }
  // The name is gone or now the target's, so the destructor must not unlink it.
  tempName_.clear();
  syncFolder(folderOf(target));
  return 0;
}

void AtomicFile::discard() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!tempName_.isEmpty()) {
    ::unlink(tempName_.constData());
    tempName_.clear();
  }
}

int writeFileAtomically(const QString& path, const QByteArray& data, const AtomicFile::Options& options) {
  AtomicFile file(path, options);
  if (const int code = file.open(); code != 0) return code;
  // The result can be ignored, since commit() returns the remembered error.
  file.write(data);
  return file.commit();
}

int copyFileAtomically(const QString& source, const QString& path, const AtomicFile::Options& options) {
  const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    const int code = winErrorFromErrno(errno);
    return code != 0 ? code : ERROR_READ_FAULT;
  }
  AtomicFile file(path, options);
  int code = file.open();
  if (code == 0) code = file.copyFrom(in) ? file.commit() : file.error();
  ::close(in);
  return code;
}

}  // namespace platform

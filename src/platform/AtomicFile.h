#pragma once
// Every file the program writes whole goes through AtomicFile: the bytes go to
// a temporary file beside the target, every byte is checked written (a short
// write on a full disk is a failure), the file and its folder are synced, and
// a rename puts it in place. A crash or a full disk leaves the old file or the
// new one, never half of one, and no temporary file stays behind (but for a
// kill: its name, ".NAME.zahlora-XXXXXX.tmp", is one no user file has, so a
// later clean-up can tell it apart; see isTemporaryOf).
//
// The target's permission bits are kept; a symbolic link is written through
// (the file it names gets the bytes, the link stays). Results are Windows
// error codes (0 success, 112 a full disk).

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

namespace platform {

class AtomicFile {
 public:
  struct Options {
    // Mode of a file that does not exist yet; default 0666 less the umask.
    std::optional<mode_t> newFileMode;
    // Refuse (80) when the target exists, checked at the rename.
    bool failIfExists = false;
    // Last-change time given to the new file (a copy keeps its source's).
    std::optional<timespec> modificationTime;
    // Called once the new file is complete and synced, just before the
    // rename, with the file that is replaced (targetPath) and the new file's
    // status (device, inode, size). A result other than 0 is an error code:
    // the rename does not happen and commit() returns it.
    std::function<int(const QString& target, const struct stat& file)> beforeRename;
  };

  explicit AtomicFile(const QString& path);
  AtomicFile(const QString& path, const Options& options);
  ~AtomicFile();  // discards what was not committed
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Creates the temporary file; 0 or the error code.
  int open();
  // Appends bytes; false once any write failed (error() tells why). Later
  // writes and commit() then fail with the same code.
  bool write(const char* data, qint64 size);
  bool write(const QByteArray& data) { return write(data.constData(), data.size()); }
  // Appends everything from the current offset of `sourceFd` to its end, as
  // cheaply as the file system allows: a copy-on-write clone of the whole file
  // (nothing written yet, the same file system), else a copy inside the
  // kernel, else reads and writes. Fails as write() does.
  bool copyFrom(int sourceFd);
  // Syncs and renames into place; 0 or the first error met. The temporary
  // file is gone either way.
  int commit();
  // Removes the temporary file without touching the target.
  void discard();

  int error() const { return error_; }
  // True when `entryName` (a name in the target's folder) is a temporary
  // file of this class for the file named `targetFileName`.
  static bool isTemporaryOf(const QString& entryName, const QString& targetFileName);
  // The file that is replaced: the path itself, or what its link names.
  const QString& targetPath() const { return target_; }

 private:
  int fail(int code);
  void startWriteBackOfFullPieces();

  // Bytes written before the disk is asked to start on them.
  static constexpr qint64 kWriteBackPieceBytes = qint64(4) << 20;

  QString path_;
  QString target_;
  Options options_;
  QByteArray tempName_;
  int fd_ = -1;
  int error_ = 0;
  bool written_ = false;
  qint64 synced_ = 0;    // bytes the disk was asked to start on
  qint64 unsynced_ = 0;  // bytes written since
};

// Writes `data` as the whole content of `path`; 0 or the error code.
int writeFileAtomically(const QString& path, const QByteArray& data, const AtomicFile::Options& options = {});

// Writes a copy of the file `source` to `path` (AtomicFile::copyFrom); 0 or
// the error code. A source that cannot be opened gives its error code.
int copyFileAtomically(const QString& source, const QString& path, const AtomicFile::Options& options = {});

}  // namespace platform

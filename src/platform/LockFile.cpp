#include "platform/LockFile.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QFileInfo>

#include <algorithm>

namespace platform {

// QLockFile sees a lock as stale when its owner is gone, but only once it can
// read the owner from the file: a writer killed between creating the lock file
// and filling it in leaves an empty one that QLockFile would honour for the
// whole stale time. A live owner fills its lock in at once, so a lock without
// an owner that is older than a second was abandoned and is removed.
bool acquireLockFile(QLockFile& lockFile, const QString& lockPath, int waitMs) {
  constexpr qint64 kAbandonedAfterMs = 1000;
  lockFile.setStaleLockTime(30000);
  QDeadlineTimer deadline(waitMs);
  while (!lockFile.tryLock(int(std::clamp<qint64>(deadline.remainingTime(), 0, 200)))) {
    if (lockFile.error() != QLockFile::LockFailedError || deadline.hasExpired()) return false;
    qint64 pid = 0;
    QString host, app;
    const QFileInfo info(lockPath);
    if (!lockFile.getLockInfo(&pid, &host, &app) && info.exists() &&
        info.lastModified().msecsTo(QDateTime::currentDateTime()) > kAbandonedAfterMs) {
      lockFile.removeStaleLockFile();
    }
  }
  return true;
}

}  // namespace platform

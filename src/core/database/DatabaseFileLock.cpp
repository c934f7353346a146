/*
 * Takes and releases an flock on a "-lock" file next to the database. The lock belongs to the open
 * descriptor, so two objects in one process exclude each other just as two processes do.
 */
#include "core/database/DatabaseFileLock.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

TDatabaseFileLock::Result TDatabaseFileLock::TryAcquire(const QString& databaseFile, Mode mode, int waitMs) {
  // A lock held from an earlier call is given up first, even if this attempt then fails.
  Release();
  // Every path to one file meets one lock: beside the file that links lead to.
  const QByteArray path = QFile::encodeName(LockedFile(databaseFile) + QStringLiteral("-lock"));
  const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return Result::Unavailable;
  const int operation = (mode == Mode::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
  QElapsedTimer timer;
  timer.start();
  while (::flock(fd, operation) != 0) {
    const int error = errno;
    if (error == EINTR) continue;
    // With waitMs 0 the first refusal returns Busy; with 50, tries come about every 20 ms until 50
    // have passed.
    if (error != EWOULDBLOCK || timer.elapsed() >= waitMs) {
      ::close(fd);
      return error == EWOULDBLOCK ? Result::Busy : Result::Unavailable;
    }
    QThread::msleep(20);
  }
  fd_ = fd;
  return Result::Acquired;
}

void TDatabaseFileLock::Release() {
  if (fd_ < 0) return;
  ::close(fd_);  // closing the descriptor releases the flock
  fd_ = -1;
}

QString TDatabaseFileLock::LockedFile(const QString& databaseFile) {
  const QString real = QFileInfo(databaseFile).canonicalFilePath();
  return real.isEmpty() ? databaseFile : real;
}

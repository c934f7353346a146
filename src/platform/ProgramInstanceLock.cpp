#include "platform/ProgramInstanceLock.h"

#include "platform/ProgramInfo.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace platform {

QString ProgramInstanceLock::filePath() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation))
      .filePath(applicationTitle() + QStringLiteral(".lock"));
}

bool ProgramInstanceLock::acquire() {
  static std::mutex mutex;
  static bool held = false;
  static bool attempted = false;
  const std::lock_guard<std::mutex> lock(mutex);
  if (attempted) return held;
  attempted = true;
  const QByteArray path = QFile::encodeName(filePath());
  // The descriptor stays open until the process ends; the kernel releases
  // the lock then. Not inherited by programs the process starts.
  const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  int result;
  do {
    result = ::flock(fd, LOCK_SH);
  } while (result != 0 && errno == EINTR);
  held = result == 0;
  if (!held) ::close(fd);
  return held;
}

}  // namespace platform

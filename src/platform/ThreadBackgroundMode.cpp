/*
 * Reads, lowers and restores the nice value and I/O priority of the calling thread through Linux
 * system calls. Nothing is remembered here: a caller saves the state with readThreadScheduling
 * before entering background mode and passes it back on the same thread.
 */
#include "platform/ThreadBackgroundMode.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

// From linux/ioprio.h, which the C library does not wrap.
constexpr int IOPRIO_WHO_PROCESS = 1;
constexpr int IOPRIO_CLASS_SHIFT = 13;
constexpr int IOPRIO_CLASS_IDLE = 3;

// Given a thread id, Linux applies PRIO_PROCESS to that one thread, not the whole process.
pid_t threadId() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

QString reason(const char* call) {
  return QStringLiteral("%1: %2").arg(QLatin1String(call), QString::fromLocal8Bit(std::strerror(errno)));
}

bool setIoPriority(int value, QString& error) {
  if (::syscall(SYS_ioprio_set, IOPRIO_WHO_PROCESS, threadId(), value) == 0) return true;
  error = reason("ioprio_set");
  return false;
}

bool setNice(int value, QString& error) {
  if (::setpriority(PRIO_PROCESS, static_cast<id_t>(threadId()), value) == 0) return true;
  error = reason("setpriority");
  return false;
}

}  // namespace

bool readThreadScheduling(ThreadScheduling& scheduling, QString& error) {
  // A nice value of -1 is valid too, so errno has to be cleared first to tell it from a failure.
  errno = 0;
  const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(threadId()));
  if (nice == -1 && errno != 0) {
    error = reason("getpriority");
    return false;
  }
  const long ioPriority = ::syscall(SYS_ioprio_get, IOPRIO_WHO_PROCESS, threadId());
  if (ioPriority < 0) {
    error = reason("ioprio_get");
    return false;
  }
  scheduling.nice = nice;
  scheduling.ioPriority = static_cast<int>(ioPriority);
  return true;
}

bool enterThreadBackgroundMode(QString& error) {
  // The I/O value is 3 << 13 = 24576. If that second call fails, nice 19 stays in force.
  return setNice(19, error) && setIoPriority(IOPRIO_CLASS_IDLE << IOPRIO_CLASS_SHIFT, error);
}

bool restoreThreadScheduling(const ThreadScheduling& scheduling, QString& error) {
  // Both settings are tried even if one fails; when both do, the nice reason is the one reported.
  const bool io = setIoPriority(scheduling.ioPriority, error);
  QString niceError;
  const bool nice = setNice(scheduling.nice, niceError);
  if (!nice) error = niceError;
  return io && nice;
}

}  // namespace platform

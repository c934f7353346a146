#include "platform/process/LimitedChildProcess.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {
namespace {

constexpr int kChildMessageDescriptor = 3;
constexpr int kChildExecFailed = 127;

// Between fork and exec only async-signal-safe calls: the parent may have
// other threads whose locks the child inherits held.
[[noreturn]] void becomeLimitedChild(const char* program, char* const* argv, int messageFd, int nullFd,
                                     const rlimit& processor, const rlimit* addressSpace, pid_t parent,
                                     unsigned int lifetimeSeconds) {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // Ignored signals stay ignored across exec; the limits rely on these.
  signal(SIGPIPE, SIG_DFL);
  signal(SIGXCPU, SIG_DFL);
  signal(SIGALRM, SIG_DFL);
  // Killed with the program, which may itself be killed without a chance to
  // stop it; one that died before this line is not waited for either.
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(kChildExecFailed);
  // The alarm outlives the exec: a child stuck where it uses no processor
  // time (a FIFO, a lock) still ends.
  alarm(lifetimeSeconds);
  if (messageFd == kChildMessageDescriptor) {
    if (fcntl(messageFd, F_SETFD, 0) != 0) _exit(kChildExecFailed);
  } else if (dup2(messageFd, kChildMessageDescriptor) != kChildMessageDescriptor) {
    _exit(kChildExecFailed);
  }
  // No input; whatever the libraries print goes to the diagnostics, never
  // into the program's own standard output.
  if (dup2(nullFd, STDIN_FILENO) != STDIN_FILENO || dup2(STDERR_FILENO, STDOUT_FILENO) != STDOUT_FILENO)
    _exit(kChildExecFailed);
  // Descriptors the parent opened without close-on-exec stay out of the child.
  syscall(SYS_close_range, unsigned(kChildMessageDescriptor + 1), ~0U, 4U /* CLOSE_RANGE_CLOEXEC */);
  // A crash or a processor limit leaves no core file behind.
  const rlimit noCore{0, 0};
  if (setrlimit(RLIMIT_CORE, &noCore) != 0 || setrlimit(RLIMIT_CPU, &processor) != 0) _exit(kChildExecFailed);
  if (addressSpace && setrlimit(RLIMIT_AS, addressSpace) != 0) _exit(kChildExecFailed);
  execve(program, argv, environ);
  _exit(kChildExecFailed);
}

int waitForLimitedChild(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

QString limitedChildStatusText(int status) {
  if (WIFSIGNALED(status)) return QStringLiteral("signal %1").arg(WTERMSIG(status));
  return QStringLiteral("exit status %1").arg(WEXITSTATUS(status));
}

}  // namespace

LimitedChildProcess::LimitedChildProcess(const QString& program, const QStringList& arguments, const Limits& limits)
    : limits_(limits) {
  const QByteArray programPath = QFile::encodeName(program);
  if (::access(programPath.constData(), X_OK) != 0)
    throw Failure(Failure::Kind::NotStarted, QStringLiteral("%1 cannot be run (%2)").arg(program, QString::fromLocal8Bit(std::strerror(errno))));
  std::vector<QByteArray> argumentBytes{programPath};
  for (const QString& argument : arguments) argumentBytes.push_back(QFile::encodeName(argument));
  std::vector<char*> argv;
  for (QByteArray& argument : argumentBytes) argv.push_back(argument.data());
  argv.push_back(nullptr);

  const rlimit processor{rlim_t(limits.processorSeconds), rlim_t(limits.processorSeconds + 1)};
  const rlimit addressSpace{rlim_t(limits.addressSpaceBytes), rlim_t(limits.addressSpaceBytes)};

  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0)
    throw Failure(Failure::Kind::NotStarted, QStringLiteral("no pipe (%1)").arg(QString::fromLocal8Bit(std::strerror(errno))));
  const int nullFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const pid_t parent = ::getpid();
  const auto lifetime = unsigned(std::clamp<qint64>(limits.lifetime.count(), 1, 24 * 3600));
  pid_ = nullFd < 0 ? -1 : ::fork();
  if (pid_ == 0)
    becomeLimitedChild(argv[0], argv.data(), fds[1], nullFd, processor,
                       limits.addressSpaceBytes > 0 ? &addressSpace : nullptr, parent, lifetime);
  const int forkError = errno;
  ::close(fds[1]);
  if (nullFd >= 0) ::close(nullFd);
  if (pid_ < 0) {
    ::close(fds[0]);
    throw Failure(Failure::Kind::NotStarted, QStringLiteral("%1 cannot be started (%2)").arg(program, QString::fromLocal8Bit(std::strerror(forkError))));
  }
  pipe_ = fds[0];
  ::fcntl(pipe_, F_SETFL, ::fcntl(pipe_, F_GETFL) | O_NONBLOCK);
}

LimitedChildProcess::~LimitedChildProcess() {
  killAndReap();
  if (pipe_ >= 0) ::close(pipe_);
}

QByteArray LimitedChildProcess::nextMessage() {
  deadline_ = std::chrono::steady_clock::now() + limits_.longestWait;
  quint32 length = 0;
  if (!readExactly(reinterpret_cast<char*>(&length), sizeof length)) reapAfterEndOfStream();
  if (qint64(length) > limits_.longestMessage) stopped(QStringLiteral("a message of %1 bytes").arg(length));
  QByteArray message(qsizetype(length), Qt::Uninitialized);
  if (!readExactly(message.data(), length)) stopped(QStringLiteral("the child broke off a message"));
  return message;
}

// False when the stream ends before the first byte; an end after it is a
// broken message.
bool LimitedChildProcess::readExactly(char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now());
    if (left.count() <= 0) stopped(QStringLiteral("no answer within %1 ms").arg(limits_.longestWait.count()));
    pollfd readable{pipe_, POLLIN, 0};
    const int ready = ::poll(&readable, 1, int(left.count()));
    if (ready < 0 && errno != EINTR) stopped(QStringLiteral("poll failed (%1)").arg(QString::fromLocal8Bit(std::strerror(errno))));
    if (ready <= 0) continue;
    const ssize_t n = ::read(pipe_, data + done, size - done);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      stopped(QStringLiteral("read failed (%1)").arg(QString::fromLocal8Bit(std::strerror(errno))));
    }
    if (n == 0) {
      if (done == 0) return false;
      stopped(QStringLiteral("the child broke off a message"));
    }
    done += size_t(n);
  }
  return true;
}

void LimitedChildProcess::reapAfterEndOfStream() {
  // The child has closed its end and is on its way out; one that lingers
  // is given the rest of the wait.
  const int pidFd = int(::syscall(SYS_pidfd_open, pid_, 0));
  if (pidFd >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now());
    pollfd exited{pidFd, POLLIN, 0};
    while (::poll(&exited, 1, int(std::max<qint64>(left.count(), 0))) < 0 && errno == EINTR) {
    }
    ::close(pidFd);
  }
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) == pid_) {
    pid_ = -1;
  } else {
    ::kill(pid_, SIGKILL);
    status = waitForLimitedChild(pid_);
    pid_ = -1;
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == kChildExecFailed)
    throw Failure(Failure::Kind::NotStarted, QStringLiteral("the program could not be started"));
  throw Failure(Failure::Kind::Stopped, QStringLiteral("the child ended early (%1)").arg(limitedChildStatusText(status)));
}

void LimitedChildProcess::stopped(const QString& detail) {
  killAndReap();
  throw Failure(Failure::Kind::Stopped, detail);
}

void LimitedChildProcess::killAndReap() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  waitForLimitedChild(pid_);
  pid_ = -1;
}

}  // namespace platform

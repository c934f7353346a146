#pragma once
// A helper program run as a short-lived child with limits: processor time
// and address space (setrlimit), a wall-clock limit on every wait for its
// next message, after which it is killed, and a lifetime of its own after
// which it ends even when nobody waits for it. It also ends when the thread
// that started it ends (PR_SET_PDEATHSIG), so that a program killed in the
// middle leaves no child behind: start and use it on a thread that lives as
// long as the conversation with it. The child writes its results as
// messages (a 32-bit length in host order, then that many bytes) to its file
// descriptor 3. The child is started by fork and an immediate exec, so it
// never runs on a copy of this process's threads and locks.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <stdexcept>
#include <sys/types.h>

namespace platform {

class LimitedChildProcess {
 public:
  struct Limits {
    int processorSeconds = 8;
    std::chrono::milliseconds longestWait{8000};
    // From its start, whatever it does or waits for (SIGALRM).
    std::chrono::seconds lifetime{60};
    // The child's whole address space; 0 leaves it unlimited.
    qint64 addressSpaceBytes = 0;
    qint64 longestMessage = 64 * 1024 * 1024;
  };

  class Failure : public std::runtime_error {
   public:
    enum class Kind {
      NotStarted,  // the program is missing or cannot be run
      Stopped,     // crashed, ran out of a limit, took too long, or broke off its messages
    };
    Failure(Kind kind, const QString& detail) : std::runtime_error(detail.toStdString()), kind_(kind) {}
    Kind kind() const { return kind_; }

   private:
    Kind kind_;
  };

  // Starts the program; throws Failure(NotStarted) when it cannot be run.
  LimitedChildProcess(const QString& program, const QStringList& arguments, const Limits& limits);
  // Kills the child when it still runs and reaps it.
  ~LimitedChildProcess();
  LimitedChildProcess(const LimitedChildProcess&) = delete;
  LimitedChildProcess& operator=(const LimitedChildProcess&) = delete;

  // The child's next message. Throws Failure when the child ends before it
  // (NotStarted when the program could not be run), when no message comes
  // within the longest wait, or when a message is longer than allowed.
  QByteArray nextMessage();

 private:
  [[noreturn]] void stopped(const QString& detail);
  bool readExactly(char* data, size_t size);
  void reapAfterEndOfStream();
  void killAndReap();

  Limits limits_;
  pid_t pid_ = -1;
  int pipe_ = -1;
  std::chrono::steady_clock::time_point deadline_;
};

}  // namespace platform

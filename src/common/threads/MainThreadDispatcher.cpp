/*
 * Hands function calls from other threads to the thread that owns the QCoreApplication. A caller
 * puts a shared call record into a locked queue and raises an eventfd; a socket notifier in the
 * main event loop, or a direct CheckSynchronize, then drains the queue. A synchronous caller
 * sleeps until its record is marked done and rethrows the exception that was caught, if there was
 * one. Without an installed notifier, queued calls wait for an explicit drain.
 */
#include "common/threads/MainThreadDispatcher.h"

#include "common/support/VantoEurekaLog.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>

#include <sys/eventfd.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>

namespace {

// One call waiting for the main thread; a synchronous caller waits on it.
struct PendingCall {
  std::function<void()> method;
  bool waited = false;
  bool done = false;
  std::exception_ptr error;
};

class Dispatcher {
 public:
  Dispatcher() : fEventFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

  void Install() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread() || fEventFd < 0) return;
    std::lock_guard guard(fNotifierLock);
    // The QPointer turns null when the application deletes its child notifier, so a later
    // application object gets a new one.
    if (fNotifier) return;
    fNotifier = new QSocketNotifier(fEventFd, QSocketNotifier::Read, app);
    QObject::connect(fNotifier.data(), &QSocketNotifier::activated, app, [this] {
      std::uint64_t value = 0;
      // One read takes the whole counter and the next fails because the descriptor does not block,
      // which ends the loop. Reading before draining keeps the signal of a call posted meanwhile.
      while (::read(fEventFd, &value, sizeof value) == sizeof value) {
      }
      Drain();
    });
  }

  void Post(const std::shared_ptr<PendingCall>& call) {
    {
      std::lock_guard guard(fQueueLock);
      fQueue.push_back(call);
    }
    const std::uint64_t one = 1;
    // A full counter still wakes the reader, so a failed write loses nothing.
    if (fEventFd >= 0 && ::write(fEventFd, &one, sizeof one) < 0) return;
  }

  void WaitFor(PendingCall& call) {
    std::unique_lock guard(fQueueLock);
    fCallDone.wait(guard, [&] { return call.done; });
  }

  bool Drain() {
    bool ran = false;
    for (;;) {
      std::shared_ptr<PendingCall> call;
      {
        std::lock_guard guard(fQueueLock);
        if (fQueue.empty()) return ran;
        call = std::move(fQueue.front());
        fQueue.pop_front();
      }
      ran = true;
      std::exception_ptr error;
      try {
        // Runs without fQueueLock, so the method may itself queue calls or drain.
        call->method();
      } catch (...) {
        // A queued call has nobody to throw to.
        if (call->waited) error = std::current_exception();
        else ReportUnhandledException();
      }
      {
        // WaitFor tests done under this lock, so the wake-up cannot fall between its test and its
        // sleep.
        std::lock_guard guard(fQueueLock);
        call->error = error;
        call->done = true;
      }
      fCallDone.notify_all();
    }
  }

 private:
  const int fEventFd;
  std::mutex fNotifierLock;
  QPointer<QSocketNotifier> fNotifier;
  std::mutex fQueueLock;
  std::condition_variable fCallDone;
  std::deque<std::shared_ptr<PendingCall>> fQueue;
};

Dispatcher& TheDispatcher() {
  // Lives as long as the process: threads may hand over calls until the end.
  static Dispatcher* const dispatcher = new Dispatcher;
  return *dispatcher;
}

}  // namespace

bool IsMainThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

void InstallMainThreadDispatcher() { TheDispatcher().Install(); }

void Synchronize(const std::function<void()>& Method) {
  if (IsMainThread()) {
    Method();
    return;
  }
  auto call = std::make_shared<PendingCall>();
  call->method = Method;
  call->waited = true;
  TheDispatcher().Post(call);
  TheDispatcher().WaitFor(*call);
  if (call->error) std::rethrow_exception(call->error);
}

void QueueOnMainThread(std::function<void()> Method) {
  auto call = std::make_shared<PendingCall>();
  call->method = std::move(Method);
  TheDispatcher().Post(call);
}

bool CheckSynchronize() {
  if (!IsMainThread()) return false;
  return TheDispatcher().Drain();
}

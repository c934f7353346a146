/*
 * Takes a thread from its suspended state through the run to the end notifications, on top of
 * QThread. Start launches run, which calls Execute, then DoTerminate, then sets fEnded and wakes
 * whoever sits in WaitFor. The pause and terminate flags are atomics, and WakePausedWaiters
 * announces their changes to threads sleeping on fStateChanged. End handlers run on the main
 * thread through Synchronize, so the main thread has to keep serving handed-over calls while it
 * waits for a thread.
 */
#include "common/threads/VantoThread.h"

#include "common/support/VantoEurekaLog.h"
#include "common/support/VantoUtils.h"
#include "common/threads/MainThreadDispatcher.h"

#include <chrono>

namespace {

using namespace std::chrono_literals;

QThread::Priority ToQtPriority(TThreadPriority Value) {
  switch (Value) {
    case tpIdle: return QThread::IdlePriority;
    case tpLowest: return QThread::LowestPriority;
    case tpLower: return QThread::LowPriority;
    case tpNormal: return QThread::NormalPriority;
    case tpHigher: return QThread::HighPriority;
    case tpHighest: return QThread::HighestPriority;
    case tpTimeCritical: return QThread::TimeCriticalPriority;
  }
  return QThread::NormalPriority;
}

int NextThreadNumber() {
  static std::atomic<int> next{1};
  return next.fetch_add(1);
}

}  // namespace

TVantoThread::TVantoThread(int pThreadId) : fThreadId(pThreadId == -1 ? NextThreadNumber() : pThreadId) {
  InstallMainThreadDispatcher();
}

TVantoThread::~TVantoThread() {
  bool running = false;
  {
    std::lock_guard guard(fLock);
    running = fStarted && !fEnded;
  }
  if (running) {
    Terminate();
    WaitFor();
  }
  // fEnded is set shortly before run returns, so the QThread itself may still be active here, and
  // a QThread must not be destroyed while it runs.
  QThread::wait();
}

void TVantoThread::Start() {
  InstallMainThreadDispatcher();
  std::lock_guard guard(fLock);
  if (fStarted) return;
  fStarted = true;
  start(ToQtPriority(fPriority));
}

bool TVantoThread::Suspended() const {
  std::lock_guard guard(fLock);
  return !fStarted;
}

void TVantoThread::Terminate() {
  fTerminated = true;
  WakePausedWaiters();
}

bool TVantoThread::Terminated() const {
  std::unique_lock guard(fLock);
  while (fPaused && !fTerminated) fStateChanged.wait_for(guard, 100ms);
  return fTerminated;
}

void TVantoThread::WaitFor() {
  std::unique_lock guard(fLock);
  if (!fStarted) return;
  if (IsMainThread()) {
    // The thread may wait in Synchronize for this very thread.
    while (!fEnded) {
      // The calls run by CheckSynchronize may use methods that take fLock, which is not recursive.
      guard.unlock();
      CheckSynchronize();
      guard.lock();
      // A handed-over call does not signal fStateChanged, so the short timeout brings the loop
      // back to CheckSynchronize.
      fStateChanged.wait_for(guard, 5ms, [this] { return fEnded; });
    }
  } else {
    fStateChanged.wait(guard, [this] { return fEnded; });
  }
}

void TVantoThread::SetPaused(bool Value) {
  fPaused = Value;
  WakePausedWaiters();
}

// The empty locked block closes a gap: a waiter that has tested the flags but does not sleep yet
// still holds fLock, so the notification cannot slip in between and be lost.
void TVantoThread::WakePausedWaiters() {
  { std::lock_guard guard(fLock); }
  fStateChanged.notify_all();
}

TThreadPriority TVantoThread::Priority() const {
  std::lock_guard guard(fLock);
  return fPriority;
}

void TVantoThread::SetPriority(TThreadPriority Value) {
  std::lock_guard guard(fLock);
  fPriority = Value;
  if (fStarted && !fEnded) setPriority(ToQtPriority(Value));
}

void TVantoThread::SetBackgroundMode(bool Value) {
  // Setting true twice must not save the background scheduling as the state to restore.
  if (fBackgroundMode.exchange(Value) == Value) return;
  QString error;
  if (Value) {
    platform::ThreadScheduling before;
    if (!platform::readThreadScheduling(before, error)) {
      DebugLog(QStringLiteral("TVantoThread.SetBackgroundMode: ") + error);
      return;
    }
    {
      std::lock_guard guard(fLock);
      fSchedulingBeforeBackground = before;
    }
    if (!platform::enterThreadBackgroundMode(error)) DebugLog(QStringLiteral("TVantoThread.SetBackgroundMode: ") + error);
  } else {
    platform::ThreadScheduling before;
    {
      std::lock_guard guard(fLock);
      before = fSchedulingBeforeBackground;
    }
    if (!platform::restoreThreadScheduling(before, error)) DebugLog(QStringLiteral("TVantoThread.SetBackgroundMode: ") + error);
  }
}

void TVantoThread::SetOnTerminate(TNotifyEvent Handler) {
  std::lock_guard guard(fLock);
  fOnTerminate = std::move(Handler);
}

void TVantoThread::Synchronize(const std::function<void()>& Method) { ::Synchronize(Method); }

void TVantoThread::DoTerminate() {
  fIsFinished = true;
  TNotifyEvent handler;
  {
    std::lock_guard guard(fLock);
    // The handler is copied so that it runs without fLock and may call methods that take it.
    handler = fOnTerminate;
  }
  if (handler) Synchronize([&] { handler(this); });
  if (fThreadPool.load()) NotifyPoolThreadTerminated();
}

void TVantoThread::NotifyPoolThreadTerminated() {
  Synchronize([this] {
    if (IVantoThreadPool* pool = fThreadPool.load()) pool->ThreadTerminated(this);
  });
}

void TVantoThread::run() {
  if (!fTerminated) {
    try {
      Execute();
    } catch (...) {
      ReportUnhandledException();
    }
  }
  // A throwing handler must not keep fEnded from being set, or WaitFor would wait for ever.
  try {
    DoTerminate();
  } catch (...) {
    ReportUnhandledException();
  }
  // Read before fEnded is published, because a waiting destructor may then go on and remove the
  // object.
  const bool freeOnTerminate = fFreeOnTerminate;
  {
    std::lock_guard guard(fLock);
    fEnded = true;
    fStateChanged.notify_all();
  }
  // Nothing of this object may be touched once the main thread can free it.
  if (freeOnTerminate) {
    QueueOnMainThread([this] {
      wait();
      delete this;
    });
  }
}

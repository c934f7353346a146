#pragma once
// The program's thread base class: a QThread that is created suspended, runs
// Execute once when started and by default frees itself after it has ended.
// Stopping is cooperative: Terminate asks, Execute looks at Terminated.

#include "platform/ThreadBackgroundMode.h"

#include <QThread>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

class TVantoThread;

enum TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

// What a thread pool hears from the threads it holds.
class IVantoThreadPool {
 public:
  // On the main thread, once the thread's Execute has ended.
  virtual void ThreadTerminated(TVantoThread* Thread) = 0;

 protected:
  ~IVantoThreadPool() = default;
};

class TVantoThread : public QThread {
  Q_OBJECT

 public:
  using TNotifyEvent = std::function<void(TVantoThread* Sender)>;

  // Suspended, with FreeOnTerminate set. Without an identifier (-1) the
  // thread gets a number no other thread of the process has.
  explicit TVantoThread(int pThreadId = -1);
  // A thread that runs is asked to terminate and waited for; a derived class
  // whose Execute uses its own members waits for the end before they go.
  ~TVantoThread() override;

  // Starts the suspended thread; nothing when it has been started before.
  void Start();
  bool Suspended() const;

  // Asks the thread to end; Execute sees it through Terminated.
  virtual void Terminate();
  // The terminate request. While the thread is paused and nothing asked it to
  // end, this waits (in steps of 100 ms), so a paused thread stops at its next
  // look at Terminated.
  bool Terminated() const;
  // The terminate request, without waiting while paused.
  bool TerminateRequested() const { return fTerminated.load(); }

  // Waits until Execute and the end notifications have run. On the main thread
  // the calls the thread hands over meanwhile are run.
  void WaitFor();

  bool Paused() const { return fPaused.load(); }
  virtual void SetPaused(bool Value);
  // Set once Execute has returned and the thread's end is being notified.
  bool IsFinished() const { return fIsFinished.load(); }
  int ThreadId() const { return fThreadId; }

  bool FreeOnTerminate() const { return fFreeOnTerminate.load(); }
  void SetFreeOnTerminate(bool Value) { fFreeOnTerminate = Value; }

  TThreadPriority Priority() const;
  void SetPriority(TThreadPriority Value);

  // Background processing (lowest CPU share, idle I/O) for the thread that
  // calls the setter, so a thread sets it for itself. Leaving it restores the
  // earlier scheduling as far as the system allows; a refusal goes to the
  // debug log.
  bool BackgroundMode() const { return fBackgroundMode.load(); }
  void SetBackgroundMode(bool Value);

  // Fired on the main thread after Execute has ended.
  void SetOnTerminate(TNotifyEvent Handler);

 protected:
  virtual void Execute() = 0;
  // Marks the thread finished and fires OnTerminate on the main thread.
  virtual void DoTerminate();
  // Tells the holding pool, on the main thread, that the thread has ended.
  virtual void NotifyPoolThreadTerminated();
  // Runs Method on the main thread and waits for it.
  static void Synchronize(const std::function<void()>& Method);

 private:
  friend class TCustomThreadPool;
  void SetThreadPool(IVantoThreadPool* Pool) { fThreadPool = Pool; }
  IVantoThreadPool* ThreadPool() const { return fThreadPool; }

  void run() final;
  void WakePausedWaiters();

  const int fThreadId;
  std::atomic<bool> fIsFinished{false};
  std::atomic<bool> fPaused{false};
  std::atomic<bool> fTerminated{false};
  std::atomic<bool> fBackgroundMode{false};
  std::atomic<bool> fFreeOnTerminate{true};
  std::atomic<IVantoThreadPool*> fThreadPool{nullptr};

  mutable std::mutex fLock;  // guards what follows
  mutable std::condition_variable fStateChanged;
  bool fStarted = false;
  bool fEnded = false;  // run() has done its last step
  TThreadPriority fPriority = tpNormal;
  TNotifyEvent fOnTerminate;
  platform::ThreadScheduling fSchedulingBeforeBackground;
};

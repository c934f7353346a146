#pragma once
// A pool of worker threads that runs work items from a queue. The pool grows
// one thread per growth check while the machine's processor load stays below
// a limit; idle workers end after a while. Stopping is cooperative: a thread
// that ignores a stop request for too long is let go (never killed) and frees
// itself once it ends.
//
// Free a pool on the main thread: the end of each worker is reported there.

#include "common/threads/VantoThread.h"
#include "platform/ProcessorLoad.h"

#include <QtGlobal>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <typeinfo>
#include <vector>

// ---------------------------------------------------------------------------
// Work items

class IWorkItem {
 public:
  virtual ~IWorkItem() = default;
  // Run on the main thread after DoWork has returned normally; empty for none.
  virtual std::function<void()> GetOnWorkDone() const = 0;
  // Pointer-sized, so that an owner can tag its items with itself; 0 is no tag.
  virtual quintptr GetTag() const = 0;
  virtual quintptr GetGroupTag() const = 0;
  virtual void DoWork() = 0;
  virtual void Terminate() = 0;
  virtual void SetPause(bool Value) = 0;
};

using IWorkItemPtr = std::shared_ptr<IWorkItem>;

// The class filter of TerminateWorkItems; the default matches every item.
class TWorkItemClass {
 public:
  TWorkItemClass() = default;
  template <class T>
  static TWorkItemClass Of() {
    TWorkItemClass c;
    c.fType = &typeid(T);
    c.fInherits = [](const IWorkItem& Item) { return dynamic_cast<const T*>(&Item) != nullptr; };
    return c;
  }
  bool IsAny() const { return fType == nullptr; }
  // The item is of this class or of a class derived from it.
  bool InheritedBy(const IWorkItem& Item) const { return IsAny() || fInherits(Item); }
  // The item is of exactly this class.
  bool IsClassOf(const IWorkItem& Item) const { return IsAny() || typeid(Item) == *fType; }

 private:
  const std::type_info* fType = nullptr;
  bool (*fInherits)(const IWorkItem&) = nullptr;
};

// The readable class name of an item, for logs.
QString WorkItemClassName(const IWorkItem& Item);

class TBasicWorkItem : public IWorkItem {
 public:
  using TNotifyEvent = std::function<void(TBasicWorkItem* Sender)>;

  std::function<void()> GetOnWorkDone() const override;
  quintptr GetTag() const override { return fTag.load(); }
  quintptr GetGroupTag() const override { return fGroupTag.load(); }
  void Terminate() override;
  void SetPause(bool Value) override;

  void SetTag(quintptr Value) { fTag = Value; }
  void SetGroupTag(quintptr Value) { fGroupTag = Value; }
  bool Paused() const { return fPaused.load(); }
  // The terminate request. While the item is paused and not terminated this
  // waits (in steps of 100 ms), so DoWork halts at its next look.
  bool Terminated() const;
  // The terminate request, without waiting while paused.
  bool TerminateRequested() const { return fTerminated.load(); }

  // Fired on the main thread with the item as sender once DoWork has
  // returned; an empty handler clears it.
  void SetOnTerminate(TNotifyEvent Handler);

 private:
  void DoTerminateEvent();

  std::atomic<bool> fPaused{false};
  std::atomic<bool> fTerminated{false};
  std::atomic<quintptr> fTag{0};
  std::atomic<quintptr> fGroupTag{0};
  mutable std::mutex fLock;  // guards what follows
  mutable std::condition_variable fStateChanged;
  TNotifyEvent fOnTerminate;
};

// The queued items, guarded by the queue's own lock.
class TWorkItemsQueue {
 public:
  void Add(IWorkItemPtr Item);
  int Count() const;
  // Returns how many items were removed.
  int Clear();
  IWorkItemPtr DequeueFirst();
  IWorkItemPtr DequeueLast();
  // Removes the items that match every given filter (0 or the default class:
  // any); the class filter takes derived classes too. Returns how many.
  int RemoveItemsWithTag(quintptr aTag, quintptr aGroupTag, const TWorkItemClass& aClass);

 private:
  mutable std::mutex fLock;
  std::deque<IWorkItemPtr> fList;
};

// ---------------------------------------------------------------------------
// Processor load

// The machine's processor load from two samples of the processor times, at
// most one new sample per 200 ms. Thread-safe.
class TCpuUsageSampler {
 public:
  // Without a reader or clock the installed ones (platform) are used.
  explicit TCpuUsageSampler(const platform::ProcessorTimesReader* Reader = nullptr,
                            const platform::SteadyClock* Clock = nullptr);
  // The load in percent, 0 or more; 0 while no sample could be taken.
  int Usage();
  // Forgets the samples and the cached load.
  void Reset();

 private:
  // -1 when the times cannot be read; nothing when the total did not advance.
  std::optional<double> Query();
  std::optional<double> QueryOnce();

  const platform::ProcessorTimesReader* fReader;
  const platform::SteadyClock* fClock;
  std::mutex fLock;
  double fCached = 0;
  bool fSampled = false;
  std::uint64_t fLastSample = 0;
  bool fHasPrevious = false;
  platform::ProcessorTimes fPrevious;
};

// ---------------------------------------------------------------------------
// Pools

class TCustomThreadPool : public IVantoThreadPool {
 public:
  using TThreadEvent = std::function<void(TVantoThread* Sender)>;
  using TPoolEvent = std::function<void(TCustomThreadPool* Sender)>;

  TCustomThreadPool();
  virtual ~TCustomThreadPool();
  TCustomThreadPool(const TCustomThreadPool&) = delete;
  TCustomThreadPool& operator=(const TCustomThreadPool&) = delete;

  // Appends the thread (the pool holds, but does not own it).
  virtual void AddThread(TVantoThread* aThread);
  // Takes a finished thread out; stops one that has not finished.
  virtual void RemoveThread(TVantoThread* aThread);
  // Asks every thread to stop; with Force waits for each (up to
  // MaxTimeUntilHardTerminate) and lets go of those that do not stop.
  virtual void TerminateThreads(bool Force);
  bool ThreadExists(TVantoThread* aThread) const;
  int Count() const;

  unsigned MaxTimeUntilHardTerminate() const { return fMaxTimeUntilHardTerminate.load(); }
  void SetMaxTimeUntilHardTerminate(unsigned Value) { fMaxTimeUntilHardTerminate = Value; }
  int MaxRunningThreads() const { return fMaxRunningThreads.load(); }
  void SetMaxRunningThreads(int Value);
  bool Terminated() const { return fTerminated.load(); }
  bool Paused() const;
  void SetPaused(bool Value);
  TThreadPriority Priority() const;
  void SetPriority(TThreadPriority Value);
  // Fired on the main thread when a thread of the pool has ended.
  void SetOnThreadTerminated(TThreadEvent Handler);
  // Fired on the main thread when the last thread has left the pool.
  void SetOnAllThreadsTerminated(TPoolEvent Handler);

 protected:
  enum class TListNotification { lnAdded, lnDeleted };
  // Under the lock, for each thread that enters or leaves the list.
  virtual void Notify(TVantoThread* aThread, TListNotification Action);
  // Stops one thread (cooperatively), waiting up to MaxTimeUntilHardTerminate.
  void TerminateThreadAndWait(TVantoThread* aThread);
  // A thread that did not stop in time is let go; it frees itself when it ends.
  virtual void AbandonThread(TVantoThread* aThread);
  // Every thread still in the list is let go (the pool is going away).
  void DetachThreads();
  void SetTerminated(bool Value) { fTerminated = Value; }

  // Guards the thread list and the settings; recursive, because the growth
  // check adds threads under it.
  mutable std::recursive_mutex fLock;
  std::vector<TVantoThread*> fThreads;

 private:
  void ThreadTerminated(TVantoThread* Thread) final;
  void RemoveLocked(TVantoThread* aThread, bool& becameEmpty);
  void FireAllThreadsTerminated();

  std::atomic<int> fMaxRunningThreads;
  std::atomic<unsigned> fMaxTimeUntilHardTerminate{3000};
  std::atomic<bool> fTerminated{false};
  bool fPaused = false;
  TThreadPriority fPriority = tpNormal;
  TThreadEvent fOnThreadTerminated;
  TPoolEvent fOnAllThreadsTerminated;
};

struct TWorkerPoolShared;

class TWorkerThreadPool : public TCustomThreadPool {
 public:
  using TWorkEvent = std::function<void(TWorkerThreadPool* Sender)>;

  // aInitializeCOM is kept for the workers; there is no COM to set up here.
  explicit TWorkerThreadPool(bool aInitializeCOM = false);
  // Stops all threads by force and cancels the work.
  ~TWorkerThreadPool() override;

  // Queues an item; dropped while work is being cancelled.
  void AddWorkItem(IWorkItemPtr aWorkItem);
  // Cancels the queued and running items that match the filters (0 or the
  // default class: any). Queued items match their class or a derived one,
  // running items only exactly their class. Returns the number of queued
  // items removed plus the number of running items told to terminate.
  int TerminateWorkItems(quintptr OnlyForTag = 0, quintptr OnlyForTagGroup = 0,
                         const TWorkItemClass& OnlyForClass = TWorkItemClass());
  // Cancels all work and stops all threads.
  void TerminateThreads(bool Force) override;
  void RemoveThread(TVantoThread* aThread) override;
  int QueueLength() const;

  // Queued plus running items.
  int WorkItemsCount() const;
  bool WorkActive() const { return WorkItemsCount() > 0; }
  unsigned MaxIdleTime() const;
  void SetMaxIdleTime(unsigned Value);
  int MaxCpuUsage() const { return fMaxCpuUsage.load(); }
  void SetMaxCpuUsage(int Value);
  int MinWorkerThreads() const { return fMinWorkerThreads.load(); }
  void SetMinWorkerThreads(int Value);
  bool UseLIFO() const;
  void SetUseLIFO(bool Value);
  bool InitializeCOM() const { return fInitializeCOM; }
  // Fired when the count of open items drops to 0: on the main thread when a
  // worker finished the last item, on the caller's thread when cancelling
  // emptied the pool. Never while items are queued.
  void SetOnAllWorkItemsDone(TWorkEvent Handler);

  // The processor load of the whole machine in percent (process-wide samples).
  static int GetCPUUsage();
  static TCpuUsageSampler& ProcessCpuUsage();

 protected:
  void Notify(TVantoThread* aThread, TListNotification Action) override;
  void AbandonThread(TVantoThread* aThread) override;

 private:
  friend class TWorkerThread;
  friend struct TWorkerPoolShared;
  void CheckAddWorkerThread();
  void DoAllWorkItemsDone();

  const std::shared_ptr<TWorkerPoolShared> fShared;
  const bool fInitializeCOM;
  std::atomic<int> fMinWorkerThreads{1};
  std::atomic<int> fMaxCpuUsage{80};
  std::uint64_t fLastCheckAddNewWorkerThread = 0;  // under fLock
  bool fGrowthChecked = false;                      // under fLock
  std::mutex fHandlerLock;
  TWorkEvent fOnAllWorkItemsDone;
};

class TWorkerThread : public TVantoThread {
 public:
  explicit TWorkerThread(std::shared_ptr<TWorkerPoolShared> Shared, bool aInitializeCOM);
  ~TWorkerThread() override;

  // Asks the thread to end and tells its running item to terminate.
  void Terminate() override;
  // Tells the running item to terminate when it matches the filters (the
  // class exactly). Starts the thread if it is still suspended.
  bool TerminateWorkItem(quintptr aTag, quintptr aGroupTag, const TWorkItemClass& aClass);
  void SetPaused(bool Value) override;
  // The running item, or nothing between items.
  IWorkItemPtr WorkItem() const;

  // Worker threads alive in the process (created and not yet freed).
  static int InstanceCount();

 protected:
  void Execute() override;

 private:
  friend class TWorkerThreadPool;
  IWorkItemPtr GetNextWorkItem(std::uint64_t& Epoch);
  IWorkItemPtr TakeItem(std::uint64_t& Epoch);
  void FinishItem(std::uint64_t Epoch);
  void MarkAbandoned();

  const std::shared_ptr<TWorkerPoolShared> fShared;
  const bool fInitializeCOM;
  std::atomic<bool> fAbandoned{false};
  mutable std::mutex fItemLock;
  IWorkItemPtr fWorkItem;
};

// The program's pool: created in main right after the application object,
// freed last, before that object goes. Null outside that time.
TWorkerThreadPool* GlobalWorkerThreadPool();
void CreateGlobalWorkerThreadPool();
void FreeGlobalWorkerThreadPool();

/*
 * Runs queued work items on a set of worker threads that grows with load and shrinks when idle.
 * AddWorkItem counts and queues an item, signals a waiting worker and may start another; each
 * worker loops through taking an item, running it, reporting it on the main thread and lowering
 * the count. The last item's end fires the all-done event there. Pool and workers meet in
 * TWorkerPoolShared, which outlives the pool as long as a worker holds it. Locks nest in the order
 * ownerLock, fLock, fItemLock, countLock, queue lock. A thread that ignores its stop request is
 * let go, not killed.
 */
#include "common/threads/ThreadPool.h"

#include "common/support/VantoEurekaLog.h"
#include "common/support/VantoUtils.h"
#include "common/threads/MainThreadDispatcher.h"

#include <QCoreApplication>

#include <cxxabi.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

using namespace std::chrono_literals;

// What the pool and its workers share. Workers hold it by shared ownership,
// so a worker that was let go still finds it after the pool has gone.
struct TWorkerPoolShared {
  // The new-item event, auto-reset: a signal wakes at most one waiting worker.
  std::mutex eventLock;
  std::condition_variable eventChanged;
  bool signalled = false;

  void SignalNewItem() {
    {
      std::lock_guard guard(eventLock);
      signalled = true;
    }
    eventChanged.notify_one();
  }
  // Lets every waiting worker look at its own stop request; takes no signal.
  void WakeWaiters() {
    { std::lock_guard guard(eventLock); }
    eventChanged.notify_all();
  }
  // Each return clears the signal, also after a timeout or a stop request. A worker therefore has
  // to look into the queue after every wait instead of relying on the signal, as GetNextWorkItem
  // does.
  void WaitNewItem(std::chrono::milliseconds timeout, const std::function<bool()>& stop) {
    std::unique_lock guard(eventLock);
    eventChanged.wait_for(guard, timeout, [&] { return signalled || stop(); });
    signalled = false;
  }

  TWorkItemsQueue queue;
  // Guards the count together with the queue's content, so that the count
  // always covers every queued item. The epoch grows whenever the count is
  // reset; an item taken in an earlier epoch is no longer counted.
  std::mutex countLock;
  // Counts queued and running items together: with three queued and one running it is 4. It falls
  // when an item has finished or is removed from the queue, not when a worker takes it.
  std::atomic<int> count{0};
  std::uint64_t epoch = 0;
  std::atomic<bool> isTerminating{false};

  std::atomic<bool> useLIFO{false};
  std::atomic<unsigned> maxIdleTime{60000};

  std::mutex ownerLock;
  TWorkerThreadPool* owner = nullptr;  // null once the pool is going away

  std::atomic<int> liveWorkers{0};
  std::atomic<int> abandonedWorkers{0};
};

namespace {

std::atomic<int> workerInstances{0};
std::atomic<TWorkerThreadPool*> globalPool{nullptr};

// A zero tag is a wildcard: (0, 0) matches every item, (5, 0) matches tag 5 in any group. Items
// whose own tag is 0 can therefore not be picked out by that tag.
bool MatchesTags(const IWorkItem& Item, quintptr aTag, quintptr aGroupTag) {
  return (aTag == 0 || Item.GetTag() == aTag) && (aGroupTag == 0 || Item.GetGroupTag() == aGroupTag);
}

// Lets workers blocked in Synchronize go on while the main thread waits for them. Without it both
// sides would wait for each other until the deadline passes.
void PumpOnMainThread() {
  if (IsMainThread()) CheckSynchronize();
}

}  // namespace

QString WorkItemClassName(const IWorkItem& Item) {
  const char* mangled = typeid(Item).name();
  int status = 0;
  // The demangler allocates the result with malloc, hence the free below, which also accepts the
  // null of a failed call. On failure the mangled name is used.
  char* readable = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  const QString name = QString::fromLatin1(status == 0 && readable ? readable : mangled);
  std::free(readable);
  return name;
}

// ---------------------------------------------------------------------------
// TBasicWorkItem

std::function<void()> TBasicWorkItem::GetOnWorkDone() const {
  std::lock_guard guard(fLock);
  if (!fOnTerminate) return {};
  // The worker holds the item while this runs.
  auto* self = const_cast<TBasicWorkItem*>(this);
  // The pointer is not counted, so the function may only run while somebody else holds the item.
  // Execute does so, as it waits in Synchronize with its own reference.
  return [self] { self->DoTerminateEvent(); };
}

void TBasicWorkItem::DoTerminateEvent() {
  TNotifyEvent handler;
  {
    std::lock_guard guard(fLock);
    handler = fOnTerminate;
  }
  // Called on a copy and outside the lock, so the handler may replace itself through
  // SetOnTerminate without locking fLock twice.
  if (handler) handler(this);
}

void TBasicWorkItem::Terminate() {
  fTerminated = true;
  { std::lock_guard guard(fLock); }
  // Taking and leaving the lock first means that a thread in Terminated has either seen the new
  // flag or is already asleep and gets this wake-up.
  fStateChanged.notify_all();
}

void TBasicWorkItem::SetPause(bool Value) {
  fPaused = Value;
  { std::lock_guard guard(fLock); }
  fStateChanged.notify_all();
}

// Doubles as the pause point: an item that polls it stays here while paused and goes on when it is
// resumed or terminated. Termination wins over pause, so a paused item can still be stopped.
bool TBasicWorkItem::Terminated() const {
  std::unique_lock guard(fLock);
  while (fPaused && !fTerminated) fStateChanged.wait_for(guard, 100ms);
  return fTerminated;
}

void TBasicWorkItem::SetOnTerminate(TNotifyEvent Handler) {
  std::lock_guard guard(fLock);
  fOnTerminate = std::move(Handler);
}

// ---------------------------------------------------------------------------
// TWorkItemsQueue

void TWorkItemsQueue::Add(IWorkItemPtr Item) {
  std::lock_guard guard(fLock);
  fList.push_back(std::move(Item));
}

int TWorkItemsQueue::Count() const {
  std::lock_guard guard(fLock);
  return static_cast<int>(fList.size());
}

int TWorkItemsQueue::Clear() {
  std::deque<IWorkItemPtr> removed;
  {
    std::lock_guard guard(fLock);
    // Swapping under the lock takes constant time however many items wait, and leaves the queue
    // usable at once.
    removed.swap(fList);
  }
  // The items are released outside the lock: a destructor may take locks.
  return static_cast<int>(removed.size());
}

IWorkItemPtr TWorkItemsQueue::DequeueFirst() {
  std::lock_guard guard(fLock);
  if (fList.empty()) return {};
  IWorkItemPtr item = std::move(fList.front());
  fList.pop_front();
  return item;
}

IWorkItemPtr TWorkItemsQueue::DequeueLast() {
  std::lock_guard guard(fLock);
  if (fList.empty()) return {};
  IWorkItemPtr item = std::move(fList.back());
  fList.pop_back();
  return item;
}

int TWorkItemsQueue::RemoveItemsWithTag(quintptr aTag, quintptr aGroupTag, const TWorkItemClass& aClass) {
  std::vector<IWorkItemPtr> removed;
  {
    std::lock_guard guard(fLock);
    // Walks from the back. Erasing from a deque invalidates its iterators, so the walk goes on
    // from the one erase returns; the next step back then lands on the element before the removed
    // one. The removed items are released after the lock, when the vector goes.
    for (auto it = fList.end(); it != fList.begin();) {
      --it;
      if (MatchesTags(**it, aTag, aGroupTag) && aClass.InheritedBy(**it)) {
        removed.push_back(std::move(*it));
        it = fList.erase(it);
      }
    }
  }
  return static_cast<int>(removed.size());
}

// ---------------------------------------------------------------------------
// TCpuUsageSampler

TCpuUsageSampler::TCpuUsageSampler(const platform::ProcessorTimesReader* Reader, const platform::SteadyClock* Clock)
    : fReader(Reader), fClock(Clock) {}

// Samples at most about every 200 ms and answers from the cache in between, so frequent callers do
// not measure tiny intervals. The time of the attempt is kept even if it gave no value. A failed
// read caches -1, which is reported as 0.
int TCpuUsageSampler::Usage() {
  std::lock_guard guard(fLock);
  const platform::SteadyClock& clock = fClock ? *fClock : platform::SteadyClock::current();
  const std::uint64_t now = clock.milliseconds();
  if (!fSampled || now - fLastSample > 200) {
    if (const std::optional<double> sample = Query()) fCached = *sample;
    fLastSample = now;
    fSampled = true;
  }
  // Ties go to the even neighbour (the default rounding mode).
  const double rounded = std::nearbyint(fCached);
  return rounded < 0 ? 0 : static_cast<int>(rounded);
}

void TCpuUsageSampler::Reset() {
  std::lock_guard guard(fLock);
  fCached = 0;
  fSampled = false;
  fLastSample = 0;
  fHasPrevious = false;
  fPrevious = {};
}

std::optional<double> TCpuUsageSampler::Query() {
  const bool first = !fHasPrevious;
  std::optional<double> result = QueryOnce();
  // The first call measures the time between its own two samples.
  if (first && fHasPrevious) result = QueryOnce();
  return result;
}

std::optional<double> TCpuUsageSampler::QueryOnce() {
  const platform::ProcessorTimesReader& reader = fReader ? *fReader : platform::ProcessorTimesReader::current();
  platform::ProcessorTimes now;
  if (!reader.read(now)) return -1.0;
  // A load needs two samples; the first one only sets the starting point and gives no value.
  if (!fHasPrevious) {
    fPrevious = now;
    fHasPrevious = true;
    return std::nullopt;
  }
  // Two reads within one clock tick measure nothing (they would read as a
  // fully busy machine); the cached load stays.
  if (now.total <= fPrevious.total) {
    // If the total went backwards, measuring starts afresh from here. If it is equal, the old
    // sample stays, so the interval goes on growing until the clock has ticked.
    if (now.total < fPrevious.total) fPrevious = now;
    return std::nullopt;
  }
  const double idle = now.idle > fPrevious.idle ? static_cast<double>(now.idle - fPrevious.idle) : 0.0;
  const double elapsed = static_cast<double>(now.total - fPrevious.total);
  fPrevious = now;
  // With 1 idle tick out of 4 this gives 75.5, which Usage rounds to 76; 1 out of 2 gives 50.5 and
  // becomes 50. Both ends stay in range: fully busy gives 100.5 and becomes 100, fully idle gives
  // 0.5 and becomes 0.
  return 100.0 - idle / elapsed * 100.0 + 0.5;
}

// ---------------------------------------------------------------------------
// TCustomThreadPool

TCustomThreadPool::TCustomThreadPool() : fMaxRunningThreads(3 * QThread::idealThreadCount() + 2) {}

TCustomThreadPool::~TCustomThreadPool() { DetachThreads(); }

void TCustomThreadPool::AddThread(TVantoThread* aThread) {
  if (!aThread) return;
  std::lock_guard guard(fLock);
  fThreads.push_back(aThread);
  Notify(aThread, TListNotification::lnAdded);
}

// Called with fLock held. A new thread takes over the pool's current priority and pause state
// here, so threads added after SetPaused or SetPriority behave like the older ones.
void TCustomThreadPool::Notify(TVantoThread* aThread, TListNotification Action) {
  if (Action != TListNotification::lnAdded) return;
  aThread->SetThreadPool(this);
  aThread->SetPriority(fPriority);
  if (fPaused) aThread->SetPaused(true);
}

// The caller must hold fLock and fire the all-threads event itself after releasing it, since that
// event runs foreign code and may have to wait for the main thread. becameEmpty is only ever set,
// never cleared.
void TCustomThreadPool::RemoveLocked(TVantoThread* aThread, bool& becameEmpty) {
  const auto it = std::find(fThreads.begin(), fThreads.end(), aThread);
  if (it == fThreads.end()) return;
  fThreads.erase(it);
  Notify(aThread, TListNotification::lnDeleted);
  if (fThreads.empty()) becameEmpty = true;
}

void TCustomThreadPool::FireAllThreadsTerminated() {
  TPoolEvent handler;
  {
    std::lock_guard guard(fLock);
    handler = fOnAllThreadsTerminated;
  }
  // Captures by reference, which holds because Synchronize returns only after the call has run.
  // The terminated flag is cleared after the handler, so the handler still sees it set.
  auto fire = [&] {
    if (handler) handler(this);
    fTerminated = false;
  };
  if (IsMainThread()) fire();
  else Synchronize(fire);
}

void TCustomThreadPool::RemoveThread(TVantoThread* aThread) {
  bool becameEmpty = false;
  {
    std::unique_lock guard(fLock);
    if (std::find(fThreads.begin(), fThreads.end(), aThread) == fThreads.end()) return;
    if (!aThread->IsFinished()) {
      // The lock has to go before the wait, as the thread needs it to leave the list.
      // TerminateThreadAndWait then handles the removal, so nothing is left to do here.
      guard.unlock();
      TerminateThreadAndWait(aThread);
      return;
    }
    RemoveLocked(aThread, becameEmpty);
  }
  if (becameEmpty) FireAllThreadsTerminated();
}

void TCustomThreadPool::ThreadTerminated(TVantoThread* Thread) {
  TThreadEvent handler;
  {
    std::lock_guard guard(fLock);
    if (std::find(fThreads.begin(), fThreads.end(), Thread) == fThreads.end()) return;
    handler = fOnThreadTerminated;
  }
  if (handler) handler(Thread);
  // The handler above may have changed the list; RemoveThread looks the thread up again and does
  // nothing if it is gone.
  RemoveThread(Thread);
}

bool TCustomThreadPool::ThreadExists(TVantoThread* aThread) const {
  std::lock_guard guard(fLock);
  return std::find(fThreads.begin(), fThreads.end(), aThread) != fThreads.end();
}

int TCustomThreadPool::Count() const {
  std::lock_guard guard(fLock);
  return static_cast<int>(fThreads.size());
}

void TCustomThreadPool::TerminateThreads(bool Force) {
  {
    std::lock_guard guard(fLock);
    if (fThreads.empty()) return;
    fTerminated = true;
    for (auto it = fThreads.rbegin(); it != fThreads.rend(); ++it) {
      (*it)->Terminate();
      // A suspended thread cannot notice the stop request, so it has to be started to reach its
      // end.
      if ((*it)->Suspended()) (*it)->Start();
    }
  }
  if (Force) {
    std::this_thread::sleep_for(20ms);
    PumpOnMainThread();
    // Picks one unfinished thread at a time and searches again after each wait, because the list
    // changes while fLock is free. The pointer may be stale by the time it is used;
    // TerminateThreadAndWait checks it against the list before touching it.
    for (;;) {
      TVantoThread* running = nullptr;
      {
        std::lock_guard guard(fLock);
        for (TVantoThread* thread : fThreads) {
          if (!thread->IsFinished()) {
            running = thread;
            break;
          }
        }
      }
      if (!running) break;
      TerminateThreadAndWait(running);
    }
  }
  std::this_thread::sleep_for(1ms);
  PumpOnMainThread();
}

// Asks the thread to stop and waits until it has left the list, at most MaxTimeUntilHardTerminate
// milliseconds. After that the thread is abandoned, so a hanging thread delays the caller but does
// not block it for good.
void TCustomThreadPool::TerminateThreadAndWait(TVantoThread* aThread) {
  fTerminated = true;
  if (!aThread) return;
  {
    std::unique_lock guard(fLock);
    // A thread that has left the list may already be freed.
    if (std::find(fThreads.begin(), fThreads.end(), aThread) == fThreads.end()) return;
    if (aThread->IsFinished()) {
      guard.unlock();
      PumpOnMainThread();
      return;
    }
    aThread->Terminate();
    if (aThread->Suspended()) aThread->Start();
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(MaxTimeUntilHardTerminate());
  while (std::chrono::steady_clock::now() < deadline) {
    if (!ThreadExists(aThread)) return;
    std::this_thread::sleep_for(5ms);
    PumpOnMainThread();
  }
  bool becameEmpty = false;
  {
    std::lock_guard guard(fLock);
    // The thread may have left between the last look and this lock, so it is looked up again
    // before it is abandoned.
    if (std::find(fThreads.begin(), fThreads.end(), aThread) == fThreads.end()) return;
    AbandonThread(aThread);
    becameEmpty = fThreads.empty();
  }
  if (becameEmpty) FireAllThreadsTerminated();
}

void TCustomThreadPool::AbandonThread(TVantoThread* aThread) {
  // No thread is killed: it is told once more to stop, leaves the list and
  // frees itself whenever it ends.
  bool unused = false;
  RemoveLocked(aThread, unused);
  // Without a pool the thread no longer reports its end here, where the pool might be gone by
  // then.
  aThread->SetThreadPool(nullptr);
  aThread->Terminate();
}

void TCustomThreadPool::DetachThreads() {
  std::lock_guard guard(fLock);
  for (TVantoThread* thread : fThreads) {
    thread->SetThreadPool(nullptr);
    thread->Terminate();
    if (thread->Suspended()) thread->Start();
  }
  fThreads.clear();
}

// Threads early in the list keep running. Lowering the limit to 2 with four running tells the last
// two to stop; raising it to 3 with two running and one suspended starts the suspended one. New
// threads are not created here.
void TCustomThreadPool::SetMaxRunningThreads(int Value) {
  if (fMaxRunningThreads.exchange(Value) == Value) return;
  std::lock_guard guard(fLock);
  int running = 0;
  for (TVantoThread* thread : fThreads) {
    if (thread->Suspended() || thread->IsFinished()) continue;
    if (running < Value) ++running;
    else thread->Terminate();
  }
  for (TVantoThread* thread : fThreads) {
    if (running >= Value) break;
    if (thread->Suspended()) {
      thread->Start();
      ++running;
    }
  }
}

bool TCustomThreadPool::Paused() const {
  std::lock_guard guard(fLock);
  return fPaused;
}

void TCustomThreadPool::SetPaused(bool Value) {
  std::lock_guard guard(fLock);
  if (fPaused == Value) return;
  for (TVantoThread* thread : fThreads) thread->SetPaused(Value);
  fPaused = Value;
}

TThreadPriority TCustomThreadPool::Priority() const {
  std::lock_guard guard(fLock);
  return fPriority;
}

void TCustomThreadPool::SetPriority(TThreadPriority Value) {
  std::lock_guard guard(fLock);
  if (fPriority == Value) return;
  for (TVantoThread* thread : fThreads) thread->SetPriority(Value);
  fPriority = Value;
}

void TCustomThreadPool::SetOnThreadTerminated(TThreadEvent Handler) {
  std::lock_guard guard(fLock);
  fOnThreadTerminated = std::move(Handler);
}

void TCustomThreadPool::SetOnAllThreadsTerminated(TPoolEvent Handler) {
  std::lock_guard guard(fLock);
  fOnAllThreadsTerminated = std::move(Handler);
}

// ---------------------------------------------------------------------------
// TWorkerThreadPool

TWorkerThreadPool::TWorkerThreadPool(bool aInitializeCOM)
    : fShared(std::make_shared<TWorkerPoolShared>()), fInitializeCOM(aInitializeCOM) {
  // Has an effect only on the main thread. A pool built elsewhere relies on an earlier
  // installation or on explicit drains.
  InstallMainThreadDispatcher();
  fShared->owner = this;
}

// The order matters: first the threads are stopped, then workers lose the way back to the pool,
// then whatever is still listed is detached. Taking ownerLock waits for a worker that is just
// inside CheckAddWorkerThread, and none can enter it afterwards.
TWorkerThreadPool::~TWorkerThreadPool() {
  TerminateThreads(true);
  {
    std::lock_guard guard(fShared->ownerLock);
    fShared->owner = nullptr;
  }
  DetachThreads();
  // Workers that ended free themselves on the main thread; let them do so
  // before the application object goes. Workers that were let go may run on.
  if (IsMainThread()) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(MaxTimeUntilHardTerminate());
    // With five live workers of which one was abandoned, this waits until only one is left, or
    // until the deadline.
    while (fShared->liveWorkers.load() > fShared->abandonedWorkers.load() &&
           std::chrono::steady_clock::now() < deadline) {
      CheckSynchronize();
      std::this_thread::sleep_for(1ms);
    }
  }
}

void TWorkerThreadPool::AddWorkItem(IWorkItemPtr aWorkItem) {
  if (!aWorkItem) return;
  {
    std::lock_guard guard(fShared->countLock);
    // Tested under countLock, so an item is either refused here or already in the queue when
    // TerminateWorkItems empties it. A refused item is dropped without notice.
    if (fShared->isTerminating) return;
    ++fShared->count;
    fShared->queue.Add(std::move(aWorkItem));
  }
  fShared->SignalNewItem();
  CheckAddWorkerThread();
}

// Adds at most one worker per call. The upper limit always holds; below the minimum, CPU load and
// the 200 ms pause between checks are ignored. With a minimum of 2 and a maximum of 4, a second
// worker comes even at full load, a third only if the load is below MaxCpuUsage, a fifth never.
// fLock is held across AddThread, which locks it again, so it has to be recursive.
void TWorkerThreadPool::CheckAddWorkerThread() {
  std::lock_guard guard(fLock);
  const int threads = static_cast<int>(fThreads.size());
  if (threads >= MaxRunningThreads()) return;
  const std::uint64_t now = platform::SteadyClock::current().milliseconds();
  if (fGrowthChecked && now - fLastCheckAddNewWorkerThread < 200 && threads > MinWorkerThreads()) return;
  if (fShared->queue.Count() == 0) return;
  if (threads < MinWorkerThreads() || GetCPUUsage() < MaxCpuUsage()) {
    auto* thread = new TWorkerThread(fShared, fInitializeCOM);
    // Threads are freed on the main thread; a worker that adds one hands it over.
    if (!IsMainThread() && QCoreApplication::instance()) thread->moveToThread(QCoreApplication::instance()->thread());
    AddThread(thread);
  }
  fLastCheckAddNewWorkerThread = now;
  fGrowthChecked = true;
  SetTerminated(false);
}

void TWorkerThreadPool::Notify(TVantoThread* aThread, TListNotification Action) {
  TCustomThreadPool::Notify(aThread, Action);
  // Started only after the base class has set pool, priority and pause, so the thread does not run
  // without them.
  if (Action == TListNotification::lnAdded && aThread->Suspended()) aThread->Start();
}

void TWorkerThreadPool::RemoveThread(TVantoThread* aThread) {
  TCustomThreadPool::RemoveThread(aThread);
  // A replacement for a worker that ended while items wait (it may have
  // ended through an exception); checked once the ended one has left, so
  // it does not count against the limits.
  if (fShared->queue.Count() > 0) CheckAddWorkerThread();
}

void TWorkerThreadPool::AbandonThread(TVantoThread* aThread) {
  if (auto* worker = dynamic_cast<TWorkerThread*>(aThread)) {
    const IWorkItemPtr item = worker->WorkItem();
    const QString itemClass = item ? WorkItemClassName(*item) : QStringLiteral("(none)");
    const QString text = QStringLiteral("A worker thread did not stop within %1 ms and was let go; its work item: %2")
                             .arg(MaxTimeUntilHardTerminate())
                             .arg(itemClass);
    DebugLog(text);
    WriteEventLog(text, platform::EVENTLOG_WARNING_TYPE, 0);
    // Has to happen before the worker leaves the list, so that the pool's destructor does not wait
    // for it.
    worker->MarkAbandoned();
  }
  TCustomThreadPool::AbandonThread(aThread);
}

// Removes matching queued items and asks matching running ones to stop; the result counts both.
// New items are refused until it returns, and a nested call leaves that state as it found it. The
// queue goes first, then the workers: an item taken just before the removal is already recorded in
// its worker when the second pass gets that worker's fItemLock.
int TWorkerThreadPool::TerminateWorkItems(quintptr OnlyForTag, quintptr OnlyForTagGroup,
                                          const TWorkItemClass& OnlyForClass) {
  if (WorkItemsCount() == 0) return 0;
  const bool wasTerminating = fShared->isTerminating.exchange(true);
  struct Restore {
    TWorkerPoolShared& shared;
    bool value;
    ~Restore() { shared.isTerminating = value; }
  } restore{*fShared, wasTerminating};

  const bool filtered = OnlyForTag != 0 || OnlyForTagGroup != 0 || !OnlyForClass.IsAny();
  int n = 0;
  bool drained = false;
  {
    std::lock_guard guard(fShared->countLock);
    n = filtered ? fShared->queue.RemoveItemsWithTag(OnlyForTag, OnlyForTagGroup, OnlyForClass)
                 : fShared->queue.Clear();
    if (n > 0) {
      const int before = fShared->count.load();
      // Running items stay counted until FinishItem. With three queued and one running, the count
      // drops from 4 to 1 and the running item's end fires the event; with three queued and none
      // running it reaches 0 and the event is fired here.
      fShared->count = std::max(0, before - n);
      drained = before == n;
    }
  }
  if (n > 0) SetTerminated(true);
  if (drained) DoAllWorkItemsDone();
  {
    std::lock_guard guard(fLock);
    for (auto it = fThreads.rbegin(); it != fThreads.rend(); ++it) {
      if (auto* worker = dynamic_cast<TWorkerThread*>(*it)) {
        if (worker->TerminateWorkItem(OnlyForTag, OnlyForTagGroup, OnlyForClass)) ++n;
      }
    }
  }
  return n;
}

// Threads are asked to stop before the items are cancelled, so that workers take no further ones.
// The second base call does the waiting if Force is set. Whatever is still counted afterwards is
// written off.
void TWorkerThreadPool::TerminateThreads(bool Force) {
  TCustomThreadPool::TerminateThreads(false);
  TerminateWorkItems();
  fShared->SignalNewItem();
  TCustomThreadPool::TerminateThreads(Force);
  bool reset = false;
  {
    std::lock_guard guard(fShared->countLock);
    fShared->queue.Clear();
    if (fShared->count.load() != 0) {
      // An item taken in epoch 0 may still run. If two new items are then added in epoch 1, its
      // end finds a different epoch and leaves the count at 2.
      fShared->count = 0;
      // Items still running finish uncounted.
      ++fShared->epoch;
      reset = true;
    }
  }
  if (reset) DoAllWorkItemsDone();
}

// Runs in the calling thread: the main thread when it comes from FinishItem, otherwise the thread
// that cancelled the items. The handler is copied out, so it may be replaced or add work while it
// runs.
void TWorkerThreadPool::DoAllWorkItemsDone() {
  TWorkEvent handler;
  {
    std::lock_guard guard(fHandlerLock);
    handler = fOnAllWorkItemsDone;
  }
  if (handler) handler(this);
  SetTerminated(false);
}

int TWorkerThreadPool::QueueLength() const { return fShared->queue.Count(); }
int TWorkerThreadPool::WorkItemsCount() const { return fShared->count.load(); }
unsigned TWorkerThreadPool::MaxIdleTime() const { return fShared->maxIdleTime.load(); }
void TWorkerThreadPool::SetMaxIdleTime(unsigned Value) { fShared->maxIdleTime = Value; }
bool TWorkerThreadPool::UseLIFO() const { return fShared->useLIFO.load(); }
void TWorkerThreadPool::SetUseLIFO(bool Value) { fShared->useLIFO = Value; }

// The load is compared with "less than", so 0 stops growth beyond the minimum number of workers,
// and 100 allows it unless the machine is fully busy.
void TWorkerThreadPool::SetMaxCpuUsage(int Value) { fMaxCpuUsage = std::clamp(Value, 0, 100); }

void TWorkerThreadPool::SetMinWorkerThreads(int Value) {
  fMinWorkerThreads = Value;
  // Raises the upper limit along with the minimum, since CheckAddWorkerThread tests the upper
  // limit first and would otherwise never reach the minimum.
  if (MaxRunningThreads() < Value) SetMaxRunningThreads(Value);
  CheckAddWorkerThread();
}

void TWorkerThreadPool::SetOnAllWorkItemsDone(TWorkEvent Handler) {
  std::lock_guard guard(fHandlerLock);
  fOnAllWorkItemsDone = std::move(Handler);
}

TCpuUsageSampler& TWorkerThreadPool::ProcessCpuUsage() {
  // One sampler for all pools, so they share the cached load and its 200 ms interval.
  static TCpuUsageSampler sampler;
  return sampler;
}

int TWorkerThreadPool::GetCPUUsage() { return ProcessCpuUsage().Usage(); }

// ---------------------------------------------------------------------------
// TWorkerThread

TWorkerThread::TWorkerThread(std::shared_ptr<TWorkerPoolShared> Shared, bool aInitializeCOM)
    : fShared(std::move(Shared)), fInitializeCOM(aInitializeCOM) {
  ++workerInstances;
  ++fShared->liveWorkers;
}

TWorkerThread::~TWorkerThread() {
  if (isRunning()) {
    Terminate();
    WaitFor();
  }
  wait();
  // Lowered before liveWorkers. With one normal and one abandoned worker alive, the other order
  // would briefly show 1 against 1 and end the wait in the pool's destructor too early.
  if (fAbandoned) --fShared->abandonedWorkers;
  --fShared->liveWorkers;
  --workerInstances;
}

int TWorkerThread::InstanceCount() { return workerInstances.load(); }

void TWorkerThread::MarkAbandoned() {
  // The exchange counts a worker once even if it is marked again.
  if (!fAbandoned.exchange(true)) ++fShared->abandonedWorkers;
}

// The stop request is set before the item is looked at. TakeItem tests that request under
// fItemLock, so it either takes nothing or has recorded its item in time to be cancelled here. The
// wake-up comes last and ends a wait for new items.
void TWorkerThread::Terminate() {
  TVantoThread::Terminate();
  TerminateWorkItem(0, 0, TWorkItemClass());
  fShared->WakeWaiters();
}

bool TWorkerThread::TerminateWorkItem(quintptr aTag, quintptr aGroupTag, const TWorkItemClass& aClass) {
  bool matched = false;
  {
    std::lock_guard guard(fItemLock);
    if (fWorkItem && MatchesTags(*fWorkItem, aTag, aGroupTag) && aClass.IsClassOf(*fWorkItem)) {
      fWorkItem->Terminate();
      matched = true;
    }
  }
  if (Suspended()) Start();
  return matched;
}

// Sets the thread's flag first and then passes it to the running item. TakeItem does the reverse,
// recording the item and then reading the flag, so an item taken at the same moment does not miss
// the pause.
void TWorkerThread::SetPaused(bool Value) {
  TVantoThread::SetPaused(Value);
  std::lock_guard guard(fItemLock);
  if (fWorkItem) fWorkItem->SetPause(Value);
}

IWorkItemPtr TWorkerThread::WorkItem() const {
  std::lock_guard guard(fItemLock);
  return fWorkItem;
}

IWorkItemPtr TWorkerThread::TakeItem(std::uint64_t& Epoch) {
  // Under the item lock, so that a cancel sees the item either queued or running.
  std::lock_guard guard(fItemLock);
  if (TerminateRequested()) return {};
  IWorkItemPtr item;
  {
    std::lock_guard countGuard(fShared->countLock);
    item = fShared->useLIFO ? fShared->queue.DequeueLast() : fShared->queue.DequeueFirst();
    // Read in the same locked step as the removal from the queue, so the epoch is the one in which
    // this item was counted.
    Epoch = fShared->epoch;
  }
  if (item) {
    fWorkItem = item;
    if (Paused()) item->SetPause(true);
  }
  return item;
}

// Returns an item or, once the worker is to stop, null. Waits run in slices of 500 ms with a look
// into the queue after each, so an item whose signal another worker took is still found. The idle
// time is tested between slices and can be exceeded by about one slice.
IWorkItemPtr TWorkerThread::GetNextWorkItem(std::uint64_t& Epoch) {
  if (Terminated()) return {};
  IWorkItemPtr item = TakeItem(Epoch);
  const platform::SteadyClock& clock = platform::SteadyClock::current();
  const std::uint64_t idleSince = clock.milliseconds();
  while (!item) {
    const std::uint64_t now = clock.milliseconds();
    // The first test catches a clock that went backwards, where the unsigned difference would be
    // meaningless.
    if (now < idleSince || now - idleSince > fShared->maxIdleTime.load()) {
      Terminate();
      return {};
    }
    fShared->WaitNewItem(500ms, [this] { return TerminateRequested(); });
    if (Terminated()) return {};
    item = TakeItem(Epoch);
  }
  // More work may be waiting: perhaps another worker is worth it.
  std::lock_guard guard(fShared->ownerLock);
  // ownerLock stays held during the call, which keeps the pool alive: its destructor needs the
  // same lock to clear owner. For this reason code that holds fLock must not take ownerLock.
  if (fShared->owner) fShared->owner->CheckAddWorkerThread();
  return item;
}

// Counts the item as finished unless the count was reset since it was taken. Only the worker that
// brings the count from 1 to 0 goes on to report. It waits for the main thread without holding a
// lock, as the handler there may need them.
void TWorkerThread::FinishItem(std::uint64_t Epoch) {
  bool drained = false;
  {
    std::lock_guard guard(fShared->countLock);
    if (Epoch == fShared->epoch && fShared->count.load() > 0) {
      drained = --fShared->count == 0;
    }
  }
  if (!drained) return;
  const std::shared_ptr<TWorkerPoolShared> shared = fShared;
  try {
    Synchronize([shared] {
      TWorkerThreadPool* owner = nullptr;
      {
        std::lock_guard guard(shared->ownerLock);
        owner = shared->owner;
      }
      // Items queued meanwhile: the work is not done; their end reports it.
      if (owner && shared->count.load() == 0) owner->DoAllWorkItemsDone();
    });
  } catch (...) {
    ReportUnhandledException();
  }
}

void TWorkerThread::Execute() {
  if (TerminateRequested()) return;
  // fInitializeCOM: workers have nothing to set up on this system.
  (void)fInitializeCOM;
  while (!Terminated()) {
    std::uint64_t epoch = 0;
    IWorkItemPtr item = GetNextWorkItem(epoch);
    // Null comes with a stop request, which the loop condition then sees.
    if (!item) continue;
    bool failed = false;
    try {
      item->DoWork();
    } catch (...) {
      // One broken item must not take the process down: report it, count it
      // as done and end this worker; a replacement takes the rest.
      failed = true;
      ReportUnhandledException();
    }
    if (!failed) {
      // Empty if no handler is set, which saves the wait for the main thread. A failed item skips
      // its handler altogether.
      if (const std::function<void()> done = item->GetOnWorkDone()) {
        try {
          Synchronize(done);
        } catch (...) {
          ReportUnhandledException();
        }
      }
    }
    {
      // Cleared before FinishItem, so when the all-done event fires, this worker no longer shows
      // the item as running and a cancel cannot reach it.
      std::lock_guard guard(fItemLock);
      fWorkItem.reset();
    }
    FinishItem(epoch);
    // Ending the thread makes the pool remove it, and RemoveThread starts a replacement if items
    // are waiting and the limits allow it.
    if (failed) return;
  }
}

// ---------------------------------------------------------------------------
// The program's pool

TWorkerThreadPool* GlobalWorkerThreadPool() { return globalPool.load(); }

void CreateGlobalWorkerThreadPool() {
  if (!globalPool.load()) globalPool = new TWorkerThreadPool(true);
}

// The pointer is cleared before the destructor runs, so GlobalWorkerThreadPool already returns
// null while the pool shuts down. Calling it without a pool does nothing.
void FreeGlobalWorkerThreadPool() { delete globalPool.exchange(nullptr); }

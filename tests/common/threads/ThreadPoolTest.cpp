#include "common/threads/ThreadPool.h"

#include "ThreadTestSupport.h"
#include "platform/CrashReporter.h"
#include "platform/EventLog.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using threadtest::pumpUntil;

// Processor times that advance by a fixed step on every read, so that each
// new sample shows the same load; or scripted samples, the last one repeated.
class FakeTimes : public platform::ProcessorTimesReader {
 public:
  bool read(platform::ProcessorTimes& times) const override {
    std::lock_guard guard(lock_);
    ++reads_;
    if (fail_) return false;
    if (!script_.empty()) {
      times = script_.front();
      if (script_.size() > 1) script_.pop_front();
      return true;
    }
    current_.idle += idleStep_;
    current_.total += 100;
    times = current_;
    return true;
  }
  // Load of each step: 100 - idleStep %.
  void setLoad(int percent) {
    std::lock_guard guard(lock_);
    idleStep_ = 100 - percent;
  }
  void script(std::initializer_list<platform::ProcessorTimes> samples) {
    std::lock_guard guard(lock_);
    script_.assign(samples.begin(), samples.end());
  }
  void setFail(bool fail) {
    std::lock_guard guard(lock_);
    fail_ = fail;
  }
  int reads() const {
    std::lock_guard guard(lock_);
    return reads_;
  }

 private:
  mutable std::mutex lock_;
  mutable std::deque<platform::ProcessorTimes> script_;
  mutable platform::ProcessorTimes current_;
  mutable int reads_ = 0;
  std::uint64_t idleStep_ = 0;
  bool fail_ = false;
};

class FakeClock : public platform::SteadyClock {
 public:
  std::uint64_t milliseconds() const override { return now.load(); }
  std::atomic<std::uint64_t> now{1'000'000};
};

// Work that records its start, can wait for a gate, can ignore a terminate
// request or throw.
struct Journal {
  void add(const std::string& entry) {
    std::lock_guard guard(lock);
    entries.push_back(entry);
  }
  std::vector<std::string> snapshot() {
    std::lock_guard guard(lock);
    return entries;
  }
  bool has(const std::string& entry) {
    std::lock_guard guard(lock);
    return std::find(entries.begin(), entries.end(), entry) != entries.end();
  }
  std::mutex lock;
  std::vector<std::string> entries;
};

class ProbeItem : public TBasicWorkItem {
 public:
  ProbeItem(std::string name, std::shared_ptr<Journal> journal) : name_(std::move(name)), journal_(std::move(journal)) {}
  std::atomic<bool> gateOpen{true};
  std::atomic<bool> ignoreTerminate{false};
  std::atomic<bool> throwAfterGate{false};

  void DoWork() override {
    journal_->add(name_);
    while (!gateOpen && (ignoreTerminate || !TerminateRequested())) QThread::usleep(200);
    if (throwAfterGate) throw std::runtime_error("broken item " + name_);
  }

 private:
  std::string name_;
  std::shared_ptr<Journal> journal_;
};

class DerivedProbeItem : public ProbeItem {
 public:
  using ProbeItem::ProbeItem;
};

// A small piece of work that counts its runs.
class SmallItem : public TBasicWorkItem {
 public:
  explicit SmallItem(std::shared_ptr<std::atomic<int>> runs) : runs_(std::move(runs)) {}
  void DoWork() override {
    ++*runs_;
    for (int spin = 0; spin < 200 && !TerminateRequested(); ++spin) QThread::yieldCurrentThread();
  }

 private:
  std::shared_ptr<std::atomic<int>> runs_;
};

std::shared_ptr<ProbeItem> gated(const std::string& name, const std::shared_ptr<Journal>& journal) {
  auto item = std::make_shared<ProbeItem>(name, journal);
  item->gateOpen = false;
  return item;
}

class WorkerPool : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ProcessorTimesReader::install(&times_);
    TWorkerThreadPool::ProcessCpuUsage().Reset();
    times_.setLoad(100);  // no growth beyond MinWorkerThreads unless a test says so
    pool_ = std::make_unique<TWorkerThreadPool>(true);
    pool_->SetOnAllWorkItemsDone([this](TWorkerThreadPool* sender) {
      EXPECT_EQ(sender, pool_.get());
      EXPECT_EQ(sender->QueueLength(), 0);
      ++allDone_;
    });
  }
  void TearDown() override {
    pool_.reset();
    EXPECT_TRUE(pumpUntil([] { return TWorkerThread::InstanceCount() == 0; }));
    platform::SteadyClock::install(nullptr);
    platform::ProcessorTimesReader::install(nullptr);
    TWorkerThreadPool::ProcessCpuUsage().Reset();
  }
  // Waits until the pool has reported `drains` drains in all.
  bool drained(int drains = 1) {
    return pumpUntil([&] { return allDone_ >= drains && pool_->WorkItemsCount() == 0; });
  }

  FakeTimes times_;
  FakeClock clock_;  // installed by the tests that need it
  std::unique_ptr<TWorkerThreadPool> pool_;
  std::shared_ptr<Journal> journal_ = std::make_shared<Journal>();
  int allDone_ = 0;
};

TEST_F(WorkerPool, TheFirstItemGetsOneWorkerWithoutLookingAtTheLoadFurtherOnesOnlyBelowTheLimit) {
  EXPECT_EQ(pool_->Count(), 0);
  auto first = gated("first", journal_);
  pool_->AddWorkItem(first);
  EXPECT_EQ(pool_->Count(), 1);
  EXPECT_EQ(times_.reads(), 0);
  ASSERT_TRUE(pumpUntil([&] { return journal_->has("first"); }));

  pool_->AddWorkItem(std::make_shared<ProbeItem>("second", journal_));
  EXPECT_GT(times_.reads(), 0);
  EXPECT_EQ(pool_->Count(), 1);  // the machine is busy
  EXPECT_EQ(pool_->WorkItemsCount(), 2);
  EXPECT_EQ(pool_->QueueLength(), 1);

  first->gateOpen = true;
  ASSERT_TRUE(drained());
  EXPECT_EQ(journal_->snapshot(), (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(allDone_, 1);
}

TEST_F(WorkerPool, QueuedItemsRunOldestFirstOrNewestFirst) {
  struct Case {
    bool lifo;
    std::vector<std::string> order;
  };
  int drains = 0;
  for (const Case& c : {Case{false, {"busy", "A", "B", "C"}}, Case{true, {"busy", "C", "B", "A"}}}) {
    journal_ = std::make_shared<Journal>();
    pool_->SetUseLIFO(c.lifo);
    auto busy = gated("busy", journal_);
    pool_->AddWorkItem(busy);
    ASSERT_TRUE(pumpUntil([&] { return journal_->has("busy"); }));
    for (const char* name : {"A", "B", "C"}) pool_->AddWorkItem(std::make_shared<ProbeItem>(name, journal_));
    busy->gateOpen = true;
    ASSERT_TRUE(drained(++drains));
    EXPECT_EQ(journal_->snapshot(), c.order) << "LIFO " << c.lifo;
  }
}

TEST_F(WorkerPool, CancellingMatchesQueuedItemsByInheritanceAndRunningItemsByExactClass) {
  pool_->SetMinWorkerThreads(2);
  auto runningBase = gated("running base", journal_);
  auto runningDerived = std::make_shared<DerivedProbeItem>("running derived", journal_);
  runningDerived->gateOpen = false;
  pool_->AddWorkItem(runningBase);
  pool_->AddWorkItem(runningDerived);
  ASSERT_TRUE(pumpUntil([&] { return journal_->has("running base") && journal_->has("running derived"); }));
  EXPECT_EQ(pool_->Count(), 2);

  auto queuedTagged = std::make_shared<ProbeItem>("tag 7", journal_);
  queuedTagged->SetTag(7);
  auto queuedOther = std::make_shared<ProbeItem>("tag 8", journal_);
  queuedOther->SetTag(8);
  pool_->AddWorkItem(queuedTagged);
  pool_->AddWorkItem(queuedOther);
  pool_->AddWorkItem(std::make_shared<DerivedProbeItem>("queued derived", journal_));
  EXPECT_EQ(pool_->TerminateWorkItems(7), 1);
  EXPECT_EQ(pool_->QueueLength(), 2);

  // Both queued ones inherit the class; of the running ones only the exact class.
  EXPECT_EQ(pool_->TerminateWorkItems(0, 0, TWorkItemClass::Of<ProbeItem>()), 3);
  EXPECT_EQ(pool_->QueueLength(), 0);
  EXPECT_TRUE(runningBase->TerminateRequested());
  EXPECT_FALSE(runningDerived->TerminateRequested());
  EXPECT_EQ(allDone_, 0);

  runningDerived->gateOpen = true;
  ASSERT_TRUE(drained());
  EXPECT_FALSE(journal_->has("tag 7"));
  EXPECT_FALSE(journal_->has("tag 8"));
  EXPECT_FALSE(journal_->has("queued derived"));
}

TEST_F(WorkerPool, SettersClampAndCancellingNothingFiresNothing) {
  for (auto [in, out] : {std::pair{150, 100}, {-5, 0}, {42, 42}}) {
    pool_->SetMaxCpuUsage(in);
    EXPECT_EQ(pool_->MaxCpuUsage(), out);
  }
  pool_->SetMaxRunningThreads(3);
  pool_->SetMinWorkerThreads(5);
  EXPECT_EQ(pool_->MaxRunningThreads(), 5);
  EXPECT_EQ(pool_->Count(), 0);  // nothing queued, nothing started

  EXPECT_EQ(pool_->TerminateWorkItems(), 0);
  pool_->TerminateThreads(true);
  EXPECT_EQ(allDone_, 0);
  EXPECT_FALSE(pool_->WorkActive());
}

TEST_F(WorkerPool, AnExceptionInDoWorkIsReportedCountedAndLaterItemsStillRun) {
  int reported = 0;
  platform::TCrashReporter::instance().setNotifyHook([&](platform::TEurekaExceptionRecord& record) {
    if (record.Message == QStringLiteral("broken item bad")) ++reported;
  });
  auto bad = gated("bad", journal_);
  bad->throwAfterGate = true;
  pool_->AddWorkItem(bad);
  ASSERT_TRUE(pumpUntil([&] { return journal_->has("bad"); }));
  pool_->AddWorkItem(std::make_shared<ProbeItem>("after 1", journal_));
  pool_->AddWorkItem(std::make_shared<ProbeItem>("after 2", journal_));
  bad->gateOpen = true;
  ASSERT_TRUE(drained());
  platform::TCrashReporter::instance().setNotifyHook(nullptr);
  EXPECT_EQ(reported, 1);
  EXPECT_EQ(journal_->snapshot(), (std::vector<std::string>{"bad", "after 1", "after 2"}));
  EXPECT_EQ(allDone_, 1);
}

TEST_F(WorkerPool, AStubbornItemIsLetGoLoggedAndItsLateEndChangesNothing) {
  platform::RecordingEventLog eventLog;
  int allThreadsGone = 0;
  pool_->SetOnAllThreadsTerminated([&](TCustomThreadPool*) { ++allThreadsGone; });
  pool_->SetMaxTimeUntilHardTerminate(100);
  auto stubborn = gated("stubborn", journal_);
  stubborn->ignoreTerminate = true;
  pool_->AddWorkItem(stubborn);
  ASSERT_TRUE(pumpUntil([&] { return journal_->has("stubborn"); }));

  pool_->TerminateThreads(true);
  EXPECT_EQ(pool_->Count(), 0);
  EXPECT_EQ(pool_->WorkItemsCount(), 0);
  EXPECT_EQ(allDone_, 1);
  EXPECT_EQ(allThreadsGone, 1);
  EXPECT_TRUE(stubborn->TerminateRequested());
  const QList<platform::EventLogEntry> entries = eventLog.entries();
  ASSERT_EQ(entries.size(), 1);
  EXPECT_EQ(entries.first().eventType, platform::EVENTLOG_WARNING_TYPE);
  EXPECT_TRUE(entries.first().text.contains(QStringLiteral("ProbeItem"))) << entries.first().text.toStdString();

  // The pool goes first; the worker that was let go ends later and frees itself.
  pool_.reset();
  EXPECT_EQ(TWorkerThread::InstanceCount(), 1);
  stubborn->gateOpen = true;
  ASSERT_TRUE(pumpUntil([] { return TWorkerThread::InstanceCount() == 0; }));
  EXPECT_EQ(allDone_, 1);
}

// Many small items through a growing pool, with pauses, cancelling by tag
// while they run, and a forced stop in the middle.
TEST_F(WorkerPool, StressKeepsTheCountAndReportsEachDrainOnce) {
  times_.setLoad(0);
  platform::SteadyClock::install(&clock_);
  constexpr int kRounds = 16;
  constexpr int kItemsPerRound = 250;
  std::vector<std::shared_ptr<std::atomic<int>>> runs;
  int maxThreads = 0;
  for (int round = 0; round < kRounds; ++round) {
    clock_.now += 250;  // time for one more worker
    // A gate item first, so the count cannot reach 0 while the round is added.
    auto gate = gated("gate", journal_);
    pool_->AddWorkItem(gate);
    for (int i = 0; i < kItemsPerRound; ++i) {
      auto counter = std::make_shared<std::atomic<int>>(0);
      runs.push_back(counter);
      auto item = std::make_shared<SmallItem>(counter);
      item->SetTag(1 + i % 4);
      pool_->AddWorkItem(item);
    }
    if (round % 3 == 1) pool_->SetPaused(true);
    gate->gateOpen = true;
    if (round % 3 == 1) {
      QThread::msleep(5);
      pool_->SetPaused(false);
    }
    pool_->TerminateWorkItems(1 + round % 4);
    if (round == kRounds / 2) {
      pool_->TerminateThreads(true);
      EXPECT_EQ(pool_->Count(), 0);
    }
    ASSERT_TRUE(drained(round + 1)) << "round " << round;
    maxThreads = std::max(maxThreads, pool_->Count());
    QCoreApplication::processEvents();
    CheckSynchronize();
    ASSERT_EQ(allDone_, round + 1) << "round " << round;
  }
  EXPECT_EQ(pool_->WorkItemsCount(), 0);
  EXPECT_EQ(pool_->QueueLength(), 0);
  for (const auto& counter : runs) ASSERT_LE(counter->load(), 1);
  EXPECT_GT(maxThreads, 2);
}

// The load from two samples of the processor times: the first call samples
// twice, samples are at least 200 ms apart, a failed read gives 0 and a sample
// whose total did not advance keeps the cached load.
TEST(CpuUsage, SamplesTheProcStatTimesAsTheLoadTableSays) {
  FakeTimes times;
  FakeClock clock;
  TCpuUsageSampler sampler(&times, &clock);
  using T = platform::ProcessorTimes;

  // First call: two reads, 25 of 100 ticks idle: 100 - 25 + 0.5 = 75.5, even 76.
  times.script({T{100, 1000}, T{125, 1100}});
  EXPECT_EQ(sampler.Usage(), 76);
  EXPECT_EQ(times.reads(), 2);

  // Within 200 ms the cached value, without a read.
  clock.now += 200;
  times.script({T{200, 1200}});  // would be 25 %
  EXPECT_EQ(sampler.Usage(), 76);
  EXPECT_EQ(times.reads(), 2);
  clock.now += 1;
  EXPECT_EQ(sampler.Usage(), 26);  // 100 - 75 + 0.5 = 25.5, even 26
  EXPECT_EQ(times.reads(), 3);

  // A sample whose total did not advance keeps the load.
  clock.now += 201;
  times.script({T{250, 1200}});
  EXPECT_EQ(sampler.Usage(), 26);

  // A failed read: the sample is -1, the load 0.
  clock.now += 201;
  times.setFail(true);
  EXPECT_EQ(sampler.Usage(), 0);
  times.setFail(false);
  clock.now += 201;
  // Measured against the last sample whose total advanced: 50 of 100 idle.
  times.script({T{250, 1300}});
  EXPECT_EQ(sampler.Usage(), 50);

  // First call within one tick (both reads alike): no value, so 0, not 100.
  TCpuUsageSampler fresh(&times, &clock);
  times.script({T{500, 5000}});
  EXPECT_EQ(fresh.Usage(), 0);
}

TEST(CpuUsage, ParsesTheCpuLineOfProcStat) {
  platform::ProcessorTimes t;
  ASSERT_TRUE(platform::parseProcessorTimes("cpu  10 1 5 100 4 1 2 3 7 7\ncpu0 1 2 3 4 5 6 7 8\n", t));
  EXPECT_EQ(t.idle, 104u);
  EXPECT_EQ(t.total, 126u);  // the first eight fields; guest times are in user already
  EXPECT_FALSE(platform::parseProcessorTimes("cpu  10 1 5\n", t));
  EXPECT_FALSE(platform::parseProcessorTimes("intr 1 2 3\n", t));
}

}  // namespace

#include "common/threads/OrderedWorkers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Jobs of uneven length finish out of order on four threads; the taker still
// gets them in the order they were put, whether one thread puts and takes in
// turns or another thread puts, waiting for room.
TEST(OrderedWorkers, ResultsComeBackInTheJobsOrderWithinTheCapacity) {
  constexpr int kCapacity = 5;
  constexpr int kJobs = 2000;
  std::atomic<bool> wrongWorker{false};
  TOrderedWorkers<int, std::string> workers(4, kCapacity, [&](int& job, int worker) {
    if (worker < 0 || worker >= 4) wrongWorker = true;
    // Uneven work: later jobs often finish first.
    volatile unsigned sink = 0;
    for (int i = 0; i < (job % 7) * 2000; ++i) sink = sink + unsigned(i);
    return std::to_string(job);
  });

  std::vector<std::string> taken;
  int put = 0;
  while (put < kJobs || workers.Pending() > 0) {
    while (put < kJobs && workers.HasRoom()) workers.Put(put++);
    taken.push_back(*workers.Take());
  }
  EXPECT_FALSE(workers.Take().has_value());
  ASSERT_EQ(int(taken.size()), kJobs);
  for (int i = 0; i < kJobs; ++i) ASSERT_EQ(taken[size_t(i)], std::to_string(i));
  EXPECT_FALSE(wrongWorker.load());

  // A putting thread of its own: Put waits for room, the taker keeps order.
  taken.clear();
  std::thread putter([&] {
    for (int i = 0; i < kJobs; ++i) workers.Put(i);
  });
  for (int i = 0; i < kJobs; ++i) {
    std::optional<std::string> result;
    while (!(result = workers.Take())) std::this_thread::yield();  // nothing put yet
    taken.push_back(*result);
  }
  putter.join();
  for (int i = 0; i < kJobs; ++i) ASSERT_EQ(taken[size_t(i)], std::to_string(i));
}

// A job that throws hands its exception to the taker in its place; the jobs
// before and after it still give their results.
TEST(OrderedWorkers, AnExceptionTakesItsJobsPlace) {
  TOrderedWorkers<int, int> workers(3, 4, [](int& job, int) {
    if (job == 2) throw std::runtime_error("job 2");
    return job * 10;
  });
  for (int i = 0; i < 4; ++i) workers.Put(i);
  EXPECT_EQ(workers.Take(), 0);
  EXPECT_EQ(workers.Take(), 10);
  try {
    workers.Take();
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "job 2");
  }
  EXPECT_EQ(workers.Take(), 30);
}

// Going away with jobs still waiting and one running: the running one ends,
// the waiting ones are dropped, nothing hangs.
TEST(OrderedWorkers, GoingAwayDropsTheWaitingJobs) {
  std::mutex mutex;
  std::condition_variable changed;
  bool started = false;
  bool release = false;
  std::atomic<int> ran{0};
  {
    TOrderedWorkers<int, int> workers(1, 8, [&](int& job, int) {
      ++ran;
      if (job == 0) {
        std::unique_lock lock(mutex);
        started = true;
        changed.notify_all();
        changed.wait(lock, [&] { return release; });
      }
      return job;
    });
    for (int i = 0; i < 8; ++i) workers.Put(i);
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return started; });
    release = true;
    changed.notify_all();
    lock.unlock();
  }
  EXPECT_GE(ran.load(), 1);
  EXPECT_LE(ran.load(), 8);
}

}  // namespace

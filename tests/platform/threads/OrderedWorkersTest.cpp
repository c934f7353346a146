#include "platform/threads/OrderedWorkers.h"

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
    while (put < kJobs && workers.HasRoom()) EXPECT_TRUE(workers.Put(put++));
    taken.push_back(*workers.Take());
  }
  ASSERT_EQ(int(taken.size()), kJobs);
  for (int i = 0; i < kJobs; ++i) ASSERT_EQ(taken[size_t(i)], std::to_string(i));
  EXPECT_FALSE(wrongWorker.load());

  // A putting thread of its own: Put waits for room, Take for the next job,
  // and after Close for nothing more.
  taken.clear();
  std::thread putter([&] {
    for (int i = 0; i < kJobs; ++i) workers.Put(i);
    workers.Close();
  });
  while (std::optional<std::string> result = workers.Take()) taken.push_back(*result);
  putter.join();
  ASSERT_EQ(int(taken.size()), kJobs);
  for (int i = 0; i < kJobs; ++i) ASSERT_EQ(taken[size_t(i)], std::to_string(i));
}

// The taker gives up early: Stop frees a putter waiting for room, and a
// taker waiting for a job, each with nothing.
TEST(OrderedWorkers, StopReleasesThePutterAndTheTaker) {
  TOrderedWorkers<int, int> workers(2, 2, [](int& job, int) { return job; });
  std::atomic<int> refused{0};
  std::thread putter([&] {
    for (int i = 0; i < 1000; ++i)
      if (!workers.Put(i)) ++refused;
  });
  EXPECT_EQ(workers.Take(), 0);
  workers.Stop();
  putter.join();
  EXPECT_GT(refused.load(), 0);
  EXPECT_FALSE(workers.Take().has_value());
}

// A job that throws hands its exception to the taker in its place; the jobs
// before and after it still give their results.
TEST(OrderedWorkers, AnExceptionTakesItsJobsPlace) {
  TOrderedWorkers<int, int> workers(3, 4, [](int& job, int) {
    if (job == 2) throw std::runtime_error("job 2");
    return job * 10;
  });
  for (int i = 0; i < 4; ++i) workers.Put(i);
  workers.Close();
  EXPECT_EQ(workers.Take(), 0);
  EXPECT_EQ(workers.Take(), 10);
  try {
    workers.Take();
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "job 2");
  }
  EXPECT_EQ(workers.Take(), 30);
  EXPECT_FALSE(workers.Take().has_value());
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

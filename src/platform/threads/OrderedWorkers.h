#pragma once
// Jobs done by several threads at once and taken back in the order they were
// put in: one thread puts jobs, the worker threads run `work` on them, and one
// thread takes the results in the jobs' order (putting and taking may be the
// same thread). At most `capacity` jobs are under way at any time (waiting,
// running, or done and not yet taken), so memory stays bounded however many
// jobs pass. An exception of `work` is given to the taker in place of the
// job's result.
//
// Stop, and the destructor, let the running jobs finish and drop the others;
// the destructor then joins the workers.

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

template <class Job, class Result>
class TOrderedWorkers {
 public:
  using TWork = std::function<Result(Job& job, int worker)>;

  // `work` gets the job and the number of the worker thread running it
  // (0 to threads - 1), for state kept per thread.
  TOrderedWorkers(int threads, int capacity, TWork work) : capacity_(capacity < 1 ? 1 : capacity), work_(std::move(work)) {
    const int count = threads < 1 ? 1 : threads;
    threads_.reserve(size_t(count));
    try {
      for (int worker = 0; worker < count; ++worker) threads_.emplace_back([this, worker] { run(worker); });
    } catch (...) {
      stop();  // no thread to spare: the ones started end again
      throw;
    }
  }

  ~TOrderedWorkers() { stop(); }

  // Puts and takes end at once, with nothing: the jobs not taken are dropped
  // (running ones finish first).
  void Stop() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    jobWaiting_.notify_all();
    roomFreed_.notify_all();
    resultReady_.notify_all();
  }

  TOrderedWorkers(const TOrderedWorkers&) = delete;
  TOrderedWorkers& operator=(const TOrderedWorkers&) = delete;

  // Jobs put and not yet taken.
  int Pending() const {
    const std::lock_guard lock(mutex_);
    return int(slots_.size());
  }
  bool HasRoom() const { return Pending() < capacity_; }

  // Puts a job; waits while `capacity` jobs are under way. False, and the
  // job dropped, once stopped.
  bool Put(Job job) {
    std::unique_lock lock(mutex_);
    roomFreed_.wait(lock, [&] { return stopping_ || int(slots_.size()) < capacity_; });
    if (stopping_) return false;
    slots_.emplace_back();
    slots_.back().job = std::move(job);
    lock.unlock();
    jobWaiting_.notify_one();
    return true;
  }

  // No job follows: Take ends with nothing once the last one is taken.
  void Close() {
    {
      const std::lock_guard lock(mutex_);
      closed_ = true;
    }
    resultReady_.notify_all();
  }

  // The result of the oldest job not taken yet, once it is done; rethrows
  // the exception its work raised. Waits for a job to be put unless closed;
  // nothing after the last job, and nothing once stopped.
  std::optional<Result> Take() {
    std::unique_lock lock(mutex_);
    resultReady_.wait(lock, [&] { return stopping_ || (slots_.empty() ? closed_ : slots_.front().done); });
    if (stopping_ || slots_.empty()) return std::nullopt;
    Slot slot = std::move(slots_.front());
    slots_.pop_front();
    ++taken_;
    lock.unlock();
    roomFreed_.notify_one();
    if (slot.error) std::rethrow_exception(slot.error);
    return std::move(slot.result);
  }

 private:
  struct Slot {
    Job job;
    std::optional<Result> result;
    std::exception_ptr error;
    bool done = false;
  };

  void stop() {
    Stop();
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
  }

  void run(int worker) {
    std::unique_lock lock(mutex_);
    while (true) {
      jobWaiting_.wait(lock, [&] { return stopping_ || started_ < taken_ + slots_.size(); });
      if (stopping_) return;
      // Slots are addressed by their number: the deque moves on as results are taken.
      const std::size_t number = started_++;
      Job job = std::move(slots_[number - taken_].job);
      lock.unlock();
      std::optional<Result> result;
      std::exception_ptr error;
      try {
        result.emplace(work_(job, worker));
      } catch (...) {
        error = std::current_exception();
      }
      lock.lock();
      // Taken slots are only ever the done ones, so this one is still there.
      Slot& slot = slots_[number - taken_];
      slot.result = std::move(result);
      slot.error = error;
      slot.done = true;
      if (number == taken_) resultReady_.notify_all();
    }
  }

  const int capacity_;
  const TWork work_;
  mutable std::mutex mutex_;  // guards what follows
  std::condition_variable jobWaiting_;
  std::condition_variable resultReady_;
  std::condition_variable roomFreed_;
  std::deque<Slot> slots_;   // the jobs not taken yet, oldest first
  std::size_t taken_ = 0;    // number of the front slot
  std::size_t started_ = 0;  // number of the next slot to run
  bool closed_ = false;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

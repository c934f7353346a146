#pragma once
// A large message is written and checked by several threads: its payments, in
// the order the message holds them, are cut into runs of consecutive
// payments, worker threads format or check the runs, and the calling thread
// takes the runs' results in order. Only a few runs per worker are under way
// at any time, so memory stays bounded however large the message is.

#include "platform/threads/OrderedWorkers.h"

#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <system_error>
#include <vector>

namespace platform::banking {

// From how many payments on a message is written and checked in runs, of how
// many payments each. Tests cut small messages into small runs;
// `runsOnWorkers` counts the runs worker threads took on.
struct SepaRunSettings {
  std::atomic<std::size_t> fromPayments = 4096;
  std::atomic<std::size_t> paymentsPerRun = 512;
  std::atomic<qint64> runsOnWorkers = 0;
};
SepaRunSettings& SepaRuns();

// The worker threads for the runs: one fewer than the processors, 1 to 7.
int sepaRunWorkerCount();

// A run: the payments at positions [begin, end) of the message's order.
struct SepaRun {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// Has `work` fill in a result for each run of the `payments` on worker
// threads and hands the results to `take` in the runs' order. The results
// taken go back to `work` for later runs: it starts from `result` as a taken
// run left it (or new), and may keep its storage. `take` returns false to stop
// (the runs not taken are dropped). What `work` raises is raised here in its
// run's place. False, with nothing done, when the message is too small for
// runs or no thread can be started: the caller then does the work itself.
template <class Result>
bool takeSepaRunsInOrder(std::size_t payments, const std::function<void(const SepaRun& run, Result& result)>& work,
                         const std::function<bool(Result& result)>& take) {
  SepaRunSettings& settings = SepaRuns();
  if (payments == 0 || payments < settings.fromPayments) return false;
  const std::size_t perRun = std::max<std::size_t>(1, settings.paymentsPerRun);
  constexpr int kRunsPerWorker = 2;
  const int threads = sepaRunWorkerCount();
  struct Job {
    SepaRun run;
    Result result;
  };
  std::optional<TOrderedWorkers<Job, Result>> workers;
  try {
    workers.emplace(threads, kRunsPerWorker * threads, [&work, &settings](Job& job, int) {
      ++settings.runsOnWorkers;
      work(job.run, job.result);
      return std::move(job.result);
    });
  } catch (const std::system_error&) {
    return false;
  }
  std::vector<Result> taken;  // to be filled in again
  std::size_t next = 0;
  const auto putWhileThereIsRoom = [&] {
    if (next == payments) return;
    while (next < payments && workers->HasRoom()) {
      Job job{{next, std::min(payments, next + perRun)}, Result()};
      if (!taken.empty()) {
        job.result = std::move(taken.back());
        taken.pop_back();
      }
      next = job.run.end;
      workers->Put(std::move(job));
    }
    if (next == payments) workers->Close();
  };
  putWhileThereIsRoom();
  while (std::optional<Result> result = workers->Take()) {
    if (!take(*result)) break;
    taken.push_back(std::move(*result));
    putWhileThereIsRoom();
  }
  return true;
}

}  // namespace platform::banking

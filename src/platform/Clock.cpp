/*
 * Holds the process-wide clock pointer: install() stores it, and current() reads it on each call,
 * falling back to the built-in system clock while it is null.
 */
#include "platform/Clock.h"

#include <atomic>
#include <chrono>

namespace platform {
namespace {
const SystemClock kSystemClock;
std::atomic<const Clock*> gInstalledClock{nullptr};
}  // namespace

const Clock& Clock::current() {
  const Clock* c = gInstalledClock.load(std::memory_order_acquire);
  return c ? *c : kSystemClock;
}

// The steady clock's starting point is arbitrary, so only differences between ticks mean anything.
qint64 SystemClock::tickMs() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void Clock::install(const Clock* clock) { gInstalledClock.store(clock, std::memory_order_release); }

}  // namespace platform

#include "platform/Clock.h"

#include <atomic>

namespace platform {
namespace {
const SystemClock kSystemClock;
std::atomic<const Clock*> gInstalledClock{nullptr};
}  // namespace

const Clock& Clock::current() {
  const Clock* c = gInstalledClock.load(std::memory_order_acquire);
  return c ? *c : kSystemClock;
}

void Clock::install(const Clock* clock) { gInstalledClock.store(clock, std::memory_order_release); }

}  // namespace platform

#include "platform/Clock.h"

#include <atomic>

namespace platform {
namespace {
const SystemClock kSystemClock;
std::atomic<const Clock*> gInstalled{nullptr};
}  // namespace

const Clock& Clock::current() {
  const Clock* c = gInstalled.load(std::memory_order_acquire);
  return c ? *c : kSystemClock;
}

void Clock::install(const Clock* clock) { gInstalled.store(clock, std::memory_order_release); }

}  // namespace platform

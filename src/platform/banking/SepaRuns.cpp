/*
 * Keeps the one shared set of run settings and sizes the worker pool.
 */
#include "platform/banking/SepaRuns.h"

#include <thread>

namespace platform::banking {

SepaRunSettings& SepaRuns() {
  static SepaRunSettings settings;
  return settings;
}

int sepaRunWorkerCount() {
  const unsigned processors = std::thread::hardware_concurrency();
  // A count of 0 (unknown) gives 1; subtracting first would wrap around and give 7.
  return int(std::clamp(processors > 1 ? processors - 1 : 1U, 1U, 7U));
}

}  // namespace platform::banking

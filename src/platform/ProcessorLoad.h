#pragma once
// The machine's processor times, read from the "cpu" line of /proc/stat, and
// a steady millisecond clock. Both are replaceable so that load sampling and
// time-outs can be driven step by step.

#include <QByteArray>

#include <cstdint>

namespace platform {

// Accumulated processor time of all processors, in clock ticks.
struct ProcessorTimes {
  std::uint64_t idle = 0;   // idle + iowait
  std::uint64_t total = 0;  // user, nice, system, idle, iowait, irq, softirq, steal
};

// Parses the "cpu" line of /proc/stat; false when it is missing or short.
bool parseProcessorTimes(const QByteArray& procStat, ProcessorTimes& times);

class ProcessorTimesReader {
 public:
  virtual ~ProcessorTimesReader() = default;
  // False when the times cannot be read.
  virtual bool read(ProcessorTimes& times) const = 0;

  // The reader in use: /proc/stat unless one was installed.
  static const ProcessorTimesReader& current();
  // Installs `reader` (not owned); nullptr returns to /proc/stat.
  static void install(const ProcessorTimesReader* reader);
};

class ProcStatReader final : public ProcessorTimesReader {
 public:
  bool read(ProcessorTimes& times) const override;
};

class SteadyClock {
 public:
  virtual ~SteadyClock() = default;
  // Milliseconds since an arbitrary fixed point; never goes back.
  virtual std::uint64_t milliseconds() const = 0;

  // The clock in use: the system's monotonic clock unless one was installed.
  static const SteadyClock& current();
  // Installs `clock` (not owned); nullptr returns to the monotonic clock.
  static void install(const SteadyClock* clock);
};

class MonotonicClock final : public SteadyClock {
 public:
  std::uint64_t milliseconds() const override;
};

}  // namespace platform

#pragma once
// The source of "now" and "today" for everything that stamps a date. Tests
// install a fixed clock so that dated output is reproducible.

#include <QDate>
#include <QDateTime>

namespace platform {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual QDateTime now() const = 0;  // local time
  QDate today() const { return now().date(); }
  // Milliseconds for measuring how long something takes: on the system clock
  // a monotonic tick that costs no time-zone work to read; on any other
  // clock its now(), so that a test moves both.
  virtual qint64 tickMs() const { return now().toMSecsSinceEpoch(); }

  // The clock in use: the system clock unless one was installed.
  static const Clock& current();
  // Installs `clock` (not owned); nullptr returns to the system clock.
  static void install(const Clock* clock);
};

class SystemClock final : public Clock {
 public:
  QDateTime now() const override { return QDateTime::currentDateTime(); }
  qint64 tickMs() const override;
};

class FixedClock final : public Clock {
 public:
  explicit FixedClock(QDateTime at) : at_(std::move(at)) {}
  QDateTime now() const override { return at_; }
  void set(QDateTime at) { at_ = std::move(at); }

 private:
  QDateTime at_;
};

// Installs a fixed clock for the lifetime of the object.
class ScopedFixedClock {
 public:
  explicit ScopedFixedClock(QDateTime at) : clock_(std::move(at)) { Clock::install(&clock_); }
  ~ScopedFixedClock() { Clock::install(nullptr); }
  ScopedFixedClock(const ScopedFixedClock&) = delete;
  ScopedFixedClock& operator=(const ScopedFixedClock&) = delete;
  FixedClock& clock() { return clock_; }

 private:
  FixedClock clock_;
};

}  // namespace platform

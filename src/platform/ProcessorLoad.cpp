/*
 * Turns the text of /proc/stat into idle and total ticks, and hands out the reader and the clock
 * in use. Each current() loads an atomic pointer and falls back to a function-local static object,
 * so an installed replacement takes effect at the next call. Just the pointer is kept: the object
 * must outlive its use.
 */
#include "platform/ProcessorLoad.h"

#include <QFile>
#include <QList>

#include <atomic>
#include <chrono>

namespace platform {

namespace {

std::atomic<const ProcessorTimesReader*> installedReader{nullptr};
std::atomic<const SteadyClock*> installedClock{nullptr};

}  // namespace

bool parseProcessorTimes(const QByteArray& procStat, ProcessorTimes& times) {
  for (const QByteArray& line : procStat.split('\n')) {
    const QList<QByteArray> fields = line.simplified().split(' ');
    // The exact match passes over the lines of single processors, "cpu0" and so on.
    if (fields.isEmpty() || fields.first() != "cpu") continue;
    // The label and eight counters make nine fields; later ones are ignored, as guest time is
    // already part of user time.
    if (fields.size() < 9) return false;
    std::uint64_t values[8] = {};
    for (int i = 0; i < 8; ++i) {
      bool ok = false;
      values[i] = fields.at(i + 1).toULongLong(&ok);
      if (!ok) return false;
    }
    // The counters 10 0 5 80 5 0 0 0 give idle 85 and total 100.
    times.idle = values[3] + values[4];
    times.total = 0;
    for (std::uint64_t v : values) times.total += v;
    return true;
  }
  return false;
}

bool ProcStatReader::read(ProcessorTimes& times) const {
  QFile file(QStringLiteral("/proc/stat"));
  if (!file.open(QIODevice::ReadOnly)) return false;
  // The "cpu" line comes first; the rest of the file is not needed.
  return parseProcessorTimes(file.read(4096), times);
}

const ProcessorTimesReader& ProcessorTimesReader::current() {
  static const ProcStatReader procStat;
  const ProcessorTimesReader* reader = installedReader.load();
  return reader ? *reader : procStat;
}

void ProcessorTimesReader::install(const ProcessorTimesReader* reader) { installedReader = reader; }

std::uint64_t MonotonicClock::milliseconds() const {
  const auto sinceStart = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(sinceStart).count());
}

const SteadyClock& SteadyClock::current() {
  static const MonotonicClock monotonic;
  const SteadyClock* clock = installedClock.load();
  return clock ? *clock : monotonic;
}

void SteadyClock::install(const SteadyClock* clock) { installedClock = clock; }

}  // namespace platform

#pragma once
// What the benchmarks share: the floor a figure is compared with (writing and
// syncing the same bytes in the same folder), medians of repeated runs, and
// the process's memory and processor time.

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace bench {

inline double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Milliseconds to write `bytes` into a new file of `folder` in pieces of
// 4 MiB and sync it: what no program writing that file can beat.
inline double writeAndSyncMs(const QString& folder, const QByteArray& bytes) {
  const QString path = QDir(folder).filePath(QStringLiteral("floor.out"));
  QFile::remove(path);
  QFile file(path);
  QElapsedTimer timer;
  timer.start();
  if (!file.open(QIODevice::WriteOnly)) return -1;
  constexpr qsizetype kPiece = qsizetype(4) << 20;
  for (qsizetype at = 0; at < bytes.size(); at += kPiece) {
    if (file.write(bytes.constData() + at, std::min(kPiece, bytes.size() - at)) < 0) return -1;
  }
  file.flush();
  ::fsync(file.handle());
  file.close();
  const double ms = timer.nsecsElapsed() / 1e6;
  QFile::remove(path);
  return ms;
}

// The median floor of `runs` writes of the file's bytes beside it.
inline double floorMsOf(const QString& filePath, int runs) {
  QFile file(filePath);
  if (!file.open(QIODevice::ReadOnly)) return -1;
  const QByteArray bytes = file.readAll();
  file.close();
  const QString folder = QFileInfo(filePath).absolutePath();
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) times.push_back(writeAndSyncMs(folder, bytes));
  return median(times);
}

// A line "<key>: <n> kB" of /proc/self/status, in bytes.
inline qint64 statusBytes(const char* key) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  const QByteArray prefix = QByteArray(key) + ':';
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith(prefix)) return line.mid(prefix.size()).trimmed().split(' ').front().toLongLong() * 1024;
  }
  return -1;
}

// Starts a new peak of the resident set (Linux 4.0 and later).
inline void resetPeak() {
  QFile clear(QStringLiteral("/proc/self/clear_refs"));
  if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

// Processor time of the process; on a busy machine it tells what the wall
// clock cannot.
inline double cpuMilliseconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Processor time of the calling thread alone: of an export that reads ahead
// in threads, the part that cannot be spread.
inline double threadCpuMilliseconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// User and system (kernel) processor time of the process so far, in milliseconds.
struct ProcessorSplit {
  double userMs = 0;
  double systemMs = 0;
};
inline ProcessorSplit processorSplit() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return {usage.ru_utime.tv_sec * 1e3 + usage.ru_utime.tv_usec / 1e3,
          usage.ru_stime.tv_sec * 1e3 + usage.ru_stime.tv_usec / 1e3};
}

// "--name N" among the arguments, else `fallback`.
inline int intArgument(int argc, char** argv, const char* name, int fallback) {
  for (int i = 1; i + 1 < argc; ++i)
    if (qstrcmp(argv[i], name) == 0) return QByteArray(argv[i + 1]).toInt();
  return fallback;
}

}  // namespace bench

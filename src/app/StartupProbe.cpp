#include "app/StartupProbe.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QPair>

#include <ctime>

#include <unistd.h>

namespace startupprobe {

namespace {

// Milliseconds since the process started, from the kernel's start time (in
// clock ticks since boot) and the boot-time clock.
qint64 sinceProcessStart() {
  QFile stat(QStringLiteral("/proc/self/stat"));
  if (!stat.open(QIODevice::ReadOnly)) return -1;
  const QByteArray line = stat.readAll();
  // The fields after the command name (which may hold blanks) in brackets.
  const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
  // Field 22 of the file is the start time; it is the 20th after the name.
  if (fields.size() < 20) return -1;
  const double startSeconds = fields.at(19).toDouble() / double(sysconf(_SC_CLK_TCK));
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  const double nowSeconds = double(now.tv_sec) + double(now.tv_nsec) / 1e9;
  return qint64((nowSeconds - startSeconds) * 1000.0);
}

struct Probe {
  bool enabled = qEnvironmentVariableIsSet("ZAHLORA_STARTUP_PROBE");
  qint64 last = 0;
  QList<QPair<QString, qint64>> phases;
};

Probe& probe() {
  static Probe p;
  return p;
}

}  // namespace

bool Enabled() { return probe().enabled; }

void Mark(const char* phase) {
  Probe& p = probe();
  if (!p.enabled) return;
  const qint64 now = sinceProcessStart();
  p.phases.append({QString::fromLatin1(phase), now - p.last});
  p.last = now;
}

QString Report() {
  QStringList parts;
  for (const auto& [phase, ms] : probe().phases) parts << QStringLiteral("%1 %2 ms").arg(phase).arg(ms);
  return QStringLiteral("startup probe: ") + parts.join(QStringLiteral(", ")) +
         QStringLiteral("; total %1 ms").arg(sinceProcessStart());
}

}  // namespace startupprobe

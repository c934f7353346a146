#include "platform/ProcessUmask.h"

#include <QByteArray>
#include <QFile>

namespace platform {

mode_t processUmask() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (status.open(QIODevice::ReadOnly)) {
    for (const QByteArray& line : status.readAll().split('\n')) {
      if (line.startsWith("Umask:")) return static_cast<mode_t>(line.mid(6).trimmed().toUInt(nullptr, 8));
    }
  }
  return 022;
}

}  // namespace platform

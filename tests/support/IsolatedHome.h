#pragma once
// Points HOME, the XDG folders and the runtime folder into `root`, so that a
// test run or a benchmark neither reads nor writes the user's own files.

#include <QDir>
#include <QFile>
#include <QString>
#include <QtGlobal>

inline void IsolateHome(const QString& root) {
  const QString home = root + QStringLiteral("/home");
  QDir().mkpath(home);
  qputenv("HOME", home.toLocal8Bit());
  qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toLocal8Bit());
  qputenv("XDG_DATA_HOME", (home + QStringLiteral("/.local/share")).toLocal8Bit());
  qputenv("XDG_STATE_HOME", (home + QStringLiteral("/.local/state")).toLocal8Bit());
  qputenv("XDG_CACHE_HOME", (home + QStringLiteral("/.cache")).toLocal8Bit());
  const QString runtime = root + QStringLiteral("/runtime");
  QDir().mkpath(runtime);
  QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
}

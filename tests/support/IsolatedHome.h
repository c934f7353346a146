#pragma once
// Points HOME, the XDG folders and the runtime folder into `root`, so that a
// test run, a benchmark or a program started by a test neither reads nor
// writes the user's own files.

#include <QDir>
#include <QFile>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QtGlobal>

#include <utility>

// The variables of a home in `root`: HOME ("home"), the XDG folders in it and
// the runtime folder ("runtime", made for its owner only).
inline QList<std::pair<QString, QString>> IsolatedHomeVariables(const QString& root) {
  const QString home = root + QStringLiteral("/home");
  QDir().mkpath(home);
  const QString runtime = root + QStringLiteral("/runtime");
  QDir().mkpath(runtime);
  QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  return {{QStringLiteral("HOME"), home},
          {QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config")},
          {QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share")},
          {QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/.local/state")},
          {QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache")},
          {QStringLiteral("XDG_RUNTIME_DIR"), runtime}};
}

inline void IsolateHome(const QString& root) {
  for (const auto& [name, value] : IsolatedHomeVariables(root)) qputenv(name.toLatin1().constData(), value.toLocal8Bit());
}

// This process's environment with the home in `root`, for a child process.
inline QProcessEnvironment IsolatedHomeEnvironment(const QString& root) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const auto& [name, value] : IsolatedHomeVariables(root)) environment.insert(name, value);
  return environment;
}

/*
 * Works out the user's folders from environment variables, the user-dirs.dirs file and built-in
 * defaults. The base folders take their variable if it is absolute and otherwise a path below
 * homeDir(); userDir() builds on both homeDir() and configHome(). Nothing is created or checked
 * for existence, so a returned folder may be absent.
 */
#include "platform/XdgFolders.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

namespace platform::xdg {
namespace {

QString env(const char* name) { return qEnvironmentVariable(name); }

QString clean(const QString& path) {
  if (path.isEmpty()) return {};
  // Drops a trailing slash and resolves "." and ".." by text alone: "/a//b/../c/" becomes "/a/c".
  QString p = QDir::cleanPath(path);
  return p;
}

// An XDG variable counts only when it holds an absolute path.
QString absoluteEnvOr(const char* name, const QString& fallbackBelowHome) {
  const QString v = env(name);
  if (!v.isEmpty() && QDir::isAbsolutePath(v)) return clean(v);
  const QString home = homeDir();
  // Without the test an empty home would yield a folder directly below "/".
  return home.isEmpty() ? QString() : clean(home + QLatin1Char('/') + fallbackBelowHome);
}

// A table is needed because folder names do not follow from the keys: DOWNLOAD gives "Downloads",
// PUBLICSHARE gives "Public".
QString fallbackFor(const QString& name) {
  static const struct { const char* key; const char* folder; } kDefaults[] = {
      {"DESKTOP", "Desktop"},     {"DOCUMENTS", "Documents"}, {"DOWNLOAD", "Downloads"},
      {"MUSIC", "Music"},         {"PICTURES", "Pictures"},   {"PUBLICSHARE", "Public"},
      {"TEMPLATES", "Templates"}, {"VIDEOS", "Videos"}};
  for (const auto& d : kDefaults) {
    if (name == QLatin1String(d.key)) return QString::fromLatin1(d.folder);
  }
  return {};
}

}  // namespace

QString homeDir() {
  const QString h = env("HOME");
  return h.isEmpty() ? clean(QDir::homePath()) : clean(h);
}

QString dataHome() { return absoluteEnvOr("XDG_DATA_HOME", QStringLiteral(".local/share")); }
QString configHome() { return absoluteEnvOr("XDG_CONFIG_HOME", QStringLiteral(".config")); }
QString stateHome() { return absoluteEnvOr("XDG_STATE_HOME", QStringLiteral(".local/state")); }
QString cacheHome() { return absoluteEnvOr("XDG_CACHE_HOME", QStringLiteral(".cache")); }

QString runtimeDir() {
  const QString v = env("XDG_RUNTIME_DIR");
  // An unset variable reads as empty, which is not absolute, so it needs no test of its own; there
  // is no default to fall back on.
  return QDir::isAbsolutePath(v) ? clean(v) : QString();
}

QString tempDir() {
  const QString v = env("TMPDIR");
  return QDir::isAbsolutePath(v) ? clean(v) : QStringLiteral("/tmp");
}

QString userDir(const QString& name) {
  const QString key = QStringLiteral("XDG_%1_DIR").arg(name);
  const QString home = homeDir();
  // user-dirs.dirs lines look like: XDG_DESKTOP_DIR="$HOME/Desktop"
  QFile file(configHome() + QStringLiteral("/user-dirs.dirs"));
  if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    // Comment lines starting with "#" do not match, nor do values without double quotes.
    static const QRegularExpression line(QStringLiteral("^\\s*(XDG_[A-Z]+_DIR)\\s*=\\s*\"(.*)\"\\s*$"));
    QTextStream in(&file);
    while (!in.atEnd()) {
      const auto m = line.match(in.readLine());
      if (!m.hasMatch() || m.captured(1) != key) continue;
      QString value = m.captured(2);
      value.replace(QStringLiteral("\\\""), QStringLiteral("\""));
      // With home "/home/u", "$HOME/Desktop" loses its first 5 characters and becomes
      // "/home/u/Desktop".
      if (value.startsWith(QLatin1String("$HOME"))) value = home + value.mid(5);
      // The first absolute entry wins; a relative one is passed over and the search goes on.
      if (QDir::isAbsolutePath(value)) return clean(value);
    }
  }
  const QString fromEnv = qEnvironmentVariable(key.toLatin1().constData());
  if (QDir::isAbsolutePath(fromEnv)) return clean(fromEnv);
  const QString fallback = fallbackFor(name);
  return fallback.isEmpty() || home.isEmpty() ? QString() : clean(home + QLatin1Char('/') + fallback);
}

QString commonAppDataDir() { return QStringLiteral("/var/lib"); }
QString programFilesDir() { return QStringLiteral("/opt"); }

}  // namespace platform::xdg

/*
 * Writes and reads small files, inspects paths without following links and builds mount table
 * lines for tests.
 */
#pragma once
// Small helpers for tests that build file trees.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <sys/stat.h>

namespace filetest {

inline bool writeFile(const QString& path, const QByteArray& content = "x") {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  // A short or failed write counts as failure too.
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(content) == content.size();
}

inline QByteArray readFile(const QString& path) {
  QFile f(path);
  // The marker tells a file that cannot be opened from an empty one.
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

inline bool exists(const QString& path) {
  struct stat st {};
  // A link whose target is gone still exists here.
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

inline mode_t modeOf(const QString& path) {
  struct stat st {};
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// A mountinfo line for the installed test mount table.
inline QByteArray mountLine(int id, const QString& mountPoint, const QString& type, const QString& source) {
  // The id doubles as minor device number, so different ids mean different drives.
  return QStringLiteral("%1 1 0:%1 / %2 rw,relatime - %3 %4 rw\n").arg(id).arg(mountPoint, type, source).toUtf8();
}

}  // namespace filetest

#pragma once
// TEMPORARY: stands in for the path and file helpers of the files library
// until they are merged; replaced by calls to them, then deleted.

#include "platform/ProgramInfo.h"
#include "platform/XdgFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

inline bool ForceDatabaseFolder(const QString& filePath) { return QDir().mkpath(QFileInfo(filePath).absolutePath()); }
inline QString IncludeTrailingPathDelimiter(const QString& s) { return s.endsWith('/') ? s : s + '/'; }
inline QStringList ProgramDatabaseFolders(const QString& app) {
  QStringList r;
  for (const QString& base : {platform::xdg::dataHome(), platform::xdg::commonAppDataDir()}) {
    const QString f = base + "/Vanto Software/" + app + "/";
    QDir().mkpath(f);
    r << f;
  }
  r << QFileInfo(platform::runningExecutablePath()).absolutePath() + "/";
  return r;
}
inline QString ExpandDatabasePath(const QString& p) { return p; }
inline QString TokenizeDatabasePath(const QString& p) { return p; }
inline bool DatabaseFileExists(const QString& p) { return QFileInfo(p).isFile(); }
inline void CopyDatabaseFileIfMissing(const QString& from, const QString& to) { QFile::copy(from, to); }
inline bool CheckFileAccess(const QString& p, int) { QFile f(p); return f.open(QIODevice::ReadWrite); }

/*
 * Makes a folder path prefix by prefix from the top down, then checks that the whole path names a
 * directory.
 */
#include "platform/PrivateFolder.h"

#include "platform/WinError.h"

#include <QFile>

#include <sys/stat.h>

#include <cerrno>

namespace platform {

int makePrivateFolder(const QString& folder) {
  const QByteArray path = QFile::encodeName(folder);
  if (path.isEmpty()) return ERROR_PATH_NOT_FOUND;
  // The search from 1 passes over a leading slash: "/a/b" is made as "/a", then "/a/b".
  for (qsizetype slash = path.indexOf('/', 1);; slash = path.indexOf('/', slash + 1)) {
    const QByteArray part = slash < 0 ? path : path.left(slash);
    if (!part.endsWith('/')) {
      if (::mkdir(part.constData(), 0700) == 0) {
        ::chmod(part.constData(), 0700);
      } else if (errno != EEXIST) {
        return winErrorFromErrno(errno);
      }
    }
    if (slash < 0) break;
  }
  // EEXIST is also what mkdir gives for a plain file, so the type is checked here.
  struct stat st {};
  if (::stat(path.constData(), &st) != 0) return winErrorFromErrno(errno);
  return S_ISDIR(st.st_mode) ? 0 : int(ERROR_PATH_NOT_FOUND);
}

}  // namespace platform

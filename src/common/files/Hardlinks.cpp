/*
 * Creates hard links with POSIX link() and reports the outcome in the Windows manner. The ANSI
 * variant decodes both names and hands over to the wide one, which checks its arguments before
 * touching the disk and sets the last error on each way out, success included.
 */
#include "common/files/Hardlinks.h"

#include "common/shell/Nuvex.h"
#include "platform/LastError.h"
#include "platform/WinError.h"
#include "platform/Windows1252.h"

#include <QFile>

#include <unistd.h>

#include <cerrno>

bool CreateHardLinkW(const QString& pNewLink, const QString& pExisting, const TAccessControlList* pSecurityAttributes) {
  using namespace platform;
  if (pNewLink.isEmpty() || pExisting.isEmpty() || pSecurityAttributes != nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (IsUNCPath(pNewLink) || IsUNCPath(pExisting)) {
    SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  if (::link(QFile::encodeName(pExisting).constData(), QFile::encodeName(pNewLink).constData()) != 0) {
    // errno is saved at once because later calls may overwrite it.
    const int error = errno;
    SetLastError(error == ENOENT ? winErrorFromErrnoForPath(error, pExisting) : winErrorFromErrno(error));
    return false;
  }
  SetLastError(ERROR_SUCCESS);
  return true;
}

bool CreateHardLinkA(const QByteArray& pNewLink, const QByteArray& pExisting,
                     const TAccessControlList* pSecurityAttributes) {
  return CreateHardLinkW(platform::Windows1252::decode(pNewLink), platform::Windows1252::decode(pExisting),
                         pSecurityAttributes);
}

/*
 * Supplies the program's identity: texts fixed at build time, the registry key made from the
 * title, and the path of the running executable.
 */
#include "platform/ProgramInfo.h"

#include "platform/BuildInfo.h"

#include <QFileInfo>

namespace platform {

const ProgramVersionInfo& programVersionInfo() {
  // Filled on the first call, which C++ makes thread-safe; the returned reference stays valid
  // until static objects are destroyed.
  static const ProgramVersionInfo info = [] {
    ProgramVersionInfo i;
    i.companyName = QString::fromUtf8(build::kCompanyName);
    i.fileDescription = QString::fromUtf8(build::kFileDescription);
    i.fileVersion = QString::fromUtf8(build::kFileVersion);
    i.internalName = QString::fromUtf8(build::kInternalName);
    i.legalCopyright = QString::fromUtf8(build::kLegalCopyright);
    i.originalFileName = QString::fromUtf8(build::kOriginalFileName);
    i.productName = QString::fromUtf8(build::kProductName);
    i.productVersion = QString::fromUtf8(build::kProductVersion);
#ifdef NDEBUG
    i.debugBuild = false;
#else
    i.debugBuild = true;
#endif
    return i;
  }();
  return info;
}

QString applicationTitle() { return QString::fromUtf8(build::kApplicationTitle); }

QString programRegistryKey() { return QStringLiteral("Software\\Vanto Software\\") + applicationTitle(); }

QString runningExecutablePath() {
  // Resolved on the first call and then kept, so a later move of the file does not change the
  // answer.
  static const QString path = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
  return path;
}

}  // namespace platform

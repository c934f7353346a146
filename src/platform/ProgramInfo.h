#pragma once
// What the version resource of the executable holds on Windows: fixed at
// build time for the running program. Other files carry no such information.

#include <QString>

namespace platform {

struct ProgramVersionInfo {
  QString companyName;
  QString fileDescription;
  QString fileVersion;  // four numbers, "2.0.0.0"
  QString internalName;
  QString legalCopyright;
  QString originalFileName;
  QString productName;
  QString productVersion;
  bool debugBuild = false;
};

// The running program's version information.
const ProgramVersionInfo& programVersionInfo();

// The application title ("Zahlora"): event-log source, folder names, captions.
QString applicationTitle();

// The program's own registry key, "Software\Vanto Software\<application title>",
// below which its settings and window placements are kept.
QString programRegistryKey();

// The full path of the running executable (from /proc/self/exe).
QString runningExecutablePath();

}  // namespace platform

/*
 * Reads version numbers from text, compares and prints them, and gathers the version information
 * of files. GetFileInfo picks the path, CreateFileVersionInfo collects the fields and
 * FormatFileInfo turns them into text, which GetFileVersion parses back into a TVersion. Apart
 * from the file type, fields are filled for the running program alone, so another file yields an
 * empty version text and parses to 0.0.
 */
#include "common/support/VantoVersion.h"

#include "platform/ProgramInfo.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStringList>

namespace {

// Text that is not wholly a number, or that overflows an int, counts as 0: " 7 " gives 7, but "3b"
// gives 0, not 3.
int partToInt(const QString& part) {
  bool ok = false;
  const int v = part.trimmed().toInt(&ok);
  return ok ? v : 0;
}

// The given path has its symbolic links resolved, so a link to the program matches too. The test
// for an empty running path keeps a missing file, whose canonical path is also empty, from
// matching.
bool isRunningProgram(const QString& path) {
  const QString running = platform::runningExecutablePath();
  return !running.isEmpty() && QFileInfo(path).canonicalFilePath() == running;
}

// The fixed-part file types of a version resource.
enum : quint32 { kVftApp = 1 };

}  // namespace

// The first blank ends the numbers and starts the suffix: "2.1 beta 1.5" gives Major 2, Minor 1
// and Suffix "beta 1.5".
void TVersion::Parse(const QString& Text) {
  Major = Minor = Revision = Bugfix = 0;
  Suffix.clear();
  QString rest = Text.trimmed();
  QStringList parts;
  while (!rest.isEmpty()) {
    const qsizetype dot = rest.indexOf(QLatin1Char('.'));
    QString part = dot < 0 ? rest : rest.left(dot);
    const qsizetype blank = part.indexOf(QLatin1Char(' '));
    if (blank >= 0) {
      parts << part.left(blank);
      // The suffix is cut from rest, not from part, because part ends at the next dot and would
      // lose the ".5" of "beta 1.5".
      Suffix = rest.mid(blank + 1);
      break;
    }
    parts << part;
    rest = dot < 0 ? QString() : rest.mid(dot + 1);
  }
  int* const fields[] = {&Major, &Minor, &Revision, &Bugfix};
  // Missing parts keep the 0 set at the start, and parts after the fourth are dropped: "2.1.3.4.5"
  // gives 2.1.3.4.
  for (int i = 0; i < 4 && i < parts.size(); ++i) *fields[i] = partToInt(parts[i]);
}

// The numbers decide from Major down to Bugfix, and the suffix only breaks a tie. Its case is
// ignored, so "1.2 RC" equals "1.2 rc".
int TVersion::CompareTo(const TVersion* pVersion) const {
  if (!pVersion) return 1;
  const int mine[] = {Major, Minor, Revision, Bugfix};
  const int theirs[] = {pVersion->Major, pVersion->Minor, pVersion->Revision, pVersion->Bugfix};
  for (int i = 0; i < 4; ++i) {
    if (mine[i] != theirs[i]) return mine[i] > theirs[i] ? 1 : -1;
  }
  const int c = QString::compare(Suffix, pVersion->Suffix, Qt::CaseInsensitive);
  return c > 0 ? 1 : (c < 0 ? -1 : 0);
}

QString TVersion::ToString() const {
  QString s = QStringLiteral("%1.%2").arg(Major).arg(Minor);
  if (Bugfix != 0) {
    s += QStringLiteral(".%1.%2").arg(Revision).arg(Bugfix);
  } else if (Revision != 0) {
    s += QStringLiteral(".%1").arg(Revision);
  }
  if (!Suffix.isEmpty()) s += QLatin1Char(' ') + Suffix;
  return s;
}

double TVersion::AsFloat() const { return Major + Minor / 10.0 + Revision / 100.0; }

// The subtype indexes the driver and font tables directly, so the limits 10 and 3 must stay equal
// to their last indexes. Unlisted types and subtypes give an empty text.
QString TVersion::FileFunctionText(quint32 pFileType, quint32 pFileSubtype) {
  static const char* const kDrivers[] = {
      "Unknown Driver", "Printer Driver", "Keyboard Driver", "Language Driver",
      "Display Driver", "Mouse Driver",   "Network Driver",  "System Driver",
      "InstallableDriver", "Sound Driver", "Communications Driver"};
  static const char* const kFonts[] = {"Unknown Font", "Raster Font", "Vector Font", "Truetype Font"};
  switch (pFileType) {
    case 0: return QStringLiteral("Unknown");
    case 1: return QStringLiteral("Application");
    case 2: return QStringLiteral("DLL");
    case 3: return pFileSubtype <= 10 ? QString::fromLatin1(kDrivers[pFileSubtype]) : QString();
    case 4: return pFileSubtype <= 3 ? QString::fromLatin1(kFonts[pFileSubtype]) : QString();
    // The subtype is padded to eight hexadecimal digits, and toUpper applies to the digits only:
    // 0x2a ends the text with "0000002A".
    case 5:
      return QStringLiteral("Virtual Defice Identifier = ") +
             QStringLiteral("%1").arg(pFileSubtype, 8, 16, QLatin1Char('0')).toUpper();
    case 7: return QStringLiteral("Static-link Library");
    default: return QString();
  }
}

// The file type is set before the check for the running program, so it is filled for any existing
// path, cut to 80 characters. A missing file gives the empty structure.
TFileVersionInfo TVersion::CreateFileVersionInfo(const QString& pAppNamePath) {
  TFileVersionInfo info;
  const QFileInfo fi(pAppNamePath);
  if (pAppNamePath.isEmpty() || !fi.exists()) return info;
  info.FileType = QMimeDatabase().mimeTypeForFile(fi).comment().left(80);
  if (!isRunningProgram(pAppNamePath)) return info;  // only the program carries version information

  const platform::ProgramVersionInfo& p = platform::programVersionInfo();
  info.CompanyName = p.companyName;
  info.FileDescription = p.fileDescription;
  info.FileVersion = QString(p.fileVersion).replace(QStringLiteral(", "), QStringLiteral("."));
  info.InternalName = p.internalName;
  info.LegalCopyRight = p.legalCopyright;
  info.OriginalFileName = p.originalFileName;
  info.ProductName = p.productName;
  info.ProductVersion = p.productVersion;
  info.FileFunction = FileFunctionText(kVftApp, 0);
  info.DebugBuild = p.debugBuild;
  return info;
}

QString TVersion::FormatFileInfo(TFileInfoKey pKeyInfo, const TFileVersionInfo& pInfo) {
  switch (pKeyInfo) {
    case fiVersionAll: return pInfo.ProductVersion + QStringLiteral("   (") + pInfo.FileVersion + QLatin1Char(')');
    case fiFileVersion: return pInfo.FileVersion;
    case fiProductVersion: return pInfo.ProductVersion;
    case fiInternalName: return pInfo.InternalName;
    case fiProductName: return pInfo.ProductName;
    // fiAll, like a value outside the enum, goes on to the full listing below.
    case fiAll: break;
  }
  const auto flag = [](bool b) { return b ? QStringLiteral("-1") : QStringLiteral("0"); };
  const QStringList lines = {
      QStringLiteral("FileType= ") + pInfo.FileType,
      QStringLiteral("CompanyName= ") + pInfo.CompanyName,
      QStringLiteral("FileDescription= ") + pInfo.FileDescription,
      QStringLiteral("FileVersion= ") + pInfo.FileVersion,
      QStringLiteral("InternalName= ") + pInfo.InternalName,
      QStringLiteral("LegalCopyRight= ") + pInfo.LegalCopyRight,
      QStringLiteral("LegalTradeMarks= ") + pInfo.LegalTradeMarks,
      QStringLiteral("OriginalFileName= ") + pInfo.OriginalFileName,
      QStringLiteral("ProductName= ") + pInfo.ProductName,
      QStringLiteral("ProductVersion= ") + pInfo.ProductVersion,
      QStringLiteral("Comments= ") + pInfo.Comments,
      QStringLiteral("SpecialBuildStr= ") + pInfo.SpecialBuildStr,
      QStringLiteral("PrivateBuildStr= ") + pInfo.PrivateBuildStr,
      QStringLiteral("FileFunction= ") + pInfo.FileFunction,
      QStringLiteral("DebugBuild= ") + flag(pInfo.DebugBuild),
      QStringLiteral("PreRelease= ") + flag(pInfo.PreRelease),
      QStringLiteral("SpecialBuild= ") + flag(pInfo.SpecialBuild),
      QStringLiteral("PrivateBuild= ") + flag(pInfo.PrivateBuild),
      QStringLiteral("Patched= ") + flag(pInfo.Patched),
      QStringLiteral("InfoInferred= ") + flag(pInfo.InfoInferred),
  };
  return lines.join(QStringLiteral("\r\n"));
}

QString TVersion::GetFileInfo(TFileInfoKey pKeyInfo, const QString& pPath, bool pKeepLastAccessTime) {
  const QString path = pPath.isEmpty() ? platform::runningExecutablePath() : pPath;
  QDateTime lastAccess;
  // This must be taken before the information is collected, since finding the file type may read
  // the file and move its access time.
  if (pKeepLastAccessTime) lastAccess = QFileInfo(path).fileTime(QFileDevice::FileAccessTime);
  const QString result = FormatFileInfo(pKeyInfo, CreateFileVersionInfo(path));
  if (lastAccess.isValid()) {
    QFile f(path);
    // Putting the time back is best effort: if the file cannot be opened, the result is still
    // returned.
    if (f.open(QIODevice::ReadOnly)) f.setFileTime(lastAccess, QFileDevice::FileAccessTime);
  }
  return result;
}

TVersion TVersion::GetFileVersion(const QString& pPath) {
  return TVersion(GetFileInfo(fiFileVersion, pPath));
}

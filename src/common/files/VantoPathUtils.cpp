/*
 * Joins, tidies and splits slash-separated paths as text, and swaps the special folder at the head
 * of a path for a %name% token and back. Combine and Normalize end in Canonicalize, which, like
 * ExtractFilePath, first measures the fixed root with rootLength so that later cutting cannot eat
 * into it. Both token directions match through hasElementPrefix, so a match ends at a folder
 * boundary. The checks for an empty folder and an existing file ask the file system instead. The
 * folder table and the default application data path are filled at first use and then kept.
 */
#include "common/files/VantoPathUtils.h"

#include "common/files/VantoFileUtils.h"
#include "platform/ProgramInfo.h"
#include "platform/WinError.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QStringList>

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>

namespace {

const QString kSlash = QStringLiteral("/");
const QString kCompanyFolder = QStringLiteral("Vanto Software");

struct SpecialFolderEntry {
  QString path;
  TVantoShellFolder kind;
};

// The folders of all kinds that have one, as seen at the first use; of two
// kinds with the same folder the later one counts.
const QList<SpecialFolderEntry>& tokenTable() {
  static const QList<SpecialFolderEntry> table = [] {
    QList<SpecialFolderEntry> t;
    for (int k = 0; k < kShellFolderCount; ++k) {
      const auto kind = static_cast<TVantoShellFolder>(k);
      QString path = GetSpecialFolderPath(kind);
      while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
      if (path.isEmpty()) continue;
      bool replaced = false;
      // Keeping each path once means NormalizeSpecialFolder cannot meet two matches of equal
      // length.
      for (SpecialFolderEntry& e : t) {
        if (e.path == path) {
          e.kind = kind;
          replaced = true;
        }
      }
      if (!replaced) t.append({path, kind});
    }
    return t;
  }();
  return table;
}

// pPrefix heads pPath up to an element boundary.
bool hasElementPrefix(const QString& pPath, const QString& pPrefix) {
  if (pPrefix.isEmpty() || !pPath.startsWith(pPrefix)) return false;
  // Without the boundary test "/home/al" would also head "/home/alice". The size comparison comes
  // first so that at() is not asked for a position past the end.
  return pPath.size() == pPrefix.size() || pPrefix.endsWith(QLatin1Char('/')) ||
         pPath.at(pPrefix.size()) == QLatin1Char('/');
}

// Length of the fixed root of a path: "/" or "//server/share"; 0 when relative.
qsizetype rootLength(const QString& p) {
  if (IsUNCPath(p) || IsUNCServerPath(p)) {
    // Starts at 2 to skip the leading slashes. For "//srv/data/x" serverEnd is 5 and shareEnd 10,
    // so the root is "//srv/data", without a closing slash.
    const qsizetype serverEnd = p.indexOf(QLatin1Char('/'), 2);
    if (serverEnd < 0) return p.size();
    const qsizetype shareEnd = p.indexOf(QLatin1Char('/'), serverEnd + 1);
    return shareEnd < 0 ? p.size() : shareEnd;
  }
  return p.startsWith(QLatin1Char('/')) ? 1 : 0;
}

}  // namespace

QString TPath::SpecialFolderToken(TVantoShellFolder pKind) {
  return QLatin1Char('%') + ShellFolderName(pKind) + QLatin1Char('%');
}

QString TPath::Combine(const QString& pBasePath, const QString& pRelativePath) {
  // A relative base throws even when pRelativePath is rooted and would replace it. An empty base
  // passes, and the result may then be relative.
  if (!pBasePath.isEmpty() && IsRelative(pBasePath))
    throw EInvalidPathException(QStringLiteral("BasePath (%1) my not be relative!").arg(pBasePath));
  if (pRelativePath.isEmpty()) return Canonicalize(pBasePath);
  if (pBasePath.isEmpty() || IsRooted(pRelativePath)) return Canonicalize(pRelativePath);
  const QString joined = pBasePath.endsWith(QLatin1Char('/')) ? pBasePath + pRelativePath
                                                              : pBasePath + kSlash + pRelativePath;
  return Canonicalize(joined);
}

// Works on the text alone: "/a/./b/../c/" gives "/a/c/". Because the disk is not consulted, ".."
// after a symbolic link removes the link's name and does not lead to the parent of its target.
QString TPath::Canonicalize(const QString& pPath) {
  if (pPath.isEmpty()) return pPath;
  const qsizetype rootLen = rootLength(pPath);
  const QString root = pPath.left(rootLen);
  const bool trailing = pPath.size() > rootLen && pPath.endsWith(QLatin1Char('/'));
  QStringList kept;
  for (const QString& element : pPath.mid(rootLen).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    if (element == QLatin1String(".")) continue;
    // Cancels the element before it. At the top of a rooted path it is dropped, so "/../a" gives
    // "/a", while the relative "a/../../b" gives "../b".
    if (element == QLatin1String("..")) {
      if (!kept.isEmpty() && kept.last() != QLatin1String("..")) {
        kept.removeLast();
      } else if (rootLen == 0) {
        kept.append(element);  // a relative path keeps what climbs above it
      }
      continue;
    }
    kept.append(element);
  }
  QString result = root;
  // With no element left the bare root remains and a trailing slash is lost; "a/.." gives an empty
  // string.
  if (!kept.isEmpty()) {
    // An empty root must not get a slash, or a relative path would become absolute.
    if (!result.isEmpty() && !result.endsWith(QLatin1Char('/'))) result += kSlash;
    result += kept.join(kSlash);
    if (trailing) result += kSlash;
  }
  return result;
}

QString TPath::Normalize(const QString& pPath) { return Combine(GetCurrentDir(), pPath); }

QString TPath::ExtractFilePath(const QString& pFileName) {
  if (pFileName.isEmpty()) return pFileName;
  const qsizetype rootLen = rootLength(pFileName);
  const QString root = pFileName.left(rootLen);
  if (rootLen > 0 && (pFileName == root || pFileName == root + kSlash)) return pFileName;  // nothing to remove
  const qsizetype slash = pFileName.lastIndexOf(QLatin1Char('/'));
  if (slash < 0) return QString();
  // For "/a" the last slash is at 0, inside the root of length 1, so "/" is returned and not an
  // empty string.
  if (slash < rootLen) return root;
  return pFileName.left(slash);
}

QString TPath::RemoveFileExtension(const QString& pFilePath, const QString& pExtension) {
  // A name that consists of the extension alone, such as ".txt", stays whole instead of becoming
  // empty.
  if (pExtension.size() >= pFilePath.size()) return pFilePath;
  if (pFilePath.endsWith(pExtension, Qt::CaseInsensitive)) return pFilePath.left(pFilePath.size() - pExtension.size());
  return pFilePath;
}

bool TPath::IsRelative(const QString& pPath) { return !pPath.startsWith(QLatin1Char('/')); }

bool TPath::IsRooted(const QString& pPath) { return pPath.startsWith(QLatin1Char('/')); }

bool TPath::IsLocalPath(const QString& pPath) { return IsDrivePath(pPath); }

bool TPath::IsLocalDrive(const QString& pPath) { return IsLocalPath(pPath) && IsDriveRoot(pPath); }

bool TPath::RootEquals(const QString& pPath1, const QString& pPath2) {
  return GetDrivePart(pPath1) == GetDrivePart(pPath2);
}

bool TPath::IsSubPathOf(const QString& pPath, const QString& pSubPath) { return IsStrictSubPath(pPath, pSubPath); }

// False is also the answer for an empty name or a folder that cannot be opened, so only true says
// something definite.
bool TPath::IsDirectoryEmpty(const QString& pPath) {
  if (pPath.isEmpty()) return false;
  DIR* dir = ::opendir(QFile::encodeName(GetUnicodeAPICallPath(pPath)).constData());
  if (dir == nullptr) return false;
  bool empty = true;
  while (const dirent* entry = ::readdir(dir)) {
    const char* n = entry->d_name;
    if ((n[0] == '.' && n[1] == '\0') || (n[0] == '.' && n[1] == '.' && n[2] == '\0')) continue;
    empty = false;
    break;
  }
  ::closedir(dir);
  return empty;
}

QString TPath::GetCurrentDir() { return QDir::currentPath(); }

QString TPath::GetCurrentDrive() { return GetDrivePart(GetCurrentDir()); }

QString TPath::GetUnicodeAPICallPath(const QString& pPath) { return pPath; }

// Returns an error code, so 0 means found. A symbolic link is followed, and one whose target is
// gone counts as missing.
int TPath::FileExists(const QString& pFileName) {
  if (pFileName.isEmpty()) return platform::ERROR_PATH_NOT_FOUND;
  struct stat st {};
  if (::stat(QFile::encodeName(GetUnicodeAPICallPath(pFileName)).constData(), &st) != 0)
    return platform::winErrorFromErrnoForPath(errno, pFileName);
  // A folder is not a file; the name is taken, but no file is found under it.
  return S_ISDIR(st.st_mode) ? platform::ERROR_FILE_NOT_FOUND : platform::ERROR_SUCCESS;
}

QString TPath::NormalizeSpecialFolder(const QString& pPath) {
  if (pPath.isEmpty()) return pPath;
  const SpecialFolderEntry* best = nullptr;
  for (const SpecialFolderEntry& e : tokenTable()) {
    // The longest match wins, so a folder nested in another special folder gets its own token.
    if (hasElementPrefix(pPath, e.path) && (best == nullptr || e.path.size() > best->path.size())) best = &e;
  }
  if (best == nullptr) return pPath;
  // Only "/" still ends in a slash in the table; cutting one character less keeps the separator
  // after the token.
  const qsizetype cut = best->path.endsWith(QLatin1Char('/')) ? best->path.size() - 1 : best->path.size();
  return SpecialFolderToken(best->kind) + pPath.mid(cut);
}

QString TPath::ExpandSpecialFolder(const QString& pPath) {
  if (pPath.isEmpty()) return pPath;
  for (int k = 0; k < kShellFolderCount; ++k) {
    const auto kind = static_cast<TVantoShellFolder>(k);
    const QString token = SpecialFolderToken(kind);
    if (!hasElementPrefix(pPath, token)) continue;
    // A kind without a folder here gives no path, never one below the root.
    const QString folder = GetSpecialFolderPath(kind);
    return folder.isEmpty() ? QString() : folder + pPath.mid(token.size());
  }
  return pPath;
}

QString TPath::GetAppDataPath(const QString& pAppName, bool pAllUserPath) {
  QString base = GetSpecialFolderPath(pAllUserPath ? SF_COMMON_APPDATA : SF_APPDATA);
  if (!base.isEmpty() && !base.endsWith(QLatin1Char('/'))) base += kSlash;
  const QString app = pAppName.isEmpty() ? platform::applicationTitle() : pAppName;
  // Made by the first file that goes into it.
  return base + kCompanyFolder + kSlash + app + kSlash;
}

QString TPath::GetAppDataPath() {
  // Computed once, so a later change of title or folder does not show here.
  static const QString folder = GetAppDataPath(QString(), false);
  return folder;
}

/*
 * Turns special-folder kinds into names, Windows numbers and XDG-based paths, and answers
 * questions about native paths by text, by the mount table or by a stat call. The text predicates
 * split paths into two disjoint forms, local ("/x") and network ("//server/share"); GetDrivePart
 * gives the root of either, and the drive tests build on it. Nothing is cached here, so folder,
 * mount and existence answers reflect the moment of the call. Two helpers at the end set up
 * completion on an edit and the icon-title font.
 */
#include "common/shell/Nuvex.h"
#include "common/files/PathDelimiters.h"

#include "platform/MountTable.h"
#include "platform/XdgFolders.h"

#include <QApplication>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QFont>
#include <QLineEdit>
#include <QPointer>

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>

namespace {

using pathtext::withTrailingSlash;
using pathtext::withoutTrailingSlash;

// One row of the kind table. The number need not be unique: 17 stands in two rows, so a number
// cannot be mapped back to a single kind.
struct KindInfo {
  const char* name;
  int csidl;
};

// Rows are found by position, with the enumeration value as index, so their order must match
// TVantoShellFolder exactly: SF_DESKTOP is 3 and its row is the fourth. A new kind needs its row
// at the same place and a higher kShellFolderCount.
constexpr KindInfo kKinds[kShellFolderCount] = {
    {"SF_FILESYSTEMFOLDER", 17}, {"SF_BITBUCKET", 10},        {"SF_CONTROLS", 3},
    {"SF_DESKTOP", 0},           {"SF_DESKTOPDIRECTORY", 16}, {"SF_DRIVES", 17},
    {"SF_FONTS", 20},            {"SF_NETHOOD", 19},          {"SF_NETWORK", 18},
    {"SF_PERSONAL", 5},          {"SF_PRINTERS", 4},          {"SF_PROGRAMS", 2},
    {"SF_RECENT", 8},            {"SF_SENDTO", 9},            {"SF_STARTMENU", 11},
    {"SF_STARTUP", 7},           {"SF_TEMPLATES", 21},        {"SF_FAVORITES", 6},
    {"SF_COMMON_STARTMENU", 22}, {"SF_COMMON_STARTUP", 24},   {"SF_COMMON_DESKTOPDIRECTORY", 25},
    {"SF_APPDATA", 26},          {"SF_PRINTHOOD", 27},        {"SF_COMMON_FAVORITES", 31},
    {"SF_INTERNET_CACHE", 32},   {"SF_COOKIES", 33},          {"SF_HISTORY", 34},
    {"SF_COMMON_PROGRAMS", 23},  {"SF_ALTSTARTUP", 29},       {"SF_COMMON_APPDATA", 35},
    {"SF_COMMON_DOCUMENTS", 46}, {"SF_INTERNET", 1},          {"SF_LOCAL_APPDATA", 28},
    {"SF_MYPICTURES", 39},       {"SF_PROGRAM_FILES", 38},    {"SF_SYSTEM", 37},
    {"SF_PROGRAM_FILES_COMMON", 43}, {"SF_WINDOWS", 36},      {"SF_PROGRAM_FILESX86", 42},
    {"SF_PROGRAM_FILES_COMMONX86", 44}, {"SF_SYSTEMX86", 41}, {"SF_INVALID", -1},
};



// The folder of a kind before the fall-back of the x86 kinds.
QString folderOf(TVantoShellFolder kind) {
  namespace xdg = platform::xdg;
  switch (kind) {
    case SF_DESKTOP:
    case SF_DESKTOPDIRECTORY: return xdg::desktopDir();
    case SF_PERSONAL: return xdg::documentsDir();
    case SF_TEMPLATES: return xdg::templatesDir();
    case SF_MYPICTURES: return xdg::picturesDir();
    case SF_APPDATA: return xdg::dataHome();
    case SF_LOCAL_APPDATA: return xdg::stateHome();
    case SF_INTERNET_CACHE: return xdg::cacheHome();
    case SF_PROGRAMS:
    case SF_STARTMENU: {
      const QString data = xdg::dataHome();
      // An empty base stays empty; appending to it would give "/applications", a real-looking path
      // in the root folder.
      return data.isEmpty() ? QString() : data + QStringLiteral("/applications");
    }
    case SF_STARTUP: {
      const QString config = xdg::configHome();
      return config.isEmpty() ? QString() : config + QStringLiteral("/autostart");
    }
    case SF_COMMON_STARTMENU:
    case SF_COMMON_PROGRAMS: return QStringLiteral("/usr/share/applications");
    case SF_COMMON_STARTUP: return QStringLiteral("/etc/xdg/autostart");
    case SF_FONTS: return QStringLiteral("/usr/share/fonts");
    case SF_COMMON_APPDATA: return xdg::commonAppDataDir();
    case SF_PROGRAM_FILES: return xdg::programFilesDir();
    // Virtual folders, and folders Linux has no counterpart for (the Windows
    // installation, Internet Explorer's and Explorer's own folders).
    default: return {};
  }
}

bool isAbsoluteLocal(const QString& p) {
  return p.startsWith(QLatin1Char('/')) && !p.startsWith(QLatin1String("//"));
}

}  // namespace

QString ShellFolderName(TVantoShellFolder pKind) {
  // The enumeration has int as its underlying type, so a cast can bring in any number; the check
  // keeps the index inside the table. SF_INVALID (41) passes it and has a row of its own.
  if (pKind < 0 || pKind >= kShellFolderCount) return {};
  return QString::fromLatin1(kKinds[pKind].name);
}

int ShellFolderCsidl(TVantoShellFolder pKind) {
  if (pKind < 0 || pKind >= kShellFolderCount) return -1;
  return kKinds[pKind].csidl;
}

// Asks folderOf first and falls back to the plain kind just when an x86 kind gave nothing.
// SF_PROGRAM_FILESX86 thus ends at the program files folder, while the other two stay empty, as
// folderOf has no case for SF_PROGRAM_FILES_COMMON or SF_SYSTEM.
QString GetSpecialFolderPath(TVantoShellFolder pKind) {
  QString path = folderOf(pKind);
  if (path.isEmpty()) {
    switch (pKind) {
      case SF_PROGRAM_FILESX86: path = folderOf(SF_PROGRAM_FILES); break;
      case SF_PROGRAM_FILES_COMMONX86: path = folderOf(SF_PROGRAM_FILES_COMMON); break;
      case SF_SYSTEMX86: path = folderOf(SF_SYSTEM); break;
      default: break;
    }
  }
  return path;
}

QString GetUserProfilePath() { return withTrailingSlash(platform::xdg::homeDir()); }

QString GetWindowsFolder() { return {}; }

QString GetTempFolder() { return withTrailingSlash(platform::xdg::tempDir()); }

QString GetDrivePart(const QString& pPath) {
  if (IsUNCPath(pPath)) {
    // "//server/share" and nothing below it.
    const int shareEnd = pPath.indexOf(QLatin1Char('/'), pPath.indexOf(QLatin1Char('/'), 2) + 1);
    // In "//server/share/dir" the slash after the server is at 8 and the search from 9 finds 14,
    // so the first 14 characters, "//server/share", remain. With no further slash the path comes
    // back whole.
    return shareEnd < 0 ? pPath : pPath.left(shareEnd);
  }
  if (!isAbsoluteLocal(pPath)) return {};
  // Cleaning resolves "." and ".." in the text and drops doubled slashes before the mount lookup,
  // so "/mnt/a/../b" is looked up as "/mnt/b". The path need not exist for this.
  const QString clean = QDir::cleanPath(pPath);
  const auto mount = platform::MountTable::mountOf(clean);
  return mount ? mount->mountPoint : QStringLiteral("/");
}

bool IsDriveRoot(const QString& pPath) {
  if (pPath.isEmpty()) return false;
  // The trailing slash is removed on one side only: "//server/share/" matches its drive part
  // "//server/share", but "//server/", which has no share, keeps its slash in the drive part and
  // does not match.
  if (IsUNCPath(pPath)) return withoutTrailingSlash(pPath) == GetDrivePart(pPath);
  if (!isAbsoluteLocal(pPath)) return false;
  return QDir::cleanPath(pPath) == GetDrivePart(pPath);
}

bool IsDrivePath(const QString& pPath) { return isAbsoluteLocal(pPath); }

bool IsUNCPath(const QString& pPath) {
  // Two slashes, a server name, and a further "/" after it.
  if (pPath.size() <= 2 || !pPath.startsWith(QLatin1String("//"))) return false;
  if (pPath.at(2) == QLatin1Char('/')) return false;
  // Requires the slash after the server name, so "//server" is no UNC path here but "//server/"
  // is.
  return pPath.indexOf(QLatin1Char('/'), 2) > 2;
}

bool IsQualifiedPath(const QString& pPath) { return IsDrivePath(pPath) || IsUNCPath(pPath); }

// Accepts "//server" and "//server/". The second also satisfies IsUNCPath, so callers that treat
// the two forms differently must mind which test comes first.
bool IsUNCServerPath(const QString& pPath) {
  if (pPath.size() < 3) return false;
  QString p = pPath;
  if (p.endsWith(QLatin1Char('/'))) p.chop(1);
  return p.size() > 2 && p.startsWith(QLatin1String("//")) && p.indexOf(QLatin1Char('/'), 2) < 0;
}

bool IsNetworkPath(const QString& pPath) {
  // The UNC form counts as network by its spelling alone; the mount table is asked for local paths
  // only, and a path with no mount entry counts as not network.
  if (IsUNCPath(pPath)) return true;
  if (!isAbsoluteLocal(pPath)) return false;
  const auto mount = platform::MountTable::mountOf(QDir::cleanPath(pPath));
  return mount && mount->isNetwork();
}

bool SamePath(const QString& a, const QString& b) { return withoutTrailingSlash(a) == withoutTrailingSlash(b); }

bool StartsWithText(const QString& pText, const QString& pPrefix) {
  return !pPrefix.isEmpty() && pText.startsWith(pPrefix, Qt::CaseInsensitive);
}

bool IsStrictSubPath(const QString& pParent, const QString& pPath) {
  if (pParent.isEmpty() || pPath.isEmpty()) return false;
  // The slash added to both sides makes the match element-wise: "/a/bc/" does not start with
  // "/a/b/", though "/a/bc" starts with "/a/b". SamePath then excludes the parent itself.
  const QString parent = withTrailingSlash(pParent);
  return withTrailingSlash(pPath).startsWith(parent) && !SamePath(pParent, pPath);
}

bool IsDotOrDotDot(const QString& pName) { return pName == QLatin1String(".") || pName == QLatin1String(".."); }

// 0xFFFFFFFF has every bit set, 0x400 included, so it must be ruled out before the bit test.
bool IsReparsePointAttr(quint32 pAttributes) { return pAttributes != 0xFFFFFFFFu && (pAttributes & 0x400u) != 0; }

bool IsDriveReady(const QString& pPath) {
  const QString root = GetDrivePart(pPath);
  // A network-form root is not a local mount point, so it is reported as not ready without a
  // system call.
  if (root.isEmpty() || IsUNCPath(root)) return false;
  struct statvfs st {};
  return ::statvfs(QFile::encodeName(root).constData(), &st) == 0;
}

bool PathExists(const QString& pPath) {
  if (pPath.isEmpty()) return false;
  struct stat st {};
  // lstat looks at a link itself, so a link whose target is gone still exists here. The trailing
  // slash is removed because with it the system would follow a link to its folder.
  return ::lstat(QFile::encodeName(withoutTrailingSlash(pPath)).constData(), &st) == 0;
}

qint64 GetFileSizeOfPath(const QString& pPath) {
  if (pPath.isEmpty()) return -1;
  struct stat st {};
  if (::lstat(QFile::encodeName(withoutTrailingSlash(pPath)).constData(), &st) != 0) return -1;
  // Folders count as 0 bytes, which keeps them apart from the -1 for a path not found. For a
  // symbolic link the size is that of the link, not of its target.
  return S_ISDIR(st.st_mode) ? 0 : static_cast<qint64>(st.st_size);
}

// Works from the end of the path upwards: for "/a/b/c" it recurses to "/a/b" and "/a" until a
// folder exists, then creates the missing ones on the way back. A parent that cannot be made stops
// the whole chain, but folders created before a failure stay.
bool ForceDirectoriesEx(const QString& pPath) {
  if (pPath.isEmpty()) throw ENuvexError(QString());
  const QString path = withoutTrailingSlash(pPath);
  struct stat st {};
  const QByteArray native = QFile::encodeName(path);
  // stat follows links, so a link to a folder is accepted as the folder.
  if (::stat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
  const int slash = path.lastIndexOf(QLatin1Char('/'));
  // A slash at position 0 ends the recursion, since the parent would be the root; a relative path
  // without a slash gives -1 and ends it too.
  if (slash > 0 && !ForceDirectoriesEx(path.left(slash))) return false;
  if (path == QLatin1String("/")) return true;
  if (::mkdir(native.constData(), 0777) == 0) return true;
  // Made meanwhile by someone else counts; a file under the name does not.
  return errno == EEXIST && ::stat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

int PosFrom(const QString& pSubStr, const QString& pText, int pStart) {
  if (pSubStr.isEmpty() || pStart < 1) return 0;
  // Converts between one-based and zero-based positions: "b" in "abcb" from 3 is searched from
  // index 2, found at index 3 and returned as 4.
  const qsizetype at = pText.indexOf(pSubStr, pStart - 1);
  return at < 0 ? 0 : static_cast<int>(at) + 1;
}

bool SetEditAutoComplete(QLineEdit* pEdit, bool pFileSystem, bool pURLs) {
  if (pEdit == nullptr) return false;
  // Removing the completer can delete it at once when the edit is its parent; the QPointer then
  // turns null, so the parent test below does not touch a freed object.
  QPointer<QCompleter> old = pEdit->completer();
  pEdit->setCompleter(nullptr);
  if (old && old->parent() == pEdit) old->deleteLater();  // the edit may already have freed it
  if (pFileSystem) {
    // Model and completer are both children of the edit and are destroyed with it.
    auto* model = new QFileSystemModel(pEdit);
    model->setRootPath(QString());
    auto* completer = new QCompleter(model, pEdit);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    pEdit->setCompleter(completer);
  }
  return !pURLs;
}

void SetIconTitleFont(QFont& pFont) {
  // Without an application object the caller's font stays as it was.
  if (QCoreApplication::instance() == nullptr) return;
  pFont = QApplication::font("QAbstractItemView");
}

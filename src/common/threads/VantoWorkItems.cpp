#include "common/threads/VantoWorkItems.h"

#include "common/files/PathDelimiters.h"
#include "common/files/VantoFileUtils.h"
#include "common/shell/Nuvex.h"
#include "common/support/VantoUtilsFiles.h"
#include "common/threads/VantoSelectionList.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace {

using pathtext::withTrailingSlash;
using pathtext::withoutTrailingSlash;

bool IsFolderAttr(quint32 pAttributes) { return (pAttributes & FileAccess::FILE_ATTRIBUTE_DIRECTORY) != 0; }

// The size of what a link points to; false for a broken link.
bool TargetFileSize(const QString& pLink, qint64& pSize) {
  struct stat st {};
  if (::stat(QFile::encodeName(pLink).constData(), &st) != 0) return false;
  pSize = static_cast<qint64>(st.st_size);
  return true;
}

}  // namespace

QString GetReparsePointTarget(const QString& Path) {
  const QString target = ReadReparsePointTarget(Path);
  if (target.isEmpty()) return {};
  if (target.startsWith(QLatin1Char('/'))) return QDir::cleanPath(target);
  const QString link = withoutTrailingSlash(Path);
  return QDir::cleanPath(link.left(link.lastIndexOf(QLatin1Char('/')) + 1) + target);
}

TVantoFolderSizeWorkItem::TVantoFolderSizeWorkItem(const QString& RootPath, bool Recursive, bool aFollowReparsePoints)
    : fRootPath(RootPath), fPath(RootPath), fRecursive(Recursive), fFollowReparsePoints(aFollowReparsePoints) {}

QString TVantoFolderSizeWorkItem::Path() const {
  std::lock_guard guard(fPathLock);
  return fPath;
}

bool TVantoFolderSizeWorkItem::FirstVisit(const QString& Folder) {
  struct stat st {};
  if (::stat(QFile::encodeName(withoutTrailingSlash(Folder)).constData(), &st) != 0) return true;
  return fVisited.emplace(static_cast<quint64>(st.st_dev), static_cast<quint64>(st.st_ino)).second;
}

void TVantoFolderSizeWorkItem::DoWork() {
  fVisited.clear();
  const QString path = Path();
  const bool driveRoot = IsDriveRoot(path);
  TWin32FindData found;
  // "folder/" names the folder as well.
  const TFindHandle handle = TVantoSelectionList::FindFirstFile(
      driveRoot ? withTrailingSlash(path) + QLatin1Char('*') : withoutTrailingSlash(path), found);
  if (!handle) return;
  if (driveRoot || IsFolderAttr(found.dwFileAttributes)) {
    ++fFolderCount;
    if (!fRecursive) return;
    const QString folder = withTrailingSlash(path);
    {
      std::lock_guard guard(fPathLock);
      fPath = folder;
    }
    FirstVisit(folder);
    // For a drive root the entry found is its first child, not the root.
    ScanFolder(folder, !driveRoot && IsReparsePointAttr(found.dwFileAttributes));
    return;
  }
  qint64 size = found.nFileSize;
  if (IsReparsePointAttr(found.dwFileAttributes) && !TargetFileSize(withoutTrailingSlash(path), size)) return;
  fSize += size;
  ++fFileCount;
}

void TVantoFolderSizeWorkItem::ScanFolder(const QString& Folder, bool IsParentFolderReparsePoint) {
  TWin32FindData entry;
  TFindHandle handle = TVantoSelectionList::FindFirstFile(Folder + QLatin1Char('*'), entry);
  // An empty folder, or one that cannot be read: nothing to add.
  if (!handle) return;
  do {
    if (Terminated()) return;
    const QString full = Folder + entry.cFileName;
    const bool link = IsReparsePointAttr(entry.dwFileAttributes);
    if (link) {
      if (!fFollowReparsePoints && !IsParentFolderReparsePoint) continue;
      // Nothing inside the tree is counted twice.
      const QString target = GetReparsePointTarget(full);
      if (target.isEmpty() || IsStrictSubPath(fRootPath, target)) continue;
    }
    if (IsDotOrDotDot(entry.cFileName)) continue;
    if (IsFolderAttr(entry.dwFileAttributes)) {
      // A link back to the root or to an ancestor would lead round for ever.
      if (!FirstVisit(full)) continue;
      ++fFolderCount;
      ScanFolder(full + QLatin1Char('/'), link);
    } else {
      qint64 size = entry.nFileSize;
      if (link && !TargetFileSize(full, size)) continue;  // a broken link
      fSize += size;
      ++fFileCount;
    }
  } while (FindNextFile(handle, entry));
}

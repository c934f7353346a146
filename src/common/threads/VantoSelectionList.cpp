#include "common/threads/VantoSelectionList.h"

#include "common/files/PathDelimiters.h"
#include "common/files/VantoEnumeratorsFileSystem.h"
#include "common/files/VantoFileUtils.h"
#include "common/shell/Nuvex.h"
#include "platform/LastError.h"
#include "platform/WinError.h"

namespace {

bool HasWildcards(const QString& pPath) {
  const QString last = pPath.mid(pPath.lastIndexOf(QLatin1Char('/')) + 1);
  return last.contains(QLatin1Char('*')) || last.contains(QLatin1Char('?'));
}

void CopyCurrent(TFileSystemEnumerator& pEnumerator, TWin32FindData& pFindData) {
  pFindData.dwFileAttributes = pEnumerator.GetAttributes();
  pFindData.ftCreationTime = pEnumerator.CreationDate();
  pFindData.ftLastAccessTime = pEnumerator.LastAccessDate();
  pFindData.ftLastWriteTime = pEnumerator.LastChangeDate();
  pFindData.nFileSize = pEnumerator.GetSize();
  pFindData.cFileName = pEnumerator.GetObjectName();
}

std::unique_ptr<TFileSystemEnumerator> OpenLiteral(const QString& pPath) {
  try {
    return TFileSystemEnumerator::CreateForObject(pPath, false);
  } catch (const EOSError& e) {
    platform::SetLastError(e.ErrorCode());
    return nullptr;
  }
}

std::unique_ptr<TFileSystemEnumerator> OpenPattern(const QString& pPath) {
  auto enumerator = std::make_unique<TFileSystemEnumerator>(pPath, 0u);
  try {
    if (enumerator->Next()) return enumerator;
    platform::SetLastError(platform::ERROR_FILE_NOT_FOUND);
  } catch (const EOSError& e) {
    platform::SetLastError(e.ErrorCode());
  }
  return nullptr;
}

}  // namespace

QString MakeLongPath(const QString& pPath) { return pPath; }

TFindHandle::TFindHandle() = default;
TFindHandle::TFindHandle(std::unique_ptr<TFileSystemEnumerator> pEnumerator) : fEnumerator(std::move(pEnumerator)) {}
TFindHandle::TFindHandle(TFindHandle&&) noexcept = default;
TFindHandle& TFindHandle::operator=(TFindHandle&&) noexcept = default;
TFindHandle::~TFindHandle() = default;

bool FindNextFile(TFindHandle& pHandle, TWin32FindData& pFindData) {
  if (!pHandle.fEnumerator) return false;
  bool found = false;
  try {
    found = pHandle.fEnumerator->Next();
  } catch (const EOSError& e) {
    platform::SetLastError(e.ErrorCode());
    return false;
  }
  if (!found) {
    platform::SetLastError(platform::ERROR_NO_MORE_FILES);
    return false;
  }
  CopyCurrent(*pHandle.fEnumerator, pFindData);
  return true;
}

TFindHandle TVantoSelectionList::FindFirstFile(const QString& pPath, TWin32FindData& pFindData) {
  pFindData = TWin32FindData();
  const QString path = MakeLongPath(pPath);
  if (path.isEmpty() || path.endsWith(QLatin1Char('/'))) {
    platform::SetLastError(platform::ERROR_FILE_NOT_FOUND);
    return TFindHandle();
  }
  std::unique_ptr<TFileSystemEnumerator> enumerator = OpenLiteral(path);
  if (!enumerator && HasWildcards(path)) enumerator = OpenPattern(path);
  if (!enumerator) return TFindHandle();
  CopyCurrent(*enumerator, pFindData);
  return TFindHandle(std::move(enumerator));
}

bool TVantoSelectionList::IsFile(const QString& pPath) {
  TWin32FindData data;
  const TFindHandle handle = FindFirstFile(pPath, data);
  return handle.IsValid() && (data.dwFileAttributes & FileAccess::FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool TVantoSelectionList::IsFolder(const QString& pPath) {
  if (IsDriveRoot(pPath)) return true;
  TWin32FindData data;
  const TFindHandle handle = FindFirstFile(pathtext::withoutTrailingSlash(pPath), data);
  return handle.IsValid() && (data.dwFileAttributes & FileAccess::FILE_ATTRIBUTE_DIRECTORY) != 0;
}

QString TVantoSelectionList::GetParentPathFromPath(const QString& pPath) {
  const QString path = pathtext::withoutTrailingSlash(pPath);
  return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

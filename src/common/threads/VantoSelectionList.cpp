/*
 * Looks paths up through the file system enumerator and, on top of that, keeps a list of ticked
 * entries with totals. Adding a path drops the entries below it and then merges a folder whose
 * children are all ticked into one entry, level by level; removing a path below a ticked folder
 * splits that folder into its other children. Folder sizes are measured by work items on the
 * global pool, tagged with the list's address, and reach the totals as signed differences.
 * Entries, totals and update counter have no lock, so use a list on the main thread, where those
 * results arrive.
 */
#include "common/threads/VantoSelectionList.h"

#include "common/files/PathDelimiters.h"
#include "common/files/VantoEnumeratorsFileSystem.h"
#include "common/files/VantoFileUtils.h"
#include "common/shell/Nuvex.h"
#include "common/shell/ShellLink.h"
#include "common/shell/ShellWin32.h"
#include "common/threads/ThreadPool.h"
#include "common/threads/VantoWorkItems.h"
#include "platform/LastError.h"
#include "platform/WinError.h"

#include <algorithm>
#include <vector>

namespace {

bool HasWildcards(const QString& pPath) {
  const QString last = pPath.mid(pPath.lastIndexOf(QLatin1Char('/')) + 1);
  return last.contains(QLatin1Char('*')) || last.contains(QLatin1Char('?'));
}

// The enumerator must already stand on an object, as it does after CreateForObject or after a Next
// that returned true.
void CopyCurrent(TFileSystemEnumerator& pEnumerator, TWin32FindData& pFindData) {
  pFindData.dwFileAttributes = pEnumerator.GetAttributes();
  pFindData.ftCreationTime = pEnumerator.CreationDate();
  pFindData.ftLastAccessTime = pEnumerator.LastAccessDate();
  pFindData.ftLastWriteTime = pEnumerator.LastChangeDate();
  pFindData.nFileSize = pEnumerator.GetSize();
  pFindData.cFileName = pEnumerator.GetObjectName();
}

// Turns the exception into the thread's last error, the only place where callers of FindFirstFile
// can learn the reason.
std::unique_ptr<TFileSystemEnumerator> OpenLiteral(const QString& pPath) {
  try {
    return TFileSystemEnumerator::CreateForObject(pPath, false);
  } catch (const EOSError& e) {
    platform::SetLastError(e.ErrorCode());
    return nullptr;
  }
}

// The returned enumerator already stands on the first match, so the next FindNextFile yields the
// second. No match is reported as ERROR_FILE_NOT_FOUND, which ChildrenOf relies on to recognise an
// empty folder.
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

// On false pFindData keeps the previous object. The last error tells the normal end
// (ERROR_NO_MORE_FILES) from a read error; an invalid handle leaves it unchanged.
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
  // Cleared first, so that a failed lookup does not leave the caller with the data of an earlier
  // one.
  pFindData = TWin32FindData();
  const QString path = MakeLongPath(pPath);
  if (path.isEmpty() || path.endsWith(QLatin1Char('/'))) {
    platform::SetLastError(platform::ERROR_FILE_NOT_FOUND);
    return TFindHandle();
  }
  std::unique_ptr<TFileSystemEnumerator> enumerator = OpenLiteral(path);
  // When the pattern is tried and fails as well, its error replaces that of the literal lookup.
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
  // Roots are answered without a lookup. Otherwise the trailing "/" has to go, because
  // FindFirstFile finds nothing for a path that ends in one.
  if (IsDriveRoot(pPath)) return true;
  TWin32FindData data;
  const TFindHandle handle = FindFirstFile(pathtext::withoutTrailingSlash(pPath), data);
  return handle.IsValid() && (data.dwFileAttributes & FileAccess::FILE_ATTRIBUTE_DIRECTORY) != 0;
}

QString TVantoSelectionList::GetParentPathFromPath(const QString& pPath) {
  const QString path = pathtext::withoutTrailingSlash(pPath);
  // "/a/b" gives "/a/" and "/a" gives "/". A name without "/" gives an empty text, which the loops
  // that climb the tree take as their end.
  return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// ---------------------------------------------------------------------------
// The selection model

namespace {

using pathtext::withTrailingSlash;
using pathtext::withoutTrailingSlash;

bool IsFolderEntry(const QString& pEntry) { return pEntry.endsWith(QLatin1String("/*")); }

// The file or folder an entry stands for ("/" for "/*").
QString ObjectOfEntry(const QString& pEntry) {
  if (!IsFolderEntry(pEntry)) return pEntry;
  const QString folder = pEntry.chopped(2);
  return folder.isEmpty() ? QStringLiteral("/") : folder;
}

// What every entry below an entry begins with; a file has nothing below it.
QString PrefixBelow(const QString& pEntry) {
  return IsFolderEntry(pEntry) ? pEntry.chopped(1) : pEntry + QLatin1Char('/');
}

QString EntryOf(const QString& pPath, bool pIsFolder) {
  return pIsFolder ? withTrailingSlash(pPath) + QLatin1Char('*') : pPath;
}

struct ChildObject {
  QString path;
  bool isFolder;
};

// The objects in a folder ("folder/"); false when it cannot be read.
bool ChildrenOf(const QString& pFolder, std::vector<ChildObject>& pChildren) {
  pChildren.clear();
  TWin32FindData data;
  TFindHandle handle = TVantoSelectionList::FindFirstFile(pFolder + QLatin1Char('*'), data);
  // The last error parts an empty folder (true, no children) from one that cannot be read (false).
  if (!handle) return platform::GetLastError() == platform::ERROR_FILE_NOT_FOUND;  // an empty folder
  do {
    // Counted as children, these would be unticked siblings and keep a folder from being complete.
    // The continue still runs the loop condition, so the search moves on.
    if (IsDotOrDotDot(data.cFileName)) continue;
    pChildren.push_back({pFolder + data.cFileName, (data.dwFileAttributes & FileAccess::FILE_ATTRIBUTE_DIRECTORY) != 0});
  } while (FindNextFile(handle, data));
  return true;
}

}  // namespace

TVantoBaseSelectionList::TVantoBaseSelectionList(QObject* aOwner) : QObject(aOwner) {}

TVantoBaseSelectionList::~TVantoBaseSelectionList() = default;

// The tag spares the work of other lists. Running items are only told to terminate and may still
// end later; the handler set in StartSizeCalculation then drops their result.
void TVantoBaseSelectionList::CancelCalculations() {
  if (TWorkerThreadPool* pool = GlobalWorkerThreadPool()) pool->TerminateWorkItems(CalculationTag());
}

void TVantoBaseSelectionList::ResetTotals() {
  fSize = 0;
  fFileCount = 0;
  fFolderCount = 0;
}

void TVantoBaseSelectionList::Clear() {
  CancelCalculations();
  // Before the entries go, because ClearEntries can run Changed, whose handler would otherwise
  // read the old totals.
  ResetTotals();
  ClearEntries();
}

void TVantoBaseSelectionList::SetPaths(const QStringList& Value) {
  BeginUpdate();
  // Has to come before the new paths are added: their calculations carry the same tag and would be
  // cancelled with the old ones.
  CancelCalculations();
  ResetTotals();
  ClearEntries();
  for (const QString& path : Value) AddPathToSelection(path);
  EndUpdate();
}

void TVantoBaseSelectionList::BeginUpdate() { ++fUpdateCount; }

void TVantoBaseSelectionList::EndUpdate() {
  if (--fUpdateCount > 0) return;
  // Also brings the counter back to 0 after an EndUpdate without its BeginUpdate.
  fUpdateCount = 0;
  if (!fChangedWhileUpdating) return;
  // Cleared before the call, so that a change made inside Changed gets a notification of its own.
  fChangedWhileUpdating = false;
  Changed();
}

// Does not look for duplicates; that is up to the caller. The inner update pair makes a lone call
// notify at once, while a call within an outer update waits for that one to end.
void TVantoBaseSelectionList::AppendEntry(const QString& Entry) {
  BeginUpdate();
  fList.append(Entry);
  fChangedWhileUpdating = true;
  EndUpdate();
}

// Index must lie in 0 to Count() - 1, here and in ReplaceEntry.
void TVantoBaseSelectionList::DeleteEntry(int Index) {
  BeginUpdate();
  fList.removeAt(Index);
  fChangedWhileUpdating = true;
  EndUpdate();
}

void TVantoBaseSelectionList::ReplaceEntry(int Index, const QString& Entry) {
  BeginUpdate();
  fList[Index] = Entry;
  fChangedWhileUpdating = true;
  EndUpdate();
}

void TVantoBaseSelectionList::ClearEntries() {
  // Nothing to remove is no change, so no notification follows.
  if (fList.isEmpty()) return;
  BeginUpdate();
  fList.clear();
  fChangedWhileUpdating = true;
  EndUpdate();
}

TVantoSelectionList::TVantoSelectionList(QObject* aOwner) : TVantoBaseSelectionList(aOwner) {}

TVantoSelectionList::~TVantoSelectionList() {
  CancelCalculations();
  // Expires the weak pointers held by handlers that are still to run, which capture this list as a
  // raw pointer. It works because those handlers run on the main thread, so destroy the list there
  // too.
  fAlive.reset();
}

void TVantoSelectionList::Changed() {
  if (fOnChange) fOnChange(this);
  if (auto* link = qobject_cast<TVantoShellLink*>(Parent()); link && !IsUpdating()) link->SmartRefresh();
}

// Both attributes must be set; a link that does not show as a folder is handled like any other
// path.
bool TVantoSelectionList::IsFolderShortcut(const QString& Path) const {
  TWin32FindData data;
  const TFindHandle handle = FindFirstFile(withoutTrailingSlash(Path), data);
  return handle && IsReparsePointAttr(data.dwFileAttributes) &&
         (data.dwFileAttributes & FileAccess::FILE_ATTRIBUTE_DIRECTORY) != 0;
}

QString TVantoSelectionList::ResolveShortcut(const QString& Path) const {
  return ResolveShellLink(withoutTrailingSlash(Path));
}

QString TVantoSelectionList::NormalizePath(const QString& Path) const {
  if (Path.isEmpty() || Path == QLatin1String(".") || Path == QLatin1String("..")) return {};
  QString path = Path;
  if (path.endsWith(QLatin1Char('*'))) path.chop(1);
  if (path.isEmpty()) return {};
  if (IsFile(path)) return path;
  if (IsFolder(path)) return EntryOf(path, true);
  return {};
}

bool TVantoSelectionList::IsAncestorSelected(const QString& Path) const {
  QString path = ObjectOfEntry(Path);
  const QString root = GetDrivePart(path);
  for (;;) {
    if (path.isEmpty() || path == root || path == QLatin1String("/")) return false;
    const QString parent = GetParentPathFromPath(path);
    if (parent.isEmpty()) return false;
    if (fList.contains(parent + QLatin1Char('*'))) return true;
    path = withoutTrailingSlash(parent);
  }
}

// Normalized must be in entry form. FromAncestor tells RemovePathFromSelection whether there is an
// entry to delete or an ancestor to split; it stays false when the path has an entry itself.
TVantoSelectionState TVantoSelectionList::StateOfPath(const QString& Normalized, bool& FromAncestor) const {
  FromAncestor = false;
  if (fList.contains(Normalized)) return ssChecked;
  if (IsAncestorSelected(Normalized)) {
    FromAncestor = true;
    return ssChecked;
  }
  // Below the path means below it element by element: "/x/a/b" is not below "/a/".
  const QString prefix = PrefixBelow(Normalized);
  for (const QString& entry : fList) {
    if (entry.startsWith(prefix)) return ssGrayed;
  }
  return ssUnChecked;
}

TVantoSelectionState TVantoSelectionList::GetSelectionState(const QString& Path) {
  if (Path.isEmpty()) return ssDisabled;
  if (IsDriveRoot(Path) && !IsDriveReady(Path)) return ssDisabled;
  QString path = Path;
  if (IsFolderShortcut(path)) {
    if (!fHandleShellLinks) return ssDisabled;
    // A folder link has no state of its own; it shows that of its target.
    path = ResolveShortcut(path);
  }
  const QString normalized = NormalizePath(path);
  if (normalized.isEmpty()) return ssDisabled;
  bool fromAncestor = false;
  return StateOfPath(normalized, fromAncestor);
}

void TVantoSelectionList::AddPathToSelection(const QString& sFQPath) {
  QString path = sFQPath;
  if (IsFolderShortcut(path)) {
    // Without link handling a folder shortcut cannot be ticked.
    if (!fHandleShellLinks) return;
    path = ResolveShortcut(path);
  }
  const QString entry = NormalizePath(path);
  if (entry.isEmpty()) return;
  bool fromAncestor = false;
  const TVantoSelectionState state = StateOfPath(entry, fromAncestor);
  // Together with the removal of the entries below, this keeps one entry from lying inside
  // another, which would count its size twice.
  if (state == ssChecked) return;
  BeginUpdate();
  if (state == ssGrayed) RemoveEntriesBelow(PrefixBelow(entry));
  if (fCalculateSelectedFiles) {
    if (IsFolderEntry(entry)) {
      StartSizeCalculation(entry, +1);
    } else {
      const qint64 size = GetFileSizeOfPath(entry);
      // A size of 0 or less adds nothing, yet the file still counts as one.
      if (size > 0) fSize += size;
      ++fFileCount;
      FireCompleted();
    }
  }
  // Must be in the list before the nested call, which then finds it below the completed folder and
  // removes it along with its siblings.
  AppendEntry(entry);
  const QString completed = CompletePathSelected(entry);
  if (completed != entry) AddPathToSelection(completed);
  EndUpdate();
}

QString TVantoSelectionList::CompletePathSelected(const QString& sFQPath) { return CompleteUpwards(sFQPath); }

// Climbs as long as all siblings of the current object are fully selected, and returns the highest
// complete folder as "folder/", or Entry unchanged if there is none.
QString TVantoSelectionList::CompleteUpwards(const QString& Entry) const {
  QString result = Entry;
  QString current = ObjectOfEntry(Entry);
  std::vector<ChildObject> children;
  for (;;) {
    if (current == QLatin1String("/")) break;
    const QString parent = GetParentPathFromPath(current);
    // The siblings in an unreadable folder are unknown, so it cannot count as complete.
    if (parent.isEmpty() || !ChildrenOf(parent, children)) break;
    bool complete = true;
    for (const ChildObject& child : children) {
      // The object climbed from counts as selected, although on the higher levels it has no entry
      // of its own.
      if (child.path == current) continue;
      if (!IsFullySelected(child.path, child.isFolder)) {
        complete = false;
        break;
      }
    }
    if (!complete) break;
    result = parent;
    current = withoutTrailingSlash(parent);
  }
  return result;
}

// A folder also counts without its own entry when everything in it is selected, checked
// recursively; this occurs, for instance, after its last unticked file was deleted on disk.
bool TVantoSelectionList::IsFullySelected(const QString& Child, bool IsFolderChild) const {
  if (fList.contains(Child)) return true;
  if (!IsFolderChild) return false;
  if (fList.contains(EntryOf(Child, true))) return true;
  // Nothing selected below it: no need to look at the folder itself.
  const QString prefix = withTrailingSlash(Child);
  if (std::none_of(fList.begin(), fList.end(), [&](const QString& e) { return e.startsWith(prefix); })) return false;
  std::vector<ChildObject> children;
  // An empty or unreadable folder is selected only through an entry of its own or an ancestor's,
  // not by having no unticked child.
  if (!ChildrenOf(prefix, children) || children.empty()) return false;
  for (const ChildObject& child : children) {
    if (!IsFullySelected(child.path, child.isFolder)) return false;
  }
  return true;
}

void TVantoSelectionList::RemoveEntriesBelow(const QString& Folder) {
  BeginUpdate();
  // Backwards, because DeleteEntry shifts the entries behind the deleted one.
  for (int i = Count() - 1; i >= 0; --i) {
    const QString entry = fList.at(i);
    if (!entry.startsWith(Folder)) continue;
    DeleteEntry(i);
    StartSizeCalculation(entry, -1);
  }
  EndUpdate();
}

int TVantoSelectionList::ExpandAncestors(const QString& Path) {
  int levels = 0;
  QString child = ObjectOfEntry(Path);
  std::vector<ChildObject> children;
  while (child != QLatin1String("/")) {
    const QString parent = GetParentPathFromPath(child);
    if (parent.isEmpty()) break;
    ChildrenOf(parent, children);
    for (const ChildObject& other : children) {
      // Appended directly and not through AddPathToSelection: the sizes of the siblings are
      // already in the totals and must not be measured again.
      if (other.path != child) AppendEntry(EntryOf(other.path, other.isFolder));
    }
    ++levels;
    const int selected = static_cast<int>(fList.indexOf(parent + QLatin1Char('*')));
    if (selected >= 0) {
      DeleteEntry(selected);
      break;
    }
    child = withoutTrailingSlash(parent);
  }
  return levels;
}

void TVantoSelectionList::RemovePathFromSelection(const QString& sFQPath) {
  QString path = sFQPath;
  if (IsFolderShortcut(path)) {
    if (!fHandleShellLinks) return;
    path = ResolveShortcut(path);
  }
  const QString entry = NormalizePath(path);
  if (entry.isEmpty()) return;
  bool fromAncestor = false;
  const TVantoSelectionState state = StateOfPath(entry, fromAncestor);
  if (state == ssUnChecked) return;
  BeginUpdate();
  if (state == ssChecked && fromAncestor) {
    // The ancestors' totals stay, less the folders that are no longer whole
    // and less the removed path.
    const int levels = ExpandAncestors(entry);
    // In the example at ExpandAncestors this takes off 2, for "/a/b" and "/a".
    if (fCalculateSelectedFiles) fFolderCount -= levels;
    StartSizeCalculation(entry, -1);
  } else if (state == ssChecked) {
    // The index is valid: StateOfPath reports ssChecked without an ancestor only when the list
    // contains the entry.
    DeleteEntry(static_cast<int>(fList.indexOf(entry)));
    StartSizeCalculation(entry, -1);
  } else {
    RemoveEntriesBelow(PrefixBelow(entry));
  }
  if (fList.isEmpty()) {
    // Nothing is left to measure, so the subtractions started just above are cancelled as well and
    // the totals set to 0 directly.
    CancelCalculations();
    ResetTotals();
  }
  EndUpdate();
}

void TVantoSelectionList::Clear() {
  // Like the base: a calculation still running must not add to the next selection.
  TVantoBaseSelectionList::Clear();
}

void TVantoSelectionList::PathWasRenamed(const QString& pOldPath, const QString& pNewPath) {
  const QString oldPath = withoutTrailingSlash(pOldPath);
  const QString newPath = withoutTrailingSlash(pNewPath);
  if (oldPath.isEmpty()) return;
  BeginUpdate();
  for (int i = 0; i < Count(); ++i) {
    const QString entry = fList.at(i);
    if (withoutTrailingSlash(entry) == oldPath) ReplaceEntry(i, newPath);
    else if (entry.startsWith(withTrailingSlash(oldPath))) ReplaceEntry(i, newPath + entry.mid(oldPath.size()));
  }
  EndUpdate();
}

bool TVantoSelectionList::DifferentDrives() const {
  if (Count() < 2) return false;
  const QString first = GetDrivePart(ObjectOfEntry(fList.first()));
  return std::any_of(fList.begin(), fList.end(), [&](const QString& e) { return GetDrivePart(ObjectOfEntry(e)) != first; });
}

// Not the opposite of IsUNCPathSelected: a mixed list gives true for both, an empty one false for
// both.
bool TVantoSelectionList::IsLocalPathSelected() const {
  return std::any_of(fList.begin(), fList.end(), [](const QString& e) { return !IsNetworkPath(ObjectOfEntry(e)); });
}

bool TVantoSelectionList::IsUNCPathSelected() const {
  return std::any_of(fList.begin(), fList.end(), [](const QString& e) { return IsNetworkPath(ObjectOfEntry(e)); });
}

void TVantoSelectionList::FireCompleted() {
  if (fOnCompletedCalculateFiles) fOnCompletedCalculateFiles(this);
}

// Factor is +1 to add the measured object to the totals and -1 to take it off. Without a pool the
// totals stay unchanged.
void TVantoSelectionList::StartSizeCalculation(const QString& Entry, int Factor) {
  if (!fCalculateSelectedFiles) return;
  TWorkerThreadPool* pool = GlobalWorkerThreadPool();
  if (!pool) return;
  auto item = std::make_shared<TVantoFolderSizeWorkItem>(ObjectOfEntry(Entry), true, fFollowReparsePoint);
  item->SetFactor(Factor);
  item->SetTag(CalculationTag());
  // The item can outlive the list, so the handler needs a way to notice that without keeping the
  // list's flag alive.
  const std::weak_ptr<bool> alive = fAlive;
  item->SetOnTerminate([this, alive](TBasicWorkItem* Sender) {
    // Runs on the main thread; the list may have gone or cancelled it meanwhile.
    if (alive.expired() || Sender->TerminateRequested()) return;
    SizeCalculated(static_cast<TVantoFolderSizeWorkItem&>(*Sender));
  });
  // Factor, tag and handler are set before this, since a worker may take the item at once.
  pool->AddWorkItem(item);
}

void TVantoSelectionList::SizeCalculated(TVantoFolderSizeWorkItem& Item) {
  // Results may arrive in any order: +30 and -10 end at 20 either way. In between a total can be
  // negative, which its getter reads as 0.
  fSize += Item.Factor() * Item.Size();
  fFileCount += Item.Factor() * Item.FileCount();
  fFolderCount += Item.Factor() * Item.FolderCount();
  FireCompleted();
  if (fList.isEmpty()) ResetTotals();
}

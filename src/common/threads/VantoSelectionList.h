#pragma once
// The program's one way to look a path up in the file system, with the
// Windows find-record shape: a search handle that closes itself and yields
// the matching objects with their attributes in the Windows form.

#include "common/files/VantoFileTime.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TFileSystemEnumerator;

// The long-path form of a path. POSIX paths have no length prefix, so every
// path is its own long form.
QString MakeLongPath(const QString& pPath);

struct TWin32FindData {
  quint32 dwFileAttributes = 0;
  FILETIME ftCreationTime{};
  FILETIME ftLastAccessTime{};
  FILETIME ftLastWriteTime{};
  qint64 nFileSize = 0;
  QString cFileName;
};

// An open search; invalid when nothing was found. Closing happens when the
// handle goes out of scope.
class TFindHandle {
 public:
  TFindHandle();
  explicit TFindHandle(std::unique_ptr<TFileSystemEnumerator> pEnumerator);
  TFindHandle(TFindHandle&&) noexcept;
  TFindHandle& operator=(TFindHandle&&) noexcept;
  ~TFindHandle();

  bool IsValid() const { return fEnumerator != nullptr; }
  explicit operator bool() const { return IsValid(); }

 private:
  friend bool FindNextFile(TFindHandle& pHandle, TWin32FindData& pFindData);
  std::unique_ptr<TFileSystemEnumerator> fEnumerator;
};

// The next object of the search; false at its end (or for an invalid handle).
bool FindNextFile(TFindHandle& pHandle, TWin32FindData& pFindData);

enum TVantoSelectionState { ssUnused = 0, ssDisabled = 1, ssChecked = 2, ssUnChecked = 3, ssGrayed = 4 };

class TVantoFolderSizeWorkItem;

// A model of ticked files and folders with running totals. An entry is a
// file path or a folder path followed by "/*", which stands for the folder
// with everything in it.
class TVantoBaseSelectionList : public QObject {
  Q_OBJECT

 public:
  explicit TVantoBaseSelectionList(QObject* aOwner = nullptr);
  ~TVantoBaseSelectionList() override;

  // The owner: the component that created the list or took it over.
  QObject* Parent() const { return parent(); }
  QStringList Paths() const { return fList; }
  virtual void SetPaths(const QStringList& Value);
  int Count() const { return static_cast<int>(fList.size()); }
  QString GetItem(int Index) const { return fList.at(Index); }
  // Each total reads 0 while it is negative.
  qint64 Size() const { return fSize < 0 ? 0 : fSize; }
  int FileCount() const { return fFileCount < 0 ? 0 : fFileCount; }
  int FolderCount() const { return fFolderCount < 0 ? 0 : fFolderCount; }
  void Assign(const TVantoBaseSelectionList& Source) { SetPaths(Source.Paths()); }

  virtual TVantoSelectionState GetSelectionState(const QString& Path) = 0;
  virtual void AddPathToSelection(const QString& sFQPath) = 0;
  virtual void RemovePathFromSelection(const QString& sFQPath) = 0;
  // Cancels the list's size calculations, resets the totals and empties it.
  virtual void Clear();
  virtual QString CompletePathSelected(const QString& sFQPath) = 0;

 protected:
  // The tag of this list's size calculations.
  quintptr CalculationTag() const { return reinterpret_cast<quintptr>(this); }
  // Cancels the size calculations of this list on the program's pool.
  void CancelCalculations();
  void ResetTotals();
  // Changes of the entries; one change notification per outermost update.
  void BeginUpdate();
  void EndUpdate();
  void AppendEntry(const QString& Entry);
  void DeleteEntry(int Index);
  void ReplaceEntry(int Index, const QString& Entry);
  void ClearEntries();
  bool IsUpdating() const { return fUpdateCount > 0; }
  virtual void Changed() {}

  QStringList fList;
  qint64 fSize = 0;
  int fFileCount = 0;
  int fFolderCount = 0;

 private:
  int fUpdateCount = 0;
  bool fChangedWhileUpdating = false;
};

class TVantoSelectionList : public TVantoBaseSelectionList {
  Q_OBJECT

 public:
  using TNotifyEvent = std::function<void(TVantoSelectionList* Sender)>;

  explicit TVantoSelectionList(QObject* aOwner = nullptr);
  // Cancels the list's size calculations.
  ~TVantoSelectionList() override;

  // Looks pPath up: the object of that literal name, or, when there is none
  // and the last element holds "*" or "?", the first object matching it as a
  // pattern (Linux names may hold those characters). A path ending in "/"
  // names no object. Fills pFindData from the first object found; the
  // thread's last error holds the reason when the handle is invalid.
  static TFindHandle FindFirstFile(const QString& pPath, TWin32FindData& pFindData);
  // An object of that exact path that is not a folder.
  static bool IsFile(const QString& pPath);
  // A drive or share root, or a folder found under the path without its
  // trailing "/".
  static bool IsFolder(const QString& pPath);
  // The folder part, with trailing "/", of the path without its own trailing "/".
  static QString GetParentPathFromPath(const QString& pPath);

  TVantoSelectionState GetSelectionState(const QString& Path) override;
  TVantoSelectionState IsPathSelected(const QString& Path) { return GetSelectionState(Path); }
  void AddPathToSelection(const QString& sFQPath) override;
  void RemovePathFromSelection(const QString& sFQPath) override;
  void Clear() override;
  QString CompletePathSelected(const QString& sFQPath) override;
  void PathWasRenamed(const QString& pOldPath, const QString& pNewPath);

  // More than one entry, on more than one mount point.
  bool DifferentDrives() const;
  // Some entry is on a local file system.
  bool IsLocalPathSelected() const;
  // Some entry is a network path.
  bool IsUNCPathSelected() const;

  bool HandleShellLinks() const { return fHandleShellLinks; }
  void SetHandleShellLinks(bool Value) { fHandleShellLinks = Value; }
  bool CalculateSelectedFiles() const { return fCalculateSelectedFiles; }
  void SetCalculateSelectedFiles(bool Value) { fCalculateSelectedFiles = Value; }
  bool FollowReparsePoint() const { return fFollowReparsePoint; }
  void SetFollowReparsePoint(bool Value) { fFollowReparsePoint = Value; }
  void SetOnChange(TNotifyEvent Handler) { fOnChange = std::move(Handler); }
  // Fired on the main thread whenever a size calculation has reached the totals.
  void SetOnCompletedCalculateFiles(TNotifyEvent Handler) { fOnCompletedCalculateFiles = std::move(Handler); }

 protected:
  void Changed() override;
  // Entries for every other child of each selected ancestor, from the path's
  // folder up to the ancestor that is an entry; returns how many levels.
  int ExpandAncestors(const QString& Path);
  // The entry form of a path ("folder/*" for a folder); empty when the path
  // names nothing that can be selected.
  QString NormalizePath(const QString& Path) const;
  bool IsAncestorSelected(const QString& Path) const;
  TVantoSelectionState StateOfPath(const QString& Normalized, bool& FromAncestor) const;
  void RemoveEntriesBelow(const QString& Folder);
  bool IsFullySelected(const QString& Child, bool IsFolderChild) const;
  QString CompleteUpwards(const QString& Entry) const;

 private:
  bool IsFolderShortcut(const QString& Path) const;
  QString ResolveShortcut(const QString& Path) const;
  void StartSizeCalculation(const QString& Entry, int Factor);
  void SizeCalculated(TVantoFolderSizeWorkItem& Item);
  void FireCompleted();

  bool fHandleShellLinks = true;
  bool fCalculateSelectedFiles = true;
  bool fFollowReparsePoint = false;
  TNotifyEvent fOnChange;
  TNotifyEvent fOnCompletedCalculateFiles;
  std::shared_ptr<bool> fAlive = std::make_shared<bool>(true);
};

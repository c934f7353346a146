#pragma once
// Work items for the worker pool: the size, file count and folder count of a
// folder tree.

#include "common/threads/ThreadPool.h"

#include <QString>

#include <set>
#include <utility>

// What a symbolic link points to, resolved against the link's own folder
// and cleaned ("." and ".." removed); empty when Path is no link.
QString GetReparsePointTarget(const QString& Path);

class TVantoFolderSizeWorkItem : public TBasicWorkItem {
 public:
  TVantoFolderSizeWorkItem(const QString& RootPath, bool Recursive, bool aFollowReparsePoints);

  // Adds up the tree below Path. Symbolic links are followed only when asked
  // (or inside a folder reached through one), and never to a target inside
  // the tree; every folder is counted once, however many ways lead to it.
  // Folders that cannot be read count, without their content. A terminate
  // request stops the walk and keeps what was counted so far.
  void DoWork() override;

  // Kept for the caller (+1 adds the totals, -1 subtracts them).
  int Factor() const { return fFactor.load(); }
  void SetFactor(int Value) { fFactor = Value; }
  QString Path() const;
  qint64 Size() const { return fSize.load(); }
  int FileCount() const { return fFileCount.load(); }
  int FolderCount() const { return fFolderCount.load(); }

 private:
  void ScanFolder(const QString& Folder, bool IsParentFolderReparsePoint);
  // False when the folder (by device and inode) was met before.
  bool FirstVisit(const QString& Folder);

  std::atomic<int> fFactor{1};
  const QString fRootPath;
  mutable std::mutex fPathLock;
  QString fPath;
  std::atomic<qint64> fSize{0};
  std::atomic<int> fFileCount{0};
  std::atomic<int> fFolderCount{0};
  const bool fRecursive;
  const bool fFollowReparsePoints;
  std::set<std::pair<quint64, quint64>> fVisited;  // used by DoWork only
};

#pragma once
// The program's one way to look a path up in the file system, with the
// Windows find-record shape: a search handle that closes itself and yields
// the matching objects with their attributes in the Windows form.

#include "common/files/VantoFileTime.h"

#include <QString>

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

class TVantoSelectionList {
 public:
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
};

#pragma once
// The walk of one folder level, or the look at one single object, with the
// attributes of each object in the Windows form:
//   read-only 0x1  no write permission bit set
//   hidden    0x2  the name begins with "."
//   folder    0x10 a folder, or a symbolic link to one
//   sparse    0x200 fewer blocks on disk than the size needs
//   link      0x400 a symbolic link
// Symbolic links are reported, never followed, except into sub-folders that
// GetEnumerator opens by the link rules of CanDescend.

#include "common/files/VantoEnumeratorsBase.h"

#include <QString>

#include <memory>

enum THierachicalEnumeratorOption : quint32 { heoFollowLinks = 0x1, heoTrackHardLinksAndADS = 0x2 };
using THierachicalEnumeratorOptions = quint32;

class TFileSystemEnumerator : public IHierarchicalEnumerator {
 public:
  // Walks pPath: a folder (with or without trailing "/"), a pattern with "*"
  // or "?" in its last element, or a single object. An empty path raises
  // EInvalidParmeterException. Nothing touches the disk before Next.
  TFileSystemEnumerator(const QString& pPath, THierachicalEnumeratorOptions pOptions);
  ~TFileSystemEnumerator() override;
  TFileSystemEnumerator(const TFileSystemEnumerator&) = delete;
  TFileSystemEnumerator& operator=(const TFileSystemEnumerator&) = delete;

  // The single object pPath, its name taken literally ("*" and "?"
  // included), current at once; a missing one raises
  // EVantoOSError (2 or 3).
  static std::unique_ptr<TFileSystemEnumerator> CreateForObject(const QString& pPath, bool pTrackHardLinksAndADS);

  // A walk that cannot start raises EVantoOSError with its code.
  bool Next() override;
  void Reset() override;
  QString GetOwner() override;
  quint32 GetAttributes() override { return attributes_; }
  std::shared_ptr<IHierarchicalEnumerator> GetEnumerator() override;
  QString GetEnumeratedPath() override { return enumeratedPath_; }
  qint64 GetSize() override { return size_; }
  QString GetObjectName() override { return name_; }
  QString GetFullPath() override;
  QString GetDisplayName() override { return name_; }
  bool IsCompressed() override { return (attributes_ & 0xA00u) != 0; }
  bool IsFolder() override { return (attributes_ & 0x10u) != 0; }
  bool IsLink() override;
  bool IsHidden() override { return (attributes_ & 0x2u) != 0; }
  bool IsReadOnly() override { return (attributes_ & 0x1u) != 0; }
  FILETIME LastAccessDate() override { return lastAccess_; }
  FILETIME LastChangeDate() override { return lastChange_; }
  FILETIME CreationDate() override { return creation_; }
  int GetImageIndex() override;
  TVantoSystemImageList* GetImageList() override;

  std::shared_ptr<IHierarchicalEnumerator> Clone() const;
  // Whether GetEnumerator may open the current folder: always for a real
  // folder; a link only when links are followed and its target neither lies
  // inside the walk's root nor holds it.
  virtual bool CanDescend();

 private:
  void open();
  void close();
  bool readNext();
  bool fill(const QString& fullPath, const QString& name);

  QString enumeratedPath_;
  void* dir_ = nullptr;   // DIR*, open while a folder is walked
  bool searchOpen_ = false;
  THierachicalEnumeratorOptions options_;
  int followState_ = 2;   // 2 undecided, 1 reached without a link, 0 through a link or following links
  int lastError_ = 0;
  QString rootPath_;
  QString fullPathCache_;
  bool singleObject_ = false;
  bool singleReturned_ = false;
  QString namePattern_;   // the last element of a wildcard path

  QString name_;
  quint32 attributes_ = 0;
  FILETIME creation_{};
  FILETIME lastAccess_{};
  FILETIME lastChange_{};
  qint64 size_ = 0;
};

#pragma once
// A walk through a hierarchy of objects (folders and files), one level at a
// time; a folder hands out the walk of its own level.

#include "common/files/VantoFileTime.h"

#include <QString>

#include <memory>

class TVantoSystemImageList;

class IHierarchicalEnumerator {
 public:
  virtual ~IHierarchicalEnumerator() = default;

  // Moves to the next object; false at the end. A further call starts over.
  virtual bool Next() = 0;
  virtual void Reset() = 0;
  virtual QString GetOwner() = 0;
  virtual quint32 GetAttributes() = 0;
  // The walk of the current folder, or none.
  virtual std::shared_ptr<IHierarchicalEnumerator> GetEnumerator() = 0;
  virtual QString GetEnumeratedPath() = 0;
  virtual qint64 GetSize() = 0;
  virtual QString GetObjectName() = 0;
  virtual QString GetFullPath() = 0;
  virtual QString GetDisplayName() = 0;
  virtual bool IsCompressed() = 0;
  virtual bool IsFolder() = 0;
  virtual bool IsLink() = 0;
  virtual bool IsHidden() = 0;
  virtual bool IsReadOnly() = 0;
  virtual FILETIME LastAccessDate() = 0;
  virtual FILETIME LastChangeDate() = 0;
  virtual FILETIME CreationDate() = 0;
  virtual int GetImageIndex() = 0;
  virtual TVantoSystemImageList* GetImageList() = 0;
};

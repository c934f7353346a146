#pragma once
// The system image list: one process-wide cache of the icons of file types,
// folders and shell places, looked up through the icon theme (by MIME type)
// and Qt's file icon provider. Indexes are positions in that shared cache and
// stay valid for the whole run; -1 means no icon.

#include "common/shell/ShellWin32.h"

#include <QIcon>
#include <QObject>
#include <QPixmap>
#include <QString>

enum TVantoImageListSize : int { si_small = 0, si_large = 1, si_extralarge = 2, si_jumbo = 3 };

class TVantoSystemImageList {
 public:
  explicit TVantoSystemImageList(QObject* pOwner);

  TVantoImageListSize Size() const { return size_; }
  void SetSize(TVantoImageListSize pSize) { size_ = pSize; }
  // The edge length in pixels of a size: 16, 32, 48 or 256.
  static int PixelSize(TVantoImageListSize pSize);

  int GetIndexFromItemIdList(const PItemIdList& pAbsoluteItemIdList, TVantoImageListSize pSize, bool pOpened);
  // The icon of the file or folder itself; for a missing one that of its
  // extension (opened).
  int GetIndexFromFileName(const QString& pFileName, TVantoImageListSize pSize, bool pOpened);
  // The folder icon for a path ending with "/" or a bare "//server[/share]",
  // else the icon of its extension.
  int GetIndexFromPathByExt(const QString& pPath, TVantoImageListSize pSize, bool pOpened);
  int GetIndexFromExtension(const QString& pExtension, TVantoImageListSize pSize, bool pOpened);
  // The folder icon, computed once for the whole run.
  int GetFolderIconNumber(bool pOpened);

  // The name whose icon GetIndexFromExtension looks up ("test" + ".ext").
  static QString DummyNameForExtension(const QString& pExtension);

  int Count() const;
  QIcon Icon(int pIndex) const;
  // The icon at this list's size; a null pixmap for a bad index.
  QPixmap Pixmap(int pIndex) const;

 private:
  TVantoImageListSize size_ = si_small;
};

#pragma once
// A shell browser that stands on one folder of the shell's places (a folder
// of the file system, the network, or a virtual place such as the drives) and
// one object in it, and turns between paths, item id lists and names. The
// folder dialog asks it for a usable path or name of a selected place.

#include "common/shell/Nuvex.h"
#include "common/shell/ShellWin32.h"

#include <QString>
#include <QStringList>

class TNuvex {
 public:
  TNuvex() = default;

  // The current folder as an absolute list; setting it switches folders and
  // selects no object. A list that names no folder raises ENuvexError.
  PItemIdList FolderIdList() const { return CopyItemIdList(fFolderIdList); }
  void SetFolderIdList(const PItemIdList& pList);
  // The selected object as a list relative to the folder; none when none.
  PItemIdList ItemIdList() const { return CopyItemIdList(fItemIdList); }
  void SetItemIdList(const PItemIdList& pList);
  // Folder and object in one list. Setting it splits off the last item as
  // the object; the empty list selects the desktop.
  PItemIdList AbsoluteItemIdList();
  void SetAbsoluteItemIdList(const PItemIdList& pList);
  // The current folder becomes the selected object of its parent.
  bool SelectParent();

  // The folder's path with a trailing "/", empty for a place without one.
  QString Folder();
  // Switches to the folder of a path; an unknown path raises ENuvexError.
  void SetFolder(const QString& pPath);
  // The selected object's name: its file name, a drive root's whole path, or
  // a network server's remote name ("//server").
  QString ObjectName();
  // Selects an object by name (in the current folder) or by path.
  void SetObjectName(const QString& pName);
  // The object's display name (in-folder form when asked); its name when
  // there is none.
  QString GetShellObjectName(bool pInFolderName);

  bool IsFolder();
  bool IsDrive();
  // The next object of the folder that passes the filter; false at the end.
  bool Next();

  // File masks separated by ";"; "*" when there are none.
  QString Filter() const;
  void SetFilter(const QString& pFilter);
  bool FileSystemOnly() const { return fFileSystemOnly; }
  void SetFileSystemOnly(bool pValue) { fFileSystemOnly = pValue; }
  bool ShowErrorMessages() const { return fShowErrorMessages; }
  void SetShowErrorMessages(bool pValue) { fShowErrorMessages = pValue; }
  // The kind of the current folder; setting switches to the kind's folder
  // (failures leave the object unchanged).
  TVantoShellFolder SpecialFolder();
  void SetSpecialFolder(TVantoShellFolder pKind);
  TVantoShellFolder SpecialObject();
  void SetSpecialObject(TVantoShellFolder pKind);
  QString Version() const { return QStringLiteral("TNuvex V7.0.3.515"); }

 private:
  QString objectPath();
  QStringList childrenOfFolder() const;
  void selectObject(const PItemIdList& pRelative);

  QString fDirectory;
  bool fDirectoryUpToDate = false;
  PItemIdList fFolderIdList;
  PItemIdList fItemIdList;
  PItemIdList fAbsoluteIdList;
  bool fEnumerating = false;
  QStringList fPending;  // objects of the running enumeration
  bool fFileSystemOnly = false;
  QStringList fFilter;
  bool fShowErrorMessages = true;
  TVantoShellFolder fSpecialFolder = SF_INVALID;
};

#pragma once
// Shell helpers: item id lists over our own path-list type, the folders of
// the special kinds as lists, shortcut targets, file masks, and the
// redirection pair that Linux has no use for.
//
// An item id list is a chain of items, each a 16-bit byte size (itself
// included) followed by the item's name in UTF-16, ended by a 16-bit zero.
// The desktop is the empty list. A file-system path "/a/b" is the items "/",
// "a", "b"; the network "//server/share" is "::SF_NETWORK", "server",
// "share"; a virtual folder is the single item "::" + its kind's name. A null
// QByteArray stands for "no list".

#include "common/shell/Nuvex.h"
#include "platform/WinError.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <set>

class QWidget;

using PItemIdList = QByteArray;
using TVantoShellFolders = std::set<TVantoShellFolder>;

using platform::GetSystemErrorText;

// Item id lists.
PItemIdList AllocItemIdList(int pSize);  // zero-filled, so an empty list
int GetItemIdListSize(const PItemIdList& pList);   // bytes with terminator; 0 for none
int GetItemIdListCount(const PItemIdList& pList);  // items; 0 for none
PItemIdList ConcatItemIdLists(const PItemIdList& pFirst, const PItemIdList& pSecond);
PItemIdList CopyItemIdList(const PItemIdList& pList);
PItemIdList GetItemIdListItem(const PItemIdList& pList, int pIndex);  // none past the end
PItemIdList TruncateItemIdList(const PItemIdList& pList, int pCount);
// The list of item names, and back.
PItemIdList ItemIdListFromNames(const QStringList& pNames);
QStringList ItemIdListNames(const PItemIdList& pList);
bool SameItemIdList(const PItemIdList& a, const PItemIdList& b);

// Parses pPath inside pFolder (none: the desktop) into a list relative to
// that folder. An empty path gives the drives folder. A local path must
// exist; on failure the result is none and the thread's last error holds
// the code.
PItemIdList PathToItemIdList(const PItemIdList& pFolder, const QString& pPath);
// The file-system path of an absolute list; empty for a virtual item.
QString GetPathFromItemIdList(const PItemIdList& pList);
// "//server" for the list of a network server; empty otherwise.
QString GetNetworkRemoteName(const PItemIdList& pFolder, const PItemIdList& pList);
bool IsNetworkItemIdList(const PItemIdList& pList);

// Special folders as lists.
PItemIdList GetSpecialFolderIdList(TVantoShellFolder pKind);
// The first kind from SF_BITBUCKET on whose list equals pList (within
// pKinds, all when empty); SF_FILESYSTEMFOLDER when none does.
TVantoShellFolder GetSpecialFolderOfIdList(const PItemIdList& pList, const TVantoShellFolders& pKinds = {});

// The target of a shortcut: a symbolic link's target, or what a desktop
// entry opens (its URL or program). Empty on any failure.
QString GetShellLinkTarget(const QString& pShortcutFile);
QString ResolveShellLink(const QString& pShortcutFile);

// Wildcard match of a name against a mask ("*", "?"; several masks separated
// by ";"; letters without case; "*.*" matches names without a dot too).
bool PathMatchSpec(const QString& pName, const QString& pSpec);
bool MatchesFileMask(const QString& pName, const QString& pMask);

// No file-system redirection exists on Linux: disabling reports that it was
// not off before, reverting does nothing.
bool DisableWow64Redirection();
bool RevertWow64Redirection(bool pOldState);

// The program's main window, else none.
QWidget* GetMainWindowHandle();

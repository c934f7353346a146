/*
 * Holds a position in the shell as two item id lists, an absolute one for the folder and a
 * relative one for the object, and derives paths, names and kinds from them on request. Setters by
 * path, name or kind turn their input into a list and end in SetFolderIdList, selectObject or
 * both. Between them these two clear what was derived from the former lists: the joined list, the
 * directory text and the special kind. Next walks child names taken at its first call and selects
 * each child before testing it.
 */
#include "common/shell/NuvexShellObject.h"

#include "common/files/VantoPathUtils.h"
#include "platform/LastError.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString kNetworkItem = QStringLiteral("::SF_NETWORK");
const QString kDrivesItem = QStringLiteral("::SF_DRIVES");

QString displayNameOfPlace(const QString& item) {
  static const struct {
    const char* item;
    const char* name;
  } names[] = {{"::SF_NETWORK", "Network"}, {"::SF_DRIVES", "Computer"},      {"::SF_BITBUCKET", "Trash"},
               {"::SF_PRINTERS", "Printers"}, {"::SF_CONTROLS", "Settings"}, {"::SF_INTERNET", "Internet"}};
  for (const auto& n : names) {
    if (item == QLatin1String(n.item)) return QString::fromLatin1(n.name);
  }
  return {};
}

}  // namespace

void TNuvex::SetFolderIdList(const PItemIdList& pList) {
  // Setting the folder already in use only restarts the enumeration; the selected object and the
  // stored directory stay.
  if (!pList.isNull() && SameItemIdList(pList, fFolderIdList)) {
    fEnumerating = false;
    fPending.clear();
    return;
  }
  fSpecialFolder = SF_INVALID;
  PItemIdList folder;
  if (!pList.isNull()) {
    folder = CopyItemIdList(pList);
    const QStringList names = ItemIdListNames(folder);
    // Only a list that begins with "/" is checked on disk. The check comes before the lists are
    // assigned, so a throw leaves the present folder and object in place.
    if (!names.isEmpty() && names.first() == QLatin1String("/")) {
      const QString path = GetPathFromItemIdList(folder);
      if (!QFileInfo(path).isDir()) {
        const int code = QFileInfo::exists(path) ? int(platform::ERROR_DIRECTORY) : int(platform::ERROR_PATH_NOT_FOUND);
        throw ENuvexError(QStringLiteral("Nuvex.SetFolderIDList: Desktop.BindToObject: Could not get IShellFolder interface. (%1)")
                              .arg(GetSystemErrorText(code)));
      }
    }
  }
  fFolderIdList = folder;
  fItemIdList = PItemIdList();
  fAbsoluteIdList = PItemIdList();
  fEnumerating = false;
  fPending.clear();
  fDirectoryUpToDate = false;
}

void TNuvex::SetItemIdList(const PItemIdList& pList) { selectObject(CopyItemIdList(pList)); }

void TNuvex::selectObject(const PItemIdList& pRelative) {
  fItemIdList = pRelative;
  fAbsoluteIdList = PItemIdList();
}

PItemIdList TNuvex::AbsoluteItemIdList() {
  // Built on demand and kept until the folder or object changes. With no object selected the
  // result is the folder's own list; with no folder it is null.
  if (fAbsoluteIdList.isNull() && !fFolderIdList.isNull()) fAbsoluteIdList = ConcatItemIdLists(fFolderIdList, fItemIdList);
  return fAbsoluteIdList;
}

void TNuvex::SetAbsoluteItemIdList(const PItemIdList& pList) {
  const int count = GetItemIdListCount(pList);
  if (pList.isNull() || count == 0) {
    SetSpecialFolder(SF_DESKTOP);
    return;
  }
  // For the items "/", "home", "u" the count is 3: the first two become the folder and "u" the
  // object. The folder goes first because a switch clears the selection.
  SetFolderIdList(TruncateItemIdList(pList, count - 1));
  selectObject(GetItemIdListItem(pList, count - 1));
}

bool TNuvex::SelectParent() {
  // The folder's list is read as folder plus object, so its last item becomes the selection. The
  // desktop's empty list has no last item and leads back to the desktop.
  SetAbsoluteItemIdList(FolderIdList());
  return true;
}

QString TNuvex::Folder() {
  if (!fDirectoryUpToDate) {
    QString path = GetPathFromItemIdList(fFolderIdList);
    // Two items with a path mean a directory straight below the root, such as "/bin"; if that is a
    // symbolic link, its target is reported instead.
    if (GetItemIdListCount(fFolderIdList) == 2 && !path.isEmpty()) {
      const QString target = ResolveShellLink(path);
      if (!target.isEmpty()) path = target;
    }
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
    fDirectory = path;
    fDirectoryUpToDate = true;
  }
  return fDirectory;
}

void TNuvex::SetFolder(const QString& pPath) {
  if (!pPath.isEmpty() && SamePath(pPath, Folder()) && !fFolderIdList.isNull()) return;
  const PItemIdList list = PathToItemIdList(PItemIdList(), pPath);
  if (list.isNull()) throw ENuvexError(GetSystemErrorText(platform::ERROR_PATH_NOT_FOUND) + QStringLiteral("\r\n") + pPath);
  SetFolderIdList(list);
  // Must follow SetFolderIdList, which marks the directory as out of date on a switch. The
  // caller's spelling of the path is kept; an empty pPath is left for Folder() to work out.
  fDirectory = pPath.isEmpty() || pPath.endsWith(QLatin1Char('/')) ? pPath : pPath + QLatin1Char('/');
  fDirectoryUpToDate = !pPath.isEmpty();
}

QString TNuvex::objectPath() { return GetPathFromItemIdList(AbsoluteItemIdList()); }

QString TNuvex::ObjectName() {
  if (fFolderIdList.isNull() || fItemIdList.isNull()) return {};
  const QString path = objectPath();
  if (GetItemIdListCount(AbsoluteItemIdList()) == 0) return {};
  // A root is returned whole because its file name would be empty.
  if (!path.isEmpty()) return IsDriveRoot(path) ? path : QFileInfo(path).fileName();
  return GetNetworkRemoteName(fFolderIdList, fItemIdList);
}

void TNuvex::SetObjectName(const QString& pName) {
  if (pName.isEmpty()) {
    selectObject(PItemIdList());
    return;
  }
  QString name = pName;
  if (name.size() > 1 && name.endsWith(QLatin1Char('/'))) name.chop(1);
  if (!name.contains(QLatin1Char('/'))) {
    PItemIdList relative = PathToItemIdList(fFolderIdList, name);
    if (relative.isNull()) {
      // Places have no path, so they are looked up among the folder's children by item or display
      // name: on the desktop "computer" selects "::SF_DRIVES".
      for (const QString& child : childrenOfFolder()) {
        const QString shown = displayNameOfPlace(child);
        if (child.compare(name, Qt::CaseInsensitive) == 0 || (!shown.isEmpty() && shown.compare(name, Qt::CaseInsensitive) == 0)) {
          relative = ItemIdListFromNames({child});
          break;
        }
      }
    }
    if (relative.isNull())
      throw ENuvexError(QStringLiteral("Error! Cannot find Object \"%1\" in Folder \"%2\"").arg(name, Folder()));
    selectObject(relative);
    return;
  }
  if (IsDriveRoot(name)) {
    SetFolder(name);
    // Reading the list of "/" as folder plus object makes the desktop the folder and "/" the
    // selected object.
    SelectParent();
    return;
  }
  SetFolder(TPath::ExtractFilePath(name));
  // The rest holds no slash, so the second call cannot come back to this point.
  SetObjectName(name.mid(name.lastIndexOf(QLatin1Char('/')) + 1));
}

QString TNuvex::GetShellObjectName(bool pInFolderName) {
  const QStringList names = ItemIdListNames(fItemIdList);
  QString shown;
  // A file or directory is shown by its last item in the folder form, otherwise by its whole path.
  // A place without a display name falls through to ObjectName().
  if (!names.isEmpty()) {
    shown = displayNameOfPlace(names.last());
    if (shown.isEmpty() && !names.last().startsWith(QLatin1String("::")))
      shown = pInFolderName ? names.last() : (objectPath().isEmpty() ? names.last() : objectPath());
  }
  return shown.isEmpty() ? ObjectName() : shown;
}

bool TNuvex::IsFolder() {
  const QStringList names = ItemIdListNames(AbsoluteItemIdList());
  if (fItemIdList.isNull() || names.isEmpty()) return false;
  if (names.first().startsWith(QLatin1String("::"))) {
    // Places, servers and shares hold further objects; only shares lie in a file system.
    return !fFileSystemOnly || (names.first() == kNetworkItem && names.size() >= 2) || names.first() == kDrivesItem;
  }
  return QFileInfo(objectPath()).isDir();
}

bool TNuvex::IsDrive() { return IsDriveRoot(objectPath()); }

QStringList TNuvex::childrenOfFolder() const {
  const QStringList names = ItemIdListNames(fFolderIdList);
  if (fFolderIdList.isNull()) return {};
  if (names.size() == 1 && names.first() == kDrivesItem) return {QStringLiteral("/")};
  QStringList children;
  // The empty list is the desktop: places come first, then the entries of the desktop directory.
  if (names.isEmpty()) children << kDrivesItem << kNetworkItem << QStringLiteral("::SF_BITBUCKET");
  const QString path = GetPathFromItemIdList(fFolderIdList);
  // Network paths are not read, so a share yields no children.
  if (!path.isEmpty() && !path.startsWith(QLatin1String("//"))) {
    children += QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
  }
  return children;
}

bool TNuvex::Next() {
  if (!fEnumerating) {
    // Names are read once per run, so entries created meanwhile appear only in the next run.
    fPending = childrenOfFolder();
    fEnumerating = true;
  }
  const bool inNetwork = ItemIdListNames(fFolderIdList) == QStringList{kNetworkItem};
  while (!fPending.isEmpty()) {
    const QString child = fPending.takeFirst();
    // Selected before the tests because IsFolder looks at the selection. After a false result the
    // last child tried stays selected.
    selectObject(ItemIdListFromNames({child}));
    const bool place = child.startsWith(QLatin1String("::"));
    // On the desktop with fFileSystemOnly set, this drops "::SF_BITBUCKET" and keeps the drives
    // and the network.
    if (fFileSystemOnly && place && !child.mid(2).toUpper().startsWith(QLatin1String("RECYCLE")) &&
        child != kDrivesItem && child != kNetworkItem && !inNetwork)
      continue;
    // Folders pass whatever the masks say; the masks apply to the other objects.
    if (IsFolder() || fFilter.isEmpty()) return true;
    for (const QString& mask : fFilter) {
      if (MatchesFileMask(child, mask)) return true;
    }
  }
  fEnumerating = false;
  return false;
}

QString TNuvex::Filter() const { return fFilter.isEmpty() ? QStringLiteral("*") : fFilter.join(QLatin1Char(';')); }

void TNuvex::SetFilter(const QString& pFilter) {
  fFilter.clear();
  // An empty fFilter means no restriction, which Next and Filter rely on.
  if (pFilter.isEmpty() || pFilter == QLatin1String("*")) return;
  fFilter = pFilter.split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

TVantoShellFolder TNuvex::SpecialFolder() {
  // SF_INVALID marks the kind as not yet worked out; SetFolderIdList puts it back on a switch.
  if (fSpecialFolder == SF_INVALID) fSpecialFolder = GetSpecialFolderOfIdList(fFolderIdList);
  return fSpecialFolder;
}

void TNuvex::SetSpecialFolder(TVantoShellFolder pKind) {
  const PItemIdList list = GetSpecialFolderIdList(pKind);
  if (list.isNull()) return;
  try {
    SetFolderIdList(list);
    // Stored after the switch, which resets the field. Keeping pKind also tells apart kinds that
    // share one list, such as SF_DRIVES and SF_FILESYSTEMFOLDER.
    fSpecialFolder = pKind;
  } catch (const ENuvexError&) {
  }
}

TVantoShellFolder TNuvex::SpecialObject() { return GetSpecialFolderOfIdList(AbsoluteItemIdList()); }

void TNuvex::SetSpecialObject(TVantoShellFolder pKind) {
  const PItemIdList list = GetSpecialFolderIdList(pKind);
  if (list.isNull()) return;
  try {
    SetAbsoluteItemIdList(list);
  } catch (const ENuvexError&) {
  }
}

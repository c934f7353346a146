/*
 * Maps files, extensions, folders and shell places to indexes in one icon cache shared by all
 * image lists of the process. Each lookup is reduced to a text key and ends in indexFor, which
 * returns the known index or makes the icon and appends it. Icons are never removed or reordered,
 * which is what keeps an index valid. A list object holds only its size, used when Pixmap renders
 * an icon, so indexes can be exchanged between lists. One mutex guards the cache for lookups and
 * reads alike.
 */
#include "common/shell/NuvexImageList.h"

#include <QAbstractFileIconProvider>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QList>
#include <QMimeDatabase>
#include <QMutex>

namespace {

// The shared cache: one icon per key (MIME type name, folder, place).
struct IconCache {
  // Held for every access to the two containers below. It is not recursive, so code running under
  // it must not call back into the cache.
  QMutex lock;
  // Holds -1 for a key whose icon came out null, so there can be more keys than icons.
  QHash<QString, int> indexOf;
  QList<QIcon> icons;
};

IconCache& cache() {
  static IconCache c;
  return c;
}

// The cast gives null both without an application object and for a plain QCoreApplication, so
// console programs get no icons.
bool guiAvailable() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

// The index of a key, computing its icon on first use; -1 for a null icon.
template <typename MakeIcon>
int indexFor(const QString& key, MakeIcon&& make) {
  // Returns before the cache is touched, so a lookup made too early leaves no -1 behind and the
  // same key can succeed later.
  if (!guiAvailable()) return -1;
  IconCache& c = cache();
  QMutexLocker lock(&c.lock);
  if (const auto it = c.indexOf.constFind(key); it != c.indexOf.constEnd()) return it.value();
  // Runs with the lock held, so two threads cannot add the same key twice. The callback must not
  // call indexFor, Count or Icon, which would wait for the same lock forever.
  const QIcon icon = make();
  const int index = icon.isNull() ? -1 : static_cast<int>(c.icons.size());
  if (index >= 0) c.icons.append(icon);
  c.indexOf.insert(key, index);
  return index;
}

// Reached only from the callbacks of indexFor, so the cache lock also serializes use of the shared
// provider.
QIcon standardIcon(QAbstractFileIconProvider::IconType type) {
  static QFileIconProvider provider;
  return provider.icon(type);
}

// Goes from specific to general: for image/png the theme is asked for "image-png", then
// "image-x-generic", and last comes the provider's plain file icon.
QIcon iconOfMimeType(const QMimeType& mime) {
  QIcon icon = QIcon::fromTheme(mime.iconName());
  if (icon.isNull()) icon = QIcon::fromTheme(mime.genericIconName());
  if (icon.isNull()) icon = standardIcon(QAbstractFileIconProvider::File);
  return icon;
}

int folderIndex(bool opened) {
  if (opened) {
    return indexFor(QStringLiteral("inode/directory:open"), [] {
      return QIcon::fromTheme(QStringLiteral("folder-open"), standardIcon(QAbstractFileIconProvider::Folder));
    });
  }
  return indexFor(QStringLiteral("inode/directory"), [] { return standardIcon(QAbstractFileIconProvider::Folder); });
}

int mimeIndex(const QMimeType& mime) {
  // The key is the type name, so extensions of one type, such as ".jpg" and ".jpeg", share an
  // index.
  return indexFor(mime.name(), [&mime] { return iconOfMimeType(mime); });
}

int placeIndex(const QString& kindName) {
  // The prefix keeps place names apart from MIME type names in the common key space.
  return indexFor(QStringLiteral("place:") + kindName, [&kindName] {
    struct Place {
      const char* kind;
      const char* themeName;
      QAbstractFileIconProvider::IconType fallback;
    };
    static const Place places[] = {
        {"SF_NETWORK", "network-workgroup", QAbstractFileIconProvider::Network},
        {"SF_DRIVES", "computer", QAbstractFileIconProvider::Computer},
        {"SF_BITBUCKET", "user-trash", QAbstractFileIconProvider::Trashcan},
        {"SF_DESKTOP", "user-desktop", QAbstractFileIconProvider::Desktop},
        {"SF_PRINTERS", "printer", QAbstractFileIconProvider::Computer},
        {"SF_CONTROLS", "preferences-system", QAbstractFileIconProvider::Computer},
        {"SF_INTERNET", "applications-internet", QAbstractFileIconProvider::Network},
        {"server", "network-server", QAbstractFileIconProvider::Network},
    };
    for (const Place& p : places) {
      if (kindName == QLatin1String(p.kind)) return QIcon::fromTheme(QLatin1String(p.themeName), standardIcon(p.fallback));
    }
    // An unlisted place gets the folder icon, stored under its own key and so at an index other
    // than that of folderIndex.
    return standardIcon(QAbstractFileIconProvider::Folder);
  });
}

}  // namespace

TVantoSystemImageList::TVantoSystemImageList(QObject* pOwner) { Q_UNUSED(pOwner); }

int TVantoSystemImageList::PixelSize(TVantoImageListSize pSize) {
  switch (pSize) {
    case si_large: return 32;
    case si_extralarge: return 48;
    case si_jumbo: return 256;
    // Covers si_small and any value outside the enumeration.
    default: return 16;
  }
}

// Tries the special places before the file system. An empty name list is the desktop,
// "::SF_NETWORK" plus one name is a server, and a single "::" name is a place, looked up without
// its two colons. Anything else, such as a share below a server, must yield a path, or the result
// is -1.
int TVantoSystemImageList::GetIndexFromItemIdList(const PItemIdList& pAbsoluteItemIdList, TVantoImageListSize pSize,
                                                 bool pOpened) {
  if (pAbsoluteItemIdList.isNull()) return -1;
  const QStringList names = ItemIdListNames(pAbsoluteItemIdList);
  if (names.isEmpty()) return placeIndex(QStringLiteral("SF_DESKTOP"));
  if (names.first().startsWith(QLatin1String("::"))) {
    if (names.first() == QLatin1String("::SF_NETWORK") && names.size() == 2) return placeIndex(QStringLiteral("server"));
    if (names.size() == 1) return placeIndex(names.first().mid(2));
  }
  const QString path = GetPathFromItemIdList(pAbsoluteItemIdList);
  return path.isEmpty() ? -1 : GetIndexFromFileName(path, pSize, pOpened);
}

int TVantoSystemImageList::GetIndexFromFileName(const QString& pFileName, TVantoImageListSize pSize, bool pOpened) {
  const QFileInfo info(pFileName);
  // Follows links, so a link with a missing target is handled by its name alone, like any missing
  // file.
  if (info.exists()) {
    if (info.isDir()) return folderIndex(pOpened);
    static QMimeDatabase mimes;
    return mimeIndex(mimes.mimeTypeForFile(info));
  }
  return GetIndexFromPathByExt(pFileName, pSize, true);
}

int TVantoSystemImageList::GetIndexFromPathByExt(const QString& pPath, TVantoImageListSize pSize, bool pOpened) {
  // Decides from the text only. "//server/share" has three slashes and counts as a folder;
  // "//server/share/a.txt" has four and goes on to its extension.
  if (pPath.endsWith(QLatin1Char('/')) || IsUNCServerPath(pPath) ||
      (pPath.startsWith(QLatin1String("//")) && pPath.count(QLatin1Char('/')) <= 3))
    return folderIndex(pOpened);
  const QString name = pPath.mid(pPath.lastIndexOf(QLatin1Char('/')) + 1);
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  // Passes on the part from the last dot, dot included: "/d/x.tar.gz" gives ".gz", and a name
  // without a dot gives an empty extension.
  return GetIndexFromExtension(dot < 0 ? QString() : name.mid(dot), pSize, pOpened);
}

QString TVantoSystemImageList::DummyNameForExtension(const QString& pExtension) {
  if (pExtension.isEmpty()) return QStringLiteral("test");
  if (pExtension.startsWith(QLatin1Char('.'))) return QStringLiteral("test") + pExtension;
  return QStringLiteral("test.") + pExtension;
}

int TVantoSystemImageList::GetIndexFromExtension(const QString& pExtension, TVantoImageListSize pSize, bool pOpened) {
  Q_UNUSED(pSize);
  Q_UNUSED(pOpened);
  static QMimeDatabase mimes;
  // MatchExtension judges by the name alone, so the made-up file need not exist and none is
  // opened. "txt" and ".txt" both become "test.txt" and share an index.
  return mimeIndex(mimes.mimeTypeForFile(DummyNameForExtension(pExtension), QMimeDatabase::MatchExtension));
}

int TVantoSystemImageList::GetFolderIconNumber(bool pOpened) {
  Q_UNUSED(pOpened);  // computed once, whatever is asked
  // Keeps the result of the first call, -1 included, so that call belongs after the
  // QGuiApplication has been created.
  static const int index = folderIndex(false);
  return index;
}

int TVantoSystemImageList::Count() const {
  QMutexLocker lock(&cache().lock);
  return static_cast<int>(cache().icons.size());
}

QIcon TVantoSystemImageList::Icon(int pIndex) const {
  QMutexLocker lock(&cache().lock);
  // Returns a copy made under the lock, so the caller can use it while other threads append.
  return pIndex >= 0 && pIndex < cache().icons.size() ? cache().icons.at(pIndex) : QIcon();
}

QPixmap TVantoSystemImageList::Pixmap(int pIndex) const {
  // Icon has released the lock by the time the pixmap is rendered. The result may be smaller than
  // the edge asked for, as QIcon does not enlarge its images.
  const QIcon icon = Icon(pIndex);
  const int edge = PixelSize(size_);
  return icon.isNull() ? QPixmap() : icon.pixmap(edge, edge);
}

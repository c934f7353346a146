/*
 * Packs names into item id lists, unpacks them again, and converts between such lists and paths.
 * An item is a two-byte size that counts itself, followed by the name in UTF-16; two zero bytes
 * end the list. The list functions find items through itemOffsets, so they agree on where a
 * damaged list ends. A null list means no list, while a list without items is valid and stands for
 * the desktop. The remaining functions read links and desktop entries and match file masks.
 */
#include "common/shell/ShellWin32.h"

#include "common/files/VantoPathUtils.h"
#include "common/support/VantoUtils.h"
#include "platform/LastError.h"

#include <QFile>
#include <QHash>
#include <QUrl>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace {

const QString kVirtualPrefix = QStringLiteral("::");
const QString kWin32NetworkItem = QStringLiteral("::SF_NETWORK");
const QString kWin32DrivesItem = QStringLiteral("::SF_DRIVES");

quint16 itemSizeAt(const QByteArray& list, qsizetype at) {
  if (at + 2 > list.size()) return 0;
  quint16 cb = 0;
  std::memcpy(&cb, list.constData() + at, 2);
  return cb;
}

// Offsets of the items of a list, and the offset of its terminator.
QList<qsizetype> itemOffsets(const QByteArray& list, qsizetype* terminator = nullptr) {
  QList<qsizetype> offsets;
  qsizetype at = 0;
  for (;;) {
    const quint16 cb = itemSizeAt(list, at);
    // A size below 2 would not cover its own field, and an item reaching past the data cannot be
    // read. Stopping at either also guarantees that the walk ends.
    if (cb < 2 || at + cb > list.size()) break;
    offsets.append(at);
    at += cb;
  }
  if (terminator) *terminator = at;
  return offsets;
}

QByteArray terminator() { return QByteArray(2, '\0'); }

QByteArray itemFor(const QString& name) {
  // "home" gives 2 + 4 * 2 = 10. The size has 16 bits, so a name may have at most 32766
  // characters.
  const quint16 cb = static_cast<quint16>(2 + name.size() * 2);
  QByteArray item(2, '\0');
  std::memcpy(item.data(), &cb, 2);
  item.append(reinterpret_cast<const char*>(name.utf16()), name.size() * 2);
  return item;
}

bool isVirtualKindItem(const QString& name) { return name.startsWith(kVirtualPrefix); }

// A glob match where "*" takes any run, "?" one character, and a pattern
// end of "*" or ".*" pieces also matches an exhausted name.
bool globMatch(const QString& p, qsizetype pi, const QString& n, qsizetype ni) {
  while (pi < p.size()) {
    const QChar c = p.at(pi);
    if (c == QLatin1Char('*')) {
      // Tries each length for the run, from none up to the whole rest of the name.
      for (qsizetype k = ni; k <= n.size(); ++k) {
        if (globMatch(p, pi + 1, n, k)) return true;
      }
      return false;
    }
    if (ni >= n.size()) {
      // "*.*" matches "readme" here: the star takes the whole name, and the leftover ".*" is
      // skipped.
      if (c == QLatin1Char('.') && pi + 1 < p.size() && p.at(pi + 1) == QLatin1Char('*')) {
        pi += 2;
        continue;
      }
      return false;
    }
    if (c != QLatin1Char('?') && c.toCaseFolded() != n.at(ni).toCaseFolded()) return false;
    ++pi;
    ++ni;
  }
  return ni == n.size();
}

// The values of the group "Desktop Entry" of a desktop file, unescaped.
QHash<QString, QString> desktopEntryValues(const QString& file) {
  QHash<QString, QString> values;
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return values;
  bool inGroup = false;
  for (const QByteArray& raw : f.readAll().split('\n')) {
    const QString line = QString::fromUtf8(raw).trimmed();
    if (line.startsWith(QLatin1Char('['))) {
      inGroup = line == QLatin1String("[Desktop Entry]");
      continue;
    }
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (!inGroup || eq <= 0 || line.startsWith(QLatin1Char('#'))) continue;
    QString value;
    const QString text = line.mid(eq + 1).trimmed();
    for (qsizetype i = 0; i < text.size(); ++i) {
      if (text.at(i) == QLatin1Char('\\') && i + 1 < text.size()) {
        // The letters n, s and t give newline, space and tab; any other character stands for
        // itself, so a doubled backslash gives one. A lone backslash at the end is kept.
        const QChar c = text.at(++i);
        value += c == QLatin1Char('n') ? QChar(u'\n') : c == QLatin1Char('s') ? QChar(u' ') : c == QLatin1Char('t') ? QChar(u'\t') : c;
      } else {
        value += text.at(i);
      }
    }
    values.insert(line.left(eq).trimmed(), value);
  }
  return values;
}

QString desktopEntryTarget(const QString& file) {
  const QHash<QString, QString> entry = desktopEntryValues(file);
  const QString type = entry.value(QStringLiteral("Type"));
  if (type == QLatin1String("Link")) {
    const QUrl url(entry.value(QStringLiteral("URL")));
    return url.isLocalFile() ? url.toLocalFile() : url.toString();
  }
  if (type == QLatin1String("Application")) {
    const QString exec = entry.value(QStringLiteral("Exec")).trimmed();
    // Unquoted, the program ends at the first space: "viewer %U" gives "viewer".
    if (!exec.startsWith(QLatin1Char('"'))) return exec.section(QLatin1Char(' '), 0, 0);
    QString program;
    // Quoted, it ends at the closing quote, so spaces stay part of it, and a backslash makes the
    // next character literal.
    for (qsizetype i = 1; i < exec.size(); ++i) {
      if (exec.at(i) == QLatin1Char('\\') && i + 1 < exec.size()) program += exec.at(++i);
      else if (exec.at(i) == QLatin1Char('"')) break;
      else program += exec.at(i);
    }
    return program;
  }
  return {};
}

}  // namespace

// Never shorter than a terminator; all bytes are zero, so the result reads as an empty list.
PItemIdList AllocItemIdList(int pSize) { return QByteArray(qMax(pSize, 2), '\0'); }

int GetItemIdListSize(const PItemIdList& pList) {
  if (pList.isNull()) return 0;
  qsizetype end = 0;
  itemOffsets(pList, &end);
  // The terminator is counted, so an empty list has size 2 and a null one 0.
  return static_cast<int>(end + 2);
}

int GetItemIdListCount(const PItemIdList& pList) {
  return pList.isNull() ? 0 : static_cast<int>(itemOffsets(pList).size());
}

PItemIdList CopyItemIdList(const PItemIdList& pList) {
  if (pList.isNull()) return {};
  qsizetype end = 0;
  itemOffsets(pList, &end);
  // Bytes behind the last whole item are dropped and a fresh terminator is added.
  return pList.left(end) + terminator();
}

PItemIdList ConcatItemIdLists(const PItemIdList& pFirst, const PItemIdList& pSecond) {
  if (pFirst.isNull() && pSecond.isNull()) return {};
  if (pFirst.isNull()) return CopyItemIdList(pSecond);
  if (pSecond.isNull()) return CopyItemIdList(pFirst);
  qsizetype end = 0;
  itemOffsets(pFirst, &end);
  // The first list loses its terminator, which would otherwise hide the second list from later
  // walks.
  return pFirst.left(end) + CopyItemIdList(pSecond);
}

PItemIdList GetItemIdListItem(const PItemIdList& pList, int pIndex) {
  const QList<qsizetype> offsets = itemOffsets(pList);
  if (pList.isNull() || pIndex < 0 || pIndex >= offsets.size()) return {};
  // The item gets its own terminator, so the result is a complete list that can serve as a
  // relative one.
  return pList.mid(offsets[pIndex], itemSizeAt(pList, offsets[pIndex])) + terminator();
}

PItemIdList TruncateItemIdList(const PItemIdList& pList, int pCount) {
  if (pList.isNull()) return {};
  const QList<qsizetype> offsets = itemOffsets(pList);
  if (pCount >= offsets.size()) return CopyItemIdList(pList);
  // The offset of the first dropped item is the length of the kept part. A count of zero or less
  // gives the empty list, not a null one.
  return pList.left(pCount <= 0 ? 0 : offsets[pCount]) + terminator();
}

PItemIdList ItemIdListFromNames(const QStringList& pNames) {
  QByteArray list;
  for (const QString& name : pNames) list += itemFor(name);
  return list + terminator();
}

QStringList ItemIdListNames(const PItemIdList& pList) {
  QStringList names;
  for (qsizetype at : itemOffsets(pList)) {
    const quint16 cb = itemSizeAt(pList, at);
    // Without the size field, two bytes make one character: size 10 gives 4 characters.
    names.append(QString(reinterpret_cast<const QChar*>(pList.constData() + at + 2), (cb - 2) / 2));
  }
  return names;
}

bool SameItemIdList(const PItemIdList& a, const PItemIdList& b) {
  // A null list equals nothing, not even another null one.
  return !a.isNull() && !b.isNull() && ItemIdListNames(a) == ItemIdListNames(b);
}

// Builds the full names for pPath first, then strips the folder's names from the front. With the
// folder "/", "home", the path "/home/u" becomes "/", "home", "u" and returns "u" alone. A failure
// returns a null list and sets the last error for the caller.
PItemIdList PathToItemIdList(const PItemIdList& pFolder, const QString& pPath) {
  const PItemIdList folder = pFolder.isNull() ? ItemIdListFromNames({}) : pFolder;
  const QStringList folderNames = ItemIdListNames(folder);
  QStringList absolute;
  if (pPath.isEmpty()) {
    absolute = {kWin32DrivesItem};
  } else if (isVirtualKindItem(pPath)) {
    absolute = {pPath};
  } else if (pPath.startsWith(QLatin1String("//"))) {
    // "//server/share" becomes the network item, "server" and "share". Nothing is looked up, so a
    // list does not prove that they exist.
    absolute = QStringList{kWin32NetworkItem} + pPath.mid(2).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (absolute.size() < 2) {
      platform::SetLastError(platform::ERROR_BAD_NETPATH);
      return {};
    }
  } else {
    QString path = pPath;
    if (!path.startsWith(QLatin1Char('/'))) {
      // A name inside the folder.
      if (folderNames.size() == 2 && folderNames.first() == kWin32NetworkItem) {
        absolute = folderNames + pPath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        path.clear();
      } else {
        const QString folderPath = GetPathFromItemIdList(folder);
        if (folderPath.isEmpty()) {
          platform::SetLastError(platform::ERROR_FILE_NOT_FOUND);
          return {};
        }
        path = TPath::Combine(folderPath, pPath);
      }
    }
    if (!path.isEmpty()) {
      path = TPath::Canonicalize(path);
      struct stat st {};
      // lstat looks at the link itself, so a symbolic link with a missing target still gets a
      // list.
      if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        platform::SetLastError(platform::winErrorFromErrnoForPath(errno, path));
        return {};
      }
      absolute = QStringList{QStringLiteral("/")} + path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    }
  }
  // Under the desktop nothing is stripped, so an object there can carry a whole absolute list.
  if (folderNames.isEmpty()) return ItemIdListFromNames(absolute);
  // The path must lie inside pFolder, with names compared exactly, including case. The folder
  // itself gives an empty list.
  if (absolute.size() < folderNames.size() || absolute.mid(0, folderNames.size()) != folderNames) {
    platform::SetLastError(platform::ERROR_PATH_NOT_FOUND);
    return {};
  }
  return ItemIdListFromNames(absolute.mid(folderNames.size()));
}

QString GetPathFromItemIdList(const PItemIdList& pList) {
  if (pList.isNull()) return {};
  const QStringList names = ItemIdListNames(pList);
  if (names.isEmpty()) return GetSpecialFolderPath(SF_DESKTOP);
  if (names.first() == QLatin1String("/")) return QLatin1Char('/') + names.mid(1).join(QLatin1Char('/'));
  // Three names are needed, since a server without a share has no path; GetNetworkRemoteName
  // covers that case.
  if (names.first() == kWin32NetworkItem && names.size() >= 3) return QStringLiteral("//") + names.mid(1).join(QLatin1Char('/'));
  return {};
}

QString GetNetworkRemoteName(const PItemIdList& pFolder, const PItemIdList& pList) {
  const QStringList names = ItemIdListNames(ConcatItemIdLists(pFolder, pList));
  if (names.size() == 2 && names.first() == kWin32NetworkItem) return QStringLiteral("//") + names.at(1);
  return {};
}

bool IsNetworkItemIdList(const PItemIdList& pList) {
  const QStringList names = ItemIdListNames(pList);
  return !names.isEmpty() && names.first() == kWin32NetworkItem;
}

PItemIdList GetSpecialFolderIdList(TVantoShellFolder pKind) {
  switch (pKind) {
    case SF_DESKTOP: return ItemIdListFromNames({});
    case SF_FILESYSTEMFOLDER:
    case SF_DRIVES: return ItemIdListFromNames({kWin32DrivesItem});
    case SF_NETWORK:
    case SF_BITBUCKET:
    case SF_CONTROLS:
    case SF_PRINTERS:
    case SF_INTERNET: return ItemIdListFromNames({kVirtualPrefix + ShellFolderName(pKind)});
    case SF_INVALID: return {};
    default: break;
  }
  const QString path = GetSpecialFolderPath(pKind);
  // PathToItemIdList checks the disk, so a kind whose directory is missing gives a null list.
  return path.isEmpty() ? PItemIdList() : PathToItemIdList({}, path);
}

TVantoShellFolder GetSpecialFolderOfIdList(const PItemIdList& pList, const TVantoShellFolders& pKinds) {
  // The lowest kind wins when several share a list. SF_INVALID yields a null list and cannot
  // match; a null pList matches nothing either and ends as SF_FILESYSTEMFOLDER.
  for (int k = SF_BITBUCKET; k <= SF_INVALID; ++k) {
    const auto kind = static_cast<TVantoShellFolder>(k);
    if (!pKinds.empty() && !pKinds.count(kind)) continue;
    if (SameItemIdList(GetSpecialFolderIdList(kind), pList)) return kind;
  }
  return SF_FILESYSTEMFOLDER;
}

QString GetShellLinkTarget(const QString& pShortcutFile) {
  if (pShortcutFile.isEmpty()) return {};
  const QByteArray native = QFile::encodeName(pShortcutFile);
  struct stat st {};
  // stat would report the target instead, and the link test below could not succeed.
  if (::lstat(native.constData(), &st) != 0) return {};
  if (S_ISLNK(st.st_mode)) {
    const QString target = QFile::symLinkTarget(pShortcutFile);
    return target;
  }
  if (S_ISREG(st.st_mode) && pShortcutFile.endsWith(QLatin1String(".desktop"), Qt::CaseInsensitive))
    return desktopEntryTarget(pShortcutFile);
  return {};
}

QString ResolveShellLink(const QString& pShortcutFile) { return GetShellLinkTarget(pShortcutFile); }

bool PathMatchSpec(const QString& pName, const QString& pSpec) {
  for (const QString& mask : pSpec.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    if (globMatch(mask.trimmed(), 0, pName, 0)) return true;
  }
  return false;
}

bool MatchesFileMask(const QString& pName, const QString& pMask) {
  // "*." stands for names without a dot: "readme" passes, "a.txt" does not. A name ending in a dot
  // passes through the second test.
  if (pMask == QLatin1String("*.")) return !pName.contains(QLatin1Char('.')) || PathMatchSpec(pName, pMask);
  QString mask = pMask;
  // "x*.*" becomes "x*.*.*". globMatch skips such endings once the name is exhausted, so "xa"
  // passes without a dot.
  if (mask.contains(QLatin1String("*.*"), Qt::CaseInsensitive))
    mask.replace(QLatin1String("*.*"), QLatin1String("*.*.*"), Qt::CaseInsensitive);
  return PathMatchSpec(pName, mask);
}

bool DisableWow64Redirection() { return false; }

bool RevertWow64Redirection(bool pOldState) {
  Q_UNUSED(pOldState);
  return false;
}

// Callers must allow for null, as ShellExecuteInteractive does with the same MainForm() result.
QWidget* GetMainWindowHandle() { return TApplicationState::MainForm(); }

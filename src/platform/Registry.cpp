/*
 * Keeps a tree of keys and typed values for each of two roots, stored as an XML file per root. The
 * static Registry functions pick the root's RootFile and give it a function to run: read() runs it
 * on a cache that is reloaded when the file's stamp differs, modify() on a copy read afresh under
 * a lock file. A changed copy is serialised, written and then becomes the cache. Locks are taken
 * in the order changeMutex_, lock file, mutex_, and mutex_ is free during the wait and the write.
 */
#include "platform/Registry.h"

#include "platform/AtomicFile.h"
#include "platform/EventLog.h"
#include "platform/LockFile.h"
#include "platform/PrivateFolder.h"
#include "platform/ProgramInfo.h"
#include "platform/WinError.h"
#include "platform/XdgFolders.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMutex>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <functional>
#include <mutex>
#include <vector>

namespace platform {
namespace {

struct NamedValue {
  QString name;
  RegValue value;
};

// Holds its whole subtree by value, so copying a Key copies everything below it. Pointers from
// child() and findValue() last only until the vector they point into changes.
struct Key {
  QString name;
  std::vector<Key> children;  // sorted by case-folded name
  std::vector<NamedValue> values;

  Key* child(const QString& n) {
    for (Key& k : children) {
      if (k.name.compare(n, Qt::CaseInsensitive) == 0) return &k;
    }
    return nullptr;
  }
  // Inserts before the first child that sorts higher: "Beta" lands between "alpha" and "Gamma".
  // Existing names are not looked for, so callers ask child() first; two equal names would hide
  // one of the keys.
  Key& addChild(const QString& n) {
    auto pos = std::find_if(children.begin(), children.end(), [&](const Key& k) {
      return k.name.compare(n, Qt::CaseInsensitive) > 0;
    });
    pos = children.insert(pos, Key{n, {}, {}});
    return *pos;
  }
  NamedValue* findValue(const QString& n) {
    for (NamedValue& v : values) {
      if (v.name.compare(n, Qt::CaseInsensitive) == 0) return &v;
    }
    return nullptr;
  }
};

// Empty parts are dropped, so "\A\\B\" means the same as "A\B", and an empty path has no parts:
// findKey() then returns the root itself.
QStringList splitPath(const QString& path) { return path.split(QLatin1Char('\\'), Qt::SkipEmptyParts); }

Key* findKey(Key& root, const QString& path) {
  Key* k = &root;
  for (const QString& part : splitPath(path)) {
    k = k->child(part);
    if (!k) return nullptr;
  }
  return k;
}

// ---- file format ----

const char* typeName(RegType t) {
  // These names are stored in the file. Renaming one would make parse() reject files that hold it,
  // and with them all their other values.
  switch (t) {
    case REG_SZ: return "REG_SZ";
    case REG_EXPAND_SZ: return "REG_EXPAND_SZ";
    case REG_BINARY: return "REG_BINARY";
    case REG_DWORD: return "REG_DWORD";
    case REG_QWORD: return "REG_QWORD";
    default: return "REG_NONE";
  }
}

RegType typeFromName(QStringView n) {
  // Compares with typeName() so that writing and reading cannot drift apart; an unknown name gives
  // REG_NONE, which readValue() refuses.
  for (RegType t : {REG_SZ, REG_EXPAND_SZ, REG_BINARY, REG_DWORD, REG_QWORD}) {
    if (n == QLatin1String(typeName(t))) return t;
  }
  return REG_NONE;
}

bool isXmlSafe(const QString& s) {
  for (QChar c : s) {
    const char16_t u = c.unicode();
    // Of the control characters, XML 1.0 permits just tab, line feed and carriage return; the last
    // of these is refused further down.
    if ((u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0D) || u == 0xFFFE || u == 0xFFFF) return false;
    if (c.isSurrogate()) return false;  // written as base64 to keep lone surrogates intact
  }
  // Carriage returns would be normalised away by an XML reader.
  return !s.contains(QLatin1Char('\r'));
}

// Text that XML cannot carry goes, as base64 of its UTF-8 form, into an attribute with "64" added
// to the name: "a" and a carriage return as a name become name64="YQ0=". readText() reverses this.
void writeText(QXmlStreamWriter& w, const QString& attrName, const QString& s) {
  if (isXmlSafe(s)) {
    w.writeAttribute(attrName, s);
  } else {
    w.writeAttribute(attrName + QStringLiteral("64"), QString::fromLatin1(s.toUtf8().toBase64()));
  }
}

// Writes the values first and then each subkey with its own content nested inside, so the elements
// mirror the tree. The name of `k` itself is written by the caller.
void writeKey(QXmlStreamWriter& w, const Key& k) {
  for (const NamedValue& nv : k.values) {
    w.writeStartElement(QStringLiteral("value"));
    writeText(w, QStringLiteral("name"), nv.name);
    w.writeAttribute(QStringLiteral("type"), QString::fromLatin1(typeName(nv.value.type)));
    switch (nv.value.type) {
      case REG_SZ:
      case REG_EXPAND_SZ: writeText(w, QStringLiteral("data"), nv.value.text); break;
      case REG_DWORD:
      case REG_QWORD: w.writeAttribute(QStringLiteral("data"), QString::number(nv.value.number)); break;
      case REG_BINARY:
        w.writeAttribute(QStringLiteral("data"), QString::fromLatin1(nv.value.bytes.toHex()));
        break;
      default: break;
    }
    w.writeEndElement();
  }
  for (const Key& c : k.children) {
    w.writeStartElement(QStringLiteral("key"));
    writeText(w, QStringLiteral("name"), c.name);
    writeKey(w, c);
    w.writeEndElement();
  }
}

// The registry element stands for the root, which has no name and no key element.
QByteArray serialize(const Key& root) {
  QByteArray out;
  QXmlStreamWriter w(&out);
  w.setAutoFormatting(true);
  w.setAutoFormattingIndent(1);
  w.writeStartDocument();
  w.writeStartElement(QStringLiteral("registry"));
  w.writeAttribute(QStringLiteral("version"), QStringLiteral("1"));
  writeKey(w, root);
  w.writeEndElement();
  w.writeEndDocument();
  return out;
}

// An attribute that is present but empty is a valid empty text; nullopt means that it is missing
// or its base64 is broken.
std::optional<QString> readText(const QXmlStreamAttributes& a, const QString& attrName) {
  if (a.hasAttribute(attrName)) return a.value(attrName).toString();
  const QString b64 = attrName + QStringLiteral("64");
  if (!a.hasAttribute(b64)) return std::nullopt;
  const auto decoded =
      QByteArray::fromBase64Encoding(a.value(b64).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  return QString::fromUtf8(*decoded);
}

// QByteArray::fromHex skips characters that are not hex digits, so damage has to be found
// beforehand. Empty text passes as a binary value without bytes. The 0x80 limit keeps the argument
// in the range that isxdigit accepts.
bool isHex(QStringView s) {
  if (s.size() % 2 != 0) return false;
  return std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() < 0x80 && std::isxdigit(c.unicode()); });
}

std::optional<NamedValue> readValue(const QXmlStreamAttributes& a) {
  NamedValue nv;
  const std::optional<QString> name = readText(a, QStringLiteral("name"));
  if (!name) return std::nullopt;
  nv.name = *name;
  nv.value.type = typeFromName(a.value(QStringLiteral("type")));
  const auto data = a.value(QStringLiteral("data"));
  bool ok = true;
  switch (nv.value.type) {
    case REG_SZ:
    case REG_EXPAND_SZ: {
      const std::optional<QString> text = readText(a, QStringLiteral("data"));
      if (!text) return std::nullopt;
      nv.value.text = *text;
      break;
    }
    // toUInt also fails above 4294967295, so a number too large for 32 bits marks the file as
    // damaged instead of being cut; an empty one fails too.
    case REG_DWORD: nv.value.number = data.toUInt(&ok); break;
    case REG_QWORD: nv.value.number = data.toULongLong(&ok); break;
    case REG_BINARY:
      ok = isHex(data);
      nv.value.bytes = QByteArray::fromHex(data.toLatin1());
      break;
    default: return std::nullopt;
  }
  if (!ok) return std::nullopt;
  return nv;
}

// Reads what serialize() writes; false for anything else, so that the caller
// treats the file as damaged instead of guessing.
bool parse(const QByteArray& data, Key& root) {
  enum class Element { Registry, Key, Value };
  struct Open {
    Element element;
    Key* key;  // the key that the element's children go into; none for a value
  };
  QXmlStreamReader r(data);
  // The innermost open element is last. The pointers stay valid while the tree grows, because keys
  // are added only below the last entry: that can move closed siblings of the new key, but not a
  // key that is still open.
  std::vector<Open> open;
  bool seenRoot = false;
  while (!r.atEnd()) {
    switch (r.readNext()) {
      case QXmlStreamReader::StartDocument:
      case QXmlStreamReader::EndDocument:
      case QXmlStreamReader::Comment: break;
      case QXmlStreamReader::Characters:
        // The indentation from serialize() arrives as whitespace; other text between elements has
        // no place in the format.
        if (!r.isWhitespace()) return false;
        break;
      case QXmlStreamReader::StartElement: {
        if (open.empty()) {
          if (seenRoot || r.name() != QLatin1String("registry")) return false;
          seenRoot = true;
          open.push_back({Element::Registry, &root});
          break;
        }
        Key* parent = open.back().key;
        if (!parent) return false;  // a value holds no elements
        if (r.name() == QLatin1String("key")) {
          const std::optional<QString> name = readText(r.attributes(), QStringLiteral("name"));
          // splitPath() could never lead to a key with an empty name or a backslash in it.
          if (!name || name->isEmpty() || name->contains(QLatin1Char('\\'))) return false;
          Key* existing = parent->child(*name);
          // A key that appears twice, also in different case, is merged into one.
          open.push_back({Element::Key, existing ? existing : &parent->addChild(*name)});
        } else if (r.name() == QLatin1String("value")) {
          std::optional<NamedValue> nv = readValue(r.attributes());
          // Repeated values are refused, unlike repeated keys, since nothing tells which of the
          // two counts.
          if (!nv || parent->findValue(nv->name)) return false;
          parent->values.push_back(std::move(*nv));
          // The entry without a key lets the value's end tag pop something and makes any element
          // inside the value fail.
          open.push_back({Element::Value, nullptr});
        } else {
          return false;
        }
        break;
      }
      case QXmlStreamReader::EndElement:
        if (open.empty()) return false;
        open.pop_back();
        break;
      default: return false;  // a document type, entity reference, processing instruction or an error
    }
  }
  return !r.hasError() && seenRoot && open.empty();
}

// ---- changes ----

int setIn(Key& k, const QString& name, const RegValue& value, bool& changed) {
  // A stored REG_NONE would be refused by readValue() on the next load, and the whole file would
  // count as damaged.
  if (value.type == REG_NONE) return ERROR_INVALID_PARAMETER;
  RegValue stored = value;
  // 0x100000001 is stored as 1. Unmasked, it would be written in full and fail in toUInt when read
  // back.
  if (stored.type == REG_DWORD) stored.number &= 0xFFFFFFFFu;
  if (NamedValue* existing = k.findValue(name)) {
    // `changed` stays as it was, which lets modify() skip the write when nothing differs.
    if (existing->value == stored) return 0;
    existing->value = stored;
  } else {
    k.values.push_back({name, stored});
  }
  changed = true;
  return 0;
}

// Walks down and adds what is missing; an empty list gives the tree itself. `changed` is set for
// added keys alone, and is never cleared here.
Key& ensureKey(Key& tree, const QStringList& parts, bool& changed) {
  Key* k = &tree;
  for (const QString& part : parts) {
    Key* next = k->child(part);
    if (!next) {
      next = &k->addChild(part);
      changed = true;
    }
    k = next;
  }
  return *k;
}

// Removes the key `path`; 2 when it does not exist, 5 for a key with subkeys
// unless withSubkeys.
int removeKeyIn(Key& tree, const QString& path, bool withSubkeys, bool& changed) {
  QStringList parts = splitPath(path);
  if (parts.isEmpty()) return ERROR_INVALID_PARAMETER;
  const QString last = parts.takeLast();
  // For a key at the top level the joined path is empty, and findKey() returns the tree itself as
  // the parent.
  Key* parent = findKey(tree, parts.join(QLatin1Char('\\')));
  Key* k = parent ? parent->child(last) : nullptr;
  if (!k) return ERROR_FILE_NOT_FOUND;
  if (!withSubkeys && !k->children.empty()) return ERROR_ACCESS_DENIED;
  // The pointer's distance from the start of the vector is the index to erase; `k` must not be
  // used afterwards.
  parent->children.erase(parent->children.begin() + (k - parent->children.data()));
  changed = true;
  return 0;
}

int removeValueIn(Key& tree, const QString& key, const QString& name, bool& changed) {
  Key* k = findKey(tree, key);
  NamedValue* v = k ? k->findValue(name) : nullptr;
  if (!v) return ERROR_FILE_NOT_FOUND;
  k->values.erase(k->values.begin() + (v - k->values.data()));
  changed = true;
  return 0;
}

// Applies the changes in order and stops at the first error that counts, leaving the earlier ones
// in `tree`. Callers therefore pass a copy: modify() discards it on failure, while the preview in
// read() shows what was applied up to there.
int applyBatch(Key& tree, const RegistryBatch& batch, bool& changed) {
  using Kind = RegistryBatch::Kind;
  for (const RegistryBatch::Change& c : batch.changes()) {
    int rc = 0;
    switch (c.kind) {
      case Kind::CreateKey:
        if (splitPath(c.key).isEmpty()) return ERROR_INVALID_PARAMETER;
        ensureKey(tree, splitPath(c.key), changed);
        break;
      case Kind::DeleteKey:
      case Kind::DeleteTree:
        rc = removeKeyIn(tree, c.key, c.kind == Kind::DeleteTree, changed);
        break;
      case Kind::SetValue:
        // Checked before ensureKey(), so that a refused value leaves no new key behind in a
        // preview.
        if (c.value.type == REG_NONE) return ERROR_INVALID_PARAMETER;
        // A batch creates the key on the way, whereas Registry::setValue() demands that it exists.
        rc = setIn(ensureKey(tree, splitPath(c.key), changed), c.name, c.value, changed);
        break;
      case Kind::DeleteValue: rc = removeValueIn(tree, c.key, c.name, changed); break;
    }
    // Deleting something that is already gone counts as done, and the batch goes on.
    if (rc != 0 && rc != ERROR_FILE_NOT_FOUND) return rc;
  }
  return 0;
}

// ---- one root's file ----

struct FileStamp {
  // The default stamp stands for an absent file, so creation and deletion show up as differences
  // too. Device and inode reveal a file put in place of another even when size and time are the
  // same.
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{};
  bool operator==(const FileStamp& o) const {
    return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size &&
           mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
  }
};

FileStamp stampOf(const struct stat& st) {
  FileStamp s;
  s.exists = true;
  s.dev = st.st_dev;
  s.ino = st.st_ino;
  s.size = st.st_size;
  s.mtime = st.st_mtim;
  return s;
}

// Any failure of stat counts as an absent file.
FileStamp stampOf(const QString& path) {
  struct stat st {};
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? stampOf(st) : FileStamp{};
}

// Shared by both roots; atomic because setRootDirectories() may set it while another thread is
// about to wait.
std::atomic<int> gLockWaitMs{Registry::kDefaultLockWaitMs};

// Why the lock file could not be made: a full disk leaves no room even for it.
int lockFailure(const QLockFile& lockFile, const QString& folder) {
  switch (lockFile.error()) {
    // Someone else still held the lock file when the wait ran out.
    case QLockFile::LockFailedError: return ERROR_LOCK_VIOLATION;
    case QLockFile::PermissionError: return ERROR_ACCESS_DENIED;
    default: {
      struct statvfs st {};
      const bool full = ::statvfs(QFile::encodeName(folder).constData(), &st) == 0 &&
                        (st.f_bavail == 0 || st.f_favail == 0);
      return full ? ERROR_DISK_FULL : ERROR_WRITE_FAULT;
    }
  }
}

// Takes the lock file of the registry file, waiting up to the lock wait.
bool acquireLock(QLockFile& lockFile, const QString& lockPath) {
  return acquireLockFile(lockFile, lockPath, gLockWaitMs.load());
}

// Creates a folder and its missing parents; 0 or the code of the failure.
int makeFolder(const QString& folder) {
  const QByteArray path = QFile::encodeName(folder);
  for (qsizetype slash = path.indexOf('/', 1);; slash = path.indexOf('/', slash + 1)) {
    const QByteArray part = slash < 0 ? path : path.left(slash);
    // Mode 0777 leaves the permissions to the umask, unlike makePrivateFolder(). EEXIST may also
    // mean a plain file, which the check after the loop finds.
    if (::mkdir(part.constData(), 0777) != 0 && errno != EEXIST) return winErrorFromErrno(errno);
    if (slash < 0) break;
  }
  struct stat st {};
  if (::stat(path.constData(), &st) != 0) return winErrorFromErrno(errno);
  return S_ISDIR(st.st_mode) ? 0 : int(ERROR_PATH_NOT_FOUND);
}

// keepAside() calls this with mutex_ held, and QMutex is not recursive: nothing reached from here
// may access the same root.
void reportToEventLog(const QString& text) {
  EventLog& log = EventLog::current();
  if (log.registerSource(applicationTitle())) log.report(EVENTLOG_ERROR_TYPE, 0, text);
}

// One root's file and its cached tree. Readers need mutex_ alone; a change also holds changeMutex_
// and the lock file from before it reads until after it has written.
class RootFile {
 public:
  explicit RootFile(RegRoot root) : root_(root) {}

  void setDirectory(const QString& dir) {
    QMutexLocker lock(&mutex_);
    overrideDir_ = dir;
    // Everything known about the former file is forgotten, and the cleared loaded_ makes the next
    // read load from the new folder.
    stamp_ = FileStamp{};
    keptAside_ = FileStamp{};
    cache_ = Key{};
    loaded_ = false;
  }

  QString directory() const {
    if (!overrideDir_.isEmpty()) return overrideDir_;
    if (root_ == RegRoot::CurrentUser) return xdg::configHome() + QStringLiteral("/Vanto Software");
    return QStringLiteral("/etc/xdg/Vanto Software");
  }
  QString path() const { return directory() + QStringLiteral("/registry.xml"); }

  // Runs `reader` on an up-to-date tree, with `pending` applied to a copy of it.
  template <typename F>
  auto read(F&& reader, const RegistryBatch* pending) {
    // `reader` runs with mutex_ held, so it must not access the same root again. Its result must
    // not point into the tree, which may be the temporary preview.
    QMutexLocker lock(&mutex_);
    // The code of a failed load is dropped here: readers then see an empty tree.
    refresh();
    if (!pending || pending->isEmpty()) return reader(cache_);
    Key preview = cache_;
    bool changed = false;
    applyBatch(preview, *pending, changed);
    return reader(preview);
  }

  // Runs `change` on the tree read afresh under the lock file and writes the
  // result when `change` returns 0 and reports a change through `changed`.
  // Only changes in this process wait for each other: the cache stays free
  // for readers while the lock file is awaited and the file written.
  int modify(const std::function<int(Key&, bool& changed)>& change) {
    std::lock_guard<std::mutex> oneChangeAtATime(changeMutex_);
    QString folder, file;
    {
      QMutexLocker lock(&mutex_);
      folder = directory();
      file = path();
    }
    // The lock file lies in this folder, so the folder has to exist before the lock can be taken.
    if (const int code = isPrivate() ? makePrivateFolder(folder) : makeFolder(folder); code != 0) return code;
    const QString lockPath = file + QStringLiteral(".lock");
    // Held until modify() returns. If two processes could both read before either wrote, the
    // second write would undo the first one's change.
    QLockFile lockFile(lockPath);
    if (!acquireLock(lockFile, lockPath)) return lockFailure(lockFile, folder);
    Key work;
    {
      QMutexLocker lock(&mutex_);
      // Writing after a failed read would drop what the file holds.
      if (const int code = loadFromDisk(); code != 0) return code;
      work = cache_;
    }
    bool changed = false;
    // Works on the copy without mutex_, so a change that fails half-way leaves the cache matching
    // the file.
    const int rc = change(work, changed);
    if (rc != 0 || !changed) return rc;
    if (const int code = writeFileAtomically(file, serialize(work), writeOptions(file)); code != 0) return code;
    QMutexLocker lock(&mutex_);
    // A read after setDirectory() may have loaded another file during the write; its cache must
    // not be replaced by this tree.
    if (loadedPath_ == file) {
      cache_ = std::move(work);
      // Taken while the lock file is still held, so the next refresh() recognises the file just
      // written and does not parse it again.
      stamp_ = stampOf(file);
    }
    return ERROR_SUCCESS;
  }

 private:
  void refresh() {
    // The path is compared as well, since the default folder can change without setDirectory(). An
    // absent file has the default stamp and is not loaded again until it appears.
    if (!loaded_ || loadedPath_ != path() || !(stampOf(path()) == stamp_)) loadFromDisk();
  }

  // Reads the file into the cache. A file that cannot be read leaves the
  // cache empty and fails (5); a damaged one reads as empty once it is kept
  // aside, and fails with the code of that copy until it is.
  int loadFromDisk() {
    const QString file = path();
    // Set in advance and taken back where reading fails. The cache is emptied before reading too,
    // so that a failure never leaves the old content visible.
    loaded_ = true;
    loadedPath_ = file;
    cache_ = Key{};
    stamp_ = FileStamp{};
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
      // No file yet is the normal first start: an empty tree and no error.
      if (!QFile::exists(file)) return 0;
      loaded_ = false;  // try again on the next access
      return ERROR_ACCESS_DENIED;
    }
    struct stat st {};
    // Asks the open file rather than the path, so the stamp belongs to the bytes read even if the
    // path is given another file meanwhile.
    if (::fstat(in.handle(), &st) == 0) stamp_ = stampOf(st);
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError) {
      loaded_ = false;
      return ERROR_READ_FAULT;
    }
    // parse() may have filled part of the tree before it fails; the separate object keeps that out
    // of the cache.
    Key parsed;
    if (parse(bytes, parsed)) {
      cache_ = std::move(parsed);
      return 0;
    }
    // If the copy fails, loaded_ stays true: readers go on with the empty tree, while each
    // modify() loads again and so retries the copy.
    return keepAside(file, bytes);
  }

  // The user's file holds saved logins: it, its copies and the folders made
  // for it are for the user only. A file an older version left readable to
  // others is closed first (the write keeps the mode it finds).
  bool isPrivate() const { return root_ == RegRoot::CurrentUser; }
  AtomicFile::Options writeOptions(const QString& target) const {
    AtomicFile::Options options;
    if (isPrivate()) {
      // Covers a file that does not exist yet, for which the chmod has nothing to change.
      options.newFileMode = 0600;
      ::chmod(QFile::encodeName(target).constData(), 0600);
    }
    return options;
  }

  int keepAside(const QString& file, const QByteArray& bytes) {
    // The same damaged file is neither copied nor reported twice, although each modify() parses it
    // again. A file with another stamp replaces the earlier copy.
    if (keptAside_ == stamp_) return 0;
    const QString copy = file + QStringLiteral(".corrupt");
    const int code = writeFileAtomically(copy, bytes, writeOptions(copy));
    if (code != 0) {
      reportToEventLog(QStringLiteral("The registry file %1 is damaged and could not be kept as %2: %3 Nothing is "
                                      "written to it until the copy succeeds.")
                           .arg(file, copy, GetSystemErrorText(code)));
      return code;
    }
    // Recorded after success only, so a failed copy is tried again at the next load.
    keptAside_ = stamp_;
    reportToEventLog(
        QStringLiteral("The registry file %1 is damaged. It was kept as %2 and is read as empty.").arg(file, copy));
    return 0;
  }

  RegRoot root_;
  // Held for the whole of modify() and taken before mutex_, never after it.
  std::mutex changeMutex_;
  QMutex mutex_;  // guards everything below
  QString overrideDir_;
  Key cache_;
  // The state of the file that cache_ was read from or written to.
  FileStamp stamp_;
  FileStamp keptAside_;  // the damaged file last copied aside
  QString loadedPath_;
  bool loaded_ = false;
};

// One object per root for the whole process, so that all callers share its cache and mutexes.
RootFile& rootFile(RegRoot root) {
  static RootFile currentUser(RegRoot::CurrentUser);
  static RootFile localMachine(RegRoot::LocalMachine);
  return root == RegRoot::CurrentUser ? currentUser : localMachine;
}

// Reads without converting: a value whose type is not in `types` gives nullopt just like a missing
// one, so readDword() does not return a REG_QWORD.
template <typename T>
std::optional<T> typed(RegRoot root, const QString& key, const QString& name,
                       std::initializer_list<RegType> types, T (*get)(const RegValue&)) {
  const auto v = Registry::value(root, key, name);
  if (!v || std::find(types.begin(), types.end(), v->type) == types.end()) return std::nullopt;
  return get(*v);
}

}  // namespace

int Registry::apply(RegRoot root, const RegistryBatch& batch) {
  // Returns before modify() would create the folder and the lock file for nothing.
  if (batch.isEmpty()) return 0;
  return rootFile(root).modify([&](Key& tree, bool& changed) { return applyBatch(tree, batch, changed); });
}

bool Registry::keyExists(RegRoot root, const QString& key, const RegistryBatch* pending) {
  return rootFile(root).read([&](Key& tree) { return findKey(tree, key) != nullptr; }, pending);
}

int Registry::createKey(RegRoot root, const QString& key) {
  if (splitPath(key).isEmpty()) return ERROR_INVALID_PARAMETER;
  if (keyExists(root, key)) return 0;  // no lock needed to open what is there
  // Another process may have made the key since the check above; ensureKey() looks again under the
  // lock, and then nothing is written.
  return rootFile(root).modify([&](Key& tree, bool& changed) {
    ensureKey(tree, splitPath(key), changed);
    return 0;
  });
}

int Registry::deleteKey(RegRoot root, const QString& key) {
  return rootFile(root).modify([&](Key& tree, bool& changed) { return removeKeyIn(tree, key, false, changed); });
}

int Registry::deleteTree(RegRoot root, const QString& key) {
  return rootFile(root).modify([&](Key& tree, bool& changed) { return removeKeyIn(tree, key, true, changed); });
}

QStringList Registry::subKeyNames(RegRoot root, const QString& key) {
  return rootFile(root).read(
      [&](Key& tree) {
        QStringList names;
        if (Key* k = findKey(tree, key)) {
          // Names come in the sorted order that addChild() keeps; a missing key gives an empty
          // list, the same as a key without subkeys.
          for (const Key& c : k->children) names << c.name;
        }
        return names;
      },
      nullptr);
}

QStringList Registry::valueNames(RegRoot root, const QString& key, const RegistryBatch* pending) {
  return rootFile(root).read(
      [&](Key& tree) {
        QStringList names;
        if (Key* k = findKey(tree, key)) {
          // Values come in the order in which they were added, not sorted.
          for (const NamedValue& v : k->values) names << v.name;
        }
        return names;
      },
      pending);
}

int Registry::setValue(RegRoot root, const QString& key, const QString& name, const RegValue& value) {
  if (value.type == REG_NONE) return ERROR_INVALID_PARAMETER;
  return rootFile(root).modify([&](Key& tree, bool& changed) {
    Key* k = findKey(tree, key);
    // The key is not created here; updateValue() and a batch do that.
    if (!k) return int(ERROR_FILE_NOT_FOUND);
    return setIn(*k, name, value, changed);
  });
}

// `next` gets the value read under the lock file, so two processes that each add 1 to 5 end at 7.
// It runs without mutex_ and may read the registry, but changing the same root from inside it
// would wait for changeMutex_ forever.
int Registry::updateValue(RegRoot root, const QString& key, const QString& name,
                          const std::function<RegValue(const std::optional<RegValue>& current)>& next,
                          RegValue* written) {
  if (splitPath(key).isEmpty()) return ERROR_INVALID_PARAMETER;
  return rootFile(root).modify([&](Key& tree, bool& changed) {
    Key& k = ensureKey(tree, splitPath(key), changed);
    const NamedValue* current = k.findValue(name);
    const RegValue value = next(current ? std::optional<RegValue>(current->value) : std::nullopt);
    // Refusing here also drops a key that ensureKey() has just added, as it exists in the working
    // copy alone.
    if (value.type == REG_NONE) return int(ERROR_INVALID_PARAMETER);
    const int rc = setIn(k, name, value, changed);
    // Filled in before the file is written, so it counts only when updateValue() returns 0.
    if (rc == 0 && written) *written = value;
    return rc;
  });
}

std::optional<RegValue> Registry::value(RegRoot root, const QString& key, const QString& name,
                                        const RegistryBatch* pending) {
  return rootFile(root).read(
      [&](Key& tree) -> std::optional<RegValue> {
        Key* k = findKey(tree, key);
        NamedValue* v = k ? k->findValue(name) : nullptr;
        if (!v) return std::nullopt;
        // Returned as a copy, because the tree may change as soon as the mutex is released.
        return v->value;
      },
      pending);
}

int Registry::deleteValue(RegRoot root, const QString& key, const QString& name) {
  return rootFile(root).modify([&](Key& tree, bool& changed) { return removeValueIn(tree, key, name, changed); });
}

std::optional<QString> Registry::readString(RegRoot root, const QString& key, const QString& name) {
  // Text of type REG_EXPAND_SZ is returned as stored, with its variables not expanded.
  return typed<QString>(root, key, name, {REG_SZ, REG_EXPAND_SZ}, [](const RegValue& v) { return v.text; });
}
std::optional<quint32> Registry::readDword(RegRoot root, const QString& key, const QString& name) {
  // The cast loses nothing: setIn() masks such numbers to 32 bits and readValue() refuses larger
  // ones.
  return typed<quint32>(root, key, name, {REG_DWORD}, [](const RegValue& v) { return quint32(v.number); });
}
std::optional<quint64> Registry::readQword(RegRoot root, const QString& key, const QString& name) {
  return typed<quint64>(root, key, name, {REG_QWORD}, [](const RegValue& v) { return v.number; });
}
std::optional<QByteArray> Registry::readBinary(RegRoot root, const QString& key, const QString& name) {
  return typed<QByteArray>(root, key, name, {REG_BINARY}, [](const RegValue& v) { return v.bytes; });
}

QString Registry::directory(RegRoot root) { return rootFile(root).directory(); }
QString Registry::filePath(RegRoot root) { return rootFile(root).path(); }

void Registry::setRootDirectories(const QString& currentUser, const QString& localMachine, int lockWaitMs) {
  // Zero or a negative wait selects the default. An empty folder name likewise returns that root
  // to its usual folder.
  gLockWaitMs = lockWaitMs > 0 ? lockWaitMs : kDefaultLockWaitMs;
  rootFile(RegRoot::CurrentUser).setDirectory(currentUser);
  rootFile(RegRoot::LocalMachine).setDirectory(localMachine);
}

}  // namespace platform

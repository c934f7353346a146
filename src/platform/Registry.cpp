#include "platform/Registry.h"

#include "platform/WinError.h"
#include "platform/XdgFolders.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMutex>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <QtDebug>

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace platform {
namespace {

struct NamedValue {
  QString name;
  RegValue value;
};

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
  for (RegType t : {REG_SZ, REG_EXPAND_SZ, REG_BINARY, REG_DWORD, REG_QWORD}) {
    if (n == QLatin1String(typeName(t))) return t;
  }
  return REG_NONE;
}

bool isXmlSafe(const QString& s) {
  for (QChar c : s) {
    const char16_t u = c.unicode();
    if ((u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0D) || u == 0xFFFE || u == 0xFFFF) return false;
    if (c.isSurrogate()) return false;  // written as base64 to keep lone surrogates intact
  }
  // Carriage returns would be normalised away by an XML reader.
  return !s.contains(QLatin1Char('\r'));
}

void writeText(QXmlStreamWriter& w, const QString& attrName, const QString& s) {
  if (isXmlSafe(s)) {
    w.writeAttribute(attrName, s);
  } else {
    w.writeAttribute(attrName + QStringLiteral("64"), QString::fromLatin1(s.toUtf8().toBase64()));
  }
}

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

QString readText(const QXmlStreamAttributes& a, const QString& attrName) {
  if (a.hasAttribute(attrName)) return a.value(attrName).toString();
  const QString b64 = attrName + QStringLiteral("64");
  if (a.hasAttribute(b64)) return QString::fromUtf8(QByteArray::fromBase64(a.value(b64).toLatin1()));
  return {};
}

bool parse(const QByteArray& data, Key& root) {
  QXmlStreamReader r(data);
  std::vector<Key*> stack;
  while (!r.atEnd()) {
    r.readNext();
    if (r.isStartElement()) {
      const auto a = r.attributes();
      if (r.name() == QLatin1String("registry")) {
        if (!stack.empty()) return false;
        stack.push_back(&root);
      } else if (stack.empty()) {
        return false;
      } else if (r.name() == QLatin1String("key")) {
        const QString n = readText(a, QStringLiteral("name"));
        Key* existing = stack.back()->child(n);
        stack.push_back(existing ? existing : &stack.back()->addChild(n));
      } else if (r.name() == QLatin1String("value")) {
        NamedValue nv;
        nv.name = readText(a, QStringLiteral("name"));
        nv.value.type = typeFromName(a.value(QStringLiteral("type")));
        const auto data_ = a.value(QStringLiteral("data"));
        switch (nv.value.type) {
          case REG_SZ:
          case REG_EXPAND_SZ: nv.value.text = readText(a, QStringLiteral("data")); break;
          case REG_DWORD: nv.value.number = data_.toUInt(); break;
          case REG_QWORD: nv.value.number = data_.toULongLong(); break;
          case REG_BINARY: nv.value.bytes = QByteArray::fromHex(data_.toLatin1()); break;
          default: break;
        }
        stack.back()->values.push_back(nv);
        stack.push_back(nullptr);  // marks the value element
      } else {
        return false;
      }
    } else if (r.isEndElement()) {
      if (stack.empty()) return false;
      stack.pop_back();
    }
  }
  return !r.hasError();
}

// ---- one root's file ----

struct FileStamp {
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

// Takes the lock file of the registry file, waiting up to ten seconds.
// QLockFile sees a lock as stale when its owner is gone, but only once it can
// read the owner from the file: a writer killed between creating the lock file
// and filling it in leaves an empty one that QLockFile would honour for the
// whole stale time. A live owner fills its lock in at once, so a lock without
// an owner that is older than a second was abandoned and is removed.
bool acquireLock(QLockFile& lockFile, const QString& lockPath) {
  constexpr qint64 kWaitMs = 10000;
  constexpr qint64 kAbandonedAfterMs = 1000;
  lockFile.setStaleLockTime(30000);
  QDeadlineTimer deadline(kWaitMs);
  while (!lockFile.tryLock(200)) {
    if (lockFile.error() != QLockFile::LockFailedError || deadline.hasExpired()) return false;
    qint64 pid = 0;
    QString host, app;
    const QFileInfo info(lockPath);
    if (!lockFile.getLockInfo(&pid, &host, &app) && info.exists() &&
        info.lastModified().msecsTo(QDateTime::currentDateTime()) > kAbandonedAfterMs) {
      lockFile.removeStaleLockFile();
    }
  }
  return true;
}

FileStamp stampOf(const QString& path) {
  FileStamp s;
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) == 0) {
    s.exists = true;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = st.st_size;
    s.mtime = st.st_mtim;
  }
  return s;
}

class RootFile {
 public:
  explicit RootFile(RegRoot root) : root_(root) {}

  void setDirectory(const QString& dir) {
    QMutexLocker lock(&mutex_);
    overrideDir_ = dir;
    stamp_ = FileStamp{};
    cache_ = Key{};
    loaded_ = false;
  }

  QString directory() const {
    if (!overrideDir_.isEmpty()) return overrideDir_;
    if (root_ == RegRoot::CurrentUser) return xdg::configHome() + QStringLiteral("/Vanto Software");
    return QStringLiteral("/etc/xdg/Vanto Software");
  }
  QString path() const { return directory() + QStringLiteral("/registry.xml"); }

  // Runs `reader` on an up-to-date tree.
  template <typename F>
  auto read(F&& reader) {
    QMutexLocker lock(&mutex_);
    refresh();
    return reader(cache_);
  }

  // Runs `change` on the tree read afresh under the lock file and writes the
  // result when `change` returns 0 and reports a change through `changed`.
  int modify(const std::function<int(Key&, bool& changed)>& change) {
    QMutexLocker lock(&mutex_);
    const QString file = path();
    if (!QDir().mkpath(directory())) {
      qWarning("registry: cannot create the folder of %s", qPrintable(file));
      return ERROR_ACCESS_DENIED;
    }
    const QString lockPath = file + QStringLiteral(".lock");
    QLockFile lockFile(lockPath);
    if (!acquireLock(lockFile, lockPath)) {
      qWarning("registry: %s stays locked", qPrintable(file));
      return lockFile.error() == QLockFile::PermissionError ? ERROR_ACCESS_DENIED : ERROR_LOCK_VIOLATION;
    }
    if (!loadFromDisk()) return ERROR_ACCESS_DENIED;  // writing now would drop what the file holds
    Key work = cache_;
    bool changed = false;
    const int rc = change(work, changed);
    if (rc != 0 || !changed) return rc;
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(serialize(work)) < 0 || !out.commit()) {
      qWarning("registry: cannot write %s: %s", qPrintable(file), qPrintable(out.errorString()));
      return ERROR_ACCESS_DENIED;
    }
    cache_ = std::move(work);
    stamp_ = stampOf(file);
    return ERROR_SUCCESS;
  }

 private:
  void refresh() {
    if (!loaded_ || loadedPath_ != path() || !(stampOf(path()) == stamp_)) loadFromDisk();
  }

  // False when the file exists but cannot be read; the tree is then empty.
  bool loadFromDisk() {
    const QString file = path();
    stamp_ = stampOf(file);
    loaded_ = true;
    loadedPath_ = file;
    cache_ = Key{};
    if (!stamp_.exists) return true;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
      qWarning("registry: cannot read %s", qPrintable(file));
      loaded_ = false;  // try again on the next access
      return false;
    }
    Key parsed;
    if (parse(in.readAll(), parsed)) {
      cache_ = std::move(parsed);
      return true;
    }
    // Keep the unreadable file for inspection; the next write starts afresh.
    qWarning("registry: %s is damaged; kept as .corrupt", qPrintable(file));
    QFile::remove(file + QStringLiteral(".corrupt"));
    QFile::copy(file, file + QStringLiteral(".corrupt"));
    return true;
  }

  RegRoot root_;
  QMutex mutex_;
  QString overrideDir_;
  Key cache_;
  FileStamp stamp_;
  QString loadedPath_;
  bool loaded_ = false;
};

RootFile& rootFile(RegRoot root) {
  static RootFile currentUser(RegRoot::CurrentUser);
  static RootFile localMachine(RegRoot::LocalMachine);
  return root == RegRoot::CurrentUser ? currentUser : localMachine;
}

template <typename T>
std::optional<T> typed(RegRoot root, const QString& key, const QString& name,
                       std::initializer_list<RegType> types, T (*get)(const RegValue&)) {
  const auto v = Registry::value(root, key, name);
  if (!v || std::find(types.begin(), types.end(), v->type) == types.end()) return std::nullopt;
  return get(*v);
}

}  // namespace

bool Registry::keyExists(RegRoot root, const QString& key) {
  return rootFile(root).read([&](Key& tree) { return findKey(tree, key) != nullptr; });
}

int Registry::createKey(RegRoot root, const QString& key) {
  if (splitPath(key).isEmpty()) return ERROR_INVALID_PARAMETER;
  return rootFile(root).modify([&](Key& tree, bool& changed) {
    Key* k = &tree;
    for (const QString& part : splitPath(key)) {
      Key* next = k->child(part);
      if (!next) {
        next = &k->addChild(part);
        changed = true;
      }
      k = next;
    }
    return 0;
  });
}

namespace {
int removeKey(RegRoot root, const QString& key, bool withSubkeys) {
  QStringList parts = splitPath(key);
  if (parts.isEmpty()) return ERROR_INVALID_PARAMETER;
  const QString last = parts.takeLast();
  return rootFile(root).modify([&](Key& tree, bool& changed) {
    Key* parent = findKey(tree, parts.join(QLatin1Char('\\')));
    Key* k = parent ? parent->child(last) : nullptr;
    if (!k) return int(ERROR_FILE_NOT_FOUND);
    if (!withSubkeys && !k->children.empty()) return int(ERROR_ACCESS_DENIED);
    parent->children.erase(parent->children.begin() + (k - parent->children.data()));
    changed = true;
    return 0;
  });
}
}  // namespace

int Registry::deleteKey(RegRoot root, const QString& key) { return removeKey(root, key, false); }
int Registry::deleteTree(RegRoot root, const QString& key) { return removeKey(root, key, true); }

QStringList Registry::subKeyNames(RegRoot root, const QString& key) {
  return rootFile(root).read([&](Key& tree) {
    QStringList names;
    if (Key* k = findKey(tree, key)) {
      for (const Key& c : k->children) names << c.name;
    }
    return names;
  });
}

QStringList Registry::valueNames(RegRoot root, const QString& key) {
  return rootFile(root).read([&](Key& tree) {
    QStringList names;
    if (Key* k = findKey(tree, key)) {
      for (const NamedValue& v : k->values) names << v.name;
    }
    return names;
  });
}

int Registry::setValue(RegRoot root, const QString& key, const QString& name, const RegValue& value) {
  if (value.type == REG_NONE) return ERROR_INVALID_PARAMETER;
  RegValue stored = value;
  if (stored.type == REG_DWORD) stored.number &= 0xFFFFFFFFu;
  return rootFile(root).modify([&](Key& tree, bool& changed) {
    Key* k = findKey(tree, key);
    if (!k) return int(ERROR_FILE_NOT_FOUND);
    if (NamedValue* existing = k->findValue(name)) {
      if (existing->value == stored) return 0;
      existing->value = stored;
    } else {
      k->values.push_back({name, stored});
    }
    changed = true;
    return 0;
  });
}

std::optional<RegValue> Registry::value(RegRoot root, const QString& key, const QString& name) {
  return rootFile(root).read([&](Key& tree) -> std::optional<RegValue> {
    Key* k = findKey(tree, key);
    NamedValue* v = k ? k->findValue(name) : nullptr;
    if (!v) return std::nullopt;
    return v->value;
  });
}

int Registry::deleteValue(RegRoot root, const QString& key, const QString& name) {
  return rootFile(root).modify([&](Key& tree, bool& changed) {
    Key* k = findKey(tree, key);
    if (!k) return int(ERROR_FILE_NOT_FOUND);
    NamedValue* v = k->findValue(name);
    if (!v) return int(ERROR_FILE_NOT_FOUND);
    k->values.erase(k->values.begin() + (v - k->values.data()));
    changed = true;
    return 0;
  });
}

std::optional<QString> Registry::readString(RegRoot root, const QString& key, const QString& name) {
  return typed<QString>(root, key, name, {REG_SZ, REG_EXPAND_SZ}, [](const RegValue& v) { return v.text; });
}
std::optional<quint32> Registry::readDword(RegRoot root, const QString& key, const QString& name) {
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

void Registry::setRootDirectories(const QString& currentUser, const QString& localMachine) {
  rootFile(RegRoot::CurrentUser).setDirectory(currentUser);
  rootFile(RegRoot::LocalMachine).setDirectory(localMachine);
}

}  // namespace platform

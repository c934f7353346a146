#pragma once
// The registry of the program: a typed tree of keys and values per root
// (HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE), kept in one XML file per root.
// Key names compare without case and keep the case they were created with;
// paths use "\" between keys, as the program's key names do.
//
// Every change reads the file afresh under a lock file, applies itself and
// replaces the file through the atomic-write helper, so concurrent writers
// lose nothing and a writer killed mid-way or a full disk leaves the previous
// file. Reads use a cache that is refreshed whenever the file on disk changed;
// they never wait for a writer that waits for another process's lock.
//
// A file that cannot be parsed is damaged: it is copied aside as
// "registry.xml.corrupt", reported to the event log and read as empty. No
// change is written before that copy exists.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace platform {

enum class RegRoot { CurrentUser, LocalMachine };

enum RegType : quint32 {
  REG_NONE = 0,
  REG_SZ = 1,
  REG_EXPAND_SZ = 2,
  REG_BINARY = 3,
  REG_DWORD = 4,
  REG_QWORD = 11,
};

struct RegValue {
  RegType type = REG_NONE;
  QString text;        // REG_SZ, REG_EXPAND_SZ
  quint64 number = 0;  // REG_DWORD (32 bits), REG_QWORD
  QByteArray bytes;    // REG_BINARY

  static RegValue string(const QString& s) { return {REG_SZ, s, 0, {}}; }
  static RegValue expandString(const QString& s) { return {REG_EXPAND_SZ, s, 0, {}}; }
  static RegValue dword(quint32 v) { return {REG_DWORD, {}, v, {}}; }
  static RegValue qword(quint64 v) { return {REG_QWORD, {}, v, {}}; }
  static RegValue binary(const QByteArray& b) { return {REG_BINARY, {}, 0, b}; }

  bool operator==(const RegValue&) const = default;
};

// Changes collected to be made together: Registry::apply takes the lock once,
// reads the file once and writes it once, or writes nothing when one change
// fails. A batch states what the registry holds afterwards: setValue creates
// its key when needed, and deleting what is not there does nothing.
class RegistryBatch {
 public:
  enum class Kind { CreateKey, DeleteKey, DeleteTree, SetValue, DeleteValue };
  struct Change {
    Kind kind;
    QString key;
    QString name;
    RegValue value;
  };

  void createKey(const QString& key) { changes_.push_back({Kind::CreateKey, key, {}, {}}); }
  // A key with subkeys is not deleted: the batch fails with 5.
  void deleteKey(const QString& key) { changes_.push_back({Kind::DeleteKey, key, {}, {}}); }
  void deleteTree(const QString& key) { changes_.push_back({Kind::DeleteTree, key, {}, {}}); }
  void setValue(const QString& key, const QString& name, const RegValue& value) {
    changes_.push_back({Kind::SetValue, key, name, value});
  }
  void deleteValue(const QString& key, const QString& name) { changes_.push_back({Kind::DeleteValue, key, name, {}}); }

  bool isEmpty() const { return changes_.empty(); }
  void clear() { changes_.clear(); }
  const std::vector<Change>& changes() const { return changes_; }

 private:
  std::vector<Change> changes_;
};

class Registry {
 public:
  // Results are Windows error codes: 0 success, 2 a key or value that does not
  // exist, 5 not allowed (a key with subkeys, a file that cannot be read or
  // written), 33 the file stayed locked by another writer, 87 an empty key
  // path where one is needed, 112 a full disk; a damaged file that cannot be
  // copied aside fails with the code of that copy.

  // Makes the changes of `batch` in order; 0, or the code of the first change
  // that failed (nothing is written then).
  static int apply(RegRoot root, const RegistryBatch& batch);

  // Reads with `pending` answer as the registry will once that batch is applied.
  static bool keyExists(RegRoot root, const QString& key, const RegistryBatch* pending = nullptr);
  // Creates the key and every missing key above it; 0 also when it existed.
  static int createKey(RegRoot root, const QString& key);
  // Deletes a key that has no subkeys (its values go with it).
  static int deleteKey(RegRoot root, const QString& key);
  // Deletes a key with everything below it.
  static int deleteTree(RegRoot root, const QString& key);

  // Names of the direct subkeys, in case-insensitive alphabetical order, and
  // of the values, in the order they were created; empty for a missing key.
  static QStringList subKeyNames(RegRoot root, const QString& key);
  static QStringList valueNames(RegRoot root, const QString& key, const RegistryBatch* pending = nullptr);

  // Sets a value of an existing key (2 when the key does not exist); an empty
  // name is the key's default value.
  static int setValue(RegRoot root, const QString& key, const QString& name, const RegValue& value);
  // Reads a value and writes what `next` makes of it under one lock, creating
  // the key when needed: two processes never both read the same value, so a
  // counter hands each number out once. `written` receives the new value.
  static int updateValue(RegRoot root, const QString& key, const QString& name,
                         const std::function<RegValue(const std::optional<RegValue>& current)>& next,
                         RegValue* written = nullptr);
  static std::optional<RegValue> value(RegRoot root, const QString& key, const QString& name,
                                       const RegistryBatch* pending = nullptr);
  static int deleteValue(RegRoot root, const QString& key, const QString& name);

  // Typed reads: a value of another type counts as not found, as on Windows
  // (a DWORD read as a string is not there).
  static std::optional<QString> readString(RegRoot root, const QString& key, const QString& name);
  static std::optional<quint32> readDword(RegRoot root, const QString& key, const QString& name);
  static std::optional<quint64> readQword(RegRoot root, const QString& key, const QString& name);
  static std::optional<QByteArray> readBinary(RegRoot root, const QString& key, const QString& name);

  // Folder of a root's file: $XDG_CONFIG_HOME/Vanto Software for the current
  // user and /etc/xdg/Vanto Software for the machine, unless overridden.
  static QString directory(RegRoot root);
  static QString filePath(RegRoot root);
  // A change waits this long for another process's lock before it fails with 33.
  static constexpr int kDefaultLockWaitMs = 10000;
  // Tests point the roots at temporary folders and may shorten the lock wait;
  // empty strings and no wait restore the defaults.
  static void setRootDirectories(const QString& currentUser, const QString& localMachine,
                                 int lockWaitMs = kDefaultLockWaitMs);
};

}  // namespace platform

// Registry helpers of VantoUtils.h on the registry stand-in.

#include "common/support/Exceptions.h"
#include "common/support/VantoUtils.h"

#include <QtEndian>

using platform::RegistryBatch;
using platform::RegRoot;
using platform::Registry;
using platform::RegValue;

namespace {

[[noreturn]] void raiseInvalidType(const QString& name) {
  throw EVantoException(QStringLiteral("Invalid data type for '%1'").arg(name));
}

// Reports a failed change to the debug log and raises it to the caller.
[[noreturn]] void raiseRegistryFailure(const QString& what, int code) {
  // One arg call fills both places, so a "%2" inside a value name is not taken for a placeholder.
  const QString message = QStringLiteral("%1: %2").arg(what, platform::GetSystemErrorText(code));
  DebugLog(QStringLiteral("Registry error %1: %2").arg(code).arg(message));
  throw ERegistryException(message, code);
}

QString failedToSet(const QString& name) { return QStringLiteral("Failed to set data for '%1'").arg(name); }

}  // namespace

// Empty parts of SubKey vanish: "A" with "\B\\C\" gives "A\B\C". Key is taken as it is, and an
// empty SubKey returns it unchanged. With an empty Key the result has no leading backslash, which
// OpenKey relies on.
QString RegSubKeyPath(const QString& Key, const QString& SubKey) {
  QString path = Key;
  for (const QString& part : SubKey.split(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
    if (!path.isEmpty()) path += QLatin1Char('\\');
    path += part;
  }
  return path;
}

// Default has two roles: the fallback for reads and the value to store for writes. Reads and the
// existence test return from inside the switch; writes and deletes fill a batch that is applied at
// the end.
void RegistryOperation(const QString& Path, RegRoot RootKey, int Operation, const QVariant& Default, QVariant* Result,
                       const QString& ValueName, const QString& Computer) {
  // Cleared first, so that after an exception, a write or a delete Result holds an invalid
  // QVariant and no earlier value.
  if (Result) *Result = QVariant();
  if (Operation < rkoKeyExists || Operation > rkoDeleteKeyIfEmpty) {
    throw EUnknownTypeException(QStringLiteral("Unknown TRegKeyOperation: %1").arg(Operation));
  }
  QString keyPath = Path;
  QString name = ValueName;
  // Without a ValueName the last element of Path is the name: "Software\X\Size" means "Size" in
  // "Software\X". The key operations join the two again. A Path without a backslash gives an empty
  // key path and is itself the name.
  if (ValueName.isEmpty()) {
    const qsizetype slash = Path.lastIndexOf(QLatin1Char('\\'));
    keyPath = slash < 0 ? QString() : Path.left(slash);
    name = Path.mid(slash + 1);
  }
  const auto setResult = [Result](const QVariant& v) {
    if (Result) *Result = v;
  };
  // This relies on the order of TRegKeyOperation: the existence test and the reads come before
  // rkoWriteInteger, the writes and deletes from there on. A new operation must be placed
  // accordingly.
  const bool writes = Operation >= rkoWriteInteger;
  // No other computer's registry can be reached: its key never opens.
  if (!Computer.isEmpty() || (!writes && !Registry::keyExists(RootKey, keyPath))) {
    // The existence test leaves Result invalid here, which toBool() turns into false. A write or
    // delete meant for another computer ends here without an error.
    if (Operation == rkoReadInteger || Operation == rkoReadString) setResult(Default);
    return;
  }
  RegistryBatch change;
  if (writes && !keyPath.isEmpty()) change.createKey(keyPath);
  // This text suits the three deletes; the two writes replace it.
  QString failure = QStringLiteral("Failed to delete '%1'").arg(RegSubKeyPath(keyPath, name));
  switch (static_cast<TRegKeyOperation>(Operation)) {
    case rkoKeyExists: setResult(Registry::keyExists(RootKey, RegSubKeyPath(keyPath, name))); return;
    case rkoReadInteger: {
      const std::optional<RegValue> v = Registry::value(RootKey, keyPath, name);
      if (!v) {
        setResult(Default);
      } else if (v->type != platform::REG_DWORD) {
        // A value of another type raises an error and does not fall back to Default, unlike
        // TVantoRegIniFile::ReadString.
        raiseInvalidType(name);
      } else {
        // The cast restores the sign: -1 is written as 4294967295 and read back as -1.
        setResult(static_cast<qint32>(static_cast<quint32>(v->number)));
      }
      return;
    }
    case rkoReadString: {
      const std::optional<RegValue> v = Registry::value(RootKey, keyPath, name);
      if (!v) {
        setResult(Default);
      } else if (v->type != platform::REG_SZ && v->type != platform::REG_EXPAND_SZ) {
        raiseInvalidType(name);
      } else {
        setResult(v->text);
      }
      return;
    }
    case rkoWriteInteger:
      change.setValue(keyPath, name, RegValue::dword(static_cast<quint32>(Default.toInt())));
      failure = failedToSet(name);
      break;
    case rkoWriteString:
      change.setValue(keyPath, name, RegValue::string(Default.toString()));
      failure = failedToSet(name);
      break;
    case rkoDeleteValue: change.deleteValue(keyPath, name); break;
    case rkoDeleteKey: change.deleteTree(RegSubKeyPath(keyPath, name)); break;
    case rkoDeleteKeyIfEmpty: {
      const QString key = RegSubKeyPath(keyPath, name);
      // A key that is missing or still holds subkeys or values is left alone, and this is not an
      // error.
      if (Registry::keyExists(RootKey, key) && Registry::subKeyNames(RootKey, key).isEmpty() &&
          Registry::valueNames(RootKey, key).isEmpty()) {
        change.deleteKey(key);
      }
      break;
    }
  }
  if (const int code = Registry::apply(RootKey, change); code != 0) raiseRegistryFailure(failure, code);
}

// The last element of Path names the value, the part before it the key.
void RegWriteString(const QString& Path, const QString& Value, RegRoot RootKey) {
  RegistryOperation(Path, RootKey, rkoWriteString, Value);
}

void RegEraseKey(const QString& Path, RegRoot RootKey) { RegistryOperation(Path, RootKey, rkoDeleteKey, QVariant()); }

void RegEraseKeyIfEmpty(const QString& Path, RegRoot RootKey) {
  RegistryOperation(Path, RootKey, rkoDeleteKeyIfEmpty, QVariant());
}

// ---------------------------------------------------------------------------

TVantoRegIniFile::TVantoRegIniFile(RegRoot RootKey, const QString& FileName) : rootKey_(RootKey) {
  if (!FileName.isEmpty()) OpenKey(FileName, true);
}

// A leading backslash makes Key count from the root; otherwise it is resolved by subKey. When the
// key is missing and CanCreate is false, the current path stays as it was.
bool TVantoRegIniFile::OpenKey(const QString& Key, bool CanCreate) {
  const QString path = Key.startsWith(QLatin1Char('\\')) ? RegSubKeyPath(QString(), Key) : subKey(Key);
  if (Registry::keyExists(rootKey_, path, pending())) {
    currentPath_ = path;
    return true;
  }
  if (!CanCreate) return false;
  // Set before the creation is tried, so even after a failure and a false result later writes go
  // to this key.
  currentPath_ = path;
  const int code = Registry::createKey(rootKey_, path);
  if (code != 0) {
    DebugLog(QStringLiteral("Registry error %1: the key %2 cannot be created now; the next write tries again")
                 .arg(code)
                 .arg(path));
  }
  return code == 0;
}

// During an update the change just stays in batch_ and Failure is dropped, as EndUpdate raises its
// own text. Otherwise the change is applied at once, and the batch is cleared before raising, or
// the failed change would be sent again with the next one.
void TVantoRegIniFile::changed(const QString& Failure) {
  if (updating_) return;
  const int code = Registry::apply(rootKey_, batch_);
  batch_.clear();  // the caller learns of a failure and decides
  if (code != 0) raiseRegistryFailure(Failure, code);
}

void TVantoRegIniFile::EndUpdate() {
  // Raising here skips the two lines at the end, so the batch and the update state survive a
  // failure and EndUpdate can be called again.
  if (const int code = Registry::apply(rootKey_, batch_); code != 0) {
    raiseRegistryFailure(QStringLiteral("Failed to write the changes below the key '%1'").arg(currentPath_), code);
  }
  batch_.clear();
  updating_ = false;
}

// The change must be in batch_ before changed() runs, because changed() applies whatever the batch
// holds.
void TVantoRegIniFile::setValue(const QString& Key, const QString& Name, const RegValue& Value) {
  batch_.setValue(subKey(Key), Name, Value);
  changed(failedToSet(Name));
}

// A missing value and one that is not text both give Default, without an error.
QString TVantoRegIniFile::ReadString(const QString& Section, const QString& Ident, const QString& Default) const {
  const std::optional<RegValue> v = Registry::value(rootKey_, subKey(Section), Ident, pending());
  if (!v || (v->type != platform::REG_SZ && v->type != platform::REG_EXPAND_SZ)) return Default;
  return v->text;
}

void TVantoRegIniFile::WriteString(const QString& Section, const QString& Ident, const QString& Value) {
  setValue(Section, Ident, RegValue::string(Value));
}

// QString already holds UTF-16, so the wide calls share the storage of the plain ones.
QString TVantoRegIniFile::ReadWideString(const QString& Section, const QString& Ident, const QString& Default) const {
  return ReadString(Section, Ident, Default);
}

void TVantoRegIniFile::WriteWideString(const QString& Section, const QString& Ident, const QString& Value) {
  WriteString(Section, Ident, Value);
}

double TVantoRegIniFile::ReadFloat(const QString& Key, const QString& Name, double Default) const {
  const std::optional<RegValue> v = Registry::value(rootKey_, subKey(Key), Name, pending());
  if (!v) return Default;
  // The size is checked because the conversion below reads eight bytes from the pointer whatever
  // the array holds. Only a missing value gives Default; a wrong type or size raises an error.
  if (v->type != platform::REG_BINARY || v->bytes.size() != static_cast<qsizetype>(sizeof(double))) {
    raiseInvalidType(Name);
  }
  return qFromLittleEndian<double>(v->bytes.constData());
}

void TVantoRegIniFile::WriteFloat(const QString& Key, const QString& Name, double Value) {
  // The fixed byte order makes the stored form independent of the machine: 1.0 becomes six zero
  // bytes, then F0 and 3F. All eight bytes are overwritten, so they need no initial value.
  QByteArray bytes(sizeof(double), Qt::Uninitialized);
  qToLittleEndian(Value, bytes.data());
  setValue(Key, Name, RegValue::binary(bytes));
}

// An empty array means a stored value without bytes; nullopt means no value or one of another
// type.
std::optional<QByteArray> TVantoRegIniFile::ReadBinaryData(const QString& Key, const QString& Name) const {
  const std::optional<RegValue> v = Registry::value(rootKey_, subKey(Key), Name, pending());
  if (!v || v->type != platform::REG_BINARY) return std::nullopt;
  return v->bytes;
}

void TVantoRegIniFile::WriteBinaryData(const QString& Key, const QString& Name, const QByteArray& Value) {
  setValue(Key, Name, RegValue::binary(Value));
}

// Strings is left untouched when the key does not exist, so check the result before using it.
bool TVantoRegIniFile::ReadValueNames(const QString& Key, QStringList& Strings) const {
  const QString key = subKey(Key);
  if (!Registry::keyExists(rootKey_, key, pending())) return false;
  Strings = Registry::valueNames(rootKey_, key, pending());
  return true;
}

bool TVantoRegIniFile::SectionExists(const QString& Section) const {
  return Registry::keyExists(rootKey_, subKey(Section), pending());
}

// Removes the key with everything below it. During an update this waits in the batch until
// EndUpdate.
void TVantoRegIniFile::EraseSection(const QString& Section) {
  const QString key = subKey(Section);
  batch_.deleteTree(key);
  changed(QStringLiteral("Failed to delete '%1'").arg(key));
}

// Despite its name this removes the single value Ident and leaves the key; EraseSection removes
// keys.
void TVantoRegIniFile::DeleteKey(const QString& Section, const QString& Ident) {
  batch_.deleteValue(subKey(Section), Ident);
  changed(QStringLiteral("Failed to delete '%1'").arg(Ident));
}

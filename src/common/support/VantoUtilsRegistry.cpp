// Registry helpers of VantoUtils.h on the registry stand-in.

#include "common/support/Exceptions.h"
#include "common/support/VantoUtils.h"

#include <QtEndian>

using platform::RegRoot;
using platform::Registry;
using platform::RegValue;

namespace {

QString joinKey(const QString& parent, const QString& child) {
  if (parent.isEmpty()) return child;
  if (child.isEmpty()) return parent;
  return parent + QLatin1Char('\\') + child;
}

[[noreturn]] void raiseInvalidType(const QString& name) {
  throw EVantoException(QStringLiteral("Invalid data type for '%1'").arg(name));
}

[[noreturn]] void raiseWriteFailure(const QString& name) {
  throw EVantoException(QStringLiteral("Failed to set data for '%1'").arg(name));
}

void setOrRaise(RegRoot root, const QString& key, const QString& name, const RegValue& value) {
  if (Registry::setValue(root, key, name, value) != 0) raiseWriteFailure(name);
}

}  // namespace

void RegistryOperation(const QString& Path, RegRoot RootKey, int Operation, const QVariant& Default, QVariant* Result,
                       const QString& ValueName, const QString& Computer) {
  if (Result) *Result = QVariant();
  if (Operation < rkoKeyExists || Operation > rkoDeleteKeyIfEmpty) {
    throw EUnknownTypeException(QStringLiteral("Unknown TRegKeyOperation: %1").arg(Operation));
  }
  QString keyPath = Path;
  QString name = ValueName;
  if (ValueName.isEmpty()) {
    const qsizetype slash = Path.lastIndexOf(QLatin1Char('\\'));
    keyPath = slash < 0 ? QString() : Path.left(slash);
    name = Path.mid(slash + 1);
  }
  const bool writes = Operation >= rkoWriteInteger;
  // No other computer's registry can be reached: its key never opens.
  const bool opened = Computer.isEmpty() && (writes ? Registry::createKey(RootKey, keyPath) == 0
                                                    : Registry::keyExists(RootKey, keyPath));
  if (!opened) {
    if (Result && (Operation == rkoReadInteger || Operation == rkoReadString)) *Result = Default;
    return;
  }
  const auto setResult = [Result](const QVariant& v) {
    if (Result) *Result = v;
  };
  switch (static_cast<TRegKeyOperation>(Operation)) {
    case rkoKeyExists: setResult(Registry::keyExists(RootKey, joinKey(keyPath, name))); break;
    case rkoReadInteger: {
      const std::optional<RegValue> v = Registry::value(RootKey, keyPath, name);
      if (!v) {
        setResult(Default);
      } else if (v->type != platform::REG_DWORD) {
        raiseInvalidType(name);
      } else {
        setResult(static_cast<qint32>(static_cast<quint32>(v->number)));
      }
      break;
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
      break;
    }
    case rkoWriteInteger:
      setOrRaise(RootKey, keyPath, name, RegValue::dword(static_cast<quint32>(Default.toInt())));
      break;
    case rkoWriteString: setOrRaise(RootKey, keyPath, name, RegValue::string(Default.toString())); break;
    case rkoDeleteValue: Registry::deleteValue(RootKey, keyPath, name); break;
    case rkoDeleteKey: Registry::deleteTree(RootKey, joinKey(keyPath, name)); break;
    case rkoDeleteKeyIfEmpty: {
      const QString key = joinKey(keyPath, name);
      if (Registry::keyExists(RootKey, key) && Registry::subKeyNames(RootKey, key).isEmpty() &&
          Registry::valueNames(RootKey, key).isEmpty()) {
        Registry::deleteKey(RootKey, key);
      }
      break;
    }
  }
}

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

bool TVantoRegIniFile::OpenKey(const QString& Key, bool CanCreate) {
  const QString path = Key.startsWith(QLatin1Char('\\')) ? Key.mid(1) : joinKey(currentPath_, Key);
  const bool exists = CanCreate ? Registry::createKey(rootKey_, path) == 0 : Registry::keyExists(rootKey_, path);
  if (exists) currentPath_ = path;
  return exists;
}

QString TVantoRegIniFile::subKey(const QString& Key) const { return joinKey(currentPath_, Key); }

void TVantoRegIniFile::setValue(const QString& Key, const QString& Name, const RegValue& Value) {
  const QString key = subKey(Key);
  if (Registry::createKey(rootKey_, key) != 0) return;  // as the ini file does: nothing to write into
  setOrRaise(rootKey_, key, Name, Value);
}

QString TVantoRegIniFile::ReadString(const QString& Section, const QString& Ident, const QString& Default) const {
  const std::optional<QString> v = Registry::readString(rootKey_, subKey(Section), Ident);
  return v ? *v : Default;
}

void TVantoRegIniFile::WriteString(const QString& Section, const QString& Ident, const QString& Value) {
  setValue(Section, Ident, RegValue::string(Value));
}

QString TVantoRegIniFile::ReadWideString(const QString& Section, const QString& Ident, const QString& Default) const {
  return ReadString(Section, Ident, Default);
}

void TVantoRegIniFile::WriteWideString(const QString& Section, const QString& Ident, const QString& Value) {
  WriteString(Section, Ident, Value);
}

double TVantoRegIniFile::ReadFloat(const QString& Key, const QString& Name, double Default) const {
  const std::optional<RegValue> v = Registry::value(rootKey_, subKey(Key), Name);
  if (!v) return Default;
  if (v->type != platform::REG_BINARY || v->bytes.size() != static_cast<qsizetype>(sizeof(double))) {
    raiseInvalidType(Name);
  }
  return qFromLittleEndian<double>(v->bytes.constData());
}

void TVantoRegIniFile::WriteFloat(const QString& Key, const QString& Name, double Value) {
  QByteArray bytes(sizeof(double), Qt::Uninitialized);
  qToLittleEndian(Value, bytes.data());
  setValue(Key, Name, RegValue::binary(bytes));
}

bool TVantoRegIniFile::ReadValueNames(const QString& Key, QStringList& Strings) const {
  const QString key = subKey(Key);
  if (!Registry::keyExists(rootKey_, key)) return false;
  Strings = Registry::valueNames(rootKey_, key);
  return true;
}

/*
 * Looks up settings metadata in Qt class information and keeps a table of the classes that can be
 * created by name. The table is keyed by the lower-case settings name, so stored names match in
 * any case. A mutex guards each access to it, and lookups hand out copies.
 */
#include "common/settings/VantoRTTIUtils.h"

#include <QHash>
#include <QMetaClassInfo>

#include <mutex>
#include <optional>

bool TRTTI::HasAttribute(const QMetaObject& Class, const QString& PropertyName, QLatin1String AttributeName) {
  // Several properties may carry the same attribute, giving several entries of one name, so the
  // scan goes on until the value matches too.
  for (int i = 0; i < Class.classInfoCount(); ++i) {
    const QMetaClassInfo info = Class.classInfo(i);
    if (AttributeName == QLatin1String(info.name()) &&
        PropertyName.compare(QLatin1String(info.value()), Qt::CaseInsensitive) == 0) {
      return true;
    }
  }
  return false;
}

std::optional<QString> TRTTI::DeclaredDefault(const QMetaObject& Class, const QString& PropertyName) {
  // Inherited entries come first, so counting down lets a descendant's default win over its
  // ancestor's.
  for (int i = Class.classInfoCount() - 1; i >= 0; --i) {
    const QMetaClassInfo info = Class.classInfo(i);
    if (qstrcmp(info.name(), "TVantoDefaultAttribute") != 0) continue;
    const QString declaration = QString::fromLatin1(info.value());
    const qsizetype equals = declaration.indexOf(QLatin1Char('='));
    // For "InitialFrame=-1" the sign is at 12: the name is the first 12 characters and the default
    // is "-1".
    if (equals > 0 && PropertyName.compare(declaration.left(equals), Qt::CaseInsensitive) == 0) {
      return declaration.mid(equals + 1);
    }
  }
  return std::nullopt;
}

QString TRTTI::SettingsClassName(const QMetaObject& Class) {
  // Class information is inherited: only the class's own declaration counts.
  for (int i = Class.classInfoOffset(); i < Class.classInfoCount(); ++i) {
    const QMetaClassInfo info = Class.classInfo(i);
    if (qstrcmp(info.name(), "SettingsClassName") == 0) return QString::fromLatin1(info.value());
  }
  return QString::fromLatin1(Class.className());
}

namespace {

struct RegisteredClass {
  const QMetaObject* metaObject = nullptr;
  std::function<QObject*()> create;
};

std::mutex registryMutex;

// Built on first use, so classes can also be registered during static initialization.
QHash<QString, RegisteredClass>& registeredClasses() {
  static QHash<QString, RegisteredClass> classes;
  return classes;
}

std::optional<RegisteredClass> lookUp(const QString& name) {
  std::lock_guard lock(registryMutex);
  const auto it = registeredClasses().constFind(name.toLower());
  if (it == registeredClasses().constEnd()) return std::nullopt;
  // The copy lets Create run the factory after the lock is released; the mutex is not recursive.
  return *it;
}

}  // namespace

void TSettingsClasses::Register(const QMetaObject& Class, std::function<QObject*()> Create) {
  std::lock_guard lock(registryMutex);
  // Registering a name again replaces the earlier class. Only the address of Class is kept, so it
  // must outlive the table.
  registeredClasses().insert(TRTTI::SettingsClassName(Class).toLower(), {&Class, std::move(Create)});
}

const QMetaObject* TSettingsClasses::Find(const QString& Name) {
  const std::optional<RegisteredClass> found = lookUp(Name);
  return found ? found->metaObject : nullptr;
}

QObject* TSettingsClasses::Create(const QString& Name, const QMetaObject& Expected) {
  const std::optional<RegisteredClass> found = lookUp(Name);
  // Checked before the factory runs, so a class of the wrong kind is never constructed.
  if (!found || !found->metaObject->inherits(&Expected)) return nullptr;
  return found->create();
}

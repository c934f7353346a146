#pragma once
// Reflection helpers of the settings: the class name an object is stored
// under, the marker attributes of single properties, and the classes that
// may be created by name when settings are read.
//
// Properties are Qt properties; a marker attribute is attached to a property
// with VANTO_PROPERTY_ATTRIBUTE inside the class declaration, e.g.
//   Q_PROPERTY(QString Folder READ Folder WRITE SetFolder)
//   VANTO_PROPERTY_ATTRIBUTE(TVantoPathAttribute, Folder)

#include <QMetaObject>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// A string property that holds a path: stored with its special folder
// replaced by a token, expanded again when read.
struct TVantoPathAttribute {
  static constexpr const char* Name = "TVantoPathAttribute";
};

// A property that is no longer stored: saving deletes its old value.
struct TVantoDeprecatedAttribute {
  static constexpr const char* Name = "TVantoDeprecatedAttribute";
};

#define VANTO_PROPERTY_ATTRIBUTE(Attribute, Property) Q_CLASSINFO(#Attribute, #Property)

// A property's declared default, a number, Boolean or enumeration key as in
// code (-1, true, esPKStandard): saving leaves out a value equal to it and deletes
// one stored before, which would otherwise be read back stale.
//   VANTO_PROPERTY_DEFAULT(InitialFrame, -1)
#define VANTO_PROPERTY_DEFAULT(Property, Value) Q_CLASSINFO("TVantoDefaultAttribute", #Property "=" #Value)

// The name a class is stored under. A class may declare it with
//   Q_CLASSINFO("SettingsClassName", "TGlobalOptions")
// else it is the class's own name.
#define VANTO_SETTINGS_CLASS_NAME(Name) Q_CLASSINFO("SettingsClassName", Name)

class TRTTI {
 public:
  TRTTI() = delete;

  // True when the property PropertyName (ignoring case) of the object's class
  // or one of its ancestors carries the attribute.
  template <class Attribute>
  static bool HasAttribute(const QObject* Object, const QString& PropertyName) {
    return Object && HasAttribute(*Object->metaObject(), PropertyName, QLatin1String(Attribute::Name));
  }
  static bool HasAttribute(const QMetaObject& Class, const QString& PropertyName, QLatin1String AttributeName);
  // The text of the property's declared default (VANTO_PROPERTY_DEFAULT) in
  // its class or an ancestor, the nearest declaration first; none when the
  // property has no declared default.
  static std::optional<QString> DeclaredDefault(const QMetaObject& Class, const QString& PropertyName);

  static QString SettingsClassName(const QMetaObject& Class);
  static QString SettingsClassName(const QObject* Object) {
    return Object ? SettingsClassName(*Object->metaObject()) : QString();
  }
};

// The classes that settings may create by the class name stored with an
// object. Only registered classes are ever created, and only where the
// caller's expected class is one of their ancestors.
class TSettingsClasses {
 public:
  TSettingsClasses() = delete;

  template <class T>
  static void Register() {
    static_assert(std::is_base_of_v<QObject, T>);
    Register(T::staticMetaObject, [] { return static_cast<QObject*>(new T()); });
  }
  static void Register(const QMetaObject& Class, std::function<QObject*()> Create);

  // The registered class of that stored name (ignoring case); null when none.
  static const QMetaObject* Find(const QString& Name);
  // A new object without parent of the registered class Name when that class
  // is Expected or derives from it; null otherwise.
  static QObject* Create(const QString& Name, const QMetaObject& Expected);
};

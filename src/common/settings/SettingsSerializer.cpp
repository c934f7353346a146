/*
 * Moves the Qt properties of objects to and from a store of nested sections, one value or
 * subsection for each property handled. LoadObject and SaveObject choose the route: a collection,
 * an object with its own Load and Save, or plain properties. Nested objects come back through
 * these two with their section already open, which is why they get an empty section name. Saving
 * removes values that equal their declared default and loading keeps the current value where none
 * is stored, so an object must hold its declared defaults before it is loaded.
 */
#include "common/settings/SettingsSerializer.h"

#include "common/files/VantoPathUtils.h"
#include "common/settings/PersistentObjects.h"
#include "common/settings/VantoRTTIUtils.h"
#include "common/support/DelphiDateTime.h"
#include "common/support/VantoUtils.h"

#include <QDate>
#include <QDateTime>
#include <QMetaProperty>

namespace {

// Decides which store call a property uses in both directions. Types of different width share a
// kind, while dates have kinds of their own because they are converted to a number first.
enum class Kind {
  Skip, Integer, Boolean, Enumeration, Set, Float, DateTime, Date, String, Int64, Object, Strings, IntegerList
};

Kind kindOf(const QMetaProperty& p) {
  // Asked before isEnumType, which is true for flags as well. Both come before the type ids, where
  // an enumeration's own type would end up as Skip.
  if (p.isFlagType()) return Kind::Set;
  if (p.isEnumType()) return Kind::Enumeration;
  const QMetaType type = p.metaType();
  if (type.flags() & QMetaType::PointerToQObject) return Kind::Object;
  // A list of int has no fixed type id to use as a case label, so it is compared here.
  if (type == QMetaType::fromType<QList<int>>()) return Kind::IntegerList;
  switch (type.id()) {
    case QMetaType::Bool: return Kind::Boolean;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::SChar:
    case QMetaType::UChar: return Kind::Integer;
    case QMetaType::LongLong:
    case QMetaType::ULongLong: return Kind::Int64;
    case QMetaType::Double:
    case QMetaType::Float: return Kind::Float;
    case QMetaType::QDateTime: return Kind::DateTime;
    case QMetaType::QDate: return Kind::Date;
    case QMetaType::QString: return Kind::String;
    case QMetaType::QStringList: return Kind::Strings;
    default: return Kind::Skip;
  }
}

// Enumerations and flags are kept by the number in their storage, whatever
// its size.
int ordinalOf(const QVariant& value) {
  const qsizetype size = value.metaType().sizeOf();
  switch (size) {
    // Read as signed: a one-byte value of 200 is stored as -56, and fromOrdinal's cast to qint8
    // brings back the same bits.
    case 1: return *static_cast<const qint8*>(value.constData());
    case 2: return *static_cast<const qint16*>(value.constData());
    case 4: return *static_cast<const qint32*>(value.constData());
    case 8: return static_cast<int>(*static_cast<const qint64*>(value.constData()));
    default: return 0;
  }
}

QVariant fromOrdinal(QMetaType type, int ordinal) {
  // The variant gets the property's exact type and its bytes are then overwritten, so the write
  // needs no conversion from int to the enumeration.
  QVariant value(type);
  void* data = value.data();
  switch (type.sizeOf()) {
    case 1: *static_cast<qint8*>(data) = static_cast<qint8>(ordinal); break;
    case 2: *static_cast<qint16*>(data) = static_cast<qint16>(ordinal); break;
    case 4: *static_cast<qint32*>(data) = ordinal; break;
    case 8: *static_cast<qint64*>(data) = ordinal; break;
    default: break;
  }
  return value;
}

// loadProperty passes an invalid variant for a property that cannot be read; it counts as holding
// nothing.
QObject* objectOf(const QVariant& value) { return value.isValid() ? value.value<QObject*>() : nullptr; }

bool assignObject(QObject* holder, const QMetaProperty& p, QObject* object) {
  // The variant takes the pointer as it is, without a check, so the object must already be of the
  // property's class. That is why Create is given the expected class.
  const QVariant value(p.metaType(), &object);  // the property's own pointer type
  return p.write(holder, value);
}

// An object property that holds nothing: an object of the stored class is
// made when that class is registered and fits the property. Any failure
// leaves the property empty.
void loadIntoEmptyProperty(QObject* holder, const QMetaProperty& p, IOptionsReaderWriter& store) {
  // Without the class's meta-object there is nothing to check a stored class against, so the
  // property stays empty.
  const QMetaObject* expected = p.metaType().metaObject();
  if (!expected) return;
  QObject* created = nullptr;
  try {
    const QString className = store.ReadClassName();
    // Also the way out for a missing section, which reads as empty and has no class name.
    if (className.compare(kNoClassName, Qt::CaseInsensitive) == 0) return;
    created = TSettingsClasses::Create(className, *expected);
    if (!created) return;
    // Loaded before it is assigned, so the holder's setter receives a complete object.
    LoadObject(created, store, QString());
    if (assignObject(holder, p, created)) {
      // The setter may have given the object a parent of its own; otherwise the holder becomes its
      // owner.
      if (!created->parent()) created->setParent(holder);
      return;
    }
  } catch (const std::exception&) {
  }
  // Reached when loading threw, when the property refused the object, or when Create gave null,
  // for which delete does nothing.
  delete created;
}

// Hands the current value to the store as the default, so a missing or unreadable value writes
// back what was there. A property that cannot be read starts from an invalid variant, which
// converts to 0, False or an empty text.
void loadProperty(QObject* object, const QMetaProperty& p, Kind kind, IOptionsReaderWriter& store) {
  const QString name = QString::fromLatin1(p.name());
  const bool readable = p.isReadable();
  const QVariant current = readable ? p.read(object) : QVariant();
  const bool writable = p.isWritable();
  const bool storable = p.isStored();
  switch (kind) {
    case Kind::Skip: break;
    case Kind::Integer:
      if (writable && storable) p.write(object, store.ReadInteger(name, current.toInt()));
      break;
    case Kind::Boolean:
      if (writable && storable) p.write(object, store.ReadBool(name, readable && current.toBool()));
      break;
    case Kind::Enumeration:
      if (writable && storable)
        p.write(object, fromOrdinal(p.metaType(), store.ReadInteger(name, readable ? ordinalOf(current) : 0)));
      break;
    case Kind::Set:
      if (writable)
        p.write(object, fromOrdinal(p.metaType(), store.ReadInteger(name, readable ? ordinalOf(current) : 0)));
      break;
    case Kind::Float:
      if (writable && storable) p.write(object, store.ReadFloat(name, false, current.toDouble()));
      break;
    case Kind::DateTime:
      // The store has no date type: the current value becomes a number to serve as the default,
      // and the number read is turned back into a date.
      if (writable && storable)
        p.write(object, SerialToDateTime(store.ReadFloat(name, false, DateTimeToSerial(current.toDateTime()))));
      break;
    case Kind::Date:
      if (writable && storable)
        p.write(object, SerialToDate(store.ReadFloat(name, false, DateToSerial(current.toDate()))));
      break;
    case Kind::String:
      if (writable) {
        QString value = store.ReadString(name, current.toString());
        // The counterpart of NormalizeSpecialFolder in saveProperty. The current value passes
        // through it too when nothing is stored.
        if (TRTTI::HasAttribute<TVantoPathAttribute>(object, name)) value = TPath::ExpandSpecialFolder(value);
        p.write(object, value);
      }
      break;
    case Kind::Int64:
      if (writable && storable) p.write(object, store.ReadInt64(name, current.toLongLong()));
      break;
    case Kind::Strings:
      if (writable && storable) {
        // Works on a copy that starts with the current entries, since LoadStrings leaves it alone
        // when the section is missing; the write then goes through the setter.
        QStringList list = current.toStringList();
        LoadStrings(list, store, name);
        p.write(object, list);
      }
      break;
    case Kind::IntegerList:
      if (writable && storable) {
        QList<int> list = current.value<QList<int>>();
        LoadList(list, store, name);
        p.write(object, QVariant::fromValue(list));
      }
      break;
    case Kind::Object:
      if (!storable) break;
      // An object already held is loaded in place and keeps its identity, so the property need not
      // be writable. Only an empty one needs a setter to receive a new object.
      if (QObject* held = objectOf(current)) {
        const TOpenSection section(store, name, false);
        LoadObject(held, store, QString());
      } else if (writable) {
        const TOpenSection section(store, name, false);
        loadIntoEmptyProperty(object, p, store);
      }
      break;
  }
}

// Writes without asking whether the value should be stored: SaveProperties has already left out
// unstored and deprecated properties and those at their default.
void saveProperty(QObject* object, const QMetaProperty& p, Kind kind, IOptionsReaderWriter& store) {
  const QString name = QString::fromLatin1(p.name());
  if (kind == Kind::Skip || !p.isReadable()) return;
  const QVariant value = p.read(object);
  switch (kind) {
    case Kind::Skip: break;
    case Kind::Integer: store.WriteInteger(name, value.toInt()); break;
    case Kind::Enumeration:
    case Kind::Set: store.WriteInteger(name, ordinalOf(value)); break;
    case Kind::Boolean: store.WriteBool(name, value.toBool()); break;
    case Kind::Float: store.WriteFloat(name, false, value.toDouble()); break;
    case Kind::DateTime: store.WriteFloat(name, false, DateTimeToSerial(value.toDateTime())); break;
    case Kind::Date: store.WriteFloat(name, false, DateToSerial(value.toDate())); break;
    case Kind::String: {
      // Only the text that is written changes; the object keeps its expanded path.
      QString text = value.toString();
      if (TRTTI::HasAttribute<TVantoPathAttribute>(object, name)) text = TPath::NormalizeSpecialFolder(text);
      store.WriteString(name, text);
      break;
    }
    case Kind::Int64: store.WriteInt64(name, value.toLongLong()); break;
    case Kind::Strings: SaveStrings(value.toStringList(), store, name); break;
    case Kind::IntegerList: SaveList(value.value<QList<int>>(), store, name); break;
    case Kind::Object: {
      const TOpenSection section(store, name, true);
      // The object may be null: both casts in SaveObject then give null, and SaveProperties
      // returns before it writes anything.
      SaveObject(objectOf(value), store, QString());
      break;
    }
  }
}

// The value equals the property's declared default. Declared defaults are
// numbers, Booleans and enumeration keys (or numbers).
bool equalsDeclaredDefault(const QObject* object, const QMetaProperty& p, Kind kind) {
  const std::optional<QString> declared = TRTTI::DeclaredDefault(*object->metaObject(), QString::fromLatin1(p.name()));
  // Without a declared default the value is written whatever it is.
  if (!declared || !p.isReadable()) return false;
  const QVariant value = p.read(object);
  bool ok = false;
  switch (kind) {
    case Kind::Integer:
    case Kind::Int64: {
      const qint64 number = declared->toLongLong(&ok);
      return ok && value.toLongLong() == number;
    }
    case Kind::Boolean:
      return value.toBool() == (declared->compare(QLatin1String("true"), Qt::CaseInsensitive) == 0);
    case Kind::Enumeration: {
      // The declared text is tried as a key of the enumeration first and as a number second, so a
      // key's name and its number mean the same default.
      int ordinal = p.enumerator().keyToValue(declared->toLatin1().constData(), &ok);
      if (!ok) ordinal = declared->toInt(&ok);
      return ok && ordinalOf(value) == ordinal;
    }
    // Flags, texts, dates, floating-point numbers, lists and objects are written even if a default
    // is declared.
    default: return false;
  }
}

// The properties the settings see: all but those QObject itself declares.
template <class Visit>
void forEachProperty(const QObject* object, Visit visit) {
  const QMetaObject* meta = object->metaObject();
  // Meta-property indexes count the base classes first, so starting at QObject's own count skips
  // objectName but still visits what classes in between declare, such as Tag of TComponent.
  for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) visit(meta->property(i));
}

}  // namespace

void TVantoSerializableObject::Save(IOptionsReaderWriter& Store, const QString& SectionName) {
  // Goes straight to SaveProperties. SaveObject calls an object's own Save, so using it here would
  // recurse without end; the same holds for Load below.
  SaveProperties(this, Store, SectionName);
}

void TVantoSerializableObject::Load(IOptionsReaderWriter& Store, const QString& SectionName) {
  LoadProperties(this, Store, SectionName);
}

void LoadObject(QObject* Object, IOptionsReaderWriter& Store, const QString& SectionName) {
  // Collections are tested first because their items are not properties, and LoadProperties would
  // not see them.
  if (auto* collection = qobject_cast<TCollection*>(Object)) {
    LoadCollection(collection, Store, SectionName);
  } else if (auto* serializable = dynamic_cast<ISettingsSerializable*>(Object)) {
    serializable->Load(Store, SectionName);
  } else {
    LoadProperties(Object, Store, SectionName);
  }
}

void SaveObject(QObject* Object, IOptionsReaderWriter& Store, const QString& SectionName) {
  if (auto* collection = qobject_cast<TCollection*>(Object)) {
    SaveCollection(collection, Store, SectionName);
  } else if (auto* serializable = dynamic_cast<ISettingsSerializable*>(Object)) {
    serializable->Save(Store, SectionName);
  } else {
    SaveProperties(Object, Store, SectionName);
  }
}

void LoadProperties(QObject* Object, IOptionsReaderWriter& Store, const QString& SectionName) {
  // Returns before a section is opened, so a null object leaves the store untouched.
  if (!Object) return;
  const TOpenSection section(Store, SectionName, false);
  forEachProperty(Object, [&](const QMetaProperty& p) { loadProperty(Object, p, kindOf(p), Store); });
}

void SaveProperties(QObject* Object, IOptionsReaderWriter& Store, const QString& SectionName) {
  if (!Object) return;
  const TOpenSection section(Store, SectionName, true);
  // loadIntoEmptyProperty and LoadCollection read this name to decide which class to create.
  Store.WriteClassName(TRTTI::SettingsClassName(Object));
  forEachProperty(Object, [&](const QMetaProperty& p) {
    if (!p.isStored()) return;
    const QString name = QString::fromLatin1(p.name());
    const Kind kind = kindOf(p);
    // Deleting also clears what an earlier save left: with a declared default of 5, a property set
    // back from 7 to 5 loses its stored 7, which the next load would otherwise bring back.
    if (TRTTI::HasAttribute<TVantoDeprecatedAttribute>(Object, name) || equalsDeclaredDefault(Object, p, kind)) {
      Store.DeleteValue(name);
    } else {
      saveProperty(Object, p, kind, Store);
    }
  });
}

namespace {

const QString kItemPrefix = QStringLiteral("CollectionItem");

}  // namespace

void LoadCollection(TCollection* Collection, IOptionsReaderWriter& Store, const QString& SectionName) {
  // Happens before the section is looked at, so the collection is emptied even if nothing is
  // stored for it.
  if (Store.ClearCollectionsOnLoad()) Collection->Clear();
  const TOpenSection section(Store, SectionName, false);
  // Older files name the item sections by their index alone.
  const QString prefix = Store.SectionExists(QStringLiteral("0")) ? QString() : kItemPrefix;
  // Items already present are loaded in place, and sections beyond them add new items. With two
  // items and sections 0 to 2, the first two are updated and a third is added; with three items
  // and only section 0, the other two stay as they are and the loop ends at 3.
  for (int i = 0;; ++i) {
    const QString itemSection = prefix + QString::number(i);
    const bool exists = Store.SectionExists(itemSection);
    if (!exists && i >= Collection->Count()) break;
    if (i < Collection->Count()) {
      if (!exists) continue;
      const TOpenSection item(Store, itemSection, false);
      LoadObject(Collection->Items(i), Store, QString());
      continue;
    }
    const TOpenSection item(Store, itemSection, false);
    const QString className = Store.ReadClassName();
    TCollectionItem* added = nullptr;
    // The collection makes items of its own item class without a registration.
    if (className.compare(kNoClassName, Qt::CaseInsensitive) == 0 ||
        className.compare(TRTTI::SettingsClassName(Collection->ItemClass()), Qt::CaseInsensitive) == 0) {
      added = Collection->Add();
    } else if (QObject* created = TSettingsClasses::Create(className, Collection->ItemClass())) {
      added = qobject_cast<TCollectionItem*>(created);
      if (!added) {
        // Nothing owns the object yet, so it has to be deleted here. The index moves on without
        // it: if section 0 is skipped, the item of section 1 becomes item 0.
        delete created;
        continue;
      }
      // From here the collection owns the item, so it is not lost if loading it throws.
      Collection->AddItem(added);
    }
    // Still null when no object could be made for the stored class; that section is passed over.
    if (added) LoadObject(added, Store, QString());
  }
}

void SaveCollection(TCollection* Collection, IOptionsReaderWriter& Store, const QString& SectionName) {
  const TOpenSection section(Store, SectionName, true);
  // Removes the sections of items that are gone. If five items have become three, sections 3 and 4
  // would otherwise be loaded back as items.
  Store.EraseSection();
  Store.WriteClassName(TRTTI::SettingsClassName(Collection));
  for (int i = 0; i < Collection->Count(); ++i) {
    const TOpenSection item(Store, kItemPrefix + QString::number(i), true);
    SaveObject(Collection->Items(i), Store, QString());
  }
}

namespace {

const QString kListClassName = QStringLiteral("TList");
const QString kItem = QStringLiteral("Item");

}  // namespace

void LoadList(QList<int>& List, IOptionsReaderWriter& Store, const QString& SectionName) {
  if (Store.SectionExists(SectionName)) {
    const TOpenSection section(Store, SectionName, false);
    // Without a first item the list keeps what it held, so the caller's values act as the default.
    if (Store.SectionExists(kItem + QLatin1Char('0'))) {
      List.clear();
      for (int i = 0;; ++i) {
        const QString name = kItem + QString::number(i);
        // Read as text first, because ReadInteger would give 0 both for a stored 0 and for a
        // missing item, and the end of the list could not be told.
        if (Store.ReadString(name, QString()).isEmpty()) break;
        // A number that cannot be read is reported by the store and counts as 0.
        List.append(Store.ReadInteger(name, 0));
      }
    }
  }
  OutputDebugText(
      QStringLiteral("TList has been read to registry! This could cause problems if this is no TVantoColorList."));
}

void SaveList(const QList<int>& List, IOptionsReaderWriter& Store, const QString& SectionName) {
  {
    const TOpenSection section(Store, SectionName, true);
    Store.WriteClassName(kListClassName);
    Store.EraseSection();
    // Numbers are written as text, so a 0 becomes "0", which is not empty and does not end the
    // list in LoadList.
    for (int i = 0; i < List.size(); ++i) Store.WriteString(kItem + QString::number(i), QString::number(List[i]));
  }
  OutputDebugText(
      QStringLiteral("TList has been writen to registry! This could cause problems if this is no TVantoColorList."));
}

void LoadStrings(QStringList& List, IOptionsReaderWriter& Store, const QString& SectionName) {
  const TOpenSection section(Store, SectionName, false);
  // A missing section leaves List as the caller filled it.
  Store.ReadStrings(List);
}

void SaveStrings(const QStringList& List, IOptionsReaderWriter& Store, const QString& SectionName) {
  // Created if missing, because WriteStrings stores the list as the current section.
  const TOpenSection section(Store, SectionName, true);
  Store.WriteStrings(List);
}

#pragma once
// Reads and writes an object's declared properties through a settings store,
// recursing into object properties, collections, integer lists, string lists
// and objects that save themselves.
//
// The properties are the object's Qt properties, the root class's first
// (those of QObject itself excepted); STORED false marks a property that is
// never written. Kinds: integers, Booleans, enumerations (Q_ENUM, stored as
// their number), flags (Q_FLAG, stored as a number), floats, QDateTime and
// QDate (stored as day counts since 1899-12-30), strings, 64-bit integers,
// QStringList (a string list section), QList<int> (an integer list section)
// and pointers to QObject (a section of their own).

#include "common/settings/OptionsReaderWriter.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class TCollection;

// An object that saves and loads itself.
class ISettingsSerializable {
 public:
  virtual ~ISettingsSerializable() = default;
  virtual void Save(IOptionsReaderWriter& Store, const QString& SectionName) = 0;
  virtual void Load(IOptionsReaderWriter& Store, const QString& SectionName) = 0;
};

// Saves and loads its own declared properties; descendants may do more.
class TVantoSerializableObject : public QObject, public ISettingsSerializable {
  Q_OBJECT

 public:
  explicit TVantoSerializableObject(QObject* Parent = nullptr) : QObject(Parent) {}
  void Save(IOptionsReaderWriter& Store, const QString& SectionName) override;
  void Load(IOptionsReaderWriter& Store, const QString& SectionName) override;
};

// An empty SectionName means the current section. Object dispatches on its
// kind: a collection, a self-saving object, else its properties.
void LoadObject(QObject* Object, IOptionsReaderWriter& Store, const QString& SectionName);
void SaveObject(QObject* Object, IOptionsReaderWriter& Store, const QString& SectionName);

// A value missing from the store leaves its property unchanged.
void LoadProperties(QObject* Object, IOptionsReaderWriter& Store, const QString& SectionName);
void SaveProperties(QObject* Object, IOptionsReaderWriter& Store, const QString& SectionName);

// Items are written as sections "CollectionItem0", "CollectionItem1", ...;
// reading also takes sections "0", "1", ...
void LoadCollection(TCollection* Collection, IOptionsReaderWriter& Store, const QString& SectionName);
void SaveCollection(TCollection* Collection, IOptionsReaderWriter& Store, const QString& SectionName);

// Integer lists: values "Item0", "Item1", ... of their section. The registry
// keeps them as values, not sections, so they are read back only from the
// settings file.
void LoadList(QList<int>& List, IOptionsReaderWriter& Store, const QString& SectionName);
void SaveList(const QList<int>& List, IOptionsReaderWriter& Store, const QString& SectionName);

void LoadStrings(QStringList& List, IOptionsReaderWriter& Store, const QString& SectionName);
void SaveStrings(const QStringList& List, IOptionsReaderWriter& Store, const QString& SectionName);

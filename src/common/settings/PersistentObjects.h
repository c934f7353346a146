#pragma once
// The object kinds the settings store besides plain objects with properties:
// components (a name that is never stored and a tag) and collections of
// items of one item class.

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class TComponent : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString Name READ Name WRITE SetName STORED false)
  Q_PROPERTY(int Tag READ Tag WRITE SetTag)

 public:
  explicit TComponent(QObject* Owner = nullptr) : QObject(Owner) {}

  QString Name() const { return objectName(); }
  void SetName(const QString& Value) { setObjectName(Value); }
  int Tag() const { return tag_; }
  void SetTag(int Value) { tag_ = Value; }

 private:
  int tag_ = 0;
};

class TCollection;

class TCollectionItem : public QObject {
  Q_OBJECT

 public:
  TCollectionItem() = default;
  TCollection* Collection() const;
  int Index() const;
};

template <class Item>
struct TItemClass {};

class TCollection : public QObject {
  Q_OBJECT

 public:
  using ItemFactory = std::function<TCollectionItem*()>;

  // A collection whose Add creates items of the class Item.
  template <class Item>
  explicit TCollection(TItemClass<Item>, QObject* Parent = nullptr)
      : TCollection(Item::staticMetaObject, [] { return static_cast<TCollectionItem*>(new Item()); }, Parent) {}
  TCollection(const QMetaObject& ItemClass, ItemFactory NewItem, QObject* Parent = nullptr);
  ~TCollection() override;

  const QMetaObject& ItemClass() const { return *itemClass_; }
  int Count() const { return static_cast<int>(items_.size()); }
  TCollectionItem* Items(int Index) const { return items_.at(Index); }
  int IndexOf(const TCollectionItem* Item) const;

  // A new item of the item class at the end.
  TCollectionItem* Add();
  // Takes Item (of the item class or a class derived from it) at the end.
  void AddItem(TCollectionItem* Item);
  void Delete(int Index);
  void Clear();

 private:
  const QMetaObject* itemClass_;
  ItemFactory newItem_;
  QList<TCollectionItem*> items_;
};

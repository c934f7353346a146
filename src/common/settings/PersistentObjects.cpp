/*
 * Keeps an ordered list of items that the collection owns: AddItem makes each item a QObject
 * child, through which the item finds its collection, and an entry in items_, which gives its
 * index.
 */
#include "common/settings/PersistentObjects.h"

#include "common/support/Exceptions.h"

TCollection* TCollectionItem::Collection() const { return qobject_cast<TCollection*>(parent()); }

int TCollectionItem::Index() const {
  const TCollection* collection = Collection();
  // An item outside a collection has the index -1.
  return collection ? collection->IndexOf(this) : -1;
}

TCollection::TCollection(const QMetaObject& ItemClass, ItemFactory NewItem, QObject* Parent)
    : QObject(Parent), itemClass_(&ItemClass), newItem_(std::move(NewItem)) {}

TCollection::~TCollection() { Clear(); }

int TCollection::IndexOf(const TCollectionItem* Item) const {
  return static_cast<int>(items_.indexOf(const_cast<TCollectionItem*>(Item)));
}

TCollectionItem* TCollection::Add() {
  TCollectionItem* item = newItem_();
  AddItem(item);
  return item;
}

void TCollection::AddItem(TCollectionItem* Item) {
  if (!Item->metaObject()->inherits(itemClass_)) {
    // Ownership passes with the call even when the item is refused, and the name must be read
    // before the item is deleted.
    const QString name = QString::fromLatin1(Item->metaObject()->className());
    delete Item;
    throw EVantoException(QStringLiteral("%1 is no item class of this collection.").arg(name));
  }
  Item->setParent(this);
  items_.append(Item);
}

void TCollection::Delete(int Index) { delete items_.takeAt(Index); }

void TCollection::Clear() {
  while (!items_.isEmpty()) delete items_.takeLast();
}

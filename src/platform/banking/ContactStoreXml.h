#pragma once
// The XML form of the contact store's file.

#include "platform/banking/ContactRecord.h"

#include <QByteArray>
#include <QList>

namespace platform::banking {

constexpr int kContactStoreVersion = 1;

struct ParsedContacts {
  enum class Outcome { Parsed, Unparsable, NewerVersion };
  Outcome outcome = Outcome::Parsed;
  int version = kContactStoreVersion;
  QList<ContactRecord> contacts;
};

QByteArray ContactsToXml(const QList<ContactRecord>& contacts);
ParsedContacts ContactsFromXml(const QByteArray& xml);

}  // namespace platform::banking

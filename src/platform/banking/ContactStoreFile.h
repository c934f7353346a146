#pragma once
// The file that keeps the contacts: versioned XML, folder 0700, file 0600.
// Every read goes to the file; a change re-reads it under a lock, changes one
// contact and writes the whole file atomically, so processes committing
// different contacts never lose each other's. A file that cannot be parsed is
// kept beside as "contacts.xml.corrupt" and the store reads empty.

#include "platform/banking/ContactRecord.h"

#include <QList>
#include <QString>

#include <functional>

namespace platform::banking {

class ContactStoreFile {
 public:
  explicit ContactStoreFile(const QString& path);

  // $XDG_DATA_HOME/Vanto Software/Zahlora/banking/contacts.xml
  static QString DefaultPath();
  const QString& Path() const { return path_; }

  // Raise EBankingError when the file cannot be read or written, or comes
  // from a newer program.
  QList<ContactRecord> Load() const;
  // Puts the contact in by its ID.
  void Commit(const ContactRecord& contact);
  // False when no contact has that ID.
  bool Remove(const QString& id);

 private:
  void change(const std::function<void(QList<ContactRecord>&)>& edit);
  QList<ContactRecord> read(bool underLock) const;
  void makeFolder() const;

  QString path_;
};

}  // namespace platform::banking

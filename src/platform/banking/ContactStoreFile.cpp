/*
 * Reads the contact list from its XML file and carries out changes to it. Commit and Remove only
 * supply an edit; change makes the folder, takes the lock, reads the present list, applies the
 * edit and replaces the file. Load takes no lock unless the content cannot be parsed, in which
 * case read starts again under the lock.
 */
#include "platform/banking/ContactStoreFile.h"

#include "platform/AtomicFile.h"
#include "platform/LockFile.h"
#include "platform/ProgramInfo.h"
#include "platform/XdgFolders.h"
#include "platform/banking/BankingError.h"
#include "platform/banking/ContactStoreXml.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

namespace platform::banking {

namespace {

constexpr int kLockWaitMs = 10000;
constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;

}  // namespace

ContactStoreFile::ContactStoreFile(const QString& path) : path_(path) {}

QString ContactStoreFile::DefaultPath() {
  return xdg::dataHome() + QStringLiteral("/Vanto Software/") + applicationTitle() +
         QStringLiteral("/banking/contacts.xml");
}

QList<ContactRecord> ContactStoreFile::Load() const { return read(false); }

// A known contact is replaced in its place, so the order in the file stays; a new one goes to the
// end.
void ContactStoreFile::Commit(const ContactRecord& contact) {
  change([&contact](QList<ContactRecord>& contacts) {
    for (ContactRecord& stored : contacts) {
      if (stored.id == contact.id) {
        stored = contact;
        return;
      }
    }
    contacts.append(contact);
  });
}

// The file is written again even when no contact had the ID.
bool ContactStoreFile::Remove(const QString& id) {
  bool removed = false;
  change([&](QList<ContactRecord>& contacts) {
    removed = contacts.removeIf([&id](const ContactRecord& stored) { return stored.id == id; }) > 0;
  });
  return removed;
}

// A missing file is an empty list. `underLock` tells that the caller already holds the lock, so
// read does not try to take it again.
QList<ContactRecord> ContactStoreFile::read(bool underLock) const {
  QFile file(path_);
  if (!file.exists()) return {};
  if (!file.open(QIODevice::ReadOnly)) {
    throw EBankingError(QStringLiteral("Die Kontaktdatei %1 kann nicht gelesen werden: %2").arg(path_, file.errorString()));
  }
  const ParsedContacts parsed = ContactsFromXml(file.readAll());
  file.close();
  switch (parsed.outcome) {
    case ParsedContacts::Outcome::Parsed:
      return parsed.contacts;
    case ParsedContacts::Outcome::NewerVersion:
      // Raised before change gets to its edit, so a newer program's file is not overwritten.
      throw EBankingError(
          QStringLiteral("Die Kontaktdatei %1 stammt von einer neueren Programmversion (Version %2) und wird nicht verändert.")
              .arg(path_)
              .arg(parsed.version));
    case ParsedContacts::Outcome::Unparsable:
      break;
  }
  // Only the holder of the lock sets a broken file aside, so that a file a
  // writer has just put in place is never taken for it.
  if (!underLock) {
    QLockFile lock(path_ + QStringLiteral(".lock"));
    if (!acquireLockFile(lock, path_ + QStringLiteral(".lock"), kLockWaitMs)) {
      throw EBankingError(QStringLiteral("Die Kontaktdatei %1 ist gesperrt.").arg(path_));
    }
    // Reads again, because another process may have put a good file in place during the wait; the
    // lock is held until this returns.
    return read(true);
  }
  const QString corrupt = path_ + QStringLiteral(".corrupt");
  // An earlier ".corrupt" file is replaced by the rename. The contact file is then gone, and a
  // change goes on from an empty list.
  if (std::rename(QFile::encodeName(path_).constData(), QFile::encodeName(corrupt).constData()) != 0) {
    throw EBankingError(QStringLiteral("Die unlesbare Kontaktdatei %1 kann nicht beiseitegelegt werden.").arg(path_));
  }
  return {};
}

// Only the last folder gets the private mode; parents are made with default rights, and a folder
// that already exists keeps its own.
void ContactStoreFile::makeFolder() const {
  const QString folder = QFileInfo(path_).absolutePath();
  const QString parent = QFileInfo(folder).absolutePath();
  if (!QDir().mkpath(parent)) {
    throw EBankingError(QStringLiteral("Der Ordner %1 kann nicht angelegt werden.").arg(parent));
  }
  const QByteArray name = QFile::encodeName(folder);
  if (::mkdir(name.constData(), kFolderMode) == 0) {
    ::chmod(name.constData(), kFolderMode);  // the umask may have taken bits the mode needs
  } else if (errno != EEXIST) {
    throw EBankingError(QStringLiteral("Der Ordner %1 kann nicht angelegt werden.").arg(folder));
  }
}

void ContactStoreFile::change(const std::function<void(QList<ContactRecord>&)>& edit) {
  // The lock file lies in this folder, so the folder must exist before the lock is taken.
  makeFolder();
  const QString lockPath = path_ + QStringLiteral(".lock");
  QLockFile lock(lockPath);
  if (!acquireLockFile(lock, lockPath, kLockWaitMs)) {
    throw EBankingError(QStringLiteral("Die Kontaktdatei %1 ist gesperrt.").arg(path_));
  }
  // Read under the lock, so the edit starts from what other processes have committed; the lock is
  // kept until the new file is in place.
  QList<ContactRecord> contacts = read(true);
  edit(contacts);
  AtomicFile::Options options;
  options.newFileMode = kFileMode;
  if (const int code = writeFileAtomically(path_, ContactsToXml(contacts), options); code != 0) {
    throw EBankingError(
        QStringLiteral("Die Kontaktdatei %1 konnte nicht geschrieben werden (Fehler %2).").arg(path_).arg(code));
  }
}

}  // namespace platform::banking

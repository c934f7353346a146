/*
 * Keeps one record as a compact JSON object at the journal's path and compares a record with the
 * file system. Write and Read share the key names and the form of the values, all of them text, so
 * a change to one needs the same change in the other. FileIsInPlace looks at the payment file
 * itself, not at the journal.
 */
#include "core/data/PaymentFileJournal.h"

#include "platform/AtomicFile.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

bool TPaymentFileRecord::FileIsInPlace() const {
  struct stat st {};
  // A failed stat, whatever its cause, counts as not in place.
  if (::stat(QFile::encodeName(file).constData(), &st) != 0) return false;
  return S_ISREG(st.st_mode) && st.st_dev == device && st.st_ino == inode && qint64(st.st_size) == size;
}

int TPaymentFileJournal::Write(const TPaymentFileRecord& record) const {
  const QJsonObject object{
      {QStringLiteral("file"), record.file},
      // Device and inode numbers can exceed what a JSON number holds exactly.
      {QStringLiteral("device"), QString::number(quint64(record.device))},
      {QStringLiteral("inode"), QString::number(quint64(record.inode))},
      {QStringLiteral("size"), QString::number(record.size)},
      // One text: an export of many orders records them at once.
      {QStringLiteral("ids"), record.ids.join(QLatin1Char(','))},
  };
  platform::AtomicFile::Options options;
  options.newFileMode = 0600;
  return platform::writeFileAtomically(path_, QJsonDocument(object).toJson(QJsonDocument::Compact), options);
}

// On nullopt the caller must look at the flag: false means no journal exists, true means one
// exists but gives no usable record.
std::optional<TPaymentFileRecord> TPaymentFileJournal::Read(bool& unreadable) const {
  unreadable = false;
  QFile file(path_);
  if (!file.exists()) return std::nullopt;
  if (!file.open(QIODevice::ReadOnly)) {
    unreadable = true;
    return std::nullopt;
  }
  // Broken JSON yields an empty object, whose missing name and numbers fail the check below.
  const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
  TPaymentFileRecord record;
  bool deviceOk = false, inodeOk = false, sizeOk = false;
  record.file = object.value(QStringLiteral("file")).toString();
  record.device = dev_t(object.value(QStringLiteral("device")).toString().toULongLong(&deviceOk));
  record.inode = ino_t(object.value(QStringLiteral("inode")).toString().toULongLong(&inodeOk));
  record.size = object.value(QStringLiteral("size")).toString().toLongLong(&sizeOk);
  // "17,18" gives two IDs; empty text gives an empty list, which is not refused.
  record.ids = object.value(QStringLiteral("ids")).toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
  if (record.file.isEmpty() || !deviceOk || !inodeOk || !sizeOk) {
    unreadable = true;
    return std::nullopt;
  }
  return record;
}

bool TPaymentFileJournal::Remove() const {
  const QByteArray path = QFile::encodeName(path_);
  // An already missing journal counts as removed, so a repeated call succeeds.
  return ::unlink(path.constData()) == 0 || errno == ENOENT;
}

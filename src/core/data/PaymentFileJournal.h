#pragma once
// A payment file takes its name in one rename, and its orders are marked
// processed in a transaction of the database: two steps that no crash may
// split. So before the rename the export records here which file is about to
// take which name and which orders it holds, synced to the disk; once the
// orders are marked the record goes. A record that a killed export left is
// settled by the next export under the order claim: when the named file is
// still the one the record describes (same device, inode and size: it was
// renamed into place and is whole), its orders are marked processed;
// otherwise the rename never happened, the orders stay open, and the record
// is dropped.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

#include <sys/stat.h>
#include <sys/types.h>

// Records a complete payment file just before it takes its name; 0 or an
// error code, which stops the rename.
using TPaymentFileRecorder =
    std::function<int(const QString& fileName, const struct stat& file, const QStringList& ids)>;

struct TPaymentFileRecord {
  QString file;  // the path the file was renamed to
  dev_t device = 0;
  ino_t inode = 0;
  qint64 size = 0;
  QStringList ids;  // the orders in the file

  // True when `file` is still the file this record describes.
  bool FileIsInPlace() const;
};

class TPaymentFileJournal {
 public:
  explicit TPaymentFileJournal(QString path) : path_(std::move(path)) {}

  const QString& Path() const { return path_; }
  // Writes the record, synced, in place of any earlier one; 0 or the error code.
  int Write(const TPaymentFileRecord& record) const;
  // The record; nullopt when there is none. A record that cannot be read
  // sets `unreadable` (and gives nullopt).
  std::optional<TPaymentFileRecord> Read(bool& unreadable) const;
  // Removes the record; true when none is left.
  bool Remove() const;

 private:
  QString path_;
};

/*
 * Lets one export at a time work on the open orders of a database and finishes what an interrupted
 * one left behind. The constructor takes an exclusive lock, then settles any journal record still
 * lying beside it. During an export the recorder notes file and order IDs in the journal, and
 * MarkProcessed closes the orders and removes the note once the file is in place. A record that
 * outlives its export therefore tells the next claim which orders may be in a file but still open.
 * Failures while claiming end up as text in refusal_, not as exceptions of their own.
 */
#include "core/data/OrderClaim.h"

#include "common/support/VantoUtils.h"
#include "core/data/TransactionInfo.h"
#include "core/database/DbConnection.h"
#include "core/database/DbUtils.h"
#include "core/database/VantoDBUtils.h"
#include "platform/Clock.h"
#include "platform/WinError.h"
#include "platform/XdgFolders.h"

#include <QCryptographicHash>
#include <QDir>

namespace {

// Holds one hook for the whole process. While it is empty, reached does nothing.
std::function<void(TOrderClaim::Step)>& stepHook() {
  static std::function<void(TOrderClaim::Step)> hook;
  return hook;
}

void reached(TOrderClaim::Step step) {
  if (stepHook()) stepHook()(step);
}

// The file the claim's lock lies beside: the database file that links lead
// to, or for a data source that is no file a name of its own in the runtime
// folder.
QString claimBase(TVantoConnection& connection) {
  // For a database file /data/a.db the base is /data/a.db-export and the journal
  // /data/a.db-export-journal. Resolving links first makes programs that open the file by
  // different paths meet at the same lock.
  if (connection.IsSQLite()) {
    return TDatabaseFileLock::LockedFile(TADOUtils::GetServerNameByConnectionString(connection.ConnectionString())) +
           QStringLiteral("-export");
  }
  // The first 16 hex digits of the hash make a short, valid file name. Programs share the claim
  // only if their connection strings are identical.
  const QByteArray key =
      QCryptographicHash::hash(connection.ConnectionString().toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
  QString folder = platform::xdg::runtimeDir();
  // Without a runtime folder the general temporary folder serves.
  if (folder.isEmpty()) folder = QDir::tempPath();
  return QDir(folder).filePath(QStringLiteral("Zahlora-export-") + QString::fromLatin1(key));
}

// The IDs for a message: a large export's are named in part, so that the
// message still fits a screen.
QString idsText(const QStringList& ids) {
  // With 23 IDs the text lists the first 20 and ends in " and 3 more".
  constexpr qsizetype kNamed = 20;
  if (ids.size() <= kNamed) return ids.join(QStringLiteral(", "));
  return ids.first(kNamed).join(QStringLiteral(", ")) + QStringLiteral(" and %1 more").arg(ids.size() - kNamed);
}

}  // namespace

void TOrderClaim::SetStepHook(std::function<void(Step)> hook) { stepHook() = std::move(hook); }

TOrderClaim::TOrderClaim(int waitMs) { acquire(*GetPrimaryDatabase().GetConnection(), waitMs); }

TOrderClaim::TOrderClaim(TVantoConnection& connection, int waitMs) { acquire(connection, waitMs); }

void TOrderClaim::acquire(TVantoConnection& connection, int waitMs) {
  const QString base = claimBase(connection);
  switch (lock_.TryAcquire(base, TDatabaseFileLock::Mode::Exclusive, waitMs)) {
    case TDatabaseFileLock::Result::Acquired:
      // The journal is opened only once the lock is held, so that no claim reads or removes the
      // record of an export still running.
      journal_.emplace(base + QStringLiteral("-journal"));
      settle(connection);
      return;
    case TDatabaseFileLock::Result::Busy: refusal_ = kTextClaimBusy; return;
    case TDatabaseFileLock::Result::Unavailable:
      refusal_ = QStringLiteral("The lock file \"%1-lock\" of the payment-file export cannot be created.\r\n"
                                "Nothing was written.")
                     .arg(base);
      DebugLog(refusal_);
      return;
  }
}

// Brings the orders of an interrupted export to the state its file implies. Each way out either
// leaves no record behind, or refuses the claim and leaves the record for the next attempt.
void TOrderClaim::settle(TVantoConnection& connection) {
  bool unreadable = false;
  const std::optional<TPaymentFileRecord> record = journal_->Read(unreadable);
  // Gives the lock back at once, so that another try is not met by a busy claim.
  const auto refuse = [this](const QString& why) {
    refusal_ = why + QStringLiteral("\r\nNothing was written.");
    DebugLog(refusal_);
    lock_.Release();
  };
  if (unreadable) {
    refuse(QStringLiteral("The record \"%1\" of an interrupted export cannot be read. Check which of the open "
                          "transactions are in a payment file already, then delete the record.")
               .arg(journal_->Path()));
    return;
  }
  // The usual case: the last export ended properly and left no record.
  if (!record) return;
  if (!record->FileIsInPlace()) {
    // The file never took its name: its orders were written nowhere.
    DebugLog(QStringLiteral("Export record dropped, the file %1 was not put in place").arg(record->file));
  } else {
    const std::optional<QList<qint64>> ids = TransactionIds(record->ids);
    // Without the IDs nobody can tell which orders were paid out in the file, and exporting again
    // could pay them twice.
    if (!ids) {
      refuse(QStringLiteral("The record \"%1\" of an interrupted export holds no list of transactions.")
                 .arg(journal_->Path()));
      return;
    }
    const QString list = TransactionIdsLiteral(*ids);
    try {
      TVantoCommand mark(&connection);
      // Only orders still open are touched, so one that was marked before the interruption keeps
      // its original date.
      mark.SetCommandText(QStringLiteral("UPDATE Transactions SET traOpenProcess = 0, traOpenProcessDate = ") +
                          SQLDate(platform::Clock::current().now()) +
                          QStringLiteral(" WHERE traOpenProcess = 1 AND traID IN (SELECT value FROM json_each(") +
                          list + QStringLiteral("))"));
      mark.Execute();
    } catch (const std::exception& e) {
      // An error is only logged here, because the count that follows decides whether the orders
      // are closed.
      DebugLog(QStringLiteral("Marking the orders of %1: ").arg(record->file) + ExceptionMessage(e));
    }
    // The fallback of -1 differs from 0 like a real remainder does, so a count that gives no
    // answer refuses the claim too. Orders deleted in the meantime are not counted and do not
    // block it.
    const int stillOpen = QueryInteger(
        &connection,
        QStringLiteral("SELECT COUNT(*) FROM Transactions WHERE traOpenProcess = 1 AND traID IN "
                       "(SELECT value FROM json_each(") +
            list + QStringLiteral("))"),
        -1);
    if (stillOpen != 0) {
      refuse(QStringLiteral("The transactions in the payment file \"%1\" of an interrupted export could not be "
                            "marked as processed (IDs %2).")
                 .arg(record->file, idsText(record->ids)));
      return;
    }
    settled_ = QStringLiteral("An earlier export was interrupted after it had written the payment file \"%1\". ")
                   .arg(record->file) +
               (record->ids.size() == 1
                    ? QStringLiteral("Its transaction is now marked as processed (ID %1).").arg(record->ids.front())
                    : QStringLiteral("Its %1 transactions are now marked as processed (IDs %2).")
                          .arg(record->ids.size())
                          .arg(idsText(record->ids)));
    DebugLog(settled_);
  }
  // The record goes last, after the orders are closed, so an interruption before this point merely
  // repeats the work. A record that stayed would be settled again by the next claim and would
  // close orders reopened since, hence the refusal.
  if (!journal_->Remove()) {
    refuse(QStringLiteral("The record \"%1\" of an interrupted export cannot be deleted.").arg(journal_->Path()));
  }
}

// The function returned holds a pointer to this claim and must not be called after the claim is
// gone. It gives 0 on success and otherwise an error code, also when the claim was not obtained
// and there is no journal.
TPaymentFileRecorder TOrderClaim::Recorder() {
  return [this](const QString& fileName, const struct stat& file, const QStringList& ids) -> int {
    if (!journal_) return int(platform::ERROR_INVALID_FUNCTION);
    TPaymentFileRecord record;
    record.file = fileName;
    // Device, inode and size are stored beside the name, so that this very file can be told from
    // another one of the same name.
    record.device = file.st_dev;
    record.inode = file.st_ino;
    record.size = qint64(file.st_size);
    record.ids = ids;
    const int code = journal_->Write(record);
    if (code == 0) reached(Step::Recorded);
    return code;
  };
}

bool TOrderClaim::MarkProcessed(TTransactionData& orders, const QStringList& ids, const QDateTime& date) {
  reached(Step::FileInPlace);
  // Success means that every order was marked. If 2 of 3 were, the result is false and the record
  // stays, so the next claim can close the third.
  const bool marked = !ids.isEmpty() && orders.SetProcessed(ids, date) == ids.size();
  if (marked && journal_) journal_->Remove();
  return marked;
}

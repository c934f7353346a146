#include "core/data/OrderClaim.h"

#include "common/support/VantoUtils.h"
#include "core/data/TransactionInfo.h"
#include "core/database/DbConnection.h"
#include "core/database/VantoDBUtils.h"
#include "platform/XdgFolders.h"

#include <QCryptographicHash>
#include <QDir>

namespace {

// The file the claim's lock lies beside: the database file, or for a data
// source that is no file a name of its own in the runtime folder.
QString claimBase(TVantoConnection& connection) {
  if (connection.IsSQLite()) {
    return TADOUtils::GetServerNameByConnectionString(connection.ConnectionString()) + QStringLiteral("-export");
  }
  const QByteArray key =
      QCryptographicHash::hash(connection.ConnectionString().toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
  QString folder = platform::xdg::runtimeDir();
  if (folder.isEmpty()) folder = QDir::tempPath();
  return QDir(folder).filePath(QStringLiteral("Zahlora-export-") + QString::fromLatin1(key));
}

}  // namespace

TOrderClaim::TOrderClaim(int waitMs) { acquire(*GetPrimaryDatabase().GetConnection(), waitMs); }

TOrderClaim::TOrderClaim(TVantoConnection& connection, int waitMs) { acquire(connection, waitMs); }

void TOrderClaim::acquire(TVantoConnection& connection, int waitMs) {
  const QString base = claimBase(connection);
  switch (lock_.TryAcquire(base, TDatabaseFileLock::Mode::Exclusive, waitMs)) {
    case TDatabaseFileLock::Result::Acquired: return;
    case TDatabaseFileLock::Result::Busy: refusal_ = kTextClaimBusy; return;
    case TDatabaseFileLock::Result::Unavailable:
      refusal_ = QStringLiteral("The lock file \"%1-lock\" of the payment-file export cannot be created.\r\n"
                                "Nothing was written.")
                     .arg(base);
      DebugLog(refusal_);
      return;
  }
}

bool TOrderClaim::MarkProcessed(TTransactionData& orders, const QStringList& ids, const QDateTime& date) {
  return !ids.isEmpty() && orders.SetProcessed(ids, date) == ids.size();
}

/*
 * Counts an account's open orders by kind and its templates, and keeps the result until something
 * that could change it has moved. OpenCount and TemplateCount both go through Get, which deals
 * with a closed connection and with database errors; Get goes through count, which compares stamps
 * and runs the counting query only on a difference. One counting query thus serves the questions
 * for several kinds as long as the stamp stands.
 */
#include "app/workspace/TransactionCounts.h"

#include "common/support/VantoUtils.h"
#include "core/database/DbComponents.h"

TDatabaseChangeStamp ReadDatabaseChangeStamp(TVantoConnection* pConnection) {
  TVantoDataSet query(pConnection);
  query.SetSQLText(QStringLiteral("SELECT total_changes(), data_version FROM pragma_data_version"));
  query.Open();
  return {query.Fields(0).AsLargeInt(), query.Fields(1).AsLargeInt()};
}

const TTransactionCounts::Counts& TTransactionCounts::Get(TVantoConnection* pConnection, int pAccountId) {
  if (!pConnection || !pConnection->Connected()) {
    valid_ = false;
    counts_ = Counts();
    return counts_;
  }
  // Counts, like the database layer's counting helpers, fail to zero with
  // a debug-log line: an update pass runs after every burst of events.
  try {
    return count(pConnection, pAccountId);
  } catch (const EDatabaseError& e) {
    DebugLog(QStringLiteral("The order counts could not be read: ") + e.Message());
    // Without this the zeros would pass for the real counts for as long as the stamp stays the
    // same.
    valid_ = false;
    counts_ = Counts();
    return counts_;
  }
}

const TTransactionCounts::Counts& TTransactionCounts::count(TVantoConnection* pConnection, int pAccountId) {
  // Taken before counting: a commit that lands between the two queries leaves an older stamp
  // beside the newer counts, so the next call counts again.
  const Stamp stamp{pConnection, pAccountId, ReadDatabaseChangeStamp(pConnection)};
  if (valid_ && stamp == stamp_) return counts_;

  TVantoDataSet query(pConnection);
  query.SetSQLText(QStringLiteral(
      "SELECT COUNT(CASE WHEN traOpenProcess = 1 AND traKind = 1 THEN 1 END), "
      "COUNT(CASE WHEN traOpenProcess = 1 AND traKind = 2 THEN 1 END), "
      "COUNT(CASE WHEN traOpenProcess = 1 AND traKind = 3 THEN 1 END), "
      "COUNT(CASE WHEN traTemplate = 1 THEN 1 END) FROM Transactions WHERE traAccountID = ?"));
  query.AddParameter(pAccountId);
  query.Open();
  counts_ = Counts();
  counts_.open[traEuStd] = query.Fields(0).AsInteger();
  counts_.open[traSepa] = query.Fields(1).AsInteger();
  counts_.open[traDTA] = query.Fields(2).AsInteger();
  counts_.templates = query.Fields(3).AsInteger();
  stamp_ = stamp;
  valid_ = true;
  return counts_;
}

int TTransactionCounts::OpenCount(TVantoConnection* pConnection, int pAccountId, TTransactionType pKind) {
  const int kind = int(pKind);
  // Keeps a kind outside the three counted ones, such as traUnknown, from being used as an index.
  if (kind < int(traEuStd) || kind > int(traDTA)) return 0;
  return Get(pConnection, pAccountId).open[kind];
}

int TTransactionCounts::TemplateCount(TVantoConnection* pConnection, int pAccountId) {
  return Get(pConnection, pAccountId).templates;
}

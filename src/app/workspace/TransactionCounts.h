#pragma once
// The counts the workspace's actions are enabled by: the open orders of each
// kind and the templates of one sender account. The update handlers run after
// every burst of events, so the counts are kept and read again only when the
// account or the database changed: the connection's change stamp is the
// number of rows this connection changed (total_changes()) together with
// SQLite's data version, which moves when another connection (another
// process, the command line) commits. A pass without a change runs the stamp
// query only; a change leads to one query for all counts.

#include "core/data/TransactionType.h"

#include <QtGlobal>

class TVantoConnection;

// What moves whenever the data of a connection may have changed: the rows it
// changed itself (total_changes()) and SQLite's data version, which moves
// when another connection commits.
struct TDatabaseChangeStamp {
  qint64 changes = -1;
  qint64 dataVersion = -1;
  bool operator==(const TDatabaseChangeStamp&) const = default;
};
// Raises EDatabaseError when it cannot be read.
TDatabaseChangeStamp ReadDatabaseChangeStamp(TVantoConnection* pConnection);

class TTransactionCounts {
 public:
  struct Counts {
    int open[4] = {0, 0, 0, 0};  // by TTransactionType; traUnknown is not counted
    int templates = 0;
  };

  // The counts of pAccountId on pConnection, counted again when the stamp
  // moved. A connection that is null or closed gives zeros without a query;
  // a failing query gives zeros, noted in the debug log.
  const Counts& Get(TVantoConnection* pConnection, int pAccountId);
  int OpenCount(TVantoConnection* pConnection, int pAccountId, TTransactionType pKind);
  int TemplateCount(TVantoConnection* pConnection, int pAccountId);
  // Forgets the counts, so the next read counts again.
  void Invalidate() { valid_ = false; }

 private:
  const Counts& count(TVantoConnection* pConnection, int pAccountId);

  struct Stamp {
    TVantoConnection* connection = nullptr;
    int accountId = 0;
    TDatabaseChangeStamp database;
    bool operator==(const Stamp&) const = default;
  };

  bool valid_ = false;
  Stamp stamp_;
  Counts counts_;
};

#pragma once
// Taking open orders into a payment file (or a send to the bank) is a claim:
// one export of a program database at a time holds it, whatever process or
// thread runs it. Under the claim the writers read again which listed orders
// are still open, write only those, and the caller marks exactly those
// processed before it lets go. A second export waits for the first and then
// finds its orders processed; it never writes one of them again.
//
// The claim is an flock on a file beside the database: the kernel drops it
// with the process, so a killed export never leaves it held.

#include "core/database/DatabaseFileLock.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

class TTransactionData;
class TVantoConnection;

inline const QString kTextClaimBusy = QStringLiteral(
    "Another export or send of payment orders is running on this database.\r\n"
    "Nothing was written. Please try again when it has finished.");

class TOrderClaim {
 public:
  // How long an export waits for another one to finish before it refuses.
  static constexpr int kWaitMs = 20000;

  // The claim on the program database.
  explicit TOrderClaim(int waitMs = kWaitMs);
  // The claim on the database the connection works on.
  TOrderClaim(TVantoConnection& connection, int waitMs);
  TOrderClaim(const TOrderClaim&) = delete;
  TOrderClaim& operator=(const TOrderClaim&) = delete;

  bool Held() const { return lock_.Held(); }
  // Why the claim is not held; "" while it is.
  const QString& Refusal() const { return refusal_; }

  // Marks the written orders processed (date invalid: now); true when every
  // one of them was still open and now is processed.
  bool MarkProcessed(TTransactionData& orders, const QStringList& ids, const QDateTime& date = QDateTime());
  void Release() { lock_.Release(); }

 private:
  void acquire(TVantoConnection& connection, int waitMs);

  TDatabaseFileLock lock_;
  QString refusal_;
};

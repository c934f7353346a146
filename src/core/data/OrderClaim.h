#pragma once
// Taking open orders into a payment file (or a send to the bank) is a claim:
// one export of a program database at a time holds it, whatever process or
// thread runs it. Under the claim the writers read again which listed orders
// are still open, write only those, and the caller marks exactly those
// processed before it lets go. A second export waits for the first and then
// finds its orders processed; it never writes one of them again.
//
// The claim is an flock on a file beside the database file, named after the
// file that symbolic links lead to, so every path to one file meets the same
// lock; the kernel drops it with the process, so a killed export never
// leaves it held. A file mounted at a second place (a bind mount) is not
// seen as the same file: such a second path is not covered.
//
// A payment file that takes its name is recorded first in the claim's
// journal (see PaymentFileJournal); acquiring the claim settles what a
// killed export left there.

#include "core/data/PaymentFileJournal.h"
#include "core/database/DatabaseFileLock.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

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
  // What settling the journal did, for the user: the file of a killed export
  // and the orders now marked processed; "" when there was nothing to settle.
  const QString& Settled() const { return settled_; }

  // For the writers (TTransactionData::SetPaymentFileRecorder): records the
  // file and its orders in the journal. Only for files that stay where they
  // are written; a file sent to the bank from a temporary folder is not
  // recorded, since its being there says nothing about the bank having it.
  TPaymentFileRecorder Recorder();
  // Marks the written orders processed (date invalid: now) and clears the
  // journal; true when every one of them was still open and now is
  // processed. When marking fails the journal stays, and the next claim
  // marks them.
  bool MarkProcessed(TTransactionData& orders, const QStringList& ids, const QDateTime& date = QDateTime());
  void Release() { lock_.Release(); }

  // The moments between writing a file and marking its orders, for tests
  // that stop an export there.
  enum class Step { Recorded, FileInPlace };
  static void SetStepHook(std::function<void(Step)> hook);

 private:
  void acquire(TVantoConnection& connection, int waitMs);
  void settle(TVantoConnection& connection);

  TDatabaseFileLock lock_;
  std::optional<TPaymentFileJournal> journal_;
  QString refusal_;
  QString settled_;
};

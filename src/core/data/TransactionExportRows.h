#pragma once
// The rows of listed orders as an export reads them: the columns its
// writers and checks use, as plain values, in ascending ID order.
//
// A long list is read ahead by worker threads, each through a read-only
// connection of its own to the database file and a chunk of the list at a
// time, while the caller's thread takes the rows in order; a snapshot keeps
// the file as it was when the reading began until it ends. A short list,
// a database in memory or a connection with an open transaction is read on
// the caller's thread through the connection itself.

#include "common/support/Currency.h"
#include "core/paymentfiles/VantoDTA.h"
#include "core/paymentfiles/VantoDTAZV.h"
#include "platform/banking/BACSepaMessage.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <variant>

class TVantoConnection;

// What an export works out of an order before it writes it; the read-ahead
// threads work it out beside the reading where they can.
struct TExportOrderFacts {
  bool known = false;  // false: not worked out yet
  QString problems;    // of its check, "" when it may go into a file
  QStringList purposeLines;   // DTAUS and DTAZV files
  QString sepaPurpose;        // SEPA files
  QString sepaName;           // SEPA files: the recipient in the SEPA character set
  QString accountNo, bankNo;  // DTAUS files
  // The payment as the file's writer takes it, made ahead on a read-ahead
  // thread; none where it was not (the writer then makes it). The writer
  // may move it out.
  std::variant<std::monostate, TVantoDTA::TPreparedPayment, TVantoDTAZV::TPreparedPayment,
               platform::banking::SepaCreditTransfer>
      payment;
};

struct TExportRow {
  int id = 0;
  int kind = 0;
  bool open = false;
  Currency amount;
  QDateTime transactionDate;
  QString extendedType;
  QString purpose1, purpose2, purpose3, purpose4;
  int accountId = 0;
  QString recipientName1, recipientName2;
  QString name;  // the record's name, the first recipient name: shared where the row is made
  QString address1, address2;
  QString iban, bic;
  int countryCode = 0;
  QString currency;
  TExportOrderFacts facts;
};

// Hands the row of each listed order that exists to `take`, in ascending ID
// order, each once. A read-ahead thread first hands each row it read to
// `workOut` (which may be empty), on its own thread: it may fill in the
// row's facts. What `take` raises ends the reading and passes on; a row
// that cannot be read raises EDatabaseError after the rows before it.
void ReadExportRows(TVantoConnection& connection, const QList<qint64>& ids,
                    const std::function<void(TExportRow&)>& workOut, const std::function<void(TExportRow&)>& take);

// When a list is read ahead: from how many IDs on, in chunks of how many.
// Tests read short lists ahead in small chunks; `chunksReadAhead` counts.
struct TExportReadAhead {
  std::atomic<qsizetype> fromIds = 4096;
  // Each worker holds about two chunks of rows: short chunks keep that small.
  std::atomic<qsizetype> idsPerChunk = 256;
  std::atomic<qint64> chunksReadAhead = 0;
};
TExportReadAhead& ExportReadAhead();

#pragma once
// Record checks of the German payment files the bank takes as they are:
// DTAUS (A record, C records, E record; a second logical file may follow the
// first) and DTAZV (Q record, T records, Z record). Each check walks the
// records, their lengths, their order and the control counts and sums, and
// raises EBankingError naming the byte offset (from 0) of the first fault.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace platform::banking {

struct DtausLayout {
  QString kind;  // "GK" credits or "LK" debits, of the first A record
  int logicalFiles = 0;
  QStringList kinds;  // of every logical file, in order
};

// `fileName` only names the file in messages.
DtausLayout checkDtausRecords(const QByteArray& data, const QString& fileName);
void checkDtazvRecords(const QByteArray& data, const QString& fileName);

}  // namespace platform::banking

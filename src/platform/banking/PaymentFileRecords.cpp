/*
 * Checks fixed-width DTAUS and DTAZV data record by record and compares the totals in the closing
 * record with those computed on the way. Both checks move an offset from the opening record over
 * the repeated ones to the closing one, while RecordReader cuts out fields and tests them at that
 * offset. The first mismatch throws EBankingError with the kind of file, its name and a byte
 * offset counted from 0, so a normal return means that every check passed.
 */
#include "platform/banking/PaymentFileRecords.h"

#include "platform/banking/BankingError.h"

#include <algorithm>
#include <utility>

namespace platform::banking {

namespace {

// Reads fixed-width fields of one file, positions counted from 1 within the
// record that starts at `recordStart`, as the record layouts state them.
class RecordReader {
 public:
  RecordReader(const QByteArray& data, QString kindOfFile, QString fileName)
      : data_(data), kindOfFile_(std::move(kindOfFile)), fileName_(std::move(fileName)) {}

  [[noreturn]] void fail(qsizetype offset, const QString& problem) const {
    throw EBankingError(QStringLiteral("Die %1-Datei \"%2\" ist fehlerhaft bei Byte %3: %4")
                            .arg(kindOfFile_, fileName_)
                            .arg(offset)
                            .arg(problem));
  }

  qsizetype size() const { return data_.size(); }

  // Positions count from 1, hence the minus 1: position 58 in a block starting at byte 128 is byte
  // 185. mid() cuts off at the end of the data, so the result can be shorter than the width;
  // callers check first that the record is complete.
  QByteArray field(qsizetype recordStart, int position, int width) const {
    return data_.mid(recordStart + position - 1, width);
  }

  qint64 number(qsizetype recordStart, int position, int width, const QString& what) const {
    const QByteArray text = field(recordStart, position, width);
    // Every character must be a digit, so blanks, signs and an empty field are refused. The widest
    // field read here has 17 digits, which fits into qint64.
    bool ok = !text.isEmpty();
    for (const char c : text) ok = ok && c >= '0' && c <= '9';
    if (!ok) fail(recordStart + position - 1, QStringLiteral("%1 ist nicht numerisch (\"%2\").").arg(what, QString::fromLatin1(text)));
    return text.toLongLong();
  }

  // The record type letter at `offset`, after checking that the whole record
  // of `length` bytes with its length field `lengthField` is there.
  void expectRecord(qsizetype offset, char type, qsizetype length, const QByteArray& lengthField) const {
    // The type letter follows the four-byte length field, so five bytes must be present before it
    // is read.
    if (offset + 5 > size() || data_.at(offset + 4) != type) {
      fail(offset, QStringLiteral("%1-Satz erwartet.").arg(QLatin1Char(type)));
    }
    // Compared as text, so a blank-padded " 128" does not pass for "0128".
    if (field(offset, 1, 4) != lengthField) {
      fail(offset, QStringLiteral("Die Satzlänge des %1-Satzes ist \"%2\" statt \"%3\".")
                       .arg(QLatin1Char(type))
                       .arg(QString::fromLatin1(field(offset, 1, 4)), QString::fromLatin1(lengthField)));
    }
    expectBytes(offset, length, type);
  }

  void expectBytes(qsizetype offset, qsizetype length, char type) const {
    if (offset + length > size()) {
      fail(offset, QStringLiteral("Die Datei endet im %1-Satz (%2 von %3 Bytes vorhanden).")
                       .arg(QLatin1Char(type))
                       .arg(size() - offset)
                       .arg(length));
    }
  }

  // Gives '\0' past the end, so the loops over C and T records stop there and the code after them
  // reports the early end of the file.
  char typeAt(qsizetype offset) const { return offset + 4 < size() ? data_.at(offset + 4) : '\0'; }

  void compare(qsizetype offset, const QString& what, qint64 inRecord, qint64 computed) const {
    if (inRecord != computed) {
      fail(offset, QStringLiteral("%1 ist %2, die Datensätze ergeben %3.").arg(what).arg(inRecord).arg(computed));
    }
  }

 private:
  // Only a reference: the data must outlive the reader. Both checks keep the reader as a local
  // beside the caller's data.
  const QByteArray& data_;
  QString kindOfFile_;
  QString fileName_;
};

constexpr qsizetype kDtausPart = 128;

// One logical DTAUS file from its A record; returns the offset after its E record.
qsizetype checkDtausLogicalFile(const RecordReader& file, qsizetype offset, QString& kind) {
  file.expectRecord(offset, 'A', kDtausPart, "0128");
  kind = QString::fromLatin1(file.field(offset, 6, 2));
  if (kind != QLatin1String("GK") && kind != QLatin1String("LK")) {
    // Points at the field itself: position 6 of the record is 5 bytes after its start.
    file.fail(offset + 5, QStringLiteral("Die Dateiart ist \"%1\" statt \"GK\" oder \"LK\".").arg(kind));
  }
  offset += kDtausPart;

  qint64 count = 0, accountSum = 0, bankCodeSum = 0, amountSum = 0;
  while (file.typeAt(offset) == 'C') {
    // The number of extensions stands in the second block, so two blocks must be there before it
    // can be read and the real size worked out.
    file.expectBytes(offset, 2 * kDtausPart, 'C');
    const qint64 extensions = file.number(offset + kDtausPart, 58, 2, QStringLiteral("Die Zahl der Erweiterungsteile"));
    const qint64 length = file.number(offset, 1, 4, QStringLiteral("Die Satzlänge"));
    // The length field counts the used bytes, not the padded blocks: 3 extensions give 187 + 87 =
    // 274.
    if (length != 187 + 29 * extensions) {
      file.fail(offset, QStringLiteral("Die Satzlänge %1 passt nicht zu %2 Erweiterungsteilen.").arg(length).arg(extensions));
    }
    // The second 128-byte block holds two extensions, every further block four.
    const qsizetype parts = 2 + (std::max<qint64>(0, extensions - 2) + 3) / 4;
    // Up to 2 extensions the record takes 2 blocks. With 3 the division gives (1 + 3) / 4 = 1
    // more, so 3 blocks or 384 bytes; 6 still fit into 3, and 7 need 4.
    file.expectBytes(offset, parts * kDtausPart, 'C');
    bankCodeSum += file.number(offset, 14, 8, QStringLiteral("Die Bankleitzahl des Empfängers"));
    accountSum += file.number(offset, 22, 10, QStringLiteral("Die Kontonummer des Empfängers"));
    amountSum += file.number(offset, 80, 11, QStringLiteral("Der Betrag"));
    ++count;
    offset += parts * kDtausPart;
  }

  // Tested before the type letter, so a file that is cut off gets its own message and not one
  // about a wrong record.
  if (offset + 5 > file.size()) file.fail(offset, QStringLiteral("Die Datei endet vor dem E-Satz."));
  if (file.typeAt(offset) != 'E') {
    file.fail(offset, QStringLiteral("C- oder E-Satz erwartet."));
  }
  file.expectRecord(offset, 'E', kDtausPart, "0128");
  // The C records' totals must match the E record exactly; without any C record, all four must be
  // 0.
  file.compare(offset, QStringLiteral("Die Anzahl der C-Sätze im E-Satz"), file.number(offset, 11, 7, QStringLiteral("Die Anzahl der C-Sätze")), count);
  file.compare(offset, QStringLiteral("Die Summe der Kontonummern im E-Satz"),
               file.number(offset, 31, 17, QStringLiteral("Die Summe der Kontonummern")), accountSum);
  file.compare(offset, QStringLiteral("Die Summe der Bankleitzahlen im E-Satz"),
               file.number(offset, 48, 17, QStringLiteral("Die Summe der Bankleitzahlen")), bankCodeSum);
  file.compare(offset, QStringLiteral("Die Summe der Beträge (Cent) im E-Satz"),
               file.number(offset, 65, 13, QStringLiteral("Die Summe der Beträge")), amountSum);
  return offset + kDtausPart;
}

}  // namespace

// Reads logical files until the data is used up. Bytes after an E record must therefore begin
// another A record, or the check fails there. kind keeps the first file's type, while kinds lists
// them all in order, such as "GK", "LK".
DtausLayout checkDtausRecords(const QByteArray& data, const QString& fileName) {
  const RecordReader file(data, QStringLiteral("DTAUS"), fileName);
  if (data.isEmpty()) file.fail(0, QStringLiteral("Die Datei ist leer."));
  DtausLayout layout;
  qsizetype offset = 0;
  do {
    QString kind;
    offset = checkDtausLogicalFile(file, offset, kind);
    if (layout.logicalFiles++ == 0) layout.kind = kind;
    layout.kinds.append(kind);
  } while (offset < file.size());
  return layout;
}

// Expects one Q record, any number of T records and one Z record, each with a fixed length. Unlike
// DTAUS, nothing may follow the closing record.
void checkDtazvRecords(const QByteArray& data, const QString& fileName) {
  const RecordReader file(data, QStringLiteral("DTAZV"), fileName);
  if (data.isEmpty()) file.fail(0, QStringLiteral("Die Datei ist leer."));
  file.expectRecord(0, 'Q', 256, "0256");
  qsizetype offset = 256;
  qint64 count = 0, wholeUnits = 0;
  while (file.typeAt(offset) == 'T') {
    // Ensures all 768 bytes are present, so the amount field below cannot be cut short.
    file.expectRecord(offset, 'T', 768, "0768");
    // Adds just the 14 digits at position 459; the total in the Z record is compared with this
    // sum.
    wholeUnits += file.number(offset, 459, 14, QStringLiteral("Der Betrag"));
    ++count;
    offset += 768;
  }
  if (offset + 5 > file.size()) file.fail(offset, QStringLiteral("Die Datei endet vor dem Z-Satz."));
  if (file.typeAt(offset) != 'Z') file.fail(offset, QStringLiteral("T- oder Z-Satz erwartet."));
  file.expectRecord(offset, 'Z', 256, "0256");
  file.compare(offset, QStringLiteral("Die Summe der Beträge im Z-Satz"),
               file.number(offset, 6, 15, QStringLiteral("Die Summe der Beträge")), wholeUnits);
  file.compare(offset, QStringLiteral("Die Anzahl der T-Sätze im Z-Satz"),
               file.number(offset, 21, 15, QStringLiteral("Die Anzahl der T-Sätze")), count);
  offset += 256;
  if (offset < file.size()) file.fail(offset, QStringLiteral("Nach dem Z-Satz folgen weitere Daten."));
}

}  // namespace platform::banking

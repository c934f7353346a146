/*
 * Writes DTAUS payment files: fixed-width records with one A header, a C record for each payment
 * and an E trailer with control sums. Start checks the ordering account and opens the buffer,
 * Buchung or the pair PreparePayment and BookPrepared appends payments, and Finish adds the
 * trailer and writes the file. The base class keeps the state, the buffer and the reason a file
 * became unwritable; the derived class keeps the record formats and the sums. Validate methods may
 * merely show a message and let the work go on, while Require methods throw whenever a value does
 * not fit its field.
 */
#include "core/paymentfiles/VantoDTA.h"

#include "common/support/VantoUtils.h"
#include "core/paymentfiles/BaseLetters.h"
#include "core/paymentfiles/CoverSheet.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/PrintService.h"
#include "platform/Registry.h"
#include "platform/WinError.h"
#include "platform/Windows1252.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStorageInfo>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kMsgAlreadyStarted = u"Die Methode Start() wurde bereits aufgerufen."_s;
const QString kMsgNotStarted = u"Die Methode Start() wurde noch nicht aufgerufen oder Finish() wurde bereits aufgerufen."_s;
const QString kMsgStartFirst = u"Es muss zunächst die Methode Start() aufgerufen werden."_s;
const QString kMsgExecutionDate = u"Das Ausführungsdatum darf das aktuelle Datum um höchstens 15 Tage überschreiten."_s;
const QString kMsgBankCode = u"Die Bankleitzahl muss genau 8 Zeichen besitzen."_s;
const QString kMsgAccountNo = u"Die Kontonummer muss zwischen 10 und 9999999999 liegen."_s;
const QString kMsgRecipient = u"Der Buchungsempfänger muss angegeben werden."_s;
const QString kMsgAmount = u"Der Betrag muss zwischen € 1 und € 999999999.99 liegen."_s;
const QString kMsgPurposes = u"Es sind nicht mehr als 14 Verwendungszwecke erlaubt."_s;
const QString kMsgTooManyLines = u"Es können höchstens %1 Verwendungszwecke in die Datei geschrieben werden."_s;
const QString kMsgSumsFull =
    u"Die Datei kann keine weiteren Zahlungen aufnehmen, weil ihre Kontrollsummen sonst ihre Felder überschreiten."_s;
const QString kMsgDiskNumberNotStored =
    u"Die neue Diskettennummer %1 kann nicht gespeichert werden (%2). Es wird keine Datei erstellt, "
    u"damit keine zwei Dateien dieselbe Diskettennummer tragen."_s;

constexpr int kMaxExecutionDaysAhead = 15;
constexpr qint64 kMaxBankCode = 99999999;
constexpr qint64 kMaxAccountNo = 9999999999;
constexpr int kDtausLineWidth = 27;
constexpr int kDtausValidatedLines = 14;
// Exclusive, unlike the inclusive kMax limits around it: RequireCents refuses an amount that
// reaches it.
constexpr std::int64_t kDtausAmountLimitCents = 100000000000;  // 1,000,000,000.00: 11 digits of cents
constexpr std::int64_t kMaxRecordsInE = 9999999;                // 7 digits
constexpr std::int64_t kMaxSumOfAccounts = 99999999999999999;   // 17 digits
constexpr std::int64_t kMaxSumOfCents = 9999999999999;          // 13 digits
constexpr qsizetype kDtausPart = 128;  // A and E records, and each part of a C record
// A C record: two parts hold up to three purpose lines, each further part four.
constexpr qsizetype kShortCRecord = 2 * kDtausPart;
// Three lines take 2 * 128 = 256 bytes, four to seven take 384, eight take 512. It must agree with
// the parts FormatCRecord writes, because the record is sized from here before it is filled.
qsizetype cRecordBytes(int lines) { return (2 + lines / 4) * kDtausPart; }

// Output byte for each Windows-1252 byte of an upper-cased text, -1 to drop it.
using CharTable = std::array<std::int16_t, 256>;

// The index is the Windows-1252 byte of the character, the value the byte for the file. Upper and
// lower case umlauts share a code: 0xDC and 0xFC both give "]" in DIN 66003 and 0x9A in code page
// 437. Letters a to z have no entry of their own, so AppendCleaned must raise them to capitals
// before it looks them up.
CharTable makeDtausTable(bool din66003) {
  CharTable t;
  t.fill(-1);
  for (unsigned char c : QByteArrayView(" $%&*+,-./")) t[c] = c;
  for (int c = '0'; c <= '9'; ++c) t[c] = static_cast<std::int16_t>(c);
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = static_cast<std::int16_t>(c);
  // Umlauts: DIN 66003 for files named DTAUS0..., code page 437 otherwise.
  const std::int16_t ae = din66003 ? '[' : 0x8E;
  const std::int16_t oe = din66003 ? '\\' : 0x99;
  const std::int16_t ue = din66003 ? ']' : 0x9A;
  const std::int16_t ss = din66003 ? '~' : 0xE1;
  t[0xC4] = t[0xE4] = ae;
  t[0xD6] = t[0xF6] = oe;
  t[0xDC] = t[0xFC] = ue;
  t[0xDF] = ss;
  // The umlaut codes themselves may stand in a text too (but not "[").
  for (std::int16_t code : {oe, ue, ss}) t[code] = code;
  if (!din66003) t[ae] = ae;
  return t;
}

// Both tables are built once, on first use; the language makes that initialisation thread-safe, so
// payments prepared on several threads can share them.
const CharTable& dtausTable(bool din66003) {
  static const CharTable din = makeDtausTable(true);
  static const CharTable cp437 = makeDtausTable(false);
  return din66003 ? din : cp437;
}

// The file name alone decides the encoding of the umlauts. The comparison is case-sensitive:
// "DTAUS0.TXT" gets DIN 66003, "DTAUS1.TXT" and "dtaus0.txt" get code page 437.
bool isDin66003File(const QString& fileName) { return fileName.startsWith(u"DTAUS0"_s); }

// A C record's text key: 4 + 1 + 8 bytes of its head, then the bank code (8),
// the account number (10) and 13 zeros before it.
constexpr qsizetype kCRecordTextKeyAt = 44;
constexpr int kTextKeyWidth = 5;
// Where a prepared C record leaves its text key to the writer.
constexpr char kNoTextKeyYet[] = "     ";

bool isBlankOrControl(QChar c) { return c.unicode() <= 0x20; }

// True for an empty text as well, which is how ArrangeLines drops empty lines.
bool isBlankOrControlOnly(QStringView s) { return std::all_of(s.begin(), s.end(), isBlankOrControl); }

// Shared by all writers of the process, and atomic because it may be replaced while another thread
// reads it. Null means the label comes from QStorageInfo.
std::atomic<TVantoBaseDTA::TVolumeLabelSource> volumeLabelSource{nullptr};

// Large file contents are touched page by page as records are formatted into
// them; in 2 MiB pages that costs a fraction of what it does in 4 KiB pages.
void preferLargePages(QByteArray& bytes) {
  constexpr qsizetype kWorthIt = qsizetype(4) << 20;
  if (bytes.capacity() < kWorthIt) return;
  const auto pageSize = std::uintptr_t(::sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<std::uintptr_t>(bytes.data());
  // madvise wants a page-aligned start, so the range shrinks inwards to whole pages: with
  // 4096-byte pages a buffer beginning at 5000 is advised from 8192. Memory outside the buffer is
  // not touched by the advice.
  const std::uintptr_t first = (begin + pageSize - 1) & ~(pageSize - 1);
  const std::uintptr_t end = (begin + std::uintptr_t(bytes.capacity())) & ~(pageSize - 1);
  // Only advice: where large pages are not to be had, the bytes work as before.
  if (end > first) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

}  // namespace

// ---------------------------------------------------------------------------
// TVantoBaseDTA

TVantoBaseDTA::TVantoBaseDTA(QObject* AOwner) : QObject(AOwner) {}

TVantoBaseDTA::~TVantoBaseDTA() = default;

// An empty path keeps the previous one. The closing slash is an invariant of a path set here,
// since WriteFileAndStop puts the file name directly behind it.
void TVantoBaseDTA::setPath(const QString& v) {
  if (v.isEmpty()) return;
  Path_ = v.endsWith(u'/') ? v : v + u'/';
}

QString TVantoBaseDTA::Version() const {
  return QString::fromLatin1(metaObject()->className()) + u" V4.1.2"_s;
}

bool TVantoBaseDTA::Start() {
  if (!CheckStartState()) return false;
  CheckOrderingAccount();
  BeginFile(0, 0, 0);
  return true;
}

bool TVantoBaseDTA::CheckStartState() {
  if (State_ == TDTAState::Idle) return true;
  ShowError(kMsgAlreadyStarted);
  return false;
}

// The start day comes first because the execution date is measured against it. The results of the
// Validate calls are ignored on purpose of the flow: with warnings shown, a bank code of 1234
// brings up a message and is then accepted by RequireBankCode, as it fits the field. Nothing has
// been opened yet, so an exception here leaves the writer idle.
void TVantoBaseDTA::CheckOrderingAccount() {
  StartDay_ = platform::Clock::current().today();
  Ausfuehrungsdatum_ = CorrectedExecutionDate(Ausfuehrungsdatum_, true, StartDay_);
  ValidateBLZ(AuftraggeberBLZ_);
  ValidateKontoDE(AuftraggeberKontoNr_);
  RequireBankCode(AuftraggeberBLZ_);
  RequireAccountNo(AuftraggeberKontoNr_);
}

void TVantoBaseDTA::setChunkSink(TChunkSink sink, qsizetype bytes) {
  ChunkSink_ = std::move(sink);
  ChunkBytes_ = std::max<qsizetype>(bytes, 1);
}

// The sizes only steer the reservation; more payments than expected are still possible. With 128
// bytes of header, 1000 payments of 256 and 128 of closing, 256256 bytes are reserved, or less
// when a sink takes pieces. A negative expectation counts as 0. The state changes last, so a
// failed reservation does not leave a started file.
void TVantoBaseDTA::BeginFile(qsizetype headerBytes, qsizetype paymentBytes, qsizetype closingBytes) {
  UnwritableReason_.clear();
  RecordCount_ = 0;
  Buffer_ = QByteArray();
  const qsizetype whole = headerBytes + qsizetype(std::max(ExpectedPayments_, 0)) * paymentBytes + closingBytes;
  // A file handed on in pieces needs room for one piece and the record that completes it.
  Buffer_.reserve(ChunkSink_ ? std::min(whole, ChunkBytes_ + std::max(paymentBytes, closingBytes)) : whole);
  preferLargePages(Buffer_);
  State_ = TDTAState::Started;
}

void TVantoBaseDTA::AbandonFile() { State_ = TDTAState::Idle; }

// Doubling keeps the copying low when many records are appended. The second operand covers an
// empty buffer and a record larger than the doubled room. The storage is new after growing, so the
// advice on large pages has to be repeated.
void TVantoBaseDTA::MakeRoom(qsizetype length) {
  if (Buffer_.capacity() - Buffer_.size() >= length) return;
  Buffer_.reserve(std::max(2 * Buffer_.capacity(), Buffer_.size() + length));
  preferLargePages(Buffer_);
}

// Needs a sink to be set. The view handed over is good only during the call, because the next
// records overwrite the same bytes; a sink that needs them longer must copy them.
void TVantoBaseDTA::HandOnChunk() {
  ChunkSink_(QByteArrayView(Buffer_));
  Buffer_.resize(0);  // the room stays for the next piece
}

QString TVantoBaseDTA::RecordFailedMessage() {
  return u"Ein Datensatz konnte nicht vollständig geschrieben werden; die Datei wird nicht erstellt."_s;
}

bool TVantoBaseDTA::Finish() {
  if (!CheckFinishState()) return false;
  WriteFileAndStop();
  return true;
}

bool TVantoBaseDTA::CheckFinishState() {
  if (State_ != TDTAState::Idle) return true;
  ShowError(kMsgNotStarted);
  return false;
}

void TVantoBaseDTA::WriteFileAndStop() {
  if (!UnwritableReason_.isEmpty()) {
    // A payment could not be written: a file without it must not reach the bank.
    State_ = TDTAState::Idle;
    throw Exception(UnwritableReason_);
  }
  // Without a file name nothing goes to the disk and the file simply counts as finished.
  if (!FileName_.isEmpty()) {
    const QString target = Path_ + FileName_;
    if (const int code = platform::writeFileAtomically(target, Buffer_); code != 0) {
      // The writer stays in its state, so the caller may try again.
      throw EFCreateError(
          u"Die Datei \"%1\" kann nicht erstellt werden. %2"_s.arg(target, platform::GetSystemErrorText(code)), code);
    }
  }
  State_ = TDTAState::Idle;
}

void TVantoBaseDTA::PrintCoverSheets(const platform::PrintLayout& layout) const {
  QString error;
  const platform::PdfTarget pdf{CoverSheetPdfFile_, CoverSheetPdfFile_.isEmpty()};
  // A print that fails without an error text ends quietly; only a failure that brings a text
  // becomes an exception.
  if (!platform::PrintService::print(layout, int(AnzahlBegleitzettel_), u"Diskettenbegleitzettel"_s, error, pdf) &&
      !error.isEmpty()) {
    throw EPrinter(error);
  }
}

// The lower bound demands eight digits without a leading zero: 9999999 is rejected, 10000000
// passes. With ValidateData_ off every value passes here, and RequireBankCode remains as the
// limit.
bool TVantoBaseDTA::ValidateBLZ(qint64 aBLZ) {
  if (!ValidateData_ || (aBLZ >= 10000000 && aBLZ <= kMaxBankCode)) return true;
  ShowError(kMsgBankCode);
  return false;
}

bool TVantoBaseDTA::ValidateKontoDE(qint64 aKonto) {
  if (!ValidateData_ || (aKonto >= 10 && aKonto <= kMaxAccountNo)) return true;
  ShowError(kMsgAccountNo);
  return false;
}

// The target folder may not exist yet, so the search climbs to the nearest folder that does: for
// "/a/b/c" with only "/a" present, the file system of "/a" is asked. The root ends the climb. An
// invalid storage gives an empty label.
QString TVantoBaseDTA::GetVolumeLabel(const QString& path) {
  QFileInfo folder(path.isEmpty() ? QDir::currentPath() : path);
  while (!folder.exists() && !folder.isRoot()) folder = QFileInfo(folder.absolutePath());
  const QString existing = QDir::cleanPath(folder.absoluteFilePath());
  if (const TVolumeLabelSource source = volumeLabelSource.load()) return source(existing);
  const QStorageInfo storage(existing);
  return storage.isValid() ? storage.name() : QString();
}

void TVantoBaseDTA::SetVolumeLabelSource(TVolumeLabelSource source) { volumeLabelSource.store(source); }

// Callers must cope with two outcomes: with ShowWarnings_ on, the message box closes and control
// returns to them, otherwise the exception leaves them. Code after a call therefore has to return
// or be able to continue with the rejected value.
void TVantoBaseDTA::ShowError(const QString& message) {
  if (ShowWarnings_) {
    ShowMessageBox(u"Fehler"_s, QString(), message, mbiWarning, cbOK);
    return;
  }
  throw Exception(message);
}

// Stays silent with ShowWarnings_ off, where ShowError would throw, so a warning never stops the
// work.
void TVantoBaseDTA::ShowWarning(const QString& message) {
  if (ShowWarnings_) ShowMessageBox(u"Warnung"_s, QString(), message, mbiWarning, cbOK);
}

QDate TVantoBaseDTA::CorrectedExecutionDate(const QDate& date, bool keepNull, const QDate& today) {
  bool corrected = false;
  const QDate day = CorrectedExecutionDate(date, keepNull, today, corrected);
  if (corrected) WarnOfCorrectedExecutionDate();
  return day;
}

// Decides without showing anything and reports through corrected, which leaves the warning to the
// caller. With today as 1 March, dates from 1 to 16 March stay, while 17 March and 28 February
// both become 1 March. A missing date stays missing with keepNull; without it, it becomes today
// and counts as corrected.
QDate TVantoBaseDTA::CorrectedExecutionDate(const QDate& date, bool keepNull, const QDate& today, bool& corrected) {
  corrected = false;
  if (keepNull && date.isNull()) return date;
  if (!date.isNull() && date >= today && date <= today.addDays(kMaxExecutionDaysAhead)) return date;
  corrected = true;
  return today;
}

void TVantoBaseDTA::WarnOfCorrectedExecutionDate() { ShowWarning(kMsgExecutionDate); }

// While a file is open the day of its start holds, so work that runs past midnight keeps one date
// throughout.
QDate TVantoBaseDTA::Today() const {
  return State_ == TDTAState::Idle ? platform::Clock::current().today() : StartDay_;
}

// The reason is stored before the throw, so a caller that swallows the exception and goes on
// booking still gets no file: WriteFileAndStop throws the same message again. BeginFile clears it
// for the next file.
void TVantoBaseDTA::RefuseUnwritable(const QString& message) {
  UnwritableReason_ = message;
  throw Exception(message);
}

// Looser than ValidateBLZ, and not switched off by ValidateData_: the number merely has to be
// non-negative and fit into eight digits.
void TVantoBaseDTA::RequireBankCode(qint64 blz) {
  if (blz < 0 || blz > kMaxBankCode) {
    RefuseUnwritable(
        u"Die Bankleitzahl %1 kann nicht in die Datei geschrieben werden: sie muss aus 8 Ziffern bestehen."_s.arg(blz));
  }
}

void TVantoBaseDTA::RequireAccountNo(qint64 konto) {
  if (konto < 0 || konto > kMaxAccountNo) {
    RefuseUnwritable(
        u"Die Kontonummer %1 kann nicht in die Datei geschrieben werden: sie darf höchstens 10 Ziffern haben."_s.arg(
            konto));
  }
}

// The limit is compared after rounding, so an amount that only reaches it by rounding up is
// refused too. The sign is taken from the amount itself, because a tiny negative one could round
// to 0 cents. The message names the largest allowed value, limitCents - 1: for 100000000000 that
// is 999.999.999,99.
std::int64_t TVantoBaseDTA::RequireCents(Currency amount, CentRounding rounding, std::int64_t limitCents) {
  const std::int64_t cents = amount.cents(rounding);
  if (amount.isNegative() || cents >= limitCents) {
    RefuseUnwritable(u"Der Betrag %1 kann nicht in die Datei geschrieben werden: er muss zwischen 0,00 und %2 liegen."_s
                         .arg(amount.format(QLocale(QLocale::German), 2, false),
                              Currency::fromCents(limitCents - 1).format(QLocale(QLocale::German), 2, false)));
  }
  return cents;
}

// Only a list of exactly one line is split; several lines are taken as already divided by the
// caller. Sixty characters at width 27 give pieces of 27, 27 and 6. Width must be positive, or the
// loop would not advance.
void TVantoBaseDTA::SplitSingleLongLine(QStringList& lines, int width) {
  if (lines.size() != 1 || lines.front().size() <= width) return;
  const QString line = lines.front();
  lines.clear();
  for (qsizetype pos = 0; pos < line.size(); pos += width) lines << line.mid(pos, width);
  // Blanks are trimmed after the cutting, so leading ones do not shift the cuts. A last piece made
  // only of blanks becomes empty but stays in the list and counts as a line.
  QString& first = lines.front();
  qsizetype lead = 0;
  while (lead < first.size() && isBlankOrControl(first[lead])) ++lead;
  first.remove(0, lead);
  QString& last = lines.back();
  qsizetype end = last.size();
  while (end > 0 && isBlankOrControl(last[end - 1])) --end;
  last.truncate(end);
}

QStringList TVantoBaseDTA::ReportFileLines() const {
  if (FileName_.isEmpty()) return {};
  return {u"Dateiname: "_s + FileName_, u"Disketten-Nr: "_s + GetVolumeLabel(Path_)};
}

QString TVantoBaseDTA::ShortDate(const QDate& date) {
  return QLocale().toString(date, QLocale::ShortFormat);
}

QString TVantoBaseDTA::FormatAmount(std::int64_t cents) {
  return Currency::fromCents(cents).format(QLocale(), 2, false);
}

// ---------------------------------------------------------------------------
// TVantoDTA

TVantoDTA::TVantoDTA(QObject* AOwner) : TVantoBaseDTA(AOwner) {
  setFileName(u"DTAUS0.TXT"_s);
  CreationDate_ = platform::Clock::current().today();
}

// Together with setAbbuchungsauftrag this keeps one rule: Abbuchungsauftrag_ is set only while
// Lastschriften_ is. Clearing the wider flag clears the narrower, and setting the narrower sets
// the wider.
void TVantoDTA::setLastschriften(bool v) {
  Lastschriften_ = v;
  if (!v) Abbuchungsauftrag_ = false;
}

void TVantoDTA::setAbbuchungsauftrag(bool v) {
  Abbuchungsauftrag_ = v;
  if (v) Lastschriften_ = true;
}

void TVantoDTA::SetTextschluessel(const QString& key) {
  // The orders of a file mostly share one key.
  if (TextschluesselSetTo_ && key == *TextschluesselSetTo_ && key.isNull() == TextschluesselSetTo_->isNull()) return;
  // The key is remembered as it was given, not trimmed, because the shortcut above compares it
  // with the next raw key. " 51000 " is kept as "51000"; a key of any other trimmed length, such
  // as "5100", is cleared, and TextKeyField then derives one from the flags.
  TextschluesselSetTo_ = key;
  const QString trimmed = key.trimmed();
  if (trimmed.size() == 5) {
    Textschluessel_ = trimmed;
  } else {
    Textschluessel_.clear();
  }
  TextschluesselBytes_ = platform::Windows1252::encode(Textschluessel_);
}

bool TVantoDTA::Start() {
  if (!CheckStartState()) return false;
  CheckOrderingAccount();
  ValidateName(AuftraggeberName());
  // Counted and stored before anything else changes: a number that cannot be
  // stored would be given to the next file too.
  const QByteArray diskNumber = Zentralbank() ? TakeNextDiskNumber() : QByteArray(4, ' ');
  // The reservation assumes payments of at most three purpose lines; longer ones take more room
  // than planned here.
  BeginFile(kDtausPart, kShortCRecord, kDtausPart);
  AccountSum_ = 0;
  BankCodeSum_ = 0;
  AmountSumCents_ = 0;
  // The file counts as started by now, so this is the same day the execution date was checked
  // against.
  CreationDate_ = Today();
  // BeginFile has already left the idle state. Without the way back, a failed header would leave a
  // file open that has none, and the next Start would be refused. A disk number taken before stays
  // used.
  try {
    WriteARecord(diskNumber);
  } catch (...) {
    AbandonFile();
    throw;
  }
  return true;
}

// Changes the caller's list: blank lines go, a single long line is split, and each line is
// replaced by its cleaned text. The overload for temporaries skips that write-back.
void TVantoDTA::Buchung(const QString& Name, qint64 Konto, qint64 BLZ, Currency Betrag, QStringList& Vwz) {
  book(Name, Konto, BLZ, Betrag, Vwz, true);
}

void TVantoDTA::Buchung(const QString& Name, qint64 Konto, qint64 BLZ, Currency Betrag, QStringList&& Vwz) {
  book(Name, Konto, BLZ, Betrag, Vwz, false);
}

// All checks come before the first byte is appended, and the sums are raised only after the record
// is in, so a refused payment leaves neither a record nor a trace in the totals. The purpose lines
// are arranged before they are counted, so blank ones do not use up the limit.
void TVantoDTA::book(const QString& Name, qint64 Konto, qint64 BLZ, Currency Betrag, QStringList& Vwz,
                     bool cleanVwz) {
  if (State() == TDTAState::Idle) {
    ShowError(kMsgStartFirst);
    return;
  }
  setState(TDTAState::Booking);
  ValidateBLZ(BLZ);
  ValidateKontoDE(Konto);
  ValidateName(Name);
  ValidateBetrag(Betrag);
  RequireBankCode(BLZ);
  RequireAccountNo(Konto);
  const std::int64_t cents = RequireCents(Betrag, CentRounding::HalfAwayFromZero, kDtausAmountLimitCents);

  ArrangeLines(Vwz);
  ValidateVwz(Vwz);
  // Applies with validation switched off too, unlike the limit of 14 lines in ValidateVwz.
  if (Vwz.size() > kMaxPurposeLines) RefuseUnwritable(kMsgTooManyLines.arg(kMaxPurposeLines));
  RequireRoomInSums(Konto, BLZ, cents);

  const TCRecordLayout layout = CRecordLayout();
  CleanLines(Vwz, layout.din66003, Lines_, cleanVwz);
  CleanedName_.truncate(0);
  AppendCleaned(Name, CleanedName_);
  const TCRecordValues values{CleanedName_, Konto, BLZ, cents, &Lines_};
  AppendRecord(cRecordBytes(Lines_.count),
               [&](FixedWidthRecord& r) { FormatCRecord(r, layout, TextKeyField(), values); });
  CountPayment(Konto, BLZ, cents);
}

void TVantoDTA::ArrangeLines(QStringList& lines) {
  // Backwards, so that a removal does not shift the lines still to be looked at. Blank lines must
  // go before the split: one long line between two blank ones is then alone and gets divided.
  for (qsizetype i = lines.size() - 1; i >= 0; --i) {
    if (isBlankOrControlOnly(std::as_const(lines)[i])) lines.removeAt(i);
  }
  SplitSingleLongLine(lines, kDtausLineWidth);
}

void TVantoDTA::CleanLines(QStringList& lines, bool din66003, TCleanedLines& cleaned, bool cleanedBack) {
  if (lines.isEmpty()) lines << QString();
  cleaned.bytes.truncate(0);
  cleaned.count = int(lines.size());
  for (int i = 0; i < cleaned.count; ++i) {
    const qsizetype from = cleaned.bytes.size();
    AppendCleaned(std::as_const(lines)[i], din66003, cleaned.bytes);
    cleaned.ends[size_t(i)] = cleaned.bytes.size();
    // The new line is everything from its start to the current end of the buffer. The caller sees
    // the bytes of the file read as Windows-1252, so an "Ä" written as "[" comes back as "[".
    if (cleanedBack) lines[i] = platform::Windows1252::decode(QByteArrayView(cleaned.bytes).sliced(from));
  }
}

// Tested before adding, since the E record has just 7, 17, 17 and 13 digits for these values.
// Payment number 9999999 still fits and the next is refused. The refusal marks the whole file
// unwritable, including the payments already booked.
void TVantoDTA::RequireRoomInSums(qint64 konto, qint64 blz, std::int64_t cents) {
  if (RecordCount() + 1 > kMaxRecordsInE || AccountSum_ + konto > kMaxSumOfAccounts ||
      BankCodeSum_ + blz > kMaxSumOfAccounts || AmountSumCents_ + cents > kMaxSumOfCents) {
    RefuseUnwritable(kMsgSumsFull);
  }
}

void TVantoDTA::CountPayment(qint64 konto, qint64 blz, std::int64_t cents) {
  IncrementRecordCount();
  AccountSum_ += konto;
  BankCodeSum_ += blz;
  AmountSumCents_ += cents;
}

// Gathers what the C records of a file have in common, so that PreparePayment can format a record
// from this and its arguments without reading the writer.
TVantoDTA::TCRecordLayout TVantoDTA::CRecordLayout() {
  return {isDin66003File(FileName()), CleanedOrderer(), AuftraggeberBLZ(), AuftraggeberKontoNr()};
}

// Builds a finished C record apart from its text key, and neither appends nor counts it;
// BookPrepared does both. The softer Validate checks are not run, so a zero amount or an empty
// name passes. Vwz is a copy, which leaves the caller's lines as they were.
std::optional<TVantoDTA::TPreparedPayment> TVantoDTA::PreparePayment(const TCRecordLayout& layout,
                                                                     const QString& Name, qint64 Konto, qint64 BLZ,
                                                                     Currency Betrag, QStringList Vwz) {
  // What Buchung refuses is left to it, which also says why.
  if (BLZ < 0 || BLZ > kMaxBankCode || Konto < 0 || Konto > kMaxAccountNo || Betrag.isNegative()) return std::nullopt;
  const std::int64_t cents = Betrag.cents(CentRounding::HalfAwayFromZero);
  if (cents >= kDtausAmountLimitCents) return std::nullopt;
  ArrangeLines(Vwz);
  if (Vwz.size() > kMaxPurposeLines) return std::nullopt;
  // Reused by every payment the thread prepares.
  thread_local TCleanedLines lines;
  thread_local QByteArray name;
  CleanLines(Vwz, layout.din66003, lines, false);
  name.truncate(0);
  AppendCleaned(Name, layout.din66003, name);
  TPreparedPayment payment{QByteArray(), Konto, BLZ, cents};
  FixedWidthRecord record(payment.record, cRecordBytes(lines.count));
  // Five blanks hold the place of the text key, so all later fields already stand at their final
  // offsets.
  FormatCRecord(record, layout, QByteArrayView(kNoTextKeyYet), {name, Konto, BLZ, cents, &lines});
  record.complete();
  return payment;
}

// Trusts the values checked in PreparePayment and tests only the sums, which depend on what was
// booked before.
void TVantoDTA::BookPrepared(const TPreparedPayment& payment) {
  if (State() == TDTAState::Idle) {
    ShowError(kMsgStartFirst);
    return;
  }
  setState(TDTAState::Booking);
  RequireRoomInSums(payment.konto, payment.blz, payment.cents);
  const QByteArrayView record(payment.record);
  // Bytes 0 to 43 are copied, the current text key fills 44 to 48, and the copy resumes at 49. The
  // key is thus the one in force at booking, not at preparation.
  AppendRecord(record.size(), [&](FixedWidthRecord& r) {
    r.literal(record.first(kCRecordTextKeyAt));
    r.text(TextKeyField(), kTextKeyWidth);
    r.literal(record.sliced(kCRecordTextKeyAt + kTextKeyWidth));
  });
  CountPayment(payment.konto, payment.blz, payment.cents);
}

// The trailer needs the final sums, so it is written after the last payment. Cover sheets follow
// once the file is written and the writer idle; a printer error therefore reaches the caller
// although the file exists.
bool TVantoDTA::Finish() {
  if (!CheckFinishState()) return false;
  WriteERecord();
  WriteFileAndStop();
  if (AnzahlBegleitzettel() > 0) PrintBegleitzettel();
  return true;
}

QByteArray TVantoDTA::RemoveInvalidChars(const QString& str) const {
  QByteArray result;
  result.reserve(str.size());
  AppendCleaned(str, result);
  return result;
}

QByteArray TVantoDTA::RemoveInvalidChars(const TCRecordLayout& layout, const QString& str) {
  QByteArray result;
  result.reserve(str.size());
  AppendCleaned(str, layout.din66003, result);
  return result;
}

void TVantoDTA::AppendCleaned(QStringView text, QByteArray& out) const {
  AppendCleaned(text, isDin66003File(FileName()), out);
}

// Characters without an entry in the table are dropped, not replaced: "a_b" becomes "AB", so the
// result can be shorter than the text. Bytes already in out stay in front.
void TVantoDTA::AppendCleaned(QStringView text, bool din66003, QByteArray& out) {
  const CharTable& table = dtausTable(din66003);
  // A null string stands for "nothing to reduce". The view below may point into this string, so it
  // has to live until the loop is done.
  const QString reduced = HasLettersToReduce(text) ? WithBaseLetters(text) : QString();
  const QStringView source = reduced.isNull() ? text : QStringView(reduced);
  // At most one byte per character, written in place.
  const qsizetype start = out.size();
  out.resize(start + source.size());
  char* const begin = out.data() + start;
  char* end = begin;
  for (const QChar ch : source) {
    char16_t c = ch.unicode();
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - (u'a' - u'A'));
    // ASCII has the same codes in Windows-1252 and needs no lookup; a negative result means the
    // character has no byte there and is skipped.
    const int byte = c < 0x80 ? int(c) : platform::Windows1252::byteFor(c);
    if (byte < 0) continue;
    const std::int16_t kept = table[byte];
    if (kept >= 0) *end++ = static_cast<char>(kept);
  }
  out.truncate(start + (end - begin));
}

// The name is cleaned again only when it or the file name has changed. The file name belongs to
// the comparison because it selects the table for the umlauts.
const QByteArray& TVantoDTA::CleanedOrderer() {
  if (!Orderer_.valid || Orderer_.name != AuftraggeberName() || Orderer_.fileName != FileName()) {
    Orderer_.name = AuftraggeberName();
    Orderer_.fileName = FileName();
    Orderer_.cleaned = RemoveInvalidChars(AuftraggeberName());
    Orderer_.valid = true;
  }
  return Orderer_.cleaned;
}

bool TVantoDTA::ValidateName(const QString& aName) {
  if (!ValidateData() || !aName.isEmpty()) return true;
  ShowError(kMsgRecipient);
  return false;
}

// Stricter than RequireCents: 0.50 is rejected here but still fits the record when validation is
// off.
bool TVantoDTA::ValidateBetrag(Currency aBetrag) {
  if (!ValidateData() || (aBetrag >= Currency::fromUnits(1) && aBetrag < Currency::fromUnits(1000000000))) return true;
  ShowError(kMsgAmount);
  return false;
}

bool TVantoDTA::ValidateVwz(const QStringList& lines) {
  if (!ValidateData() || lines.size() <= kDtausValidatedLines) return true;
  ShowError(kMsgPurposes);
  return false;
}

// A key of five bytes wins over the flags. Otherwise credits get 51000, debits 05000, and debits
// with Abbuchungsauftrag_ 04000. The view can point into TextschluesselBytes_, so it must not be
// kept across a change of the key.
QByteArrayView TVantoDTA::TextKeyField() const {
  if (TextschluesselBytes_.size() == 5) return TextschluesselBytes_;
  if (!Lastschriften_) return "51000";
  return Abbuchungsauftrag_ ? "04000" : "05000";
}

QByteArray TVantoDTA::TakeNextDiskNumber() {
  using platform::RegValue;
  // Read and written back under one lock: two files never carry the same number.
  const auto nextOf = [](const std::optional<RegValue>& stored) {
    const bool isText = stored && (stored->type == platform::REG_SZ || stored->type == platform::REG_EXPAND_SZ);
    bool ok = false;
    const qint64 parsed = isText ? stored->text.toLongLong(&ok) : 0;
    const qint64 current = ok ? parsed : 0;
    // A stored "41" gives 42; a missing or unreadable value counts as 0 and gives 1; 9999 and
    // negative numbers start again at 0. The registry holds the plain number, and the four digits
    // for the header, such as "0042", are made only below.
    const qint64 next = (current >= 0 && current < 9999) ? current + 1 : 0;
    return RegValue::string(QString::number(next));
  };
  RegValue written;
  const int code = platform::Registry::updateValue(platform::RegRoot::CurrentUser, QString::fromLatin1(kDiskNumberKey),
                                                   QString::fromLatin1(kDiskNumberValue), nextOf, &written);
  if (code != 0) {
    // Works out the number again from what is stored now, for the message only; nothing is
    // written.
    const QString wanted = nextOf(platform::Registry::value(platform::RegRoot::CurrentUser,
                                                            QString::fromLatin1(kDiskNumberKey),
                                                            QString::fromLatin1(kDiskNumberValue)))
                               .text;
    throw EOSError(kMsgDiskNumberNotStored.arg(wanted.rightJustified(4, u'0'), platform::GetSystemErrorText(code)),
                   code);
  }
  const QString digits = written.text.rightJustified(4, u'0');
  // The disk number also went into the volume label of the target drive; a
  // mounted Linux file system offers no label to set, so only the file and the
  // registry carry it.
  return digits.toLatin1();
}

void TVantoDTA::WriteARecord(QByteArrayView diskNumber) {
  // With a key set, the key alone decides: 04000 and 05000 make a debit file, any other a credit
  // file, whatever the flags say. The header is written at Start, so a key set later changes only
  // the C records.
  const bool debit = Textschluessel_.isEmpty() ? Lastschriften_
                                                : (Textschluessel_ == u"04000"_s || Textschluessel_ == u"05000"_s);
  const QByteArrayView orderer = CleanedOrderer();
  AppendRecord(kDtausPart, [&](FixedWidthRecord& r) {
    r.literal("0128A").literal(debit ? "LK" : "GK");
    r.number(AuftraggeberBLZ(), 8, ' ').literal("00000000");
    r.text(orderer, 27);
    r.dateDDMMYY(CreationDate_);
    r.text(diskNumber, 4);
    r.number(AuftraggeberKontoNr(), 10).literal("0000000000").blanks(15);
    // Both branches fill eight bytes, which the record needs to reach 128. A missing execution
    // date is allowed and leaves the field blank.
    if (Ausfuehrungsdatum().isNull()) {
      r.blanks(8);
    } else {
      r.dateDDMMYYYY(Ausfuehrungsdatum());
    }
    r.blanks(24).literal("1");
  });
}

void TVantoDTA::FormatCRecord(FixedWidthRecord& r, const TCRecordLayout& layout, QByteArrayView textKey,
                              const TCRecordValues& values) {
  const TCleanedLines& lines = *values.lines;
  // The length field takes 187 for one purpose line and 29 for each extension: three lines give
  // 187 + 58 = 245, although the record fills 256 bytes.
  const int extensions = lines.count - 1;
  // First 128 bytes
  r.number(187 + 29 * extensions, 4).literal("C").literal("00000000");
  r.number(values.blz, 8).number(values.konto, 10).literal("0000000000000");
  r.text(textKey, kTextKeyWidth).blanks(1).literal("00000000000");
  r.number(layout.senderBankCode, 8).number(layout.senderAccountNo, 10).number(values.cents, 11).blanks(3);
  r.text(values.name, 27).blanks(8);
  // Second 128 bytes
  r.text(layout.orderer, 27).text(lines.line(0), kDtausLineWidth).literal("1").blanks(2);
  r.number(extensions, 2);
  int next = 1;
  // Each slot is 29 bytes wide, either "02" with 27 characters or blanks, so every part keeps its
  // width when the lines run out.
  const auto extension = [&] {
    if (next < lines.count) {
      r.literal("02").text(lines.line(next++), kDtausLineWidth);
    } else {
      r.blanks(29);
    }
  };
  extension();
  extension();
  r.blanks(11);
  // Up to four more 128-byte parts of four extensions each, while lines remain
  while (next < lines.count) {
    // Five lines put two extensions into the second part and two into the third, whose other two
    // slots stay blank: 4 * 29 + 12 = 128.
    for (int slot = 0; slot < 4; ++slot) extension();
    r.blanks(12);
  }
}

// The sums fit their fields because RequireRoomInSums tested them before each payment was counted.
void TVantoDTA::WriteERecord() {
  AppendRecord(kDtausPart, [&](FixedWidthRecord& r) {
    r.literal("0128E").blanks(5).number(RecordCount(), 7).literal("0000000000000");
    r.number(AccountSum_, 17).number(BankCodeSum_, 17).number(AmountSumCents_, 13).blanks(51);
  });
}

// The count and sums last beyond Finish until the next Start resets them, so the report can be
// made afterwards. Its date is the day of the call, not the creation date in the file.
QString TVantoDTA::GetReport() const {
  QStringList lines = ReportFileLines();
  lines << u"Datum: "_s + ShortDate(platform::Clock::current().today())
        << u"Anzahl Datensätze C: "_s + QString::number(RecordCount())
        << u"Summe Datensätze C (EUR): "_s + FormatAmount(AmountSumCents_)
        << u"Summe Kontonummern: "_s + QString::number(AccountSum_).rightJustified(17, u'0')
        << u"Summe Bankleitzahlen: "_s + QString::number(BankCodeSum_).rightJustified(17, u'0')
        << u"Bankleitzahl Absenderbank: "_s + QString::number(AuftraggeberBLZ())
        << u"Kontonummer Absender: "_s + QString::number(AuftraggeberKontoNr())
        << u"Absender: "_s + AuftraggeberName();
  return lines.join(u"\r\n"_s);
}

void TVantoDTA::PrintBegleitzettel() const {
  TCoverSheet sheet;
  const QString kind = Lastschriften_ ? u"für Lastschriften"_s : u"für Gutschriften (Überweisungen)"_s;

  sheet.Text(300, -200, u"Diskettenbegleitzettel vom "_s + ShortDate(platform::Clock::current().today()));
  sheet.Text(300, -260, FileName().isEmpty() ? u"Datei "_s + kind : u"Datei "_s + FileName() + u" "_s + kind);
  sheet.Line(250, 1600, -400);
  // Without a file name this row is left out and the rows below keep their fixed places.
  if (!FileName().isEmpty()) sheet.Row(-440, u"Disketten-Nr:"_s, GetVolumeLabel(Path()));
  sheet.Row(-500, u"Anzahl Datensätze C:"_s, QString::number(RecordCount()));
  sheet.Row(-560, u"Summe Datensätze C:"_s, FormatAmount(AmountSumCents_));
  sheet.Row(-640, u"Summe Kontonummern:"_s, QString::number(AccountSum_).rightJustified(17, u'0'));
  sheet.Row(-700, u"Summe Bankleitzahlen:"_s, QString::number(BankCodeSum_).rightJustified(17, u'0'));
  sheet.Row(-800, u"Bankleitzahl Absenderbank:"_s, QString::number(AuftraggeberBLZ()));
  sheet.Row(-860, u"Kontonummer Absender:"_s, QString::number(AuftraggeberKontoNr()));
  sheet.Row(-920, u"Absender:"_s, AuftraggeberName());
  sheet.Line(500, 1100, -1200);
  sheet.Text(700, -1210, u"Unterschrift"_s, 24);
  PrintCoverSheets(sheet.Page());
}

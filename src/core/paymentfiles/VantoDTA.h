#pragma once
// The payment-file writers: TVantoBaseDTA, the base of both writers, and
// TVantoDTA, which writes a German domestic payment file (DTAUS: one A record,
// one C record per payment, one E record with control sums; fixed-width
// single-byte text in 128-byte parts without line breaks).
//
// Use: set the ordering party, Start, Buchung once per payment, Finish. Finish
// writes the file whole (a full disk leaves the old file as it was) and prints
// the cover sheets ("Diskettenbegleitzettel"); GetReport describes what was
// written.
//
// A bad value or a call in the wrong state raises an Exception with a German
// message, or with ShowWarnings shows a message box after which the writer
// goes on; a Start that raises leaves the writer idle. A value that cannot be
// written into its field at all (a negative amount, an account number of more
// than 10 digits...) always raises, whatever ValidateData and ShowWarnings
// say, and so does any failure while a record is formatted: the file is then
// not written, and the payment is not counted in the control sums.

#include "common/support/Currency.h"
#include "common/support/Exceptions.h"
#include "core/paymentfiles/FixedWidthRecord.h"

#include <QByteArray>
#include <QDate>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace platform {
struct PrintLayout;
}

// The payment file could not be created or written.
class EFCreateError : public EOSError {
 public:
  using EOSError::EOSError;
  const char* ClassName() const override { return "EFCreateError"; }
};

class TVantoBaseDTA : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString AuftraggeberName READ AuftraggeberName WRITE setAuftraggeberName)
  Q_PROPERTY(qint64 AuftraggeberBLZ READ AuftraggeberBLZ WRITE setAuftraggeberBLZ)
  Q_PROPERTY(qint64 AuftraggeberKontoNr READ AuftraggeberKontoNr WRITE setAuftraggeberKontoNr)
  Q_PROPERTY(QDate Ausfuehrungsdatum READ Ausfuehrungsdatum WRITE setAusfuehrungsdatum)
  Q_PROPERTY(quint32 AnzahlBegleitzettel READ AnzahlBegleitzettel WRITE setAnzahlBegleitzettel)
  Q_PROPERTY(QString Path READ Path WRITE setPath)
  Q_PROPERTY(bool ShowWarnings READ ShowWarnings WRITE setShowWarnings)
  Q_PROPERTY(QString Version READ Version WRITE setVersion)
  Q_PROPERTY(bool ValidateData READ ValidateData WRITE setValidateData)

 public:
  enum class TDTAState { Idle, Started, Booking };

  explicit TVantoBaseDTA(QObject* AOwner = nullptr);
  ~TVantoBaseDTA() override;

  const QString& AuftraggeberName() const { return AuftraggeberName_; }
  void setAuftraggeberName(const QString& v) { AuftraggeberName_ = v; }
  qint64 AuftraggeberBLZ() const { return AuftraggeberBLZ_; }
  void setAuftraggeberBLZ(qint64 v) { AuftraggeberBLZ_ = v; }
  qint64 AuftraggeberKontoNr() const { return AuftraggeberKontoNr_; }
  void setAuftraggeberKontoNr(qint64 v) { AuftraggeberKontoNr_ = v; }
  // A null date: none.
  QDate Ausfuehrungsdatum() const { return Ausfuehrungsdatum_; }
  void setAusfuehrungsdatum(const QDate& v) { Ausfuehrungsdatum_ = v; }
  // Copies of the cover sheet that Finish prints; 0 prints none.
  quint32 AnzahlBegleitzettel() const { return AnzahlBegleitzettel_; }
  void setAnzahlBegleitzettel(quint32 v) { AnzahlBegleitzettel_ = v; }
  // Where the cover sheets go, without a question, when the PDF-file printer
  // is the printer; empty: the user is asked for the file.
  const QString& CoverSheetPdfFile() const { return CoverSheetPdfFile_; }
  void setCoverSheetPdfFile(const QString& v) { CoverSheetPdfFile_ = v; }
  // The target folder, kept with a trailing "/"; an empty value changes nothing.
  const QString& Path() const { return Path_; }
  void setPath(const QString& v);
  bool ShowWarnings() const { return ShowWarnings_; }
  void setShowWarnings(bool v) { ShowWarnings_ = v; }
  // The class name and the writer's format version; cannot be changed.
  QString Version() const;
  void setVersion(const QString&) {}
  // Off: every validation passes without looking at its argument.
  bool ValidateData() const { return ValidateData_; }
  void setValidateData(bool v) { ValidateData_ = v; }

  // The target file's name within Path; empty: Finish writes no file.
  const QString& FileName() const { return FileName_; }
  void setFileName(const QString& v) { FileName_ = v; }

  // How many payments the caller is about to book: Start sizes the file's
  // bytes for them at once. 0 (the default): the bytes grow as payments come.
  int ExpectedPayments() const { return ExpectedPayments_; }
  void setExpectedPayments(int v) { ExpectedPayments_ = v; }

  // Hands the file's bytes on in pieces of at least `bytes` as its records
  // are formatted, rather than keeping them all until Finish: `sink` gets
  // the pieces in order, and GetDataString holds only what came after the
  // last piece. The memory a file takes then stays about `bytes` however
  // many payments it carries. An empty sink (the default) keeps the file
  // whole. Takes effect with the next Start.
  using TChunkSink = std::function<void(QByteArrayView bytes)>;
  void setChunkSink(TChunkSink sink, qsizetype bytes);

  TDTAState State() const { return State_; }
  // Payment records written since Start.
  int RecordCount() const { return RecordCount_; }

  // The base part of starting and finishing a file; the writers run their own.
  // False when the call came in the wrong state (and ShowWarnings let the
  // writer go on).
  bool Start();
  bool Finish();

  bool ValidateBLZ(qint64 aBLZ);
  bool ValidateKontoDE(qint64 aKonto);

  // The bytes written since the last Start (they stay after Finish); with a
  // chunk sink, those not yet handed to it.
  const QByteArray& GetDataString() const { return Buffer_; }
  // The label of the file system that holds `path` (its nearest existing folder).
  static QString GetVolumeLabel(const QString& path);
  // Where GetVolumeLabel reads the label of the file system holding a folder;
  // nullptr, the default, asks the file system itself.
  using TVolumeLabelSource = QString (*)(const QString& folder);
  static void SetVolumeLabelSource(TVolumeLabelSource source);

  // An error: a message box with ShowWarnings, else an Exception.
  void ShowError(const QString& message);
  // A warning: a message box with ShowWarnings, else nothing.
  void ShowWarning(const QString& message);

 protected:
  // Parts of Start, in this order. A writer's Start runs every check before
  // BeginFile, so a refused Start changes nothing but the corrected execution
  // date. False after a state error.
  bool CheckStartState();
  // Corrects the execution date and checks the ordering party's account.
  void CheckOrderingAccount();
  // The writer becomes started with empty bytes, sized for the header record,
  // the closing record and ExpectedPayments() payment records.
  void BeginFile(qsizetype headerBytes, qsizetype paymentBytes, qsizetype closingBytes);
  // Back to idle after the header record could not be written.
  void AbandonFile();

  // Formats one record of `length` bytes at the end of the file's bytes with
  // `fields(FixedWidthRecord&)`. A record that fails half-way is taken back
  // and the file is marked as not to be written; the exception passes on.
  template <typename Fields>
  void AppendRecord(qsizetype length, Fields&& fields) {
    try {
      MakeRoom(length);
      FixedWidthRecord record(Buffer_, length);
      fields(record);
      record.complete();
    } catch (const Exception& e) {
      UnwritableReason_ = e.Message();
      throw;
    } catch (...) {
      UnwritableReason_ = RecordFailedMessage();
      throw;
    }
    if (ChunkSink_ && Buffer_.size() >= ChunkBytes_) HandOnChunk();
  }

  // Part of Finish: false after a state error.
  bool CheckFinishState();
  // Part of Finish: writes the buffer to Path + FileName and returns to idle.
  void WriteFileAndStop();
  // Prints AnzahlBegleitzettel copies of the page; raises EPrinter.
  void PrintCoverSheets(const platform::PrintLayout& layout) const;

  // Corrects `date` to `today` when it lies before it or more than 15 days
  // ahead, with the warning; a null date is left alone when `keepNull`.
  QDate CorrectedExecutionDate(const QDate& date, bool keepNull, const QDate& today);
  // The same without the warning, for any thread: `corrected` tells whether
  // the warning is due.
  static QDate CorrectedExecutionDate(const QDate& date, bool keepNull, const QDate& today, bool& corrected);
  void WarnOfCorrectedExecutionDate();

  // Refuses a value that cannot be written: raises and marks the file as not
  // to be written.
  [[noreturn]] void RefuseUnwritable(const QString& message);
  void RequireBankCode(qint64 blz);
  void RequireAccountNo(qint64 konto);
  // The amount in whole cents, refused when negative or not below `limitCents`.
  std::int64_t RequireCents(Currency amount, CentRounding rounding, std::int64_t limitCents);

  // Drops the leading blanks and control characters of the first piece and the
  // trailing ones of the last piece when the only line is cut into pieces.
  static void SplitSingleLongLine(QStringList& lines, int width);

  // The report's first lines: the file's name and the label of its drive.
  QStringList ReportFileLines() const;
  static QString ShortDate(const QDate& date);
  static QString FormatAmount(std::int64_t cents);

  void setState(TDTAState state) { State_ = state; }
  // Today as of Start: one file has one date, however long it takes to write.
  QDate Today() const;
  void IncrementRecordCount() { ++RecordCount_; }

 private:
  static QString RecordFailedMessage();
  // Grows the file's bytes, when they lack room for `length` more, to twice
  // their size at least.
  void MakeRoom(qsizetype length);
  // Gives the bytes so far to the chunk sink and starts over with none.
  void HandOnChunk();

  QString AuftraggeberName_;
  qint64 AuftraggeberBLZ_ = 0;
  qint64 AuftraggeberKontoNr_ = 0;
  QDate Ausfuehrungsdatum_;
  quint32 AnzahlBegleitzettel_ = 0;
  QString CoverSheetPdfFile_;
  QString Path_;
  bool ShowWarnings_ = false;
  bool ValidateData_ = true;
  QString FileName_;
  int ExpectedPayments_ = 0;

  TDTAState State_ = TDTAState::Idle;
  int RecordCount_ = 0;
  QByteArray Buffer_;
  TChunkSink ChunkSink_;
  qsizetype ChunkBytes_ = 0;
  QDate StartDay_;
  QString UnwritableReason_;  // set when a value could not be written
};

class TVantoDTA : public TVantoBaseDTA {
  Q_OBJECT
  Q_PROPERTY(bool Lastschriften READ Lastschriften WRITE setLastschriften)
  Q_PROPERTY(bool Abbuchungsauftrag READ Abbuchungsauftrag WRITE setAbbuchungsauftrag)
  Q_PROPERTY(bool Zentralbank READ Zentralbank WRITE setZentralbank)

 public:
  // The registry key and value of the disk number of central-bank files.
  static constexpr const char* kDiskNumberKey = "Software\\Vanto Software\\TVantoDTA";
  static constexpr const char* kDiskNumberValue = "Nummer";
  // Purpose lines the C record can carry (one and two extensions in its second
  // 128 bytes, four extensions in each of up to four further 128-byte parts).
  static constexpr int kMaxPurposeLines = 19;

  explicit TVantoDTA(QObject* AOwner = nullptr);

  // Debits ("LK") instead of credits; off also clears Abbuchungsauftrag.
  bool Lastschriften() const { return Lastschriften_; }
  void setLastschriften(bool v);
  // Debits of the kind "Abbuchungsauftrag" (text key 04); on also sets Lastschriften.
  bool Abbuchungsauftrag() const { return Abbuchungsauftrag_; }
  void setAbbuchungsauftrag(bool v);
  // Numbers the file as a disk for the central bank (registry counter).
  bool Zentralbank() const { return Zentralbank_; }
  void setZentralbank(bool v) { Zentralbank_ = v; }

  // Stored (trimmed) when it has 5 characters without the blanks around it,
  // else cleared. Applies to the C records written after it and to the A
  // record of the next Start.
  void SetTextschluessel(const QString& key);
  const QString& Textschluessel() const { return Textschluessel_; }

  bool Start();
  // One C record. Vwz is changed in place: blank lines removed, a single long
  // line cut into lines of 27, every line cleaned.
  void Buchung(const QString& Name, qint64 Konto, qint64 BLZ, Currency Betrag, QStringList& Vwz);
  // The same for a caller that gives its lines away and needs no cleaned copy.
  void Buchung(const QString& Name, qint64 Konto, qint64 BLZ, Currency Betrag, QStringList&& Vwz);
  bool Finish();

  // What formatting a C record takes of the writer, copied once so that
  // other threads can format payments ahead (PreparePayment).
  struct TCRecordLayout {
    bool din66003 = false;  // the umlauts the file's name asks for
    QByteArray orderer;     // the ordering party's name, cleaned
    qint64 senderBankCode = 0;
    qint64 senderAccountNo = 0;
  };
  // A payment's C record formatted ahead; BookPrepared adds it to the file.
  struct TPreparedPayment {
    QByteArray record;  // without its text key, which the writer fills in
    qint64 konto = 0;
    qint64 blz = 0;
    std::int64_t cents = 0;
  };
  // The layout of the writer as it stands (file name and ordering party).
  TCRecordLayout CRecordLayout();
  // The C record Buchung would write for these values, formatted on any
  // thread; nothing where Buchung would refuse the payment, which Buchung
  // then reports itself.
  static std::optional<TPreparedPayment> PreparePayment(const TCRecordLayout& layout, const QString& Name,
                                                        qint64 Konto, qint64 BLZ, Currency Betrag, QStringList Vwz);
  // Adds a prepared payment as Buchung adds its record, with the text key
  // as it stands now. The optional checks of ValidateData are not run on it:
  // their values are gone.
  void BookPrepared(const TPreparedPayment& payment);

  // Reduces letters with diacritics other than the umlauts to their base
  // letters (WithBaseLetters), upper-cases a..z, drops what the file may not
  // hold and writes umlauts in the code the file name asks for: DIN 66003
  // ("[", "\", "]", "~") for files named DTAUS0..., code page 437 for any
  // other name. Windows-1252 bytes.
  QByteArray RemoveInvalidChars(const QString& str) const;
  // The same for the layout's file, on any thread.
  static QByteArray RemoveInvalidChars(const TCRecordLayout& layout, const QString& str);

  bool ValidateName(const QString& aName);
  bool ValidateBetrag(Currency aBetrag);
  bool ValidateVwz(const QStringList& lines);

  QString GetReport() const;
  void PrintBegleitzettel() const;

  std::int64_t AccountSum() const { return AccountSum_; }
  std::int64_t BankCodeSum() const { return BankCodeSum_; }
  std::int64_t AmountSumCents() const { return AmountSumCents_; }

 private:
  // The cleaned purpose lines of one payment, one after the other.
  struct TCleanedLines {
    QByteArray bytes;
    std::array<qsizetype, kMaxPurposeLines + 1> ends{};
    int count = 0;
    QByteArrayView line(int i) const {
      const qsizetype from = i == 0 ? 0 : ends[size_t(i - 1)];
      return QByteArrayView(bytes).sliced(from, ends[size_t(i)] - from);
    }
  };

  // Appends `str` cleaned as RemoveInvalidChars does for the file's umlauts.
  static void AppendCleaned(QStringView str, bool din66003, QByteArray& out);
  void AppendCleaned(QStringView str, QByteArray& out) const;
  // The purpose lines as a C record carries them: blank lines dropped, a
  // single long line cut into lines of 27.
  static void ArrangeLines(QStringList& lines);
  // Cleans `lines` (at least one) into `cleaned`; with `cleanedBack` the
  // cleaned texts also replace the lines.
  static void CleanLines(QStringList& lines, bool din66003, TCleanedLines& cleaned, bool cleanedBack);
  struct TCRecordValues {
    QByteArrayView name;
    qint64 konto = 0;
    qint64 blz = 0;
    std::int64_t cents = 0;
    const TCleanedLines* lines = nullptr;
  };
  // The C record's fields, with `textKey` in its field.
  static void FormatCRecord(FixedWidthRecord& r, const TCRecordLayout& layout, QByteArrayView textKey,
                            const TCRecordValues& values);
  // The control sums take one more payment; raises when they cannot.
  void RequireRoomInSums(qint64 konto, qint64 blz, std::int64_t cents);
  void CountPayment(qint64 konto, qint64 blz, std::int64_t cents);
  // The ordering party's name cleaned, kept while name and file name stay.
  const QByteArray& CleanedOrderer();
  // Counts the central-bank disk number on and stores it; raises, and nothing
  // is counted, when it cannot be stored.
  QByteArray TakeNextDiskNumber();
  void WriteARecord(QByteArrayView diskNumber);
  void WriteERecord();
  QByteArrayView TextKeyField() const;

  bool Lastschriften_ = false;
  bool Abbuchungsauftrag_ = false;
  bool Zentralbank_ = false;
  void book(const QString& Name, qint64 Konto, qint64 BLZ, Currency Betrag, QStringList& Vwz, bool cleanVwz);
  QString Textschluessel_;
  QByteArray TextschluesselBytes_;
  std::optional<QString> TextschluesselSetTo_;  // the key last given, as it was given
  QDate CreationDate_;
  TCleanedLines Lines_;       // reused by every payment
  QByteArray CleanedName_;    // reused by every payment
  struct {
    QString name;
    QString fileName;
    QByteArray cleaned;
    bool valid = false;
  } Orderer_;
  std::int64_t AccountSum_ = 0;
  std::int64_t BankCodeSum_ = 0;
  std::int64_t AmountSumCents_ = 0;
};

#pragma once
// TVantoDTAZV writes a DTAZV file, the German banks' fixed-width format for
// cross-border payments: one Q record (256 bytes) with the ordering party, one
// T record (768 bytes) per payment and one Z record (256 bytes) with control
// sums, without line breaks. State handling, reporting, ValidateData and
// ShowWarnings are those of TVantoBaseDTA.

#include "core/paymentfiles/VantoDTA.h"

#include <array>
#include <optional>

class TVantoDTAZV : public TVantoBaseDTA {
  Q_OBJECT
  Q_PROPERTY(QString AuftraggeberName2 READ AuftraggeberName2 WRITE setAuftraggeberName2)
  Q_PROPERTY(QString AuftraggeberStrasse READ AuftraggeberStrasse WRITE setAuftraggeberStrasse)
  Q_PROPERTY(QString AuftraggeberOrt READ AuftraggeberOrt WRITE setAuftraggeberOrt)
  Q_PROPERTY(bool IgnoreAmountAbove12500 READ IgnoreAmountAbove12500 WRITE setIgnoreAmountAbove12500)
  Q_PROPERTY(QString Waehrungscode READ Waehrungscode WRITE setWaehrungscode)
  Q_PROPERTY(qint32 Bundeslandschluessel READ Bundeslandschluessel WRITE setBundeslandschluessel)
  Q_PROPERTY(qint32 Firmennummer READ Firmennummer WRITE setFirmennummer)
  Q_PROPERTY(quint8 ZahlungsArtSchluessel READ ZahlungsArtSchluessel WRITE setZahlungsArtSchluessel)

 public:
  static constexpr int kLineWidth = 35;
  static constexpr int kMaxPurposeLines = 4;

  explicit TVantoDTAZV(QObject* AOwner = nullptr);

  const QString& AuftraggeberName2() const { return AuftraggeberName2_; }
  void setAuftraggeberName2(const QString& v) { AuftraggeberName2_ = v; }
  const QString& AuftraggeberStrasse() const { return AuftraggeberStrasse_; }
  void setAuftraggeberStrasse(const QString& v) { AuftraggeberStrasse_ = v; }
  const QString& AuftraggeberOrt() const { return AuftraggeberOrt_; }
  void setAuftraggeberOrt(const QString& v) { AuftraggeberOrt_ = v; }
  // Set by the two setters below when both numbers are non-zero; not read by
  // the writer.
  bool IgnoreAmountAbove12500() const { return IgnoreAmountAbove12500_; }
  void setIgnoreAmountAbove12500(bool v) { IgnoreAmountAbove12500_ = v; }
  // Currency of the ordering account: exactly three letters, kept upper-cased.
  const QString& Waehrungscode() const { return Waehrungscode_; }
  void setWaehrungscode(const QString& v);
  // Federal state of the ordering party, 0 to 99.
  qint32 Bundeslandschluessel() const { return Bundeslandschluessel_; }
  void setBundeslandschluessel(qint32 v);
  // Company number of the ordering party, 0 to 99999999.
  qint32 Firmennummer() const { return Firmennummer_; }
  void setFirmennummer(qint32 v);
  // Payment-type key of every T record (13: transfer in euros).
  quint8 ZahlungsArtSchluessel() const { return ZahlungsArtSchluessel_; }
  void setZahlungsArtSchluessel(quint8 v) { ZahlungsArtSchluessel_ = v; }

  // LfdNummer: the file's serial number; its last two digits are written.
  bool Start(int LfdNummer);
  // One T record. Vwz is changed in place: empty lines removed, every line
  // cleaned, a single long line cut into lines of 35.
  void Buchung(const QString& BIC, const QString& IBAN, const QString& Name1, const QString& Name2,
               const QString& Strasse, const QString& OrtLand, const QString& Laendercode, Currency Betrag,
               QStringList& Vwz, const QDate& Datum, const QString& NotizIntern, const QString& Ansprechpartner,
               const QString& Waehrung);
  bool Finish();

  // What formatting a T record takes of the started writer, copied once so
  // that other threads can format payments ahead (PreparePayment).
  struct TTRecordLayout {
    qint64 senderBankCode = 0;
    qint64 senderAccountNo = 0;
    QString currencyCode;  // Waehrungscode
    int paymentTypeKey = 0;
    QDate today;  // the file's day, against which execution dates are corrected
  };
  // A payment's T record formatted ahead; BookPrepared adds it to the file.
  struct TPreparedPayment {
    QByteArray record;
    std::int64_t units = 0;
    QString currency;
    QDate executionDate;
    bool executionDateCorrected = false;
  };
  TTRecordLayout TRecordLayout() const;
  // The T record Buchung would write for these values, formatted on any
  // thread; nothing where Buchung would refuse the payment, which Buchung
  // then reports itself.
  static std::optional<TPreparedPayment> PreparePayment(const TTRecordLayout& layout, const QString& BIC,
                                                        const QString& IBAN, const QString& Name1,
                                                        const QString& Name2, const QString& Strasse,
                                                        const QString& OrtLand, const QString& Laendercode,
                                                        Currency Betrag, QStringList Vwz, const QDate& Datum,
                                                        const QString& NotizIntern, const QString& Ansprechpartner,
                                                        const QString& Waehrung);
  // Adds a prepared payment as Buchung adds its record. The optional checks
  // of ValidateData are not run on it: their values are gone.
  void BookPrepared(const TPreparedPayment& payment);

  // Upper-cased, "ß" as "SS", umlauts as AE, OE, UE, other letters with
  // diacritics as their base letters (WithBaseLetters) and "&" as "+"; keeps
  // only blanks, "+", ",", "-", ".", "/", digits and A to Z.
  static QByteArray RemoveInvalidChars(const QString& str);

  bool ValidateName(const QString& aName);
  bool ValidateStrasse(const QString& aStrasse);
  bool ValidateOrt(const QString& aOrt);
  bool ValidateVwz(const QStringList& lines);
  bool ValidateNotiz(const QString& aNotiz);
  bool ValidateAnsprechpartner(const QString& aAnsprechpartner);
  bool ValidateIBAN(const QString& aIBAN);
  bool ValidateBIC(const QString& aBIC);

  // The writer's own IBAN check value (1 for a valid IBAN); 0 when the IBAN
  // holds anything but letters and digits.
  static int IBANMod97(const QString& IBAN);
  // Upper-cases a..z and writes A..Z as 10..35; other characters stay.
  static QString IBANLettersToDigits(const QString& IBAN);

  QString GetReport() const;
  void PrintBegleitzettel() const;

  // Sum of the whole currency units of the amounts since Start.
  std::int64_t AmountSum() const { return AmountSum_; }
  bool MixedCurrencies() const { return MixedCurrencies_; }
  // The earliest execution date of all payments since construction.
  QDate EarliestExecutionDate() const { return EarliestExecutionDate_; }

 private:
  // Appends `str` cleaned as RemoveInvalidChars does.
  static void AppendCleaned(QStringView str, QByteArray& out);
  // The texts of a T record, cleaned one after the other into `bytes`.
  struct TCleanedTexts {
    enum Text { kName1, kName2, kStreet, kCity, kNote, kContact, kTexts };
    std::array<qsizetype, kTexts + 1> bounds{};
    QByteArrayView of(const QByteArray& bytes, Text t) const {
      return QByteArrayView(bytes).sliced(bounds[size_t(t)], bounds[size_t(t) + 1] - bounds[size_t(t)]);
    }
  };
  static TCleanedTexts CleanTexts(const QString& Name1, const QString& Name2, const QString& Strasse,
                                  const QString& OrtLand, const QString& NotizIntern, const QString& Ansprechpartner,
                                  QByteArray& bytes);
  // The purpose lines as the record carries them: empty lines dropped,
  // every line cleaned, a single long line cut into lines of 35.
  static void ArrangeLines(QStringList& lines, QByteArray& scratch);
  // The currency code written for `requested` ("" : the writer's).
  static QString RecordCurrency(const QString& requested, const QString& writers);
  struct TTRecordValues {
    QDate date;
    QStringView bic;
    QStringView country;
    const QByteArray* texts = nullptr;
    const TCleanedTexts* cleaned = nullptr;
    QStringView iban;
    QStringView currency;
    std::int64_t cents = 0;
    const QStringList* lines = nullptr;
  };
  static void FormatTRecord(FixedWidthRecord& r, const TTRecordLayout& layout, const TTRecordValues& values);
  void CountPayment(std::int64_t units, const QString& currency, const QDate& date);
  void WriteQRecord(int LfdNummer);
  void WriteZRecord();

  QString AuftraggeberName2_;
  QString AuftraggeberStrasse_;
  QString AuftraggeberOrt_;
  bool IgnoreAmountAbove12500_ = false;
  QString Waehrungscode_ = QStringLiteral("EUR");
  qint32 Bundeslandschluessel_ = 0;
  qint32 Firmennummer_ = 0;
  quint8 ZahlungsArtSchluessel_ = 0;

  QDate CreationDate_;
  std::int64_t AmountSum_ = 0;
  QString FirstCurrency_;
  bool MixedCurrencies_ = false;
  QDate EarliestExecutionDate_;
  QByteArray Texts_;    // the cleaned texts of one payment, reused
  QByteArray Scratch_;  // one cleaned purpose line, reused
};

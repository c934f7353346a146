#pragma once
// TVantoDTAZV writes a DTAZV file, the German banks' fixed-width format for
// cross-border payments: one Q record (256 bytes) with the ordering party, one
// T record (768 bytes) per payment and one Z record (256 bytes) with control
// sums, without line breaks. State handling, reporting, ValidateData and
// ShowWarnings are those of TVantoBaseDTA.

#include "core/paymentfiles/VantoDTA.h"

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

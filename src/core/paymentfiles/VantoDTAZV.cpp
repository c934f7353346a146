/*
 * Builds a payment file of one 256-byte Q record, a 768-byte T record per payment and a 256-byte Z
 * record with control sums. Start writes the Q record, Buchung adds and counts one payment at a
 * time, and Finish adds the Z record, stores the file and prints the cover sheets. A second way
 * splits Buchung in two: PreparePayment formats the T record from a copied layout without touching
 * the writer, and BookPrepared appends it and counts it. Both ways share the same cleaning,
 * formatting and counting helpers, so their records agree. The sum, the currency seen first and
 * the earliest execution date gather from Start on and feed the report and the cover sheet.
 */
#include "core/paymentfiles/VantoDTAZV.h"

#include "core/paymentfiles/BaseLetters.h"
#include "core/paymentfiles/CoverSheet.h"
#include "platform/Clock.h"
#include "platform/PrintService.h"
#include "platform/Windows1252.h"

#include <algorithm>
#include <array>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kDtazvMsgStartFirst = u"Es muss zunächst die Methode Start() aufgerufen werden."_s;
const QString kMsgCurrencyCode = u"Der Währungscode muss aus genau drei Zeichen bestehen, z.B. USD."_s;
const QString kMsgFederalState = u"Der Bundeslandschlüssel ist maximal zweistellig."_s;
const QString kMsgCompanyNo = u"Die Firmennummer besteht aus maximal 8 Ziffern."_s;
const QString kMsgName = u"Der Name muss angegeben werden."_s;
const QString kMsgStreet = u"Die Straße darf höchstens 35 Zeichen beinhalten."_s;
const QString kMsgCity = u"Der Ort muss angegeben werden und darf höchstens 35 Zeichen beinhalten."_s;
const QString kDtazvMsgPurposes = u"Es sind nicht mehr als 4 Verwendungszwecke erlaubt."_s;
const QString kMsgNote = u"Die interne Notiz darf höchstens 27 Zeichen beinhalten."_s;
const QString kMsgContact = u"Der Ansprechpartner darf höchstens 35 Zeichen beinhalten."_s;
const QString kMsgIBAN = u"Es muss eine korrekte IBAN angegeben werden. Die IBAN darf höchstens 34 Zeichen beinhalten."_s;
const QString kMsgBIC = u"Die BIC muss aus 8 oder 11 Ziffern bestehen."_s;
const QString kDtazvMsgTooManyLines = u"Es können höchstens %1 Verwendungszwecke in die Datei geschrieben werden."_s;
const QString kMsgPaymentType =
    u"Der Zahlungsartschlüssel %1 kann nicht in die Datei geschrieben werden: er ist höchstens zweistellig."_s;
const QString kMsgSumFull =
    u"Die Datei kann keine weiteren Zahlungen aufnehmen, weil ihre Betragssumme sonst ihr Feld überschreitet."_s;

constexpr int kDtazvMaxExecutionDaysAhead = 15;
// The limit itself is refused: the largest amount that passes is 99999999999999.99.
constexpr std::int64_t kAmountLimitCents = 10000000000000000;  // 1e14 units: 14 digits
constexpr std::int64_t kMaxAmountSum = 999999999999999;        // 15 digits
constexpr int kStreetWidth = 35;
constexpr int kNoteWidth = 27;
constexpr qsizetype kQRecordBytes = 256;
constexpr qsizetype kTRecordBytes = 768;
constexpr qsizetype kZRecordBytes = 256;

// Holds upper-case letters only, so a caller has to upper-case before asking.
bool isAllowedDtazvChar(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u' ' || c == u'+' || c == u',' ||
         c == u'-' || c == u'.' || c == u'/';
}

QString latin(QByteArrayView ascii) { return QString::fromLatin1(ascii); }

// True for an empty string as well, which lets RecordCurrency hand an empty code on unchanged.
bool isUpperAscii(QStringView s) {
  return std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() >= u'A' && c.unicode() <= u'Z'; });
}

}  // namespace

TVantoDTAZV::TVantoDTAZV(QObject* AOwner) : TVantoBaseDTA(AOwner) {
  setFileName(u"DTAZV"_s);
  CreationDate_ = platform::Clock::current().today();
  // Payment dates lie at most this many days ahead once corrected, so the latest possible day is
  // the right start for a search for the minimum. A file without payments reports this day.
  EarliestExecutionDate_ = CreationDate_.addDays(kDtazvMaxExecutionDaysAhead);
}

// A refused code leaves the previous one in force, also when ShowWarnings lets the caller go on.
// Only the length is tested: "usd" becomes "USD", while characters other than a..z are taken as
// they are.
void TVantoDTAZV::setWaehrungscode(const QString& v) {
  if (v.size() != 3) {
    ShowError(kMsgCurrencyCode);
    return;
  }
  QString code = v;
  for (QChar& c : code) {
    if (c >= u'a' && c <= u'z') c = QChar(c.unicode() - (u'a' - u'A'));
  }
  Waehrungscode_ = code;
}

void TVantoDTAZV::setBundeslandschluessel(qint32 v) {
  if (v < 0 || v > 99) {
    ShowError(kMsgFederalState);
    return;
  }
  Bundeslandschluessel_ = v;
  // Both setters work this out anew, so the order in which the two numbers are set does not
  // matter, and setting either back to 0 turns the flag off.
  IgnoreAmountAbove12500_ = Bundeslandschluessel_ != 0 && Firmennummer_ != 0;
}

void TVantoDTAZV::setFirmennummer(qint32 v) {
  if (v < 0 || v > 99999999) {
    ShowError(kMsgCompanyNo);
    return;
  }
  Firmennummer_ = v;
  IgnoreAmountAbove12500_ = Bundeslandschluessel_ != 0 && Firmennummer_ != 0;
}

// The results of the Validate methods are not looked at: without ShowWarnings a bad value raises
// and ends Start, with it the message box is all that happens and the file is started. The sums
// and report values are reset only after the checks, so a refused Start keeps those of the
// previous file.
bool TVantoDTAZV::Start(int LfdNummer) {
  if (!CheckStartState()) return false;
  CheckOrderingAccount();
  ValidateName(AuftraggeberName());
  ValidateStrasse(AuftraggeberStrasse_);
  ValidateOrt(AuftraggeberOrt_);
  BeginFile(kQRecordBytes, kTRecordBytes, kZRecordBytes);
  AmountSum_ = 0;
  CreationDate_ = Today();
  // A reused writer describes each file on its own.
  FirstCurrency_.clear();
  MixedCurrencies_ = false;
  EarliestExecutionDate_ = CreationDate_.addDays(kDtazvMaxExecutionDaysAhead);
  // Without this a failed Q record would leave the writer started, with a file that has no header.
  try {
    WriteQRecord(LfdNummer);
  } catch (...) {
    AbandonFile();
    throw;
  }
  return true;
}

// Everything that can refuse the payment comes before AppendRecord, and counting comes after it,
// so the control sums cover exactly the records in the file. Vwz is changed in place by
// ArrangeLines: the caller gets back the cleaned and possibly cut lines.
void TVantoDTAZV::Buchung(const QString& BIC, const QString& IBAN, const QString& Name1, const QString& Name2,
                          const QString& Strasse, const QString& OrtLand, const QString& Laendercode,
                          Currency Betrag, QStringList& Vwz, const QDate& Datum, const QString& NotizIntern,
                          const QString& Ansprechpartner, const QString& Waehrung) {
  if (State() == TDTAState::Idle) {
    ShowError(kDtazvMsgStartFirst);
    return;
  }
  ValidateBIC(BIC);
  ValidateIBAN(IBAN);
  const TCleanedTexts cleaned = CleanTexts(Name1, Name2, Strasse, OrtLand, NotizIntern, Ansprechpartner, Texts_);
  // The cleaned texts are measured, because cleaning changes the length: "ß" becomes "SS", and
  // characters outside the set vanish. The checks would pass anyway with ValidateData off; the
  // condition saves building their strings.
  if (ValidateData()) {
    ValidateStrasse(latin(cleaned.of(Texts_, TCleanedTexts::kStreet)));
    ValidateOrt(latin(cleaned.of(Texts_, TCleanedTexts::kCity)));
    ValidateNotiz(latin(cleaned.of(Texts_, TCleanedTexts::kNote)));
    ValidateAnsprechpartner(latin(cleaned.of(Texts_, TCleanedTexts::kContact)));
  }

  // The key has a field of two digits. This and the following refusals hold even when ValidateData
  // is off.
  if (ZahlungsArtSchluessel_ > 99) RefuseUnwritable(kMsgPaymentType.arg(ZahlungsArtSchluessel_));
  // Half a cent goes to the even neighbour: 10.125 gives 1012 cents. PreparePayment has to round
  // the same way, or the two ways would write different amounts.
  const std::int64_t cents = RequireCents(Betrag, CentRounding::HalfToEven, kAmountLimitCents);
  // The control sum takes whole units and drops the cents of each payment: two payments of 10.60
  // add 20, not 21.
  const std::int64_t units = cents / 100;
  // Tested before adding, so the sum never outgrows its 15 digits. Both operands are far below the
  // range of 64 bits, so the addition itself cannot overflow.
  if (AmountSum_ + units > kMaxAmountSum) RefuseUnwritable(kMsgSumFull);
  const QString currency = RecordCurrency(Waehrung, Waehrungscode_);

  // Has to run before the lines are counted: empty lines do not count, and a single long line may
  // turn into several.
  ArrangeLines(Vwz, Scratch_);
  ValidateVwz(Vwz);
  // ValidateVwz can be switched off or answered with a message box, but the record has room for no
  // further line, so this limit cannot be waived.
  if (Vwz.size() > kMaxPurposeLines) RefuseUnwritable(kDtazvMsgTooManyLines.arg(kMaxPurposeLines));

  const QDate date = CorrectedExecutionDate(Datum, false, Today());
  const TTRecordLayout layout = TRecordLayout();
  // The values point to the texts, their bounds and the lines instead of copying them, so none of
  // these may change until the record is formatted.
  const TTRecordValues values{date, BIC, QStringView(Laendercode).left(2), &Texts_, &cleaned, IBAN, currency, cents,
                              &Vwz};
  AppendRecord(kTRecordBytes, [&](FixedWidthRecord& r) { FormatTRecord(r, layout, values); });
  CountPayment(units, currency, date);
}

// Puts the six texts one after the other into one buffer and notes where each ends: lengths 3, 0
// and 5 give the bounds 0, 3, 3, 8. The result is only of use together with the same buffer, and
// only until the next call overwrites it.
TVantoDTAZV::TCleanedTexts TVantoDTAZV::CleanTexts(const QString& Name1, const QString& Name2,
                                                   const QString& Strasse, const QString& OrtLand,
                                                   const QString& NotizIntern, const QString& Ansprechpartner,
                                                   QByteArray& bytes) {
  // The order has to match the Text constants, which serve as indexes into the bounds.
  const QString* const sources[TCleanedTexts::kTexts] = {&Name1, &Name2, &Strasse, &OrtLand, &NotizIntern,
                                                         &Ansprechpartner};
  TCleanedTexts cleaned;
  bytes.truncate(0);
  for (int i = 0; i < TCleanedTexts::kTexts; ++i) {
    AppendCleaned(*sources[i], bytes);
    cleaned.bounds[size_t(i + 1)] = bytes.size();
  }
  return cleaned;
}

// Drops empty lines, cleans the others and then cuts a line that stands alone. Cutting comes last
// so that the pieces are measured in the characters the file gets: a single cleaned line of 80
// letters gives pieces of 35, 35 and 10. A line that only becomes empty through cleaning stays and
// takes up one of the purpose fields.
void TVantoDTAZV::ArrangeLines(QStringList& lines, QByteArray& scratch) {
  // Runs backwards, so a removal does not shift the lines still to be visited.
  for (qsizetype i = lines.size() - 1; i >= 0; --i) {
    // Reading through a const reference keeps a list shared with others from being copied for a
    // mere look.
    const QString& line = std::as_const(lines)[i];
    if (line.isEmpty()) {
      lines.removeAt(i);
      continue;
    }
    scratch.truncate(0);
    AppendCleaned(line, scratch);
    // A line that is already clean is not written back, which spares a new string and perhaps a
    // copy of the list.
    if (QLatin1StringView(scratch) != line) lines[i] = latin(scratch);
  }
  SplitSingleLongLine(lines, kLineWidth);
}

// An empty request falls back to the writer's code. Bringing the code to upper case here also
// makes "usd" and "USD" count as one currency in CountPayment.
QString TVantoDTAZV::RecordCurrency(const QString& requested, const QString& writers) {
  const QString& code = requested.isEmpty() ? writers : requested;
  return code.size() <= 3 && isUpperAscii(code) ? code : code.left(3).toUpper();
}

// The widths add up to exactly 768 bytes, including four purpose lines of 35, so a change to one
// field needs an equal change elsewhere. The callers have already made sure that the payment type
// key and the amount fit their fields.
void TVantoDTAZV::FormatTRecord(FixedWidthRecord& r, const TTRecordLayout& layout, const TTRecordValues& values) {
  const auto cleaned = [&](TCleanedTexts::Text t) { return values.cleaned->of(*values.texts, t); };
  const QStringList& lines = *values.lines;
  r.literal("0768T").number(layout.senderBankCode, 8).ansiText(layout.currencyCode, 3);
  r.number(layout.senderAccountNo, 10).dateYYMMDD(values.date).literal("00000000").blanks(3).literal("0000000000");
  r.ansiText(values.bic, 11).blanks(3).blanks(140);
  r.ansiText(values.country, 2).blanks(1);
  r.text(cleaned(TCleanedTexts::kName1), kLineWidth).text(cleaned(TCleanedTexts::kName2), kLineWidth);
  r.text(cleaned(TCleanedTexts::kStreet), kLineWidth).text(cleaned(TCleanedTexts::kCity), kLineWidth).blanks(70);
  r.literal("/").ansiText(values.iban, 34).ansiText(values.currency, 3);
  // The amount is split into units and cents: 123456 cents go in as 1234 and 56.
  r.number(values.cents / 100, 14).number(values.cents % 100, 2).literal("0");
  // All purpose fields are written even when there are fewer lines; otherwise every later field
  // would move forward.
  for (qsizetype i = 0; i < kMaxPurposeLines; ++i) {
    r.ansiText(i < lines.size() ? QStringView(lines[i]) : QStringView(), kLineWidth);
  }
  r.literal("00000000").blanks(25).literal("00").number(layout.paymentTypeKey, 2);
  r.text(cleaned(TCleanedTexts::kNote), kNoteWidth).text(cleaned(TCleanedTexts::kContact), kLineWidth);
  r.literal("0").blanks(51).literal("00");
}

void TVantoDTAZV::CountPayment(std::int64_t units, const QString& currency, const QDate& date) {
  // Counted only now that the record is in the file.
  IncrementRecordCount();
  AmountSum_ += units;
  if (FirstCurrency_.isEmpty()) {
    FirstCurrency_ = currency;
  } else if (currency != FirstCurrency_) {
    // Stays set until the next Start: after EUR, USD, EUR the file still counts as mixed, and the
    // report leaves out the lines that name a currency.
    MixedCurrencies_ = true;
  }
  if (date < EarliestExecutionDate_) EarliestExecutionDate_ = date;
}

// A copy of the settings as they are now, so other threads need not read the writer. Later changes
// to these properties do not reach payments prepared from it, and the day is that of Start, not of
// the moment of preparing.
TVantoDTAZV::TTRecordLayout TVantoDTAZV::TRecordLayout() const {
  return {AuftraggeberBLZ(), AuftraggeberKontoNr(), Waehrungscode_, ZahlungsArtSchluessel_, Today()};
}

// Returns nothing where a fixed limit is broken, and the caller then passes the same values to
// Buchung. The checks that ValidateData governs are run neither here nor in BookPrepared. The
// limit of the sum is left to BookPrepared, since only the writer knows the total so far.
std::optional<TVantoDTAZV::TPreparedPayment> TVantoDTAZV::PreparePayment(
    const TTRecordLayout& layout, const QString& BIC, const QString& IBAN, const QString& Name1, const QString& Name2,
    const QString& Strasse, const QString& OrtLand, const QString& Laendercode, Currency Betrag, QStringList Vwz,
    const QDate& Datum, const QString& NotizIntern, const QString& Ansprechpartner, const QString& Waehrung) {
  // What Buchung refuses is left to it, which also says why.
  if (layout.paymentTypeKey > 99 || Betrag.isNegative()) return std::nullopt;
  const std::int64_t cents = Betrag.cents(CentRounding::HalfToEven);
  if (cents >= kAmountLimitCents) return std::nullopt;
  // Reused by every payment the thread prepares.
  thread_local QByteArray scratch;
  // Two buffers are needed: ArrangeLines overwrites the first with each line, while this one has
  // to keep its texts until the record is formatted.
  thread_local QByteArray texts;
  ArrangeLines(Vwz, scratch);
  if (Vwz.size() > kMaxPurposeLines) return std::nullopt;
  const TCleanedTexts cleaned = CleanTexts(Name1, Name2, Strasse, OrtLand, NotizIntern, Ansprechpartner, texts);
  TPreparedPayment payment;
  payment.units = cents / 100;
  payment.currency = RecordCurrency(Waehrung, layout.currencyCode);
  // Uses the layout's day instead of the clock, so payments prepared after midnight are still
  // judged by the file's date. Whether the date was corrected is only noted here; the warning
  // waits for BookPrepared.
  payment.executionDate = CorrectedExecutionDate(Datum, false, layout.today, payment.executionDateCorrected);
  const TTRecordValues values{payment.executionDate, BIC, QStringView(Laendercode).left(2), &texts, &cleaned,
                              IBAN, payment.currency, cents, &Vwz};
  FixedWidthRecord record(payment.record, kTRecordBytes);
  FormatTRecord(record, layout, values);
  record.complete();
  return payment;
}

// Takes over the finished record byte for byte. Only what depends on the writer remains to be
// done: its state, the room in the sum, the date warning and the counting.
void TVantoDTAZV::BookPrepared(const TPreparedPayment& payment) {
  if (State() == TDTAState::Idle) {
    ShowError(kDtazvMsgStartFirst);
    return;
  }
  if (AmountSum_ + payment.units > kMaxAmountSum) RefuseUnwritable(kMsgSumFull);
  if (payment.executionDateCorrected) WarnOfCorrectedExecutionDate();
  AppendRecord(kTRecordBytes, [&](FixedWidthRecord& r) { r.literal(payment.record); });
  CountPayment(payment.units, payment.currency, payment.executionDate);
}

// The Z record has to come after the last payment, as it carries the final sum and count. The
// cover sheets are printed when the file is already written and the writer idle, so a printer
// failure raises without undoing the file.
bool TVantoDTAZV::Finish() {
  if (!CheckFinishState()) return false;
  WriteZRecord();
  WriteFileAndStop();
  if (AnzahlBegleitzettel() > 0) PrintBegleitzettel();
  return true;
}

QByteArray TVantoDTAZV::RemoveInvalidChars(const QString& str) {
  QByteArray result;
  result.reserve(str.size());
  AppendCleaned(str, result);
  return result;
}

// Appends to `out` and leaves what is already there: "Müller & Söhne" adds "MUELLER + SOEHNE".
void TVantoDTAZV::AppendCleaned(QStringView text, QByteArray& out) {
  // Kept in a variable of its own because `str` below only views it. It stays null when there is
  // nothing to reduce, and the text is then read without a copy.
  const QString reduced = HasLettersToReduce(text) ? WithBaseLetters(text) : QString();
  const QStringView str = reduced.isNull() ? text : QStringView(reduced);
  // Written in place: a character becomes at most three bytes (upper-casing
  // spells out no more), most become one or none.
  const qsizetype start = out.size();
  out.resize(start + 3 * str.size());
  char* const begin = out.data() + start;
  char* end = begin;
  const auto keep = [&end](char16_t c) {
    if (isAllowedDtazvChar(c)) *end++ = static_cast<char>(c);
  };
  const auto spell = [&end](char first, char second) {
    *end++ = first;
    *end++ = second;
  };
  for (qsizetype i = 0; i < str.size(); ++i) {
    char16_t c = str[i].unicode();
    if (c < 0x80) {
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - (u'a' - u'A'));
      if (c == u'&') c = u'+';  // as in the SEPA file
      keep(c);
      continue;
    }
    switch (c) {
      case u'ß': spell('S', 'S'); continue;
      case u'ä': case u'Ä': spell('A', 'E'); continue;
      case u'ö': case u'Ö': spell('O', 'E'); continue;
      case u'ü': case u'Ü': spell('U', 'E'); continue;
      default: break;
    }
    // No other character up to U+00FF upper-cases into the set.
    if (c <= 0xFF) continue;
    // Upper-casing may turn a character into letters of the set (the dotless
    // i becomes I, the ligature ﬀ becomes FF); whole code points are tested,
    // so nothing outside the set slips through by its low byte.
    const QString upper = QString(str[i]).toUpper();
    // Taking at most three characters keeps the writes within the room made above. Half of a
    // surrogate pair upper-cases to itself and is dropped by keep.
    for (const QChar u : upper.first(std::min<qsizetype>(upper.size(), 3))) keep(u.unicode());
  }
  // Cuts off the unused part of the room, so the caller's next text follows directly.
  out.truncate(start + (end - begin));
}

// Like the other validations, it returns false only with ShowWarnings on; otherwise ShowError
// raises before the return.
bool TVantoDTAZV::ValidateName(const QString& aName) {
  if (!ValidateData() || !aName.isEmpty()) return true;
  ShowError(kMsgName);
  return false;
}

// An empty street passes, unlike an empty city in ValidateOrt.
bool TVantoDTAZV::ValidateStrasse(const QString& aStrasse) {
  if (!ValidateData() || aStrasse.size() <= kStreetWidth) return true;
  ShowError(kMsgStreet);
  return false;
}

// Buchung passes the cleaned text, so a city made up only of characters that cleaning drops counts
// as empty.
bool TVantoDTAZV::ValidateOrt(const QString& aOrt) {
  if (!ValidateData() || (!aOrt.isEmpty() && aOrt.size() <= kLineWidth)) return true;
  ShowError(kMsgCity);
  return false;
}

bool TVantoDTAZV::ValidateVwz(const QStringList& lines) {
  if (!ValidateData() || lines.size() <= kMaxPurposeLines) return true;
  ShowError(kDtazvMsgPurposes);
  return false;
}

bool TVantoDTAZV::ValidateNotiz(const QString& aNotiz) {
  if (!ValidateData() || aNotiz.size() <= kNoteWidth) return true;
  ShowError(kMsgNote);
  return false;
}

bool TVantoDTAZV::ValidateAnsprechpartner(const QString& aAnsprechpartner) {
  if (!ValidateData() || aAnsprechpartner.size() <= kLineWidth) return true;
  ShowError(kMsgContact);
  return false;
}

// At least five characters are asked for, as the first four move to the end for the check and
// something has to stand before them. An IBAN grouped with blanks is refused, because IBANMod97
// gives 0 for any character that is neither digit nor letter.
bool TVantoDTAZV::ValidateIBAN(const QString& aIBAN) {
  if (!ValidateData() || (aIBAN.size() >= 5 && aIBAN.size() <= 34 && IBANMod97(aIBAN) == 1)) return true;
  ShowError(kMsgIBAN);
  return false;
}

// Only the length and the first six characters, letters of either case, are tested; what follows
// them is not looked at. A wrong length ends the loop before it starts, so a short text is never
// read past its end.
bool TVantoDTAZV::ValidateBIC(const QString& aBIC) {
  if (!ValidateData()) return true;
  bool valid = aBIC.size() == 8 || aBIC.size() == 11;
  for (qsizetype i = 0; valid && i < 6; ++i) {
    const char16_t c = aBIC[i].unicode();
    valid = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
  }
  if (valid) return true;
  ShowError(kMsgBIC);
  return false;
}

// A becomes 10 and Z becomes 35, so "DE" gives "1314". Other characters are kept for IBANMod97 to
// reject.
QString TVantoDTAZV::IBANLettersToDigits(const QString& IBAN) {
  QString result;
  result.reserve(IBAN.size() * 2);
  for (const QChar ch : IBAN) {
    char16_t c = ch.unicode();
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - (u'a' - u'A'));
    if (c >= u'A' && c <= u'Z') {
      result += QString::number(c - u'A' + 10);
    } else {
      result += QChar(c);
    }
  }
  return result;
}

// The number is too long for an integer type, so it is divided piece by piece. For the digits
// 12345678901 the first piece 123456789 leaves 39, and 39 in front of the remaining 01 makes 3901,
// which leaves 21, as the whole number would.
int TVantoDTAZV::IBANMod97(const QString& IBAN) {
  const QString digits = IBANLettersToDigits(IBAN.mid(4) + IBAN.left(4));
  // Nine characters at a time: the remainder so far in front of the next digits.
  int remainder = 0;
  qsizetype pos = 0;
  QString piece;
  while (pos < digits.size()) {
    piece = pos == 0 ? QString() : QString::number(remainder);
    // The remainder has at most two digits, so each round takes at least seven new ones unless the
    // text ends, and the loop always moves on.
    const qsizetype take = std::min<qsizetype>(9 - piece.size(), digits.size() - pos);
    piece += digits.mid(pos, take);
    pos += take;
    std::int64_t value = 0;
    for (const QChar c : piece) {
      // 0 can never be taken for the 1 that a correct IBAN leaves.
      if (c < u'0' || c > u'9') return 0;
      value = value * 10 + (c.unicode() - u'0');
    }
    remainder = int(value % 97);
  }
  return remainder;
}

// The fields add up to 256 bytes. The file number keeps its last two digits, also for negative
// numbers, whose remainder is negative in C++: 123 gives 23, 100 gives 0 and -1 gives 99.
void TVantoDTAZV::WriteQRecord(int LfdNummer) {
  AppendRecord(kQRecordBytes, [&](FixedWidthRecord& r) {
    r.literal("0256Q").number(AuftraggeberBLZ(), 8).number(AuftraggeberKontoNr(), 10);
    r.text(RemoveInvalidChars(AuftraggeberName()), kLineWidth).text(RemoveInvalidChars(AuftraggeberName2_), kLineWidth);
    r.text(RemoveInvalidChars(AuftraggeberStrasse_), kLineWidth).text(RemoveInvalidChars(AuftraggeberOrt_), kLineWidth);
    r.dateYYMMDD(CreationDate_);
    // The field has two digits while the file numbers grow without bound.
    r.number(((LfdNummer % 100) + 100) % 100, 2);
    // Without an execution date the file carries its creation date in both date fields.
    r.dateYYMMDD(Ausfuehrungsdatum().isNull() ? CreationDate_ : Ausfuehrungsdatum());
    r.literal("N").number(Bundeslandschluessel_, 2).number(Firmennummer_, 8).blanks(68);
  });
}

// The fields add up to 256 bytes. The sum adds whole units regardless of currency, and the count
// covers T records only, since CountPayment alone raises it.
void TVantoDTAZV::WriteZRecord() {
  AppendRecord(kZRecordBytes, [&](FixedWidthRecord& r) {
    r.literal("0256Z").number(AmountSum_, 15).number(RecordCount(), 15).blanks(221);
  });
}

QString TVantoDTAZV::GetReport() const {
  QStringList lines = ReportFileLines();
  const QString sum = QString::number(AmountSum_);
  lines << u"Datum: "_s + ShortDate(platform::Clock::current().today())
        << u"Erster Ausfuehrungstermin: "_s + ShortDate(EarliestExecutionDate_)
        << u"Keine AWV-Meldung durch Kreditinsitut, Keine AWV-Meldung beigefuegt."_s
        << u"Anzahl Datensaetze T: "_s + QString::number(RecordCount()) << u"Summe Datensaetze T: "_s + sum;
  // With mixed currencies the sum belongs to no single one, so the lines that would give it a
  // currency are left out.
  if (!MixedCurrencies_) {
    lines << u"Auftragswaehrung: "_s + Waehrungscode_ << u"Betragssumme: "_s + sum
          << u"Zu Lasten des Kontos: "_s + QString::number(AuftraggeberKontoNr())
          << u"Kontowaehrung: "_s + Waehrungscode_;
  }
  lines << u"Absender: "_s + AuftraggeberName() + u", "_s + AuftraggeberOrt_;
  return lines.join(u"\r\n"_s);
}

// Shows the same values as GetReport, so a change to one usually concerns the other. Each row has
// a fixed height on the page, so rows left out leave a gap and do not move those below.
void TVantoDTAZV::PrintBegleitzettel() const {
  TCoverSheet sheet;
  const QString sum = QString::number(AmountSum_);

  sheet.Text(300, -200, u"Diskettenbegleitzettel vom "_s + ShortDate(platform::Clock::current().today()));
  sheet.Text(300, -260, FileName().isEmpty()
                      ? u"Datei fuer beleglosen Datenträgeraustausch DTAZV"_s
                      : u"Datei "_s + FileName() + u" fuer beleglosen Datenträgeraustausch DTAZV"_s);
  sheet.Line(250, 1600, -350);
  // The volume label is looked up only when there is a file name, as without one Finish writes no
  // file.
  if (!FileName().isEmpty()) sheet.Row(-400, u"Disketten-Nr: "_s, GetVolumeLabel(Path()));
  sheet.Row(-450, u"Erster Ausfuehrungstermin:"_s, ShortDate(EarliestExecutionDate_));
  sheet.Text(300, -550, u"Keine AWV-Meldung durch Kreditinsitut, Keine AWV-Meldung beigefuegt."_s);
  sheet.Row(-650, u"Anzahl Datensaetze T: "_s, QString::number(RecordCount()));
  sheet.Row(-700, MixedCurrencies_ ? u"Summe Datensaetze T: "_s : u"Summe Datensaetze T ("_s + Waehrungscode_ + u"): "_s, sum);
  if (!MixedCurrencies_) {
    sheet.Row(-750, u"Auftragswaehrung: "_s, Waehrungscode_);
    sheet.Row(-800, u"Betragssumme: "_s, sum);
    sheet.Row(-850, u"Zu Lasten des Kontos: "_s, QString::number(AuftraggeberKontoNr()));
    sheet.Row(-900, u"Kontowaehrung: "_s, Waehrungscode_);
  }
  sheet.Row(-1000, u"Absender:"_s, AuftraggeberName() + u", "_s + AuftraggeberOrt_);
  sheet.Line(400, 1000, -1300);
  sheet.Text(600, -1310, u"Unterschrift"_s, 24);
  PrintCoverSheets(sheet.Page());
}

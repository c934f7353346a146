#include "core/cardreader/ECCard.h"

#include <QStringList>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QChar kTrack1Start = u'%';
constexpr QChar kTrack2Start = u'\u00F6';  // ö
constexpr QChar kTrack3Start = u'`';
constexpr QChar kTrackEnd = u'_';
constexpr QChar kRecordEnd = u'\r';
constexpr int kMinRecordLength = 20;
constexpr int kMinTrack3Length = 20;  // characters from the start of track 3 on, the carriage return included

// 1-based position of `what` in `text`, 0 when absent.
qsizetype pos(const QString& text, QStringView what) { return text.indexOf(what) + 1; }

QString digitsOf(const QString& text) {
  QString digits;
  for (const QChar c : text) {
    if (c >= u'0' && c <= u'9') digits += c;
  }
  return digits;
}

// Characters `from` to `to` (1-based, inclusive) of `track`, cut short at its end.
QString part(const QString& track, int from, int to) { return track.mid(from - 1, to - from + 1); }

}  // namespace

TECCardInfo::TECCardInfo(const QString& pCardData) : CardData_(pCardData) { ParseCardData(); }

QString TECCardInfo::ExtractTrack(QChar startChar) const {
  const qsizetype start = CardData_.indexOf(startChar);
  if (start < 0) return {};
  const qsizetype end = CardData_.indexOf(kTrackEnd, start + 1);
  if (end < 0) return {};
  return CardData_.mid(start + 1, end - start - 1);
}

void TECCardInfo::ParseCardData() {
  Track1_ = ExtractTrack(kTrack1Start);
  Track2_ = ExtractTrack(kTrack2Start);
  Track3_ = ExtractTrack(kTrack3Start);
  if (Track1_.isEmpty() && Track2_.isEmpty() && Track3_.isEmpty()) ParseDigitsOnly();
}

void TECCardInfo::ParseDigitsOnly() {
  // Positions are 1-based; i = 0: no "672".
  const qsizetype length = CardData_.size();
  const qsizetype i = pos(CardData_, u"672");
  qsizetype j = length;
  for (const QStringView marker : {u"0159", u"0059"}) {
    const qsizetype found = CardData_.indexOf(marker, i) + 1;  // from position i + 1 on
    if (found > 0 && found < length && found < j) j = found;
  }

  Track1_ = i > 1 ? CardData_.left(i - 1) : QString();
  // Without "672", track 2 is what stands before track 3: a record that
  // begins with anything but digits then still counts as a card with track 3 only.
  const qsizetype track2Start = i > 0 ? i : 1;
  Track2_ = j > i + 1 ? CardData_.mid(track2Start - 1, j - track2Start) : QString();
  // The last character of the record, its carriage return, is left out.
  Track3_ = length > j ? CardData_.mid(j - 1, length - j) : QString();
  Track2_ = digitsOf(Track2_);
  Track3_ = digitsOf(Track3_);
  DigitsOnly_ = true;
}

bool TECCardInfo::IsECCard() const {
  return (Track3_.startsWith(u"0159"_s) || Track3_.startsWith(u"0059"_s)) &&
         (Track2_.startsWith(u"672"_s) || Track2_.isEmpty());
}

QString TECCardInfo::BankNo() const { return part(Track3_, 5, 12); }

QString TECCardInfo::AccountNo() const { return DigitsOnly_ ? part(Track3_, 13, 22) : part(Track3_, 14, 23); }

QString TECCardInfo::Pan() const { return IsECCard() ? part(Track2_, 1, 19) : QString(); }

QString TECCardInfo::PanInstitute() const { return IsECCard() ? part(Track2_, 4, 8) : QString(); }

QString TECCardInfo::PanAccountNo() const { return IsECCard() ? part(Track2_, 9, 18) : QString(); }

QString TECCardInfo::ToString() const {
  const QStringList lines{u"EC-Card: "_s + (IsECCard() ? u"True"_s : u"False"_s),
                          u"AccountNo: "_s + AccountNo(),
                          u"BankNo: "_s + BankNo(),
                          u"Pan: "_s + Pan(),
                          u"PanInstitut: "_s + PanInstitute(),
                          u"PanAccountNo: "_s + PanAccountNo(),
                          u"Track 1: "_s + Track1_,
                          u"Track 2: "_s + Track2_,
                          u"Track 3: "_s + Track3_};
  return lines.join(u"\r\n"_s) + u"\r\n"_s;
}

bool TECCardOnTheFlyParser::AppendBuffer(QChar pCharacter) {
  if (Buffer_.isEmpty() && pCharacter != u'6' && pCharacter != kTrack2Start && pCharacter != u'0' &&
      pCharacter != kTrack3Start) {
    return false;  // "%", the start of track 1, does not start a record
  }
  Buffer_ += pCharacter;
  return true;
}

bool TECCardOnTheFlyParser::IsEcData() {
  const qsizetype length = Buffer_.size();
  if (length == 0 || Buffer_.back() != kRecordEnd) return false;
  const qsizetype a = pos(Buffer_, u"672");
  const qsizetype b = pos(Buffer_, u"0159") + pos(Buffer_, u"0059");
  const bool track2First = (a == 1 || a == 2) && a < b && length >= b + kMinTrack3Length;
  const bool track3Only = b == 1 && a == 0 && length >= 1 + kMinTrack3Length;
  if (track2First || track3Only) return true;
  if (length >= kMinRecordLength) Buffer_.clear();
  return false;
}

TECCardOnTheFlyParser& GetECCardParser() {
  static TECCardOnTheFlyParser parser;
  return parser;
}

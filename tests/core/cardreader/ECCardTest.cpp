/*
 * Tests the two steps of reading a bank card that arrives as key presses. TECCardOnTheFlyParser
 * takes one character at a time, begins only at certain characters and tells when a record is
 * complete; TECCardInfo then splits the collected text into tracks, bank code, account number and
 * PAN. Both are fed the same sample card, once with start and end characters and once without. At
 * a carriage return the parser reports the record complete, discards it or, below 20 characters,
 * goes on collecting.
 */
#include "core/cardreader/ECCard.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Track 2: "672", institute 60100, account 0532013000, check digit, then "=" and more.
const QString kTrack2 = u"67260100053201300012=2812"_s;
// Track 3: "0159", bank code 37040044, a separator, account 0532013000, more.
const QString kTrack3 = u"015937040044=0532013000=9999"_s;
// "ö" and "`" open tracks 2 and 3 and "_" closes each of them: 1 + 25 + 2 + 28 + 2 = 58
// characters.
const QString kWithSentinels = u"\u00F6"_s + kTrack2 + u"_`"_s + kTrack3 + u"_\r"_s;
// Nothing marks the tracks here, so they must be found by the digits they begin with.
const QString kDigitsOnly = kTrack2 + kTrack3 + u"\r"_s;

// Types `text` into a fresh parser; true when the last character completed a card record.
bool swipe(TECCardOnTheFlyParser& parser, const QString& text) {
  // Overwritten at each character, so only the state after the last one counts. The parser is not
  // reset here, which lets a test send several swipes through the same one.
  bool complete = false;
  for (const QChar c : text) {
    parser.AppendBuffer(c);
    complete = parser.IsEcData();
  }
  return complete;
}

TEST(ECCardInfoTest, CardRecords) {
  struct Case {
    const char* what;
    QString data;
    bool isEc;
    QString track1, track2, track3, bankNo, accountNo, pan;
    // Also expected for input that has a start character but no end character, and for text
    // without a card.
    bool digitsOnly;
  };
  // In the digit form the "=" signs are dropped: track 3 becomes 0159 37040044 0532013000 9999, so
  // the account follows the bank code directly, while with separators it starts one place later.
  // Text before "672" counts as track 1. A track 2 that does not begin with "672" makes the card
  // no EC card, yet bank code and account are still read from track 3. Without any track 2, track
  // 3 alone is enough.
  const Case cases[] = {
      {"with start and end characters", kWithSentinels, true, {}, kTrack2, kTrack3, u"37040044"_s,
       u"0532013000"_s, u"6726010005320130001"_s, false},
      {"digits only", kDigitsOnly, true, {}, u"672601000532013000122812"_s, u"01593704004405320130009999"_s,
       u"37040044"_s, u"0532013000"_s, u"6726010005320130001"_s, true},
      {"digits only with track 1 in front", u"%B123^X?"_s + kDigitsOnly, true, u"%B123^X?"_s,
       u"672601000532013000122812"_s, u"01593704004405320130009999"_s, u"37040044"_s, u"0532013000"_s,
       u"6726010005320130001"_s, true},
      {"only track 3", u"`"_s + kTrack3 + u"_"_s, true, {}, {}, kTrack3, u"37040044"_s, u"0532013000"_s, {}, false},
      {"track 2 of another card", u"\u00F6"_s + u"5726010005320130001"_s + u"_`"_s + kTrack3 + u"_\r"_s, false, {},
       u"5726010005320130001"_s, kTrack3, u"37040044"_s, u"0532013000"_s, {}, false},
      {"0059 card", u"`005937040044=0532013000_"_s, true, {}, {}, u"005937040044=0532013000"_s, u"37040044"_s,
       u"0532013000"_s, {}, false},
      {"short track 3", u"`015937040_"_s, true, {}, {}, u"015937040"_s, u"37040"_s, {}, {}, false},
      {"digits only without 672, letters first", u"ABC"_s + kTrack3 + u"\r"_s, true, {}, {},
       u"01593704004405320130009999"_s, u"37040044"_s, u"0532013000"_s, {}, true},
      {"digits only without 672, digits first", u"123"_s + kTrack3 + u"\r"_s, false, {}, u"123"_s,
       u"01593704004405320130009999"_s, u"37040044"_s, u"0532013000"_s, {}, true},
      {"no card at all", u"hello\r"_s, false, {}, {}, {}, {}, {}, {}, true},
      // No end character: the digit search takes the last character for the carriage return.
      {"a track without its end", u"`0159370400440"_s, true, {}, {}, u"015937040044"_s, u"37040044"_s, {}, {}, true},
  };
  for (const Case& c : cases) {
    const TECCardInfo card(c.data);
    EXPECT_EQ(card.CardData(), c.data);
    EXPECT_EQ(card.IsECCard(), c.isEc) << c.what;
    EXPECT_EQ(card.Track1(), c.track1) << c.what;
    EXPECT_EQ(card.Track2(), c.track2) << c.what;
    EXPECT_EQ(card.Track3(), c.track3) << c.what;
    EXPECT_EQ(card.BankNo(), c.bankNo) << c.what;
    EXPECT_EQ(card.AccountNo(), c.accountNo) << c.what;
    EXPECT_EQ(card.Pan(), c.pan) << c.what;
    EXPECT_EQ(card.DigitsOnly(), c.digitsOnly) << c.what;
  }
}

TEST(ECCardInfoTest, PanPartsAndText) {
  const TECCardInfo card(kWithSentinels);
  // The 19-digit PAN splits as 672 + 60100 + 0532013000 + 1, and the two parts are its second and
  // third groups.
  EXPECT_EQ(card.PanInstitute(), u"60100"_s);
  EXPECT_EQ(card.PanAccountNo(), u"0532013000"_s);
  EXPECT_EQ(card.ToString(), u"EC-Card: True\r\n"
                             u"AccountNo: 0532013000\r\n"
                             u"BankNo: 37040044\r\n"
                             u"Pan: 6726010005320130001\r\n"
                             u"PanInstitut: 60100\r\n"
                             u"PanAccountNo: 0532013000\r\n"
                             u"Track 1: \r\n"
                             u"Track 2: 67260100053201300012=2812\r\n"
                             u"Track 3: 015937040044=0532013000=9999\r\n"_s);
  // Without the "672" prefix there is no PAN to split, but the account number still comes from
  // track 3.
  const TECCardInfo other(u"\u00F6"_s + u"5726010005320130001"_s + u"_`"_s + kTrack3 + u"_\r"_s);
  EXPECT_TRUE(other.PanInstitute().isEmpty());
  EXPECT_TRUE(other.PanAccountNo().isEmpty());
  EXPECT_TRUE(other.ToString().startsWith(u"EC-Card: False\r\nAccountNo: 0532013000\r\n"_s));
}

TEST(ECCardParserTest, CompleteRecords) {
  for (const QString& data : {kWithSentinels, kDigitsOnly}) {
    TECCardOnTheFlyParser parser;
    EXPECT_TRUE(swipe(parser, data));
    EXPECT_EQ(parser.RawData(), data);
    EXPECT_EQ(TECCardInfo(parser.RawData()).AccountNo(), u"0532013000"_s);
    parser.ResetBuffer();
    EXPECT_FALSE(parser.IsReading());
  }
}

TEST(ECCardParserTest, TwentyCharactersFromTheStartOfTrack3) {
  // "0159" is at position 26; the record completes when it is 46 characters long.
  const QString track2 = kTrack2;
  // The carriage return counts: 25 + 4 + 15 + 1 = 45 is one short, and 16 digits make it 46.
  for (const auto& [extra, complete] : {std::pair{15, false}, {16, true}}) {
    TECCardOnTheFlyParser parser;
    const QString data = track2 + u"0159"_s + QString(extra, u'1') + u"\r"_s;
    EXPECT_EQ(swipe(parser, data), complete) << extra;
    EXPECT_EQ(parser.IsReading(), complete) << "an incomplete record of 20 or more is discarded";
  }
}

TEST(ECCardParserTest, StartCharacters) {
  TECCardOnTheFlyParser parser;
  for (const QChar c : {u'%', u'a', u'5', u'\r'}) EXPECT_FALSE(parser.AppendBuffer(c));
  EXPECT_FALSE(parser.IsReading());
  // "6" and "0" begin tracks 2 and 3 in the digit form, the other two are their start characters.
  // Each needs a fresh parser, because one that is already reading accepts everything.
  for (const QChar c : {u'6', u'\u00F6', u'0', u'`'}) {
    TECCardOnTheFlyParser fresh;
    EXPECT_TRUE(fresh.AppendBuffer(c));
    EXPECT_TRUE(fresh.AppendBuffer(u'%'));  // once reading, everything is collected
    EXPECT_EQ(fresh.RawData().size(), 2);
  }
}

TEST(ECCardParserTest, ATrack3OnlyReadWithItsStartCharacterNeverCompletes) {
  TECCardOnTheFlyParser parser;
  // These 31 characters hold far more than 20 from "0159" on, so length alone does not complete a
  // record.
  EXPECT_FALSE(swipe(parser, u"`"_s + kTrack3 + u"_\r"_s));
  EXPECT_FALSE(parser.IsReading());  // discarded at its carriage return
  // Without its start character it begins with track 3 and completes.
  EXPECT_TRUE(swipe(parser, kTrack3 + u"\r"_s));
}

TEST(ECCardParserTest, AZeroTypedInAFieldSpoilsTheNextSwipeOnly) {
  TECCardOnTheFlyParser parser;
  EXPECT_FALSE(swipe(parser, u"0815\r"_s));  // Enter after fewer than 20 characters
  EXPECT_TRUE(parser.IsReading());
  // The buffer grows to 5 + 58 = 63 characters, so the discard at the carriage return also clears
  // the typed "0815" away.
  EXPECT_FALSE(swipe(parser, kWithSentinels));  // the card follows those characters
  EXPECT_FALSE(parser.IsReading());              // and is discarded at its carriage return
  EXPECT_TRUE(swipe(parser, kWithSentinels));   // the next swipe is recognised

  TECCardOnTheFlyParser typing;
  // The leading zero starts the reading; with 24 characters the text is long enough to be
  // discarded at once.
  EXPECT_FALSE(swipe(typing, u"0 Euro und zwanzig Cent\r"_s));
  EXPECT_FALSE(typing.IsReading());
}

TEST(ECCardParserTest, BothTrack3MarkersAddTheirPositions) {
  // "672" at 1, "0059" at 4 and "0159" at 8: b is 12, so 32 characters are needed.
  const QString head = u"67200590159"_s;
  TECCardOnTheFlyParser parser;
  // Being longer than 20 characters, this attempt is discarded at its carriage return, so the
  // second one starts from an empty buffer.
  EXPECT_FALSE(swipe(parser, head + QString(19, u'1') + u"\r"_s));  // 31 characters
  EXPECT_TRUE(swipe(parser, head + QString(20, u'1') + u"\r"_s));   // 32 characters
}

TEST(ECCardParserTest, TheProcessWideParserKeepsARecordAcrossKeyPresses) {
  // The main window asks for the parser anew at every key press.
  GetECCardParser().ResetBuffer();
  bool complete = false;
  for (const QChar c : kWithSentinels) {
    GetECCardParser().AppendBuffer(c);
    complete = GetECCardParser().IsEcData();
  }
  EXPECT_TRUE(complete);
  EXPECT_EQ(GetECCardParser().RawData(), kWithSentinels);
  // The parser outlives this test, so a finished record left in it would precede the next
  // characters sent to it.
  GetECCardParser().ResetBuffer();
}

}  // namespace

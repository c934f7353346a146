#pragma once
// The magnetic-stripe data of a German EC card, typed by a keyboard-wedge card
// reader into the focused window. TECCardOnTheFlyParser collects the typed
// characters and tells when a complete card record has arrived;
// TECCardInfo splits one record into its tracks and gives the bank code and
// account number stored on the card. Both are used on the user-interface
// thread only.
//
// A record: "%" track 1, "ö" track 2, "`" track 3, each ended by "_", and a
// carriage return at the end. Readers that send no start and end characters
// are understood too: the tracks are then found by their digits.

#include <QString>

class TECCardInfo {
 public:
  explicit TECCardInfo(const QString& pCardData);

  const QString& CardData() const { return CardData_; }
  const QString& Track1() const { return Track1_; }
  const QString& Track2() const { return Track2_; }
  const QString& Track3() const { return Track3_; }
  // The tracks were found by their digits; the account number then lies one
  // place further left in track 3 (the separator before it was dropped).
  bool DigitsOnly() const { return DigitsOnly_; }

  // Track 3 begins with "0159" or "0059", and track 2 begins with "672" or is empty.
  bool IsECCard() const;
  // From track 3, whether or not the card is an EC card.
  QString BankNo() const;
  QString AccountNo() const;
  // From track 2, empty unless the card is an EC card.
  QString Pan() const;
  QString PanInstitute() const;
  QString PanAccountNo() const;

  // Nine lines, each ended by CR LF: the card test, the values and the tracks.
  QString ToString() const;

 private:
  QString ExtractTrack(QChar startChar) const;
  void ParseCardData();
  void ParseDigitsOnly();

  QString CardData_;
  QString Track1_;
  QString Track2_;
  QString Track3_;
  bool DigitsOnly_ = false;
};

class TECCardOnTheFlyParser {
 public:
  // Collects `pCharacter` when a record is being read or when it can start
  // one ("6", "ö", "0" or "`"); true when it was collected.
  bool AppendBuffer(QChar pCharacter);
  // The buffer holds a complete card record. A finished record of at least 20
  // characters that is no card record is discarded.
  bool IsEcData();
  bool IsReading() const { return !Buffer_.isEmpty(); }
  const QString& RawData() const { return Buffer_; }
  void ResetBuffer() { Buffer_.clear(); }

 private:
  QString Buffer_;
};

// The parser of the process, created on first use.
TECCardOnTheFlyParser& GetECCardParser();

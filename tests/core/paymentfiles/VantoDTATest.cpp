/*
 * Drives a DTAUS writer through whole runs and checks what it leaves in its buffer, its file, the
 * registry, the report and the cover sheet. A run is Start(), which writes the A record, then
 * Buchung() or BookPrepared() for the C records and the control sums, then Finish(), which appends
 * the E record, writes the file and prints. State() follows these calls from Idle through Started
 * and Booking back to Idle. Fields are read at 1-based positions; as the A record takes 128 bytes,
 * position n of the first C record is 128 + n.
 */
#include "core/paymentfiles/VantoDTA.h"

#include "PaymentFileTestSupport.h"
#include "support/FileSizeLimit.h"

#include <QDir>
#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;
using paymentfiles_test::kToday;

namespace {

Currency eur(const char* text) { return *Currency::parse(QString::fromLatin1(text)); }

// A writer of its own with the least ordering party that passes the checks.
void setMinimalOrderer(TVantoDTA& writer) {
  // Validation wants a name that is not empty, a bank code of 8 digits and an account from 10 to
  // 9999999999. Start() raises without these, as validation is on in a new writer.
  writer.setAuftraggeberName(u"X"_s);
  writer.setAuftraggeberBLZ(37040044);
  writer.setAuftraggeberKontoNr(532013000);
}

class VantoDTATest : public paymentfiles_test::PaymentFileTest {
 protected:
  void SetUp() override {
    dta.setPath(folder());
    dta.setAuftraggeberName(u"Zahlora GmbH"_s);
    dta.setAuftraggeberBLZ(37040044);
    dta.setAuftraggeberKontoNr(532013000);
  }

  // One payment of 1234.56 to Max Mustermann with the given purpose lines.
  void book(QStringList lines, Currency amount = eur("1234.56")) {
    // Buchung tidies the list it is given, so it works on this function's own copy.
    dta.Buchung(u"Max Mustermann"_s, 1234567890, 50010517, amount, lines);
  }
  // The C record of a file with one payment.
  QByteArray onlyCRecord() const {
    const QByteArray data = dta.GetDataString();
    // Takes off the 128-byte A record in front and the 128-byte E record at the end, 256 bytes
    // together. The result is right only after Finish() and with a single payment.
    return data.mid(128, data.size() - 256);
  }
  // Built from the writer's present file name, so a test that changes the name also changes the
  // file looked at here.
  QString fileName() const { return filePath(dta.FileName()); }
  // A file of an earlier run at the writer's target.
  QByteArray writeEarlierFile() const {
    // The content is no valid DTAUS data, so a test can tell at once whether a failed run has
    // touched the file.
    const QByteArray earlier = "an earlier file";
    QFile file(fileName());
    if (!file.open(QIODevice::WriteOnly) || file.write(earlier) != earlier.size()) ADD_FAILURE() << "cannot write";
    return earlier;
  }

  TVantoDTA dta;
};

TEST_F(VantoDTATest, OnePaymentMakesARecordACRecordAndAnERecord) {
  // Three days after the fixed 15 March, which appears as 18032024 in the A record, while the
  // creation date there stays 150324.
  dta.setAusfuehrungsdatum(kToday.addDays(3));
  ASSERT_TRUE(dta.Start());
  QStringList lines{u"Rechnung 4711"_s};
  book(lines);
  ASSERT_TRUE(dta.Finish());

  const QByteArray data = readFile(fileName());
  EXPECT_EQ(data, dta.GetDataString());  // the buffer stays after Finish
  ASSERT_EQ(data.size(), 128 + 256 + 128);
  const QByteArray a = data.left(128);
  // The fields fill exactly 128 bytes. Other tests rely on two of their positions: the four blanks
  // at 57 to 60 hold the disk number of a central bank file, and 96 to 103 hold the execution
  // date.
  EXPECT_EQ(a, "0128AGK37040044" "00000000" "ZAHLORA GMBH               " "150324" "    " "0532013000"
               "0000000000" + QByteArray(15, ' ') + "18032024" + QByteArray(24, ' ') + "1");

  const QByteArray c = data.mid(128, 256);
  // The length field counts the used bytes, 187 without extensions, and not the 256 the record
  // occupies with its padding.
  EXPECT_EQ(field(c, 1, 5), "0187C");
  EXPECT_EQ(field(c, 6, 13), "00000000");
  EXPECT_EQ(field(c, 14, 21), "50010517");
  EXPECT_EQ(field(c, 22, 31), "1234567890");
  EXPECT_EQ(field(c, 32, 44), "0000000000000");
  EXPECT_EQ(field(c, 45, 50), "51000 ");
  EXPECT_EQ(field(c, 51, 61), "00000000000");
  EXPECT_EQ(field(c, 62, 79), "370400440532013000");
  EXPECT_EQ(field(c, 80, 90), "00000123456");
  EXPECT_EQ(field(c, 91, 128), "   MAX MUSTERMANN" + QByteArray(13 + 8, ' '));
  EXPECT_EQ(field(c, 129, 155), "ZAHLORA GMBH" + QByteArray(15, ' '));
  EXPECT_EQ(field(c, 156, 182), "RECHNUNG 4711" + QByteArray(14, ' '));
  // The last two digits count the extensions. A single purpose line has its place in the fixed
  // part, so the count is 00.
  EXPECT_EQ(field(c, 183, 187), "1  00");
  EXPECT_EQ(field(c, 188, 256), QByteArray(69, ' '));

  // The E record repeats the totals: one payment in 7 digits, then the sums of the accounts and
  // bank codes in 17 digits each and the amount in cents in 13. With one payment each sum equals
  // that payment's own value.
  EXPECT_EQ(data.right(128), "0128E     0000001" "0000000000000" "00000001234567890" "00000000050010517"
                             "0000000123456" + QByteArray(51, ' '));
  EXPECT_EQ(dta.State(), TVantoBaseDTA::TDTAState::Idle);
}

// The first purpose line sits in the fixed 187 bytes and each further one adds an extension of 29
// bytes, so 4 lines give 187 + 3 * 29 = 274. Two extensions fit into the first 256 bytes and four
// into each further block of 128. Nineteen lines therefore need 18 extensions, 2 + 4 * 4, and six
// blocks or 768 bytes.
TEST_F(VantoDTATest, PurposeLinesSetTheRecordLengthAndTheParts) {
  struct Case {
    int lines;
    const char* lengthField;
    int recordBytes;
  };
  const Case cases[] = {{0, "0187", 256}, {1, "0187", 256}, {2, "0216", 256},  {3, "0245", 256},
                        {4, "0274", 384}, {7, "0361", 384}, {8, "0390", 512},  {12, "0506", 640},
                        {14, "0564", 640}, {16, "0622", 768}, {19, "0709", 768}};
  // Validation allows 14 purpose lines, but the table goes up to the 19 that the record format can
  // hold.
  dta.setValidateData(false);
  for (const Case& c : cases) {
    ASSERT_TRUE(dta.Start());
    QStringList lines;
    for (int i = 1; i <= c.lines; ++i) lines << u"Zeile %1"_s.arg(i);
    book(lines);
    // With an empty name Finish() still appends the E record, which onlyCRecord() needs, but
    // writes no file.
    dta.setFileName(QString());  // no file needed
    dta.Finish();
    dta.setFileName(u"DTAUS0.TXT"_s);

    const QByteArray record = onlyCRecord();
    EXPECT_EQ(record.size(), c.recordBytes) << c.lines;
    EXPECT_EQ(record.left(4), c.lengthField) << c.lines;
    // No line and one line both give zero extensions, hence the lower bound of 1 before
    // subtracting.
    EXPECT_EQ(field(record, 186, 187).toInt(), std::max(c.lines, 1) - 1) << c.lines;
    EXPECT_EQ(record.count("02ZEILE "), std::max(c.lines - 1, 0)) << c.lines;
    // Starts at 2 because the first line stands in the fixed part without the 02 that opens an
    // extension. The text is padded to 27 bytes, which makes 29 with that code.
    for (int i = 2; i <= c.lines; ++i) {
      EXPECT_TRUE(record.contains("02" + u"ZEILE %1"_s.arg(i).toLatin1().leftJustified(27, ' '))) << i;
    }
    // Every 128-byte part past the first two ends in its 12 blanks.
    for (int part = 2; part * 128 < record.size(); ++part) {
      // Four extensions of 29 bytes use 116 of the 128 bytes, which leaves 12 blanks.
      EXPECT_EQ(record.mid(part * 128 + 116, 12), QByteArray(12, ' ')) << c.lines;
    }
  }
}

TEST_F(VantoDTATest, PurposeLinesAreTidiedInTheCallersList) {
  dta.setFileName(u"PAY.TXT"_s);
  ASSERT_TRUE(dta.Start());

  QStringList blanks{u"  "_s, u"\t"_s, QString()};
  dta.Buchung(u"A"_s, 1234567890, 50010517, eur("1"), blanks);
  EXPECT_EQ(blanks, QStringList{QString()});  // an empty list holds one empty line

  // A single line is cut into pieces of 27 before the pieces are trimmed. The two leading blanks
  // count towards the first piece, so it keeps 25 letters A; the second takes the other two and 25
  // letters B, and the last loses its trailing blanks.
  QStringList longLine{u"  "_s + QString(27, u'a') + QString(27, u'b') + u"cccccc   "_s};
  dta.Buchung(u"A"_s, 1234567890, 50010517, eur("1"), longLine);
  EXPECT_EQ(longLine, (QStringList{QString(25, u'A'), u"AA"_s + QString(25, u'B'), u"BBCCCCCC"_s}));

  // With more than one line in the list none is divided, so the first keeps its 40 characters here
  // and loses 13 of them in the record.
  QStringList twoLong{QString(40, u'x'), u"Grüße #1"_s};
  dta.Buchung(u"A"_s, 1234567890, 50010517, eur("1"), twoLong);
  EXPECT_EQ(twoLong.size(), 2);
  EXPECT_EQ(twoLong[0], QString(40, u'X'));  // cut only in the record
  EXPECT_EQ(twoLong[1], u"GR\u0161\u00E1E 1"_s);  // code page 437 bytes, read back as Windows-1252
  const QByteArray data = dta.GetDataString();
  // Skips the A record and two C records of 256 bytes each; the three lines of the second payment
  // still fit into its 256 bytes.
  const QByteArray third = data.mid(128 + 256 + 256, 256);
  EXPECT_EQ(field(third, 156, 182), QByteArray(27, 'X'));
  // The extension code and 27 bytes of text: seven bytes for the cleaned line, in which # is
  // dropped, and 20 blanks.
  EXPECT_EQ(field(third, 188, 216), "02GR\x9A\xE1" "E 1" + QByteArray(20, ' '));
}

// A text key of five digits outranks the debit flag and also decides the kind in the A record:
// 51000 on a debit writer gives GK, 05000 on a credit writer LK. Surrounding blanks are ignored. A
// key of the wrong length, such as 5100, counts as none, and the flags choose between 51000, 05000
// and 04000.
TEST_F(VantoDTATest, TextKeysAndKinds) {
  struct Case {
    bool debit;
    bool abbuchung;
    QString key;
    const char* aKind;
    const char* cKey;
  };
  const Case cases[] = {
      {false, false, QString(), "GK", "51000"},     {true, false, QString(), "LK", "05000"},
      {true, true, QString(), "LK", "04000"},       {true, false, u"51000"_s, "GK", "51000"},
      {false, false, u" 05000 "_s, "LK", "05000"},  {false, false, u"04000"_s, "LK", "04000"},
      {false, false, u"53000"_s, "GK", "53000"},    {true, false, u"5100"_s, "LK", "05000"},
  };
  for (const Case& c : cases) {
    TVantoDTA writer;
    writer.setFileName(QString());
    setMinimalOrderer(writer);
    writer.setLastschriften(c.debit);
    writer.setAbbuchungsauftrag(c.abbuchung);
    writer.SetTextschluessel(c.key);
    ASSERT_TRUE(writer.Start());
    QStringList lines;
    writer.Buchung(u"Y"_s, 1234567890, 50010517, eur("5"), lines);
    const QByteArray data = writer.GetDataString();
    // The kind is read from the A record and the key from position 45 of the first C record.
    // Finish() is not needed, because both records are in the buffer once Buchung returns.
    EXPECT_EQ(field(data, 6, 7), c.aKind) << c.key.toStdString();
    EXPECT_EQ(field(data, 128 + 45, 128 + 49), c.cKey) << c.key.toStdString();
  }
}

// Setting the special kind of debit switches debits on, and switching debits off clears it.
// Switching them on again does not bring it back, so callers have to set it after the general
// flag.
TEST_F(VantoDTATest, DebitFlagsGoTogether) {
  dta.setAbbuchungsauftrag(true);
  EXPECT_TRUE(dta.Lastschriften());
  dta.setLastschriften(false);
  EXPECT_FALSE(dta.Abbuchungsauftrag());
  dta.setLastschriften(true);
  EXPECT_FALSE(dta.Abbuchungsauftrag());
}

TEST_F(VantoDTATest, CleaningFollowsTheFileNameOfEachWriter) {
  struct Case {
    const char* fileName;
    QString text;
    QByteArray expected;
  };
  const Case cases[] = {
      {"DTAUS0.TXT", u"Müller"_s, "M]LLER"},
      {"PAY.TXT", u"Müller"_s, "M\x9ALLER"},
      {"DTAUS0.TXT", u"Ärger Öl Übel Fuß äöü"_s, "[RGER \\L ]BEL FU~ [\\]"},
      {"PAY.TXT", u"Ärger Öl Fuß"_s, "\x8ERGER \x99L FU\xE1"},
      {"DTAUS0.TXT", u"a#b!c\u00E9d[e\\f]g~h{i"_s, "ABCEDE\\F]G~HI"},
      {"PAY.TXT", u"a\\b]c~d"_s, "ABCD"},  // the DIN 66003 codes are not allowed for other names
      // Letters with diacritics other than the umlauts keep their base letter,
      // also where their Windows-1252 byte is an umlaut's code page 437 code.
      {"PAY.TXT", u"\u017D\u2122\u0161\u00E1"_s, "Z\x99SA"},
      {"DTAUS0.TXT", u"\u017D\u2122\u0161\u00E1"_s, "ZSA"},
      {"dtaus0.txt", u"ü"_s, "\x9A"},  // the name test is case-sensitive
      {"DTAUS0.TXT", u"$%&*+,-./ 09AZ"_s, "$%&*+,-./ 09AZ"},
      {"DTAUS0.TXT", u"Łódź ☺ \u00C9"_s, "LODZ  E"},
      {"PAY.TXT", u"Société Française & Cie, Åsa Ørsted"_s, "SOCIETE FRANCAISE & CIE, ASA ORSTED"},
  };
  for (const Case& c : cases) {
    // Cleaning needs no Start(): the result depends on the writer's file name, so a new writer per
    // case is enough. The text comes back in upper case and already as bytes of the file's
    // character set.
    TVantoDTA writer;
    writer.setFileName(QString::fromLatin1(c.fileName));
    EXPECT_EQ(writer.RemoveInvalidChars(c.text), c.expected) << c.fileName << " " << c.text.toStdString();
  }
}

TEST_F(VantoDTATest, ExecutionDateIsCorrectedWithAWarningOnlyWhenAsked) {
  struct Case {
    QDate date;
    QByteArray written;
  };
  // The allowed range runs from today to 15 days ahead, both included: 30 March is kept, while 31
  // March and yesterday become today. A null date is not corrected and leaves the field blank.
  const Case cases[] = {{kToday.addDays(-1), "15032024"},
                        {kToday.addDays(16), "15032024"},
                        {kToday.addDays(15), "30032024"},
                        {kToday, "15032024"},
                        {QDate(), "        "}};
  for (const Case& c : cases) {
    TVantoDTA writer;
    writer.setFileName(QString());
    setMinimalOrderer(writer);
    writer.setAusfuehrungsdatum(c.date);
    ASSERT_TRUE(writer.Start());
    // Start() has already written the A record, so its date field can be read without finishing
    // the file.
    EXPECT_EQ(field(writer.GetDataString(), 96, 103), c.written) << c.date.toString().toStdString();
  }

  // The prompter fails the test on a box that was not announced, so this must come before Start().
  // The message about the 15 days also appears for a date in the past, as here.
  prompter().expect(u"Das Ausführungsdatum darf das aktuelle Datum um höchstens 15 Tage überschreiten."_s,
                    platform::PromptButton::Ok);
  dta.setShowWarnings(true);
  dta.setAusfuehrungsdatum(kToday.addDays(-3));
  ASSERT_TRUE(dta.Start());
  ASSERT_EQ(prompter().asked().size(), 1);
  EXPECT_EQ(prompter().asked().front().title, u"Warnung"_s);
  EXPECT_EQ(prompter().asked().front().icon, platform::PromptIcon::Warning);
  // The correction changes the property itself and not just the written field.
  EXPECT_EQ(dta.Ausfuehrungsdatum(), kToday);
}

TEST_F(VantoDTATest, CentralBankDiskNumberCountsInTheRegistry) {
  const QString key = QString::fromLatin1(TVantoDTA::kDiskNumberKey);
  struct Case {
    std::optional<QString> stored;
    const char* written;
  };
  // The written number is the stored one plus one. After 9999 it starts again at 0000, and a
  // negative value or one with too many digits also gives 0000. A value that is missing or no
  // number counts as 0 and so gives 0001.
  const Case cases[] = {{u"41"_s, "0042"}, {u"9998"_s, "9999"}, {u"9999"_s, "0000"}, {std::nullopt, "0001"},
                        {u"abc"_s, "0001"}, {u"-7"_s, "0000"},  {u"123456"_s, "0000"}};
  for (const Case& c : cases) {
    // Removes what the case before has stored; otherwise the case without a stored value would go
    // on counting from it.
    platform::Registry::deleteTree(platform::RegRoot::CurrentUser, key);
    if (c.stored) {
      platform::Registry::createKey(platform::RegRoot::CurrentUser, key);
      platform::Registry::setValue(platform::RegRoot::CurrentUser, key, u"Nummer"_s, platform::RegValue::string(*c.stored));
    }
    TVantoDTA writer;
    writer.setFileName(QString());
    setMinimalOrderer(writer);
    writer.setZentralbank(true);
    ASSERT_TRUE(writer.Start());
    EXPECT_EQ(field(writer.GetDataString(), 57, 60), c.written);
    // The registry holds the number without leading zeros, so 0042 is compared as 42.
    EXPECT_EQ(platform::Registry::readString(platform::RegRoot::CurrentUser, key, u"Nummer"_s),
              QString::number(QByteArray(c.written).toInt()));
  }
  // The last case of the table left 0 in the registry, and that is the value expected to be
  // unchanged here.
  ASSERT_TRUE(dta.Start());  // without Zentralbank: blanks, and the counter stays
  EXPECT_EQ(field(dta.GetDataString(), 57, 60), "    ");
  EXPECT_EQ(platform::Registry::readString(platform::RegRoot::CurrentUser, key, u"Nummer"_s), u"0"_s);
}

// Each call is valid in certain states only, and a refused call must leave the state alone so that
// the next step of this test still works.
TEST_F(VantoDTATest, CallsInTheWrongStateAreRefused) {
  QStringList lines;
  try {
    book(lines);
    FAIL() << "Buchung before Start";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Es muss zunächst die Methode Start() aufgerufen werden."_s);
  }
  ASSERT_TRUE(dta.Start());
  try {
    dta.Start();
    FAIL() << "Start twice";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Die Methode Start() wurde bereits aufgerufen."_s);
  }
  book(lines);
  // A booked payment moves the writer from Started to Booking, and Start() must be refused there
  // as well.
  EXPECT_THROW(dta.Start(), Exception);
  ASSERT_TRUE(dta.Finish());
  // Kept for the comparison at the end, since the buffer stays readable after Finish().
  const QByteArray written = dta.GetDataString();
  try {
    dta.Finish();
    FAIL() << "Finish twice";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Die Methode Start() wurde noch nicht aufgerufen oder Finish() wurde bereits aufgerufen."_s);
  }
  EXPECT_EQ(dta.GetDataString(), written);  // no second E record
}

TEST_F(VantoDTATest, ValidationMessages) {
  struct Case {
    const char* what;
    QString name;
    qint64 konto;
    qint64 blz;
    Currency amount;
    int lines;
    QString message;
  };
  const Case cases[] = {
      {"amount", u"A"_s, 1234567890, 50010517, eur("0.50"), 1, u"Der Betrag muss zwischen € 1 und € 999999999.99 liegen."_s},
      {"bank code", u"A"_s, 1234567890, 5001051, eur("5"), 1, u"Die Bankleitzahl muss genau 8 Zeichen besitzen."_s},
      {"account", u"A"_s, 9, 50010517, eur("5"), 1, u"Die Kontonummer muss zwischen 10 und 9999999999 liegen."_s},
      {"name", QString(), 1234567890, 50010517, eur("5"), 1, u"Der Buchungsempfänger muss angegeben werden."_s},
      {"lines", u"A"_s, 1234567890, 50010517, eur("5"), 15, u"Es sind nicht mehr als 14 Verwendungszwecke erlaubt."_s},
  };
  // One run serves all cases: a payment that validation refuses does not end it, and the valid
  // payment at the end is still accepted.
  ASSERT_TRUE(dta.Start());
  for (const Case& c : cases) {
    QStringList lines;
    for (int i = 0; i < c.lines; ++i) lines << u"Zeile"_s;
    // Compared after the refusal, to show that no byte of the failed payment went into the buffer.
    const QByteArray before = dta.GetDataString();
    try {
      dta.Buchung(c.name, c.konto, c.blz, c.amount, lines);
      ADD_FAILURE() << c.what << " passed";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.message) << c.what;
    }
    EXPECT_EQ(dta.GetDataString(), before) << c.what;
    EXPECT_EQ(dta.RecordCount(), 0);
  }
  // 14 lines and 999999999.99 are still fine
  QStringList fourteen;
  for (int i = 0; i < 14; ++i) fourteen << u"Zeile"_s;
  dta.Buchung(u"A"_s, 1234567890, 50010517, eur("999999999.99"), fourteen);
  EXPECT_EQ(dta.RecordCount(), 1);
}

// Start() checks the ordering party by the same rules as a payment, so an empty sender name is
// reported with the message for the payee.
TEST_F(VantoDTATest, OrderingPartyIsValidatedAtStart) {
  struct Case {
    QString name;
    qint64 blz;
    qint64 konto;
    QString message;
  };
  const Case cases[] = {
      {QString(), 37040044, 532013000, u"Der Buchungsempfänger muss angegeben werden."_s},
      {u"X"_s, 99999999 + 1, 532013000, u"Die Bankleitzahl muss genau 8 Zeichen besitzen."_s},
      {u"X"_s, 37040044, 0, u"Die Kontonummer muss zwischen 10 und 9999999999 liegen."_s},
  };
  for (const Case& c : cases) {
    TVantoDTA writer;
    writer.setAuftraggeberName(c.name);
    writer.setAuftraggeberBLZ(c.blz);
    writer.setAuftraggeberKontoNr(c.konto);
    try {
      writer.Start();
      ADD_FAILURE() << "Start passed";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
}

TEST_F(VantoDTATest, ValuesThatDoNotFitTheirFieldsAreRefusedEvenWithoutValidation) {
  struct Case {
    const char* what;
    qint64 konto;
    qint64 blz;
    Currency amount;
    int lines;
    QString message;
  };
  // These limits come from the width of the fields, so they hold with validation off. An amount is
  // rounded to cents before the test: 999999999.995 becomes 1000000000.00, which needs one digit
  // too many, although the value passed in is still below that. Twenty purpose lines are one more
  // than the 19 a record can hold.
  const Case cases[] = {
      {"negative amount", 1234567890, 50010517, eur("-0.01"), 1,
       u"Der Betrag -0,01 kann nicht in die Datei geschrieben werden: er muss zwischen 0,00 und 999999999,99 liegen."_s},
      {"amount rounding to 1e9", 1234567890, 50010517, eur("999999999.995"), 1,
       u"Der Betrag 1000000000,00 kann nicht in die Datei geschrieben werden: er muss zwischen 0,00 und 999999999,99 liegen."_s},
      {"account", 10000000000, 50010517, eur("1"), 1,
       u"Die Kontonummer 10000000000 kann nicht in die Datei geschrieben werden: sie darf höchstens 10 Ziffern haben."_s},
      {"negative account", -5, 50010517, eur("1"), 1,
       u"Die Kontonummer -5 kann nicht in die Datei geschrieben werden: sie darf höchstens 10 Ziffern haben."_s},
      {"bank code", 1234567890, 100000000, eur("1"), 1,
       u"Die Bankleitzahl 100000000 kann nicht in die Datei geschrieben werden: sie muss aus 8 Ziffern bestehen."_s},
      {"lines", 1234567890, 50010517, eur("1"), 20,
       u"Es können höchstens 19 Verwendungszwecke in die Datei geschrieben werden."_s},
  };
  for (const Case& c : cases) {
    TVantoDTA writer;
    writer.setPath(folder());
    writer.setFileName(u"REFUSED.TXT"_s);
    setMinimalOrderer(writer);
    writer.setValidateData(false);
    writer.setShowWarnings(true);  // refusals are no warnings: they raise all the same
    ASSERT_TRUE(writer.Start());
    QStringList ok;
    // A good payment goes in first, so that the count below shows it was kept and the refused one
    // was not added.
    writer.Buchung(u"Fine"_s, 1234567890, 50010517, eur("1"), ok);
    QStringList lines;
    for (int i = 0; i < c.lines; ++i) lines << u"Zeile"_s;
    try {
      writer.Buchung(u"A"_s, c.konto, c.blz, c.amount, lines);
      ADD_FAILURE() << c.what << " passed";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.message) << c.what;
    }
    EXPECT_EQ(writer.RecordCount(), 1) << c.what;
    // The file would lack a payment: Finish refuses to write it.
    EXPECT_THROW(writer.Finish(), Exception) << c.what;
    EXPECT_FALSE(QFile::exists(filePath(u"REFUSED.TXT"_s))) << c.what;
    // Although Finish() raised, the run is over and the writer can be started afresh.
    EXPECT_EQ(writer.State(), TVantoBaseDTA::TDTAState::Idle);
  }

  TVantoDTA badSender;
  badSender.setValidateData(false);
  // Eleven digits. The sender's account goes into the A record, so it is already refused by
  // Start().
  badSender.setAuftraggeberKontoNr(12345678901);
  try {
    badSender.Start();
    ADD_FAILURE() << "Start passed";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(),
              u"Die Kontonummer 12345678901 kann nicht in die Datei geschrieben werden: sie darf höchstens 10 Ziffern haben."_s);
  }
}

// One hundred such payments make 99,999,999,999.00, just under the limit of the amount field, so
// the sum is tested before a payment is added and not when the E record is written.
TEST_F(VantoDTATest, ControlSumsThatWouldOverflowAreRefused) {
  dta.setValidateData(false);
  dta.setFileName(QString());
  ASSERT_TRUE(dta.Start());
  QStringList lines;
  // 13 digits of cents hold 99,999,999,999.99: the hundred-and-first
  // payment of 999,999,999.99 would not fit.
  for (int i = 0; i < 100; ++i) dta.Buchung(u"A"_s, 1234567890, 50010517, eur("999999999.99"), lines);
  try {
    dta.Buchung(u"A"_s, 1234567890, 50010517, eur("999999999.99"), lines);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(),
              u"Die Datei kann keine weiteren Zahlungen aufnehmen, weil ihre Kontrollsummen sonst ihre Felder überschreiten."_s);
  }
  EXPECT_EQ(dta.RecordCount(), 100);
}

TEST_F(VantoDTATest, WithShowWarningsErrorsAreShownAndTheWriterGoesOn) {
  dta.setShowWarnings(true);
  // The order matters: within one Buchung the bank code is checked before the amount. The second
  // text is only the beginning of its message.
  prompter()
      .expect(u"Die Bankleitzahl muss genau 8 Zeichen besitzen."_s, platform::PromptButton::Ok)
      .expect(u"Der Betrag muss zwischen"_s, platform::PromptButton::Ok)
      .expect(u"Die Methode Start() wurde bereits aufgerufen."_s, platform::PromptButton::Ok);
  ASSERT_TRUE(dta.Start());
  QStringList lines{u"Test"_s};
  dta.Buchung(u"A"_s, 1234567890, 1234567, eur("0.10"), lines);
  EXPECT_EQ(dta.RecordCount(), 1);  // written after the boxes
  // A failed validation lets the call go on once the box is closed, but a call in the wrong state
  // does nothing and returns false.
  EXPECT_FALSE(dta.Start());        // the state error stops the start
  ASSERT_EQ(prompter().asked().size(), 3);
  EXPECT_EQ(prompter().asked().front().title, u"Fehler"_s);
  EXPECT_EQ(prompter().asked().front().icon, platform::PromptIcon::Warning);
  ASSERT_TRUE(dta.Finish());
  // The bank code of seven digits was reported but fits its field, so it is written with a leading
  // zero.
  EXPECT_EQ(field(dta.GetDataString(), 128 + 14, 128 + 21), "01234567");
}

TEST_F(VantoDTATest, FileIsReplacedWhole) {
  QFile old(fileName());
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  // Longer than the new file, so that old bytes would remain at the end if the file were merely
  // overwritten from the start.
  old.write(QByteArray(4000, 'x'));
  old.close();
  ASSERT_TRUE(dta.Start());
  ASSERT_TRUE(dta.Finish());
  // Without payments the file is just the A and the E record of 128 bytes each.
  EXPECT_EQ(readFile(fileName()).size(), 256);
  EXPECT_EQ(QDir(folder()).entryList(QDir::Files).size(), 1);  // no temporary file left
}

TEST_F(VantoDTATest, AFileThatCannotBeWrittenRaisesAndTheWriterMayTryAgain) {
  // The folder does not exist, but Start() does not notice, since the file is not created before
  // Finish().
  dta.setPath(filePath(u"missing/folder"_s));
  ASSERT_TRUE(dta.Start());
  try {
    dta.Finish();
    FAIL();
  } catch (const EFCreateError& e) {
    const QString target = dta.Path() + dta.FileName();
    EXPECT_TRUE(e.Message().startsWith(u"Die Datei \"%1\" kann nicht erstellt werden."_s.arg(target)))
        << e.Message().toStdString();
    EXPECT_NE(e.ErrorCode(), 0);
  }
  // The state returns to what it was before Finish(), so the same run can be finished again once
  // the path is right. A writer that went to Idle here would lose the payments already booked.
  EXPECT_EQ(dta.State(), TVantoBaseDTA::TDTAState::Started);
  dta.setPath(folder());
  ASSERT_TRUE(dta.Finish());
  // The second attempt must again end in an E record at the very end of the data.
  EXPECT_EQ(readFile(fileName()).right(128).left(5), "0128E");
}

TEST_F(VantoDTATest, AFullDiskLeavesTheEarlierFileAndRaises) {
  const QByteArray earlier = writeEarlierFile();
  // That makes 10,496 bytes, more than the 8,192 allowed below, so the write fails partway.
  constexpr int kPayments = 40;  // 128 + 40 * 256 + 128 bytes
  // The steps report by number instead of by assertion, because their outcome comes back as the
  // int that the helper returns. The last expectation explains the numbers.
  const int result = testsupport::runWithFileSizeLimit(8 * 1024, [&] {
    try {
      dta.Start();
      for (int i = 0; i < kPayments; ++i) book({u"Rechnung"_s});
      dta.Finish();
      return 1;
    } catch (const EFCreateError& e) {
      if (e.ErrorCode() != 112) return 2;
      if (!e.Message().startsWith(u"Die Datei \"%1\" kann nicht erstellt werden."_s.arg(fileName()))) return 3;
      // Payments were booked before, so the state goes back to Booking here and not to Started.
      return dta.State() == TVantoBaseDTA::TDTAState::Booking ? 0 : 4;
    } catch (...) {
      return 5;
    }
  });
  EXPECT_EQ(result, 0) << "1: written, 2: not a full disk, 3: message, 4: state, 5: another exception";
  EXPECT_EQ(readFile(fileName()), earlier);
  // The earlier file survives because the data does not go straight into it; the partly written
  // temporary file has to be removed as well.
  EXPECT_EQ(testsupport::leftoverTemporaryFiles(folder()), QStringList());
}

TEST_F(VantoDTATest, ADiskNumberThatCannotBeStoredRefusesTheStart) {
  const QByteArray earlier = writeEarlierFile();
  // A registry folder that is a plain file: nothing can be stored there, not even as root.
  const QString blocked = filePath(u"registry-blocked"_s);
  QFile(blocked).open(QIODevice::WriteOnly);
  // Replaces the registry folders of the fixture, so the write of the new disk number fails inside
  // Start(). The number is stored before a file can be made, which keeps two files from carrying
  // the same one.
  platform::Registry::setRootDirectories(blocked, filePath(u"hklm"_s));
  dta.setZentralbank(true);
  try {
    dta.Start();
    FAIL() << "Start passed";
  } catch (const EOSError& e) {
    EXPECT_TRUE(e.Message().startsWith(u"Die neue Diskettennummer 0001 kann nicht gespeichert werden ("_s))
        << e.Message().toStdString();
    EXPECT_TRUE(e.Message().endsWith(
        u"Es wird keine Datei erstellt, damit keine zwei Dateien dieselbe Diskettennummer tragen."_s));
    EXPECT_NE(e.ErrorCode(), 0);
  }
  // Start() was refused, so the calls below are refused too and the earlier file cannot be
  // replaced.
  EXPECT_EQ(dta.State(), TVantoBaseDTA::TDTAState::Idle);
  QStringList lines;
  EXPECT_THROW(book(lines), Exception);
  EXPECT_THROW(dta.Finish(), Exception);
  EXPECT_EQ(readFile(fileName()), earlier);

  // Once the number can be stored again, each file carries its own.
  const QString key = QString::fromLatin1(TVantoDTA::kDiskNumberKey);
  // Puts back the folders the fixture has set up; the number is stored again under them.
  platform::Registry::setRootDirectories(filePath(u"hkcu"_s), filePath(u"hklm"_s));
  platform::Registry::createKey(platform::RegRoot::CurrentUser, key);
  platform::Registry::setValue(platform::RegRoot::CurrentUser, key, u"Nummer"_s, platform::RegValue::string(u"41"_s));
  // Each run counts on from the stored value, 41, 42, 43, and writes over the file of the run
  // before.
  for (const char* number : {"0042", "0043"}) {
    ASSERT_TRUE(dta.Start());
    ASSERT_TRUE(dta.Finish());
    EXPECT_EQ(field(readFile(fileName()), 57, 60), number);
  }
}

TEST_F(VantoDTATest, ARefusedStartLeavesTheWriterIdle) {
  struct Case {
    const char* what;
    std::function<void(TVantoDTA&)> spoil;
    QString message;
  };
  const Case cases[] = {
      {"bank code", [](TVantoDTA& w) { w.setAuftraggeberBLZ(3704004); },
       u"Die Bankleitzahl muss genau 8 Zeichen besitzen."_s},
      {"account", [](TVantoDTA& w) { w.setAuftraggeberKontoNr(12345678901); },
       u"Die Kontonummer muss zwischen 10 und 9999999999 liegen."_s},
      {"name", [](TVantoDTA& w) { w.setAuftraggeberName(QString()); },
       u"Der Buchungsempfänger muss angegeben werden."_s},
  };
  for (const Case& c : cases) {
    TVantoDTA writer;
    writer.setPath(folder());
    setMinimalOrderer(writer);
    // A complete first run comes before the refused one, so the test also covers a writer whose
    // buffer still holds an earlier file.
    ASSERT_TRUE(writer.Start());
    QStringList lines{u"Erste Datei"_s};
    writer.Buchung(u"A"_s, 1234567890, 50010517, eur("5"), lines);
    ASSERT_TRUE(writer.Finish());
    const QByteArray first = readFile(fileName());

    // Changes one property of the ordering party and leaves the others valid, so the message can
    // only come from that one.
    c.spoil(writer);
    try {
      writer.Start();
      ADD_FAILURE() << c.what << ": Start passed";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.message) << c.what;
    }
    EXPECT_EQ(writer.State(), TVantoBaseDTA::TDTAState::Idle) << c.what;
    // A caller that goes on cannot make a file without an A record.
    EXPECT_THROW(writer.Buchung(u"B"_s, 1234567890, 50010517, eur("5"), lines), Exception) << c.what;
    EXPECT_THROW(writer.Finish(), Exception) << c.what;
    // Nothing after the refused start may reach the disk; the first file keeps its bytes.
    EXPECT_EQ(readFile(fileName()), first) << c.what;
  }
}

TEST_F(VantoDTATest, APaymentWhoseRecordFailsIsNotCountedAndTheFileNotWritten) {
  const QByteArray earlier = writeEarlierFile();
  // With validation off the payment gets as far as the building of its record, which is where this
  // failure has to happen.
  dta.setValidateData(false);
  ASSERT_TRUE(dta.Start());
  book({u"Rechnung"_s});
  const QByteArray before = dta.GetDataString();

  // Changed after Start, the ordering party's account no longer fits its field of the C record.
  dta.setAuftraggeberKontoNr(12345678901);
  QStringList lines{u"Zweite Zahlung"_s};
  try {
    dta.Buchung(u"B"_s, 1111111111, 20020020, eur("99.99"), lines);
    FAIL() << "Buchung passed";
  } catch (const Exception& e) {
    // This is the message of the fixed-width record for a number that is too wide, so the error
    // arises while the C record is half built and its bytes have to be taken back.
    EXPECT_EQ(e.Message(), u"Der Wert 12345678901 passt nicht in ein Feld mit 10 Stellen."_s);
  }
  EXPECT_EQ(dta.GetDataString(), before);
  // Count and sums still describe the first payment alone. Had the second been added before its
  // record was complete, the account sum would be larger by 1111111111 and the amount by 9999
  // cents.
  EXPECT_EQ(dta.RecordCount(), 1);
  EXPECT_EQ(dta.AccountSum(), 1234567890);
  EXPECT_EQ(dta.BankCodeSum(), 50010517);
  EXPECT_EQ(dta.AmountSumCents(), 123456);

  // The file would lack that payment: it is not written, whatever follows.
  dta.setAuftraggeberKontoNr(532013000);
  // A later payment that succeeds must not make the writer forget the failed one.
  book({u"Rechnung"_s});
  EXPECT_THROW(dta.Finish(), Exception);
  EXPECT_EQ(dta.State(), TVantoBaseDTA::TDTAState::Idle);
  EXPECT_EQ(readFile(fileName()), earlier);
}

TEST_F(VantoDTATest, PropertiesOfTheBase) {
  EXPECT_EQ(dta.Version(), u"TVantoDTA V4.1.2"_s);
  // The setter has no effect; the version stays the one the class reports.
  dta.setVersion(u"x"_s);
  EXPECT_EQ(dta.Version(), u"TVantoDTA V4.1.2"_s);
  // A missing slash at the end is added and an existing one is not doubled, so path and file name
  // can simply be joined. An empty path leaves the former one in place.
  dta.setPath(u"/tmp/out"_s);
  EXPECT_EQ(dta.Path(), u"/tmp/out/"_s);
  dta.setPath(QString());
  EXPECT_EQ(dta.Path(), u"/tmp/out/"_s);
  dta.setPath(u"/tmp/x/"_s);
  EXPECT_EQ(dta.Path(), u"/tmp/x/"_s);
  EXPECT_EQ(TVantoDTA().FileName(), u"DTAUS0.TXT"_s);
  EXPECT_TRUE(TVantoDTA().ValidateData());
  EXPECT_TRUE(TVantoDTA().GetDataString().isEmpty());
  // Three digits are no text key, so the property stays empty.
  dta.SetTextschluessel(u"123"_s);
  EXPECT_TRUE(dta.Textschluessel().isEmpty());
}

TEST_F(VantoDTATest, ReportAndCoverSheet) {
  dta.setAnzahlBegleitzettel(1);
  // The second amount, 0.004, is below the minimum that validation demands.
  dta.setValidateData(false);
  ASSERT_TRUE(dta.Start());
  QStringList lines;
  dta.Buchung(u"A"_s, 1234567890, 50010517, eur("1234.565"), lines);
  dta.Buchung(u"B"_s, 10, 10000000, eur("0.004"), lines);
  ASSERT_TRUE(dta.Finish());

  // Both amounts are rounded to cents, to 1234.57 and 0.00. The accounts add up to 1234567890 + 10
  // and the bank codes to 50010517 + 10000000, each shown in 17 digits as in the E record.
  EXPECT_EQ(dta.GetReport(), u"Dateiname: DTAUS0.TXT\r\n"_s
                             u"Disketten-Nr: ZAHL0042\r\n"
                             u"Datum: 15.03.24\r\n"
                             u"Anzahl Datensätze C: 2\r\n"
                             u"Summe Datensätze C (EUR): 1234,57\r\n"
                             u"Summe Kontonummern: 00000001234567900\r\n"
                             u"Summe Bankleitzahlen: 00000000060010517\r\n"
                             u"Bankleitzahl Absenderbank: 37040044\r\n"
                             u"Kontonummer Absender: 532013000\r\n"
                             u"Absender: Zahlora GmbH"_s);
  // Without a file name the report leaves out the lines for the name and the disk and begins with
  // the date.
  dta.setFileName(QString());
  EXPECT_TRUE(dta.GetReport().startsWith(u"Datum: 15.03.24\r\n"_s));

  // Finish() has printed the one sheet asked for at the top, before the file name was cleared, so
  // the sheet still names the file.
  const QString printed = printedText();
  for (const QString& text : {u"Diskettenbegleitzettel vom 15.03.24"_s,
                              u"Datei DTAUS0.TXT für Gutschriften (Überweisungen)"_s, u"Disketten-Nr:"_s,
                              u"Anzahl Datensätze C:"_s, u"Summe Datensätze C:"_s, u"1234,57"_s,
                              u"Summe Kontonummern:"_s, u"00000001234567900"_s, u"Summe Bankleitzahlen:"_s,
                              u"00000000060010517"_s, u"Bankleitzahl Absenderbank:"_s, u"37040044"_s,
                              u"Kontonummer Absender:"_s, u"532013000"_s, u"Absender:"_s, u"Zahlora GmbH"_s,
                              u"Unterschrift"_s}) {
    EXPECT_TRUE(printed.contains(text)) << text.toStdString() << "\n" << printed.toStdString();
  }  // The label of the file system that holds the file, beside its caption.
  EXPECT_TRUE(printed.contains(QRegularExpression(u"Disketten-Nr: +ZAHL0042\\s"_s))) << printed.toStdString();
}

TEST_F(VantoDTATest, CoverSheetForDebitsWithoutFileNameAndInCopies) {
  dta.setLastschriften(true);
  dta.setAnzahlBegleitzettel(2);
  ASSERT_TRUE(dta.Start());
  ASSERT_TRUE(dta.Finish());  // a file without payments is still described
  dta.setFileName(QString());
  // Prints again after the run has ended, now without a file name. The expectations concern this
  // second print, whose two copies carry neither the name nor the caption of the disk number.
  dta.PrintBegleitzettel();
  const QString printed = printedText();
  EXPECT_EQ(printed.count(u"Datei für Lastschriften"_s), 2) << printed.toStdString();
  EXPECT_FALSE(printed.contains(u"Disketten-Nr"_s));
}

TEST_F(VantoDTATest, APrinterFailureIsAPrinterException) {
  // Printing to the PDF file would succeed, so that output is switched off before a printer that
  // does not exist is chosen. The fixture resets both when the test ends.
  platform::PrintService::setPdfOutput(QString());
  platform::PrintService::selectPrinter(u"zahlora-no-such-printer"_s);
  dta.setAnzahlBegleitzettel(1);
  ASSERT_TRUE(dta.Start());
  EXPECT_THROW(dta.Finish(), EPrinter);
  EXPECT_TRUE(QFile::exists(fileName()));  // the file was written before printing
  // Unlike a failed write, a failed print ends the run: the file is complete, and another Finish()
  // would have nothing to repeat.
  EXPECT_EQ(dta.State(), TVantoBaseDTA::TDTAState::Idle);
}

}  // namespace

namespace {

// A writer configured as the test fixture's, started for a file without name.
void startLikeFixture(TVantoDTA& writer, const QString& fileName, bool debits) {
  // Only properties are set here. The caller adds the text key and calls Start() itself, so the
  // same settings serve both writers of a comparison.
  writer.setAuftraggeberName(u"Zahlora GmbH"_s);
  writer.setAuftraggeberBLZ(37040044);
  writer.setAuftraggeberKontoNr(532013000);
  writer.setFileName(fileName);
  writer.setValidateData(false);
  writer.setLastschriften(debits);
}

}  // namespace

// A payment prepared away from the writer goes into the file as Buchung puts
// it there, text key included; what Buchung refuses is not prepared.
TEST_F(VantoDTATest, APreparedPaymentIsBookedAsBuchungBooksIt) {
  struct Case {
    const char* what;
    QString fileName;
    bool debits;
    QString textKey;
    QString name;
    QStringList lines;
  };
  const Case cases[] = {
      {"umlauts as code page 437", u"dta.txt"_s, false, QString(), u"Jürgen Weiß"_s, {u"Büro"_s}},
      {"umlauts as DIN 66003", u"DTAUS0.TXT"_s, false, QString(), u"Jürgen Weiß"_s, {u"Büro"_s}},
      {"a debit with its own key", u"dta.txt"_s, true, u"04000"_s, u"Kößler"_s, {u"a"_s, u"b"_s, u"c"_s, u"d"_s}},
      {"a single long line and a blank one", u"dta.txt"_s, false, u"53000"_s, u"Lohn"_s,
       {u"  "_s, u"Eine einzige lange Zeile für den Verwendungszweck"_s}},
      {"no lines", u"dta.txt"_s, false, QString(), u"Ohne Zweck"_s, {}},
  };
  for (const Case& c : cases) {
    TVantoDTA booked, prepared;
    for (TVantoDTA* writer : {&booked, &prepared}) {
      startLikeFixture(*writer, c.fileName, c.debits);
      writer->SetTextschluessel(c.textKey);
      ASSERT_TRUE(writer->Start()) << c.what;
    }
    // The layout carries what a record needs from the writer, such as character set, text key and
    // ordering party. PreparePayment is static and gets everything else as arguments.
    const TVantoDTA::TCRecordLayout layout = prepared.CRecordLayout();
    // Buchung changes its list, so it gets a copy and the preparation below starts from the same
    // untouched lines.
    QStringList lines = c.lines;
    booked.Buchung(c.name, 1234567890, 50010517, eur("12.345"), lines);
    const std::optional<TVantoDTA::TPreparedPayment> payment =
        TVantoDTA::PreparePayment(layout, c.name, 1234567890, 50010517, eur("12.345"), c.lines);
    ASSERT_TRUE(payment) << c.what;
    prepared.BookPrepared(*payment);
    // The A record is left out; the rest is the single C record, as neither writer has been
    // finished.
    EXPECT_EQ(prepared.GetDataString().mid(128), booked.GetDataString().mid(128)) << c.what;
    EXPECT_EQ(prepared.AmountSumCents(), booked.AmountSumCents()) << c.what;
    EXPECT_EQ(prepared.RecordCount(), 1) << c.what;
  }

  // A payment that cannot be written gives an empty result here instead of an exception, so the
  // caller has to test it before booking.
  const TVantoDTA::TCRecordLayout layout = dta.CRecordLayout();
  EXPECT_FALSE(TVantoDTA::PreparePayment(layout, u"A"_s, 1, 100000000, eur("1"), {}));
  EXPECT_FALSE(TVantoDTA::PreparePayment(layout, u"A"_s, 10000000000, 50010517, eur("1"), {}));
  EXPECT_FALSE(TVantoDTA::PreparePayment(layout, u"A"_s, 1, 50010517, eur("-1"), {}));
  EXPECT_FALSE(TVantoDTA::PreparePayment(layout, u"A"_s, 1, 50010517, eur("1000000000"), {}));
  QStringList tooMany;
  for (int i = 0; i < TVantoDTA::kMaxPurposeLines + 1; ++i) tooMany << u"Zeile"_s;
  EXPECT_FALSE(TVantoDTA::PreparePayment(layout, u"A"_s, 1, 50010517, eur("1"), tooMany));
}

TEST_F(VantoDTATest, APreparedPaymentThatWouldOverflowTheControlSumsIsRefused) {
  dta.setValidateData(false);
  dta.setFileName(QString());
  ASSERT_TRUE(dta.Start());
  // The payment fits its own fields, so preparing it succeeds. Whether the sums still have room
  // depends on what the writer already holds, so that is decided in BookPrepared.
  const std::optional<TVantoDTA::TPreparedPayment> payment =
      TVantoDTA::PreparePayment(dta.CRecordLayout(), u"A"_s, 1234567890, 50010517, eur("999999999.99"), {});
  ASSERT_TRUE(payment);
  // Booking does not use the prepared payment up; the same one goes in a hundred times and reaches
  // 99,999,999,999.00.
  for (int i = 0; i < 100; ++i) dta.BookPrepared(*payment);
  const QByteArray before = dta.GetDataString();
  try {
    dta.BookPrepared(*payment);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(),
              u"Die Datei kann keine weiteren Zahlungen aufnehmen, weil ihre Kontrollsummen sonst ihre Felder überschreiten."_s);
  }
  EXPECT_EQ(dta.RecordCount(), 100);
  // The refusal comes before any byte is appended, so buffer and count still agree.
  EXPECT_EQ(dta.GetDataString(), before);
}

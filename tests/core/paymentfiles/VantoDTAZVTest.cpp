/*
 * Checks a writer of DTAZV payment files byte by byte against fixed expected texts, and checks its
 * error messages, report and printed cover sheet. The ordering party is set first, Start then
 * writes a 256 byte Q record, Buchung or BookPrepared appends a 768 byte T record per payment, and
 * Finish adds the 256 byte Z record with sum and count. Calls outside that order throw. A
 * recurring theme is that a refused call leaves the data, the counters and an earlier file on disk
 * as they were.
 */
#include "core/paymentfiles/VantoDTAZV.h"

#include "PaymentFileTestSupport.h"

#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;
using paymentfiles_test::kToday;

namespace {

// Dereferences the parse result without a check, so the text must be a valid number with a decimal
// point. A typo in a literal is undefined behaviour here and not a test failure.
Currency amount(const char* text) { return *Currency::parse(QString::fromLatin1(text)); }

// Holds one writer with a complete, valid ordering party, so that a test changes just the value it
// examines. Start has not been called yet, because several tests set further keys first or examine
// the idle state.
class VantoDTAZVTest : public paymentfiles_test::PaymentFileTest {
 protected:
  // The bank code needs its full eight digits and name and city must not be empty, or Start
  // throws. The umlauts and the ß are there on purpose: records carry them transliterated, the
  // report prints them unchanged.
  void SetUp() override {
    zv.setPath(folder());
    zv.setAuftraggeberName(u"Zahlora GmbH"_s);
    zv.setAuftraggeberName2(u"Buchhaltung"_s);
    zv.setAuftraggeberStrasse(u"Hauptstraße 1"_s);
    zv.setAuftraggeberOrt(u"50667 Köln"_s);
    zv.setAuftraggeberBLZ(37040044);
    zv.setAuftraggeberKontoNr(532013000);
  }

  // One payment with everything valid but what the arguments change.
  void book(Currency betrag = amount("1234.56"), QStringList lines = {u"Rechnung 4711"_s}, QDate datum = kToday,
            const QString& waehrung = u"EUR"_s, const QString& iban = u"FR1420041010050500013M02606"_s,
            const QString& bic = u"BNPAFRPPXXX"_s) {
    // The list is a parameter taken by value because Buchung rewrites the list it is given. A test
    // that wants to see the rewritten list has to call Buchung itself.
    zv.Buchung(bic, iban, u"Société Générale"_s, u"Ärztekammer"_s, u"1 Rue de la Paix"_s, u"75002 Paris"_s, u"FRA"_s,
               betrag, lines, datum, u"Notiz"_s, u"Herr Weiß"_s, waehrung);
  }
  // Skips the Q record and the T records before the wanted one: index 1 starts at byte 256 + 768 =
  // 1024. This holds as long as the writer keeps the whole file in memory, so not for one with a
  // chunk sink.
  QByteArray tRecord(int index = 0) const { return zv.GetDataString().mid(256 + 768 * index, 768); }

  TVantoDTAZV zv;
};

// Walks through every position of the three records. The expected literals are split at the
// borders of the fields, and the two numbers given to field are the first and last position,
// counted from 1 and both included.
TEST_F(VantoDTAZVTest, OnePaymentMakesQTAndZRecords) {
  zv.setBundeslandschluessel(5);
  zv.setFirmennummer(1234);
  zv.setZahlungsArtSchluessel(13);
  zv.setAusfuehrungsdatum(kToday.addDays(2));
  ASSERT_TRUE(zv.Start(7));
  book();
  ASSERT_TRUE(zv.Finish());

  // The file on disk and the data in memory must agree, so the checks below can read either one.
  const QByteArray data = readFile(filePath(u"DTAZV"_s));
  EXPECT_EQ(data, zv.GetDataString());
  ASSERT_EQ(data.size(), 256 + 768 + 256);

  const QByteArray q = data.left(256);
  // Record length, record type, bank code, then the account number filled to ten digits: 532013000
  // becomes 0532013000.
  EXPECT_EQ(field(q, 1, 23), "0256Q370400440532013000");
  EXPECT_EQ(field(q, 24, 58), QByteArray("ZAHLORA GMBH").leftJustified(35, ' '));
  EXPECT_EQ(field(q, 59, 93), QByteArray("BUCHHALTUNG").leftJustified(35, ' '));
  // Padding has to follow transliteration, since the ß turns into two letters: 13 characters of
  // input give 14 here, and the field must still end up 35 wide.
  EXPECT_EQ(field(q, 94, 128), QByteArray("HAUPTSTRASSE 1").leftJustified(35, ' '));
  EXPECT_EQ(field(q, 129, 163), QByteArray("50667 KOELN").leftJustified(35, ' '));
  // In order: today, the serial number 7 from Start, the execution date two days ahead, a fixed N,
  // then the two keys set above, filled with zeros to two and eight digits. Together these are 25
  // characters.
  EXPECT_EQ(field(q, 164, 188), "240315" "07" "240317" "N" "05" "00001234");
  EXPECT_EQ(field(q, 189, 256), QByteArray(68, ' '));

  const QByteArray t = tRecord();
  EXPECT_EQ(field(t, 1, 26), "0768T37040044EUR0532013000");
  EXPECT_EQ(field(t, 27, 53), "240315" "00000000" "   " "0000000000");
  EXPECT_EQ(field(t, 54, 67), "BNPAFRPPXXX   ");
  EXPECT_EQ(field(t, 68, 207), QByteArray(140, ' '));
  // The country was passed as FRA, but two letters are kept and the third position stays blank.
  EXPECT_EQ(field(t, 208, 210), "FR ");
  EXPECT_EQ(field(t, 211, 245), QByteArray("SOCIETE GENERALE").leftJustified(35, ' '));
  EXPECT_EQ(field(t, 246, 280), QByteArray("AERZTEKAMMER").leftJustified(35, ' '));
  EXPECT_EQ(field(t, 281, 315), QByteArray("1 RUE DE LA PAIX").leftJustified(35, ' '));
  EXPECT_EQ(field(t, 316, 350), QByteArray("75002 PARIS").leftJustified(35, ' '));
  // Two unused fields of 35 blanks are followed by a slash that stands directly before the IBAN.
  EXPECT_EQ(field(t, 351, 421), QByteArray(70, ' ') + "/");
  EXPECT_EQ(field(t, 422, 455), QByteArray("FR1420041010050500013M02606").leftJustified(34, ' '));
  // The amount 1234.56 is written without a separator, as 14 digits of whole units and two digits
  // of cents.
  EXPECT_EQ(field(t, 456, 475), "EUR" "00000000001234" "56" "0");
  // The purpose block is four lines of 35 characters; a single short line leaves the rest blank.
  EXPECT_EQ(field(t, 476, 615), QByteArray("RECHNUNG 4711").leftJustified(140, ' '));
  EXPECT_EQ(field(t, 616, 652), "00000000" + QByteArray(25, ' ') + "00" "13");
  EXPECT_EQ(field(t, 653, 679), QByteArray("NOTIZ").leftJustified(27, ' '));
  EXPECT_EQ(field(t, 680, 715), QByteArray("HERR WEISS").leftJustified(35, ' ') + "0");
  EXPECT_EQ(field(t, 716, 768), QByteArray(51, ' ') + "00");

  // The sum is 1234 although 1234.56 was paid, since cents are left out of it. The count 1
  // follows, and 5 + 15 + 15 + 221 makes 256 bytes.
  EXPECT_EQ(data.right(256), "0256Z" "000000000001234" "000000000000001" + QByteArray(221, ' '));
}

TEST_F(VantoDTAZVTest, AmountsSplitIntoUnitsAndEvenRoundedCents) {
  struct Case {
    const char* amount;
    const char* units;
    const char* cents;
  };
  const Case cases[] = {{"1234.56", "00000000001234", "56"}, {"0.9999", "00000000000001", "00"},
                        {"2.1350", "00000000000002", "14"},  {"2.1250", "00000000000002", "12"},
                        {"0.005", "00000000000000", "00"},   {"0.015", "00000000000000", "02"},
                        {"99999999999999.99", "99999999999999", "99"}, {"0", "00000000000000", "00"}};
  zv.setFileName(QString());
  ASSERT_TRUE(zv.Start(1));
  int index = 0;
  // All cases go into one file, so the index of the T record has to advance with each booking.
  for (const Case& c : cases) {
    book(amount(c.amount));
    const QByteArray t = tRecord(index++);
    EXPECT_EQ(field(t, 459, 472), c.units) << c.amount;
    EXPECT_EQ(field(t, 473, 474), c.cents) << c.amount;
  }
}

// Shows the order of the steps: a payment is rounded to cents first and then loses its cents. The
// two payments of 0.50 add 0 each and 1.9999 becomes 2.00 and adds 2, so the sum is 2 although the
// amounts total 2.9999.
TEST_F(VantoDTAZVTest, TheSumCountsWholeUnitsOnly) {
  zv.setFileName(QString());
  ASSERT_TRUE(zv.Start(1));
  book(amount("0.50"));
  book(amount("0.50"));
  book(amount("1.9999"));
  ASSERT_TRUE(zv.Finish());
  EXPECT_EQ(zv.AmountSum(), 2);
  EXPECT_EQ(zv.GetDataString().right(256).left(35), "0256Z" "000000000000002" "000000000000003");
}

TEST_F(VantoDTAZVTest, SerialNumberKeepsItsTwoDigits) {
  // Wider numbers keep their last two digits and negative ones wrap, so -1 gives 99. A third digit
  // would shift everything behind it, hence the check of the record size. Start is refused on a
  // writer that is already started, so each number gets a new one.
  for (const auto& [number, written] : {std::pair{0, "00"}, {7, "07"}, {99, "99"}, {100, "00"}, {123, "23"}, {-1, "99"}}) {
    TVantoDTAZV writer;
    writer.setAuftraggeberName(u"X"_s);
    writer.setAuftraggeberOrt(u"Y"_s);
    writer.setAuftraggeberBLZ(37040044);
    writer.setAuftraggeberKontoNr(532013000);
    ASSERT_TRUE(writer.Start(number));
    EXPECT_EQ(writer.GetDataString().size(), 256);
    EXPECT_EQ(field(writer.GetDataString(), 170, 171), written) << number;
  }
}

TEST_F(VantoDTAZVTest, ExecutionDatesAreCorrectedAndTheEarliestIsKept) {
  // Before any payment the value is the latest permitted day, 15 days ahead. A booking can then
  // only lower it, which makes it a running minimum.
  EXPECT_EQ(zv.EarliestExecutionDate(), kToday.addDays(15));
  ASSERT_TRUE(zv.Start(1));
  EXPECT_EQ(field(zv.GetDataString(), 172, 177), "240315");  // no execution date: today
  struct Case {
    QDate date;
    const char* written;
  };
  // The permitted range runs from today to 15 days ahead, both ends included. Day 15 is kept as
  // 240330, while day 16, yesterday and a null date all turn into today.
  const Case cases[] = {{QDate(), "240315"},
                        {kToday.addDays(-1), "240315"},
                        {kToday.addDays(16), "240315"},
                        {kToday.addDays(15), "240330"},
                        {kToday.addDays(3), "240318"}};
  int index = 0;
  for (const Case& c : cases) {
    book(amount("1"), {u"x"_s}, c.date);
    EXPECT_EQ(field(tRecord(index++), 27, 32), c.written);
  }
  // The minimum is taken from the corrected dates. Yesterday was passed in but is not the result,
  // because it was replaced by today first.
  EXPECT_EQ(zv.EarliestExecutionDate(), kToday);

  // Up to here dates were corrected silently. With warnings on, a date 20 days ahead also brings
  // up a box, whose answer must be queued before the booking that asks for it.
  zv.setShowWarnings(true);
  prompter().expect(u"Das Ausführungsdatum darf das aktuelle Datum um höchstens 15 Tage überschreiten."_s,
                    platform::PromptButton::Ok);
  book(amount("1"), {u"x"_s}, kToday.addDays(20));
  EXPECT_EQ(prompter().asked().back().title, u"Warnung"_s);
}

// Covers three effects: letters are transliterated and upper-cased, & becomes +, and characters
// without a place in the file are dropped with nothing put in their stead. Ä gives two letters but
// Å gives one, so accents cannot be treated alike.
TEST_F(VantoDTAZVTest, Cleaning) {
  struct Case {
    QString text;
    QByteArray expected;
  };
  const Case cases[] = {
      {u"Bäckerei Groß"_s, "BAECKEREI GROSS"},
      {u"Café & Co."_s, "CAFE + CO."},
      {u"Société Française & Cie, Åsa Ørsted"_s, "SOCIETE FRANCAISE + CIE, ASA ORSTED"},
      {u"Łódź Œuvre Þór Đorđe"_s, "LODZ OEUVRE THOR DORDE"},
      {u"öl über ÄÖÜ"_s, "OEL UEBER AEOEUE"},
      {u"+,-./09az"_s, "+,-./09AZ"},
      {u"a#b!c*d_e(f)g:h;i"_s, "ABCDEFGHI"},
      // whole code points are tested: † (U+2020) is no blank, ☁ (U+2601) no A
      {u"x\u2020y\u2601z"_s, "XYZ"},
      {u"\u0131stanbul"_s, "ISTANBUL"},  // the dotless i upper-cases to I
      {u"Tab\tNeu\r\n"_s, "TABNEU"},
      {QString(), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(TVantoDTAZV::RemoveInvalidChars(c.text), c.expected) << c.text.toStdString();
}

TEST_F(VantoDTAZVTest, PurposeLinesAreTidiedInTheCallersList) {
  ASSERT_TRUE(zv.Start(1));
  // Empty entries are removed before cleaning. The two null strings vanish, a#b becomes AB, and #
  // becomes empty too late to be removed, so the list ends with two entries.
  QStringList lines{QString(), u"a#b"_s, QString(), u"#"_s};
  zv.Buchung(u"BNPAFRPPXXX"_s, u"FR1420041010050500013M02606"_s, u"N"_s, QString(), QString(), u"Paris"_s, u"FR"_s,
             amount("1"), lines, kToday, QString(), QString(), QString());
  EXPECT_EQ(lines, (QStringList{u"AB"_s, QString()}));  // "#" is no empty line until it is cleaned
  EXPECT_EQ(field(tRecord(), 476, 615), QByteArray("AB").leftJustified(140, ' '));

  // A single line of 80 characters is cut into pieces of 35, 35 and 10. The two leading blanks
  // count towards the first piece, which is trimmed afterwards and so holds 33 letters.
  QStringList single{u"  "_s + QString(78, u'x')};
  zv.Buchung(u"BNPAFRPPXXX"_s, u"FR1420041010050500013M02606"_s, u"N"_s, QString(), QString(), u"Paris"_s, u"FR"_s,
             amount("1"), single, kToday, QString(), QString(), QString());
  EXPECT_EQ(single, (QStringList{QString(33, u'X'), QString(35, u'X'), QString(10, u'X')}));
  // Trimming must not pull the second piece forward: the first is filled up again to 35, so its
  // blanks now stand at its end.
  EXPECT_EQ(field(tRecord(1), 476, 615),
            QByteArray(33, 'X') + "  " + QByteArray(35, 'X') + QByteArray(10, 'X').leftJustified(70, ' '));
}

// In each case one argument is bad and the rest is valid, so the message can be traced to that
// argument. One started writer serves all cases, which works because a refused payment leaves no
// trace in it.
TEST_F(VantoDTAZVTest, ValidationMessages) {
  ASSERT_TRUE(zv.Start(1));
  const QString tooLong36(36, u'a');
  struct Case {
    const char* what;
    QString bic, iban, street, city, note, contact;
    int lines;
    QString message;
  };
  const QString bic = u"BNPAFRPPXXX"_s;
  const QString iban = u"DE06123456780000000005"_s;
  // The IBAN with blanks has 27 characters and is therefore refused for its blanks and not for its
  // length. The city # is not empty as typed, but is once cleaned, so the check looks at the
  // cleaned text.
  const Case cases[] = {
      {"bic digit", u"BNP4FRPP"_s, iban, {}, u"Paris"_s, {}, {}, 1, u"Die BIC muss aus 8 oder 11 Ziffern bestehen."_s},
      {"bic length", u"BNPAFRPPX"_s, iban, {}, u"Paris"_s, {}, {}, 1, u"Die BIC muss aus 8 oder 11 Ziffern bestehen."_s},
      {"iban blanks", bic, u"DE06 1234 5678 0000 0000 05"_s, {}, u"Paris"_s, {}, {}, 1,
       u"Es muss eine korrekte IBAN angegeben werden. Die IBAN darf höchstens 34 Zeichen beinhalten."_s},
      {"iban check", bic, u"DE07123456780000000005"_s, {}, u"Paris"_s, {}, {}, 1,
       u"Es muss eine korrekte IBAN angegeben werden. Die IBAN darf höchstens 34 Zeichen beinhalten."_s},
      {"street", bic, iban, tooLong36, u"Paris"_s, {}, {}, 1, u"Die Straße darf höchstens 35 Zeichen beinhalten."_s},
      {"city empty", bic, iban, {}, u"#"_s, {}, {}, 1,
       u"Der Ort muss angegeben werden und darf höchstens 35 Zeichen beinhalten."_s},
      {"note", bic, iban, {}, u"Paris"_s, QString(28, u'n'), {}, 1,
       u"Die interne Notiz darf höchstens 27 Zeichen beinhalten."_s},
      {"contact", bic, iban, {}, u"Paris"_s, {}, tooLong36, 1,
       u"Der Ansprechpartner darf höchstens 35 Zeichen beinhalten."_s},
      {"lines", bic, iban, {}, u"Paris"_s, {}, {}, 5, u"Es sind nicht mehr als 4 Verwendungszwecke erlaubt."_s},
  };
  for (const Case& c : cases) {
    QStringList lines;
    for (int i = 0; i < c.lines; ++i) lines << u"Zeile"_s;
    const QByteArray before = zv.GetDataString();
    try {
      zv.Buchung(c.bic, c.iban, u"N"_s, QString(), c.street, c.city, u"FR"_s, amount("1"), lines, kToday, c.note,
                 c.contact, QString());
      // This records a failure without leaving the loop, so the remaining cases still run.
      ADD_FAILURE() << c.what << " passed";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.message) << c.what;
    }
    EXPECT_EQ(zv.GetDataString(), before) << c.what;
  }
  // A street of 36 characters that cleaning shortens is fine.
  QStringList lines;
  zv.Buchung(bic, iban, u"N"_s, QString(), QString(35, u'a') + u"#"_s, u"Paris"_s, u"FR"_s, amount("1"), lines, kToday,
             QString(), QString(), QString());
  // One record in total also proves that none of the refused payments above was counted.
  EXPECT_EQ(zv.RecordCount(), 1);
}

// The setters accept these values; it is Start that throws. Bank code and account are valid
// throughout, so that they cannot cause the message. The third case has no street and is refused
// for its city, which shows that the street is optional.
TEST_F(VantoDTAZVTest, OrderingPartyIsValidatedAtStart) {
  struct Case {
    QString name, street, city, message;
  };
  const Case cases[] = {
      {QString(), QString(), u"Köln"_s, u"Der Name muss angegeben werden."_s},
      {u"X"_s, QString(36, u's'), u"Köln"_s, u"Die Straße darf höchstens 35 Zeichen beinhalten."_s},
      {u"X"_s, QString(), QString(), u"Der Ort muss angegeben werden und darf höchstens 35 Zeichen beinhalten."_s},
  };
  for (const Case& c : cases) {
    TVantoDTAZV writer;
    writer.setAuftraggeberName(c.name);
    writer.setAuftraggeberStrasse(c.street);
    writer.setAuftraggeberOrt(c.city);
    writer.setAuftraggeberBLZ(37040044);
    writer.setAuftraggeberKontoNr(532013000);
    try {
      writer.Start(1);
      ADD_FAILURE() << "Start passed";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
}

TEST_F(VantoDTAZVTest, SettersKeepTheirOldValueOnBadInput) {
  // Runs a setter and returns the text of its exception, or an empty string if it did not throw.
  const auto message = [this](const std::function<void()>& set) {
    try {
      set();
    } catch (const Exception& e) {
      return e.Message();
    }
    return QString();
  };
  EXPECT_EQ(zv.Waehrungscode(), u"EUR"_s);
  EXPECT_EQ(message([&] { zv.setWaehrungscode(u"us"_s); }),
            u"Der Währungscode muss aus genau drei Zeichen bestehen, z.B. USD."_s);
  EXPECT_EQ(zv.Waehrungscode(), u"EUR"_s);
  // Three letters are accepted in lower case and stored in upper case.
  zv.setWaehrungscode(u"usd"_s);
  EXPECT_EQ(zv.Waehrungscode(), u"USD"_s);

  EXPECT_EQ(message([&] { zv.setBundeslandschluessel(100); }), u"Der Bundeslandschlüssel ist maximal zweistellig."_s);
  EXPECT_EQ(message([&] { zv.setBundeslandschluessel(-1); }), u"Der Bundeslandschlüssel ist maximal zweistellig."_s);
  EXPECT_EQ(zv.Bundeslandschluessel(), 0);
  EXPECT_EQ(message([&] { zv.setFirmennummer(100000000); }), u"Die Firmennummer besteht aus maximal 8 Ziffern."_s);
  EXPECT_EQ(zv.Firmennummer(), 0);

  // The answer is true while both the state key and the company number are non-zero. The steps go
  // through neither, the first alone, both, and the second alone; the middle state is the one that
  // yields true.
  EXPECT_FALSE(zv.IgnoreAmountAbove12500());
  zv.setBundeslandschluessel(99);
  EXPECT_FALSE(zv.IgnoreAmountAbove12500());
  zv.setFirmennummer(99999999);
  EXPECT_TRUE(zv.IgnoreAmountAbove12500());
  zv.setBundeslandschluessel(0);
  EXPECT_FALSE(zv.IgnoreAmountAbove12500());

  // With ShowWarnings the message is a box and the value stays too.
  zv.setShowWarnings(true);
  prompter().expect(u"Der Währungscode muss aus genau drei Zeichen bestehen"_s, platform::PromptButton::Ok);
  zv.setWaehrungscode(u"EURO"_s);
  EXPECT_EQ(zv.Waehrungscode(), u"USD"_s);
}

// Goes through the states in order: a payment before Start, a second Start while a file is open,
// and a second Finish after the file is closed. Each must throw its own message.
TEST_F(VantoDTAZVTest, CallsInTheWrongStateAreRefused) {
  try {
    book();
    FAIL() << "Buchung before Start";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Es muss zunächst die Methode Start() aufgerufen werden."_s);
  }
  // The early call must not leave half a file behind, as the following Start has to begin with an
  // empty buffer.
  EXPECT_TRUE(zv.GetDataString().isEmpty());
  ASSERT_TRUE(zv.Start(1));
  book();
  EXPECT_EQ(zv.State(), TVantoBaseDTA::TDTAState::Started);
  try {
    zv.Start(2);
    FAIL() << "Start twice";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Die Methode Start() wurde bereits aufgerufen."_s);
  }
  ASSERT_TRUE(zv.Finish());
  const QByteArray written = zv.GetDataString();
  try {
    zv.Finish();
    FAIL() << "Finish twice";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Die Methode Start() wurde noch nicht aufgerufen oder Finish() wurde bereits aufgerufen."_s);
  }
  EXPECT_EQ(zv.GetDataString(), written);  // no second Z record
}

// Switching validation off drops the checks on content, so X passes as a BIC, but not the limits
// of the fixed-width fields. Without those limits a wide number would shift the rest of the
// record.
TEST_F(VantoDTAZVTest, ValuesThatDoNotFitTheirFieldsAreRefusedEvenWithoutValidation) {
  struct Case {
    const char* what;
    Currency betrag;
    int lines;
    int paymentType;
    QString message;
  };
  // The limit applies to the rounded amount: 99999999999999.995 lies between two cents, rounds to
  // 100000000000000.00 and then needs 15 digits where there are 14. The message shows that rounded
  // value.
  const Case cases[] = {
      {"negative", amount("-1"), 1, 0,
       u"Der Betrag -1,00 kann nicht in die Datei geschrieben werden: er muss zwischen 0,00 und 99999999999999,99 liegen."_s},
      {"too large", amount("99999999999999.995"), 1, 0,
       u"Der Betrag 100000000000000,00 kann nicht in die Datei geschrieben werden: er muss zwischen 0,00 und 99999999999999,99 liegen."_s},
      {"lines", amount("1"), 5, 0, u"Es können höchstens 4 Verwendungszwecke in die Datei geschrieben werden."_s},
      {"payment type", amount("1"), 1, 100,
       u"Der Zahlungsartschlüssel 100 kann nicht in die Datei geschrieben werden: er ist höchstens zweistellig."_s},
  };
  for (const Case& c : cases) {
    TVantoDTAZV writer;
    writer.setPath(folder());
    writer.setFileName(u"REFUSED"_s);
    writer.setValidateData(false);
    // The key is held in a quint8, so values from 100 to 255 can be set without complaint and are
    // refused when a payment is booked.
    writer.setZahlungsArtSchluessel(quint8(c.paymentType));
    ASSERT_TRUE(writer.Start(1));
    QStringList lines;
    for (int i = 0; i < c.lines; ++i) lines << u"Zeile"_s;
    try {
      writer.Buchung(u"X"_s, u"Y"_s, QString(), QString(), QString(), QString(), QString(), c.betrag, lines, kToday,
                     QString(), QString(), QString());
      ADD_FAILURE() << c.what << " passed";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.message) << c.what;
    }
    // The Q record alone is left. Finish must then throw as well, because a file without the
    // refused payment would look complete.
    EXPECT_EQ(writer.GetDataString().size(), 256) << c.what;
    EXPECT_THROW(writer.Finish(), Exception);
    EXPECT_FALSE(QFile::exists(filePath(u"REFUSED"_s)));
  }

  // A single long line that needs more than four lines of 35 is refused too.
  TVantoDTAZV writer;
  writer.setValidateData(false);
  ASSERT_TRUE(writer.Start(1));
  // 141 characters are four lines of 35 and one more, so cutting gives a fifth piece.
  QStringList oneLong{QString(141, u'x')};
  EXPECT_THROW(writer.Buchung(u"X"_s, u"Y"_s, {}, {}, {}, {}, {}, amount("1"), oneLong, kToday, {}, {}, {}), Exception);
}

TEST_F(VantoDTAZVTest, AnAmountSumThatWouldOverflowIsRefused) {
  zv.setFileName(QString());
  ASSERT_TRUE(zv.Start(1));
  // 15 digits hold 999,999,999,999,999 whole units: ten payments of the
  // largest amount fit, the eleventh does not.
  for (int i = 0; i < 10; ++i) book(amount("99999999999999.99"));
  try {
    // Ten payments add up to 999,999,999,999,990. The eleventh would make 1,099,999,999,999,989,
    // which has 16 digits.
    book(amount("99999999999999.99"));
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(),
              u"Die Datei kann keine weiteren Zahlungen aufnehmen, weil ihre Betragssumme sonst ihr Feld überschreitet."_s);
  }
  EXPECT_EQ(zv.RecordCount(), 10);
}

TEST_F(VantoDTAZVTest, ARefusedStartLeavesTheWriterIdle) {
  struct Case {
    const char* what;
    // Makes one value of a valid writer bad. It is applied after a first file was finished, so the
    // case shows what a refused Start does to a used writer.
    std::function<void(TVantoDTAZV&)> spoil;
    QString message;
  };
  const Case cases[] = {
      {"bank code", [](TVantoDTAZV& w) { w.setAuftraggeberBLZ(3704004); },
       u"Die Bankleitzahl muss genau 8 Zeichen besitzen."_s},
      {"street", [](TVantoDTAZV& w) { w.setAuftraggeberStrasse(QString(36, u's')); },
       u"Die Straße darf höchstens 35 Zeichen beinhalten."_s},
      {"city", [](TVantoDTAZV& w) { w.setAuftraggeberOrt(QString()); },
       u"Der Ort muss angegeben werden und darf höchstens 35 Zeichen beinhalten."_s},
  };
  for (const Case& c : cases) {
    TVantoDTAZV writer;
    writer.setPath(folder());
    writer.setAuftraggeberName(u"X"_s);
    writer.setAuftraggeberOrt(u"Y"_s);
    writer.setAuftraggeberBLZ(37040044);
    writer.setAuftraggeberKontoNr(532013000);
    ASSERT_TRUE(writer.Start(1));
    ASSERT_TRUE(writer.Finish());
    // Kept to prove that neither the refused Start nor the Finish after it touches the file
    // written earlier under the same name.
    const QByteArray first = readFile(filePath(u"DTAZV"_s));

    c.spoil(writer);
    try {
      writer.Start(2);
      ADD_FAILURE() << c.what << ": Start passed";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.message) << c.what;
    }
    EXPECT_EQ(writer.State(), TVantoBaseDTA::TDTAState::Idle) << c.what;
    // A caller that goes on cannot make a file without a Q record.
    QStringList lines;
    EXPECT_THROW(writer.Buchung(u"BNPAFRPPXXX"_s, u"FR1420041010050500013M02606"_s, u"N"_s, {}, {}, u"Paris"_s,
                                u"FR"_s, amount("1"), lines, kToday, {}, {}, {}),
                 Exception)
        << c.what;
    EXPECT_THROW(writer.Finish(), Exception) << c.what;
    EXPECT_EQ(readFile(filePath(u"DTAZV"_s)), first) << c.what;
  }
}

TEST_F(VantoDTAZVTest, APaymentWhoseRecordFailsIsNotCountedAndTheFileNotWritten) {
  const QByteArray earlier = "an earlier file";
  {
    // The inner scope closes the file before the writer uses the path, so that the bytes are
    // really on disk.
    QFile file(filePath(u"DTAZV"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(earlier);
  }
  ASSERT_TRUE(zv.Start(1));
  book(amount("10.50"), {u"a"_s}, kToday.addDays(5));
  const QByteArray before = zv.GetDataString();

  // Changed after Start, the ordering party's bank code no longer fits its field of the T record.
  zv.setAuftraggeberBLZ(370400440);
  try {
    // Amount, date and currency are chosen so that each would show if the failed payment were
    // partly taken over: the sum would be 109, the earliest date tomorrow, and the currencies
    // mixed.
    book(amount("99"), {u"b"_s}, kToday.addDays(1), u"USD"_s);
    FAIL() << "Buchung passed";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Der Wert 370400440 passt nicht in ein Feld mit 8 Stellen."_s);
  }
  EXPECT_EQ(zv.GetDataString(), before);
  EXPECT_EQ(zv.RecordCount(), 1);
  EXPECT_EQ(zv.AmountSum(), 10);
  EXPECT_FALSE(zv.MixedCurrencies());
  EXPECT_EQ(zv.EarliestExecutionDate(), kToday.addDays(5));

  // The file would lack that payment: it is not written, whatever follows.
  zv.setAuftraggeberBLZ(37040044);
  // This payment is accepted, yet Finish still throws: the earlier failure sticks to the file even
  // after the bank code is repaired. Finish then returns the writer to the idle state.
  book();
  EXPECT_THROW(zv.Finish(), Exception);
  EXPECT_EQ(zv.State(), TVantoBaseDTA::TDTAState::Idle);
  EXPECT_EQ(readFile(filePath(u"DTAZV"_s)), earlier);
}

// Texts are cut where numbers are refused. The record must still have 768 bytes, or every record
// behind it would be misplaced.
TEST_F(VantoDTAZVTest, WithoutValidationLongTextsAreCutToTheirFields) {
  zv.setValidateData(false);
  zv.setFileName(QString());
  ASSERT_TRUE(zv.Start(1));
  QStringList lines;
  zv.Buchung(u"ABCDEFGHIJKLMN"_s, QString(40, u'I'), QString(40, u'n'), QString(), QString(), QString(), u"Frankreich"_s,
             amount("1"), lines, kToday, QString(30, u'o'), QString(40, u'c'), u"dollar"_s);
  const QByteArray t = tRecord();
  ASSERT_EQ(t.size(), 768);
  EXPECT_EQ(field(t, 54, 64), "ABCDEFGHIJK");
  // The country is cut but keeps its lower case letter, unlike the names and notes below.
  EXPECT_EQ(field(t, 208, 209), "Fr");
  EXPECT_EQ(field(t, 211, 245), QByteArray(35, 'N'));
  // The IBAN of 40 letters stops at 34, so the currency begins directly behind it, itself cut to
  // three letters.
  EXPECT_EQ(field(t, 422, 458), QByteArray(34, 'I') + "DOL");
  EXPECT_EQ(field(t, 653, 679), QByteArray(27, 'O'));
  EXPECT_EQ(field(t, 680, 714), QByteArray(35, 'C'));
}

TEST_F(VantoDTAZVTest, IbanCheckValue) {
  // For the check the first four characters move to the end and letters become numbers, with D as
  // 13 and E as 14. The number ends in 131406 and leaves the remainder 1 when divided by 97, which
  // marks a valid IBAN.
  EXPECT_EQ(TVantoDTAZV::IBANMod97(u"DE06123456780000000005"_s), 1);
  EXPECT_EQ(TVantoDTAZV::IBANMod97(u"de06123456780000000005"_s), 1);
  EXPECT_EQ(TVantoDTAZV::IBANMod97(u"GB29NWBK60161331926819"_s), 1);
  // An IBAN with blanks gives 0, which is not the 1 of a valid one, so callers must remove blanks
  // themselves.
  EXPECT_EQ(TVantoDTAZV::IBANMod97(u"DE06 1234 5678 0000 0000 05"_s), 0);
  EXPECT_NE(TVantoDTAZV::IBANMod97(u"DE07123456780000000005"_s), 1);
  // Letters of either case map to 10 up to 35; other characters pass through unchanged.
  EXPECT_EQ(TVantoDTAZV::IBANLettersToDigits(u"Az-9"_s), u"1035-9"_s);
  EXPECT_TRUE(zv.ValidateIBAN(u"DE06123456780000000005"_s));
  EXPECT_TRUE(zv.ValidateBIC(u"bnpafrpp"_s));
}

TEST_F(VantoDTAZVTest, ReportAndCoverSheetOfOneCurrency) {
  zv.setAnzahlBegleitzettel(1);
  ASSERT_TRUE(zv.Start(1));
  book(amount("1234.56"), {u"a"_s}, kToday.addDays(4));
  // The second payment has the earlier date and so sets the first execution date in the report.
  // The sum is 1234 + 100 = 1334, again without cents.
  book(amount("100.99"), {u"b"_s}, kToday.addDays(2));
  ASSERT_TRUE(zv.Finish());
  EXPECT_FALSE(zv.MixedCurrencies());
  EXPECT_EQ(zv.GetReport(), u"Dateiname: DTAZV\r\n"_s
                            u"Disketten-Nr: ZAHL0042\r\n"
                            u"Datum: 15.03.24\r\n"
                            u"Erster Ausfuehrungstermin: 17.03.24\r\n"
                            u"Keine AWV-Meldung durch Kreditinsitut, Keine AWV-Meldung beigefuegt.\r\n"
                            u"Anzahl Datensaetze T: 2\r\n"
                            u"Summe Datensaetze T: 1334\r\n"
                            u"Auftragswaehrung: EUR\r\n"
                            u"Betragssumme: 1334\r\n"
                            u"Zu Lasten des Kontos: 532013000\r\n"
                            u"Kontowaehrung: EUR\r\n"
                            u"Absender: Zahlora GmbH, 50667 Köln"_s);

  const QString printed = printedText();
  // Caption and value are looked for separately, since the space between them on the printed sheet
  // depends on the layout.
  for (const QString& text :
       {u"Diskettenbegleitzettel vom 15.03.24"_s, u"Datei DTAZV fuer beleglosen Datenträgeraustausch DTAZV"_s,
        u"Disketten-Nr:"_s, u"Erster Ausfuehrungstermin:"_s, u"17.03.24"_s,
        u"Keine AWV-Meldung durch Kreditinsitut, Keine AWV-Meldung beigefuegt."_s, u"Anzahl Datensaetze T:"_s,
        u"Summe Datensaetze T (EUR):"_s, u"1334"_s, u"Auftragswaehrung:"_s, u"Betragssumme:"_s,
        u"Zu Lasten des Kontos:"_s, u"532013000"_s, u"Kontowaehrung:"_s, u"Absender:"_s,
        u"Zahlora GmbH, 50667 Köln"_s, u"Unterschrift"_s}) {
    EXPECT_TRUE(printed.contains(text)) << text.toStdString() << "\n" << printed.toStdString();
  }  // The label of the file system that holds the file, beside its caption.
  EXPECT_TRUE(printed.contains(QRegularExpression(u"Disketten-Nr: +ZAHL0042\\s"_s))) << printed.toStdString();
}

// With two currencies a sum in one currency has no meaning, so the report and the sheet drop the
// lines that name a currency. The file also has no name here, which removes the lines about file
// and disk.
TEST_F(VantoDTAZVTest, MixedCurrenciesLeaveOutTheCurrencyBlock) {
  zv.setAnzahlBegleitzettel(1);
  zv.setFileName(QString());
  ASSERT_TRUE(zv.Start(1));
  book(amount("10"), {u"a"_s}, kToday, QString());  // empty: the account's currency
  book(amount("20"), {u"b"_s}, kToday, u"usd"_s);
  EXPECT_EQ(field(tRecord(1), 456, 458), "USD");
  // The account's currency in front stays EUR; just the payment's own currency field changes.
  EXPECT_EQ(field(tRecord(1), 14, 16), "EUR");
  ASSERT_TRUE(zv.Finish());
  EXPECT_TRUE(zv.MixedCurrencies());
  const QString report = zv.GetReport();
  EXPECT_TRUE(report.startsWith(u"Datum: 15.03.24\r\n"_s));
  EXPECT_FALSE(report.contains(u"Auftragswaehrung"_s));
  EXPECT_FALSE(report.contains(u"Kontowaehrung"_s));
  EXPECT_TRUE(report.endsWith(u"Summe Datensaetze T: 30\r\nAbsender: Zahlora GmbH, 50667 Köln"_s));

  const QString printed = printedText();
  EXPECT_TRUE(printed.contains(u"Datei fuer beleglosen Datenträgeraustausch DTAZV"_s)) << printed.toStdString();
  EXPECT_TRUE(printed.contains(u"Summe Datensaetze T:"_s));
  // The opening bracket would introduce the currency behind the caption, as on the sheet for one
  // currency.
  EXPECT_FALSE(printed.contains(u"Summe Datensaetze T ("_s));
  EXPECT_FALSE(printed.contains(u"Auftragswaehrung"_s));
  EXPECT_FALSE(printed.contains(u"Disketten-Nr"_s));

  // The next file of the same writer starts without mixed currencies.
  ASSERT_TRUE(zv.Start(2));
  // One payment in USD from an EUR account does not count as mixed: payments are compared with
  // each other and not with the account.
  book(amount("10"), {u"a"_s}, kToday, u"USD"_s);
  EXPECT_FALSE(zv.MixedCurrencies());
}

}  // namespace

namespace {

TEST_F(VantoDTAZVTest, AFileHandedOnInPiecesHasTheBytesOfTheWholeFile) {
  // Gives both writers the same serial number and payments, so that their bytes can be compared
  // directly.
  const auto write = [&](TVantoDTAZV& writer) {
    writer.setFileName(QString());
    writer.setExpectedPayments(5);
    EXPECT_TRUE(writer.Start(3));
    for (int i = 0; i < 5; ++i) {
      QStringList lines{u"Rechnung %1"_s.arg(i)};
      writer.Buchung(u"BNPAFRPPXXX"_s, u"FR1420041010050500013M02606"_s, u"Société Générale"_s, QString(),
                     QString(), u"75002 Paris"_s, u"FR"_s, amount("12.5"), lines, kToday, QString(), QString(),
                     u"EUR"_s);
    }
    EXPECT_TRUE(writer.Finish());
  };
  write(zv);
  const QByteArray whole = zv.GetDataString();
  ASSERT_EQ(whole.size(), 256 + 5 * 768 + 256);

  // Pieces of at least 1000 bytes: the Q record and a T record, then two T records at a time.
  TVantoDTAZV pieces;
  pieces.setPath(folder());
  pieces.setAuftraggeberName(u"Zahlora GmbH"_s);
  pieces.setAuftraggeberName2(u"Buchhaltung"_s);
  pieces.setAuftraggeberStrasse(u"Hauptstraße 1"_s);
  pieces.setAuftraggeberOrt(u"50667 Köln"_s);
  pieces.setAuftraggeberBLZ(37040044);
  pieces.setAuftraggeberKontoNr(532013000);
  QList<qsizetype> sizes;
  QByteArray handedOn;
  // The view does not own its bytes, so the sink copies them before it returns.
  pieces.setChunkSink(
      [&](QByteArrayView bytes) {
        sizes << bytes.size();
        handedOn += bytes;
      },
      1000);
  write(pieces);
  // The Q record alone has 256 bytes and waits; with one T record it reaches 1024 and is handed
  // on. After that one T record of 768 is too little and two make 1536.
  EXPECT_EQ(sizes, (QList<qsizetype>{1024, 1536, 1536}));
  EXPECT_EQ(handedOn + pieces.GetDataString(), whole);
  // The Z record stays below the limit and is not handed on. Whoever uses a sink must append the
  // rest from GetDataString to get the whole file.
  EXPECT_EQ(pieces.GetDataString(), whole.right(256));
}

}  // namespace

// A payment prepared away from the writer goes into the file as Buchung puts
// it there, with the corrected execution date and the currency it writes;
// what Buchung refuses is not prepared.
TEST_F(VantoDTAZVTest, APreparedPaymentIsBookedAsBuchungBooksIt) {
  struct Case {
    const char* what;
    QDate date;
    QString currency;
    QStringList lines;
  };
  const Case cases[] = {
      {"as it is", kToday.addDays(3), u"EUR"_s, {u"Rechnung 4711"_s}},
      {"a day before the file's", kToday.addDays(-3), u"usd"_s, {u"Rechnung 4711"_s}},
      {"a single long line and empty ones", kToday, QString(),
       {QString(), u"Eine einzige lange Zeile für den Verwendungszweck der Zahlung"_s, QString()}},
  };
  for (const Case& c : cases) {
    TVantoDTAZV booked, prepared;
    for (TVantoDTAZV* writer : {&booked, &prepared}) {
      writer->setAuftraggeberName(u"Zahlora GmbH"_s);
      writer->setAuftraggeberOrt(u"50667 Köln"_s);
      writer->setAuftraggeberBLZ(37040044);
      writer->setAuftraggeberKontoNr(532013000);
      writer->setZahlungsArtSchluessel(13);
      writer->setValidateData(false);
      ASSERT_TRUE(writer->Start(7)) << c.what;
    }
    // Buchung needs a list it may change, while PreparePayment below reads the untouched list of
    // the case.
    QStringList lines = c.lines;
    booked.Buchung(u"BNPAFRPPXXX"_s, u"FR1420041010050500013M02606"_s, u"Société Générale"_s, u"Ärztekammer"_s,
                   u"1 Rue de la Paix"_s, u"75002 Paris"_s, u"FRA"_s, amount("1234.565"), lines, c.date, u"Notiz"_s,
                   u"Herr Weiß"_s, c.currency);

    // The call is static and works from the layout alone, which is taken from a writer that has
    // been started. The payment reaches the file with BookPrepared.
    const std::optional<TVantoDTAZV::TPreparedPayment> payment = TVantoDTAZV::PreparePayment(
        prepared.TRecordLayout(), u"BNPAFRPPXXX"_s, u"FR1420041010050500013M02606"_s, u"Société Générale"_s,
        u"Ärztekammer"_s, u"1 Rue de la Paix"_s, u"75002 Paris"_s, u"FRA"_s, amount("1234.565"), c.lines, c.date,
        u"Notiz"_s, u"Herr Weiß"_s, c.currency);
    ASSERT_TRUE(payment) << c.what;
    prepared.BookPrepared(*payment);
    EXPECT_EQ(prepared.GetDataString(), booked.GetDataString()) << c.what;
    // The sum and the earliest date are compared as well, because BookPrepared has to carry them
    // over and equal T records would not prove it.
    EXPECT_EQ(prepared.AmountSum(), booked.AmountSum()) << c.what;
    EXPECT_EQ(prepared.EarliestExecutionDate(), booked.EarliestExecutionDate()) << c.what;
  }

  ASSERT_TRUE(zv.Start(7));
  const TVantoDTAZV::TTRecordLayout layout = zv.TRecordLayout();
  const auto prepare = [&](Currency betrag, const QStringList& lines) {
    return TVantoDTAZV::PreparePayment(layout, u"BNPAFRPPXXX"_s, u"FR1420041010050500013M02606"_s, u"A"_s,
                                       QString(), QString(), u"Paris"_s, u"FR"_s, betrag, lines, kToday, QString(),
                                       QString(), u"EUR"_s);
  };
  // A refusal is an empty optional here and not an exception. The three cases are a negative
  // amount, one of 15 digits, and five purpose lines.
  EXPECT_FALSE(prepare(amount("-1"), {}));
  EXPECT_FALSE(prepare(amount("100000000000000"), {}));
  EXPECT_FALSE(prepare(amount("1"), {u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s}));

  // Ten payments of the largest amount fill the file's sum.
  const std::optional<TVantoDTAZV::TPreparedPayment> largest = prepare(amount("99999999999999"), {});
  ASSERT_TRUE(largest);
  // A prepared payment can be booked repeatedly. The limit of the sum depends on what the file
  // already holds, so it is BookPrepared that checks it and throws.
  for (int i = 0; i < 10; ++i) zv.BookPrepared(*largest);
  try {
    zv.BookPrepared(*largest);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(),
              u"Die Datei kann keine weiteren Zahlungen aufnehmen, weil ihre Betragssumme sonst ihr Feld überschreitet."_s);
  }
  EXPECT_EQ(zv.RecordCount(), 10);
}

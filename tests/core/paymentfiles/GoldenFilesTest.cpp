// The writers' output compared byte for byte with files checked by hand. The
// scenarios are described in tests/data/golden/README.md. To rewrite the
// golden files after an intended change of the format, run the test with
// ZAHLORA_UPDATE_GOLDEN=1 and check every changed byte before committing.

#include "core/paymentfiles/VantoDTA.h"
#include "core/paymentfiles/VantoDTAZV.h"

#include "PaymentFileTestSupport.h"

using namespace Qt::Literals::StringLiterals;
using paymentfiles_test::kToday;

namespace {

// The text must be a valid amount, because the result of parse is dereferenced at once.
Currency euros(const char* text) { return *Currency::parse(QString::fromLatin1(text)); }

QString goldenPath(const QString& name) { return QStringLiteral(ZAHLORA_TEST_DATA_DIR "/golden/") + name; }

class GoldenFilesTest : public paymentfiles_test::PaymentFileTest {
 protected:
  // Compares a file from the test's output folder with its golden counterpart. readFile gives an
  // empty array for a file it cannot open, so output that was not written already fails at the
  // first assertion. The assertions leave only this helper, which is why the tests call it near
  // their end.
  void compareWithGolden(const QString& writtenName, const QString& goldenName) {
    const QByteArray written = readFile(filePath(writtenName));
    ASSERT_FALSE(written.isEmpty());
    // In this mode nothing is compared, so the test passes whatever the writer produced. The check
    // for empty output comes first, so that a run without output cannot blank a golden file.
    if (qEnvironmentVariableIsSet("ZAHLORA_UPDATE_GOLDEN")) {
      QFile golden(goldenPath(goldenName));
      ASSERT_TRUE(golden.open(QIODevice::WriteOnly));
      golden.write(written);
      return;
    }
    const QByteArray expected = readFile(goldenPath(goldenName));
    // Equal sizes are established first because the loop uses one index for both arrays.
    ASSERT_EQ(written.size(), expected.size()) << goldenName.toStdString();
    for (qsizetype i = 0; i < written.size(); ++i) {
      // The position is counted from 1, like the field positions of the records: a report of byte
      // 129 means the first byte after the 128-byte A record of a DTAUS file.
      ASSERT_EQ(written[i], expected[i]) << goldenName.toStdString() << ": first difference at byte " << i + 1;
    }
  }

  // The ordering party of every DTAUS scenario.
  void setSender(TVantoDTA& dta, const QString& fileName) {
    dta.setPath(folder());
    dta.setFileName(fileName);
    dta.setAuftraggeberName(u"Müller & Söhne GmbH"_s);
    dta.setAuftraggeberBLZ(37040044);
    dta.setAuftraggeberKontoNr(532013000);
    dta.setValidateData(false);  // as the program's export runs the writer
  }

  static QStringList numberedLines(int count, const QString& text) {
    QStringList lines;
    for (int i = 1; i <= count; ++i) lines << u"%1 %2"_s.arg(text).arg(i);
    return lines;
  }
};

// The file name selects the character set: with DTAUS0.TXT the umlauts are written in their DIN
// 66003 codes. The amount 99.995 ends in half a cent and so puts the rounding into the golden
// bytes, and 0.10 lies below the minimum of 1 that validation would demand, which setSender has
// switched off.
TEST_F(GoldenFilesTest, DtausCreditsWithUmlautsInDin66003) {
  TVantoDTA dta;
  setSender(dta, u"DTAUS0.TXT"_s);
  dta.setAusfuehrungsdatum(QDate(2024, 3, 20));
  ASSERT_TRUE(dta.Start());
  QStringList one{u"Rechnung Nr. 4711 vom 01.03.2024 (Büro)"_s};  // one line of 39: cut into two
  dta.Buchung(u"Jürgen Weiß"_s, 1234567890, 50010517, euros("1234.56"), one);
  QStringList two{u"Brötchen März"_s, u"Kunden-Nr. 12/ÄÖÜ"_s};
  dta.Buchung(u"Bäckerei Groß"_s, 987654, 10020030, euros("99.995"), two);
  QStringList four{u"Öko-Kiste KW 10"_s, u"Öko-Kiste KW 11"_s, u"Öko-Kiste KW 12"_s, u"Lieferung frei Haus"_s};
  dta.Buchung(u"Öko-Laden Überlingen e.K."_s, 12345678, 60050101, euros("0.10"), four);
  ASSERT_TRUE(dta.Finish());
  compareWithGolden(u"DTAUS0.TXT"_s, u"DTAUS0.TXT"_s);
}

// Any name other than DTAUS0.TXT gives code page 437 codes for the umlauts. Twelve and fourteen
// purpose lines need 11 and 13 extensions, so both C records grow to 640 bytes.
TEST_F(GoldenFilesTest, DtausDebitsInCodePage437WithManyPurposeLines) {
  TVantoDTA dta;
  setSender(dta, u"LASTSCHR.TXT"_s);
  dta.setLastschriften(true);
  ASSERT_TRUE(dta.Start());
  QStringList twelve = numberedLines(12, u"Beitrag Übungsleiter"_s);
  dta.Buchung(u"Sportverein Grün-Weiß"_s, 4455667788, 70020270, euros("45.00"), twelve);
  QStringList fourteen = numberedLines(14, u"Monatsgebühr Straße"_s);
  // Set after the first payment was booked, so the scenario has a text key changed within one open
  // file.
  dta.SetTextschluessel(u"04000"_s);
  dta.Buchung(u"Hausverwaltung Kößler"_s, 99, 76050101, euros("1500.5"), fourteen);
  ASSERT_TRUE(dta.Finish());
  compareWithGolden(u"LASTSCHR.TXT"_s, u"LASTSCHR.TXT"_s);
}

TEST_F(GoldenFilesTest, DtausForTheCentralBankWithItsDiskNumber) {
  // The stored number has to be in place before Start(), which reads it, adds one and stores the
  // result. From 41 the file gets 0042, and the last expectation finds 42 in the registry.
  const QString key = QString::fromLatin1(TVantoDTA::kDiskNumberKey);
  platform::Registry::createKey(platform::RegRoot::CurrentUser, key);
  platform::Registry::setValue(platform::RegRoot::CurrentUser, key, u"Nummer"_s, platform::RegValue::string(u"41"_s));

  TVantoDTA dta;
  setSender(dta, u"ZENTRALB.TXT"_s);
  dta.setZentralbank(true);
  dta.setAusfuehrungsdatum(kToday);
  ASSERT_TRUE(dta.Start());
  QStringList lines{u"Überweisung an die Bundesbank"_s};
  dta.Buchung(u"Empfänger Zentralbank"_s, 5000, 50000000, euros("250000.00"), lines);
  QStringList one{u"Zinsen 1. Quartal 2024"_s};  // one line that fits: no extension
  dta.Buchung(u"Landeszentralbank Köln"_s, 370050, 37000000, euros("1.01"), one);
  ASSERT_TRUE(dta.Finish());
  compareWithGolden(u"ZENTRALB.TXT"_s, u"ZENTRALB.TXT"_s);
  EXPECT_EQ(platform::Registry::readString(platform::RegRoot::CurrentUser, key, u"Nummer"_s), u"42"_s);
}

// The writer keeps its default file name, which has to be DTAZV for the comparison to find the
// output. The three amounts use all four decimals of the currency type, so a writer that cut them
// to cents would change the golden bytes.
TEST_F(GoldenFilesTest, DtazvWithFourDecimalAmountsAndASecondCurrency) {
  TVantoDTAZV zv;
  zv.setPath(folder());
  zv.setAuftraggeberName(u"Müller & Söhne GmbH"_s);
  zv.setAuftraggeberName2(u"Export-Abteilung"_s);
  zv.setAuftraggeberStrasse(u"Königsallee 12"_s);
  zv.setAuftraggeberOrt(u"40212 Düsseldorf"_s);
  zv.setAuftraggeberBLZ(30050110);
  zv.setAuftraggeberKontoNr(1234567);
  zv.setBundeslandschluessel(5);
  zv.setFirmennummer(4711);
  zv.setZahlungsArtSchluessel(13);
  zv.setValidateData(false);
  ASSERT_TRUE(zv.Start(103));

  QStringList first{u"Rechnung 2024-017"_s, u"Kunde Nr. 88"_s};
  zv.Buchung(u"BNPAFRPPXXX"_s, u"FR1420041010050500013M02606"_s, u"Société Française"_s, QString(),
             u"12 Rue de Rivoli"_s, u"75001 Paris"_s, u"FR"_s, euros("2.1350"), first, kToday.addDays(5), u"intern 1"_s,
             u"Frau Dupont"_s, u"EUR"_s);
  // One long purpose line instead of several, so the writer has to divide it itself.
  QStringList second{u"Order 5561 / Lieferung Ärmelkanal-Tunnel, Rechnung vom 12.03.2024 zahlbar sofort"_s};
  // The currency is given in lower case, differs from the EUR of the first payment and is what
  // makes MixedCurrencies() true below.
  zv.Buchung(u"NWBKGB2L"_s, u"GB29NWBK60161331926819"_s, u"Smith & Sons Ltd."_s, u"Accounts"_s, u"1 High Street"_s,
             u"London EC1A 1BB"_s, u"GB"_s, euros("1234.5678"), second, kToday.addDays(3), QString(), QString(),
             u"usd"_s);
  QStringList third{u"Gutschrift"_s};
  // Execution date, currency and several texts are left empty here, which puts the writer's
  // handling of missing values into the golden file.
  zv.Buchung(u"BKAUATWW"_s, u"AT611904300234573201"_s, u"Österreichische Bäckerei"_s, QString(), QString(),
             u"1010 Wien"_s, u"AT"_s, euros("0.9999"), third, QDate(), QString(), QString(), QString());
  ASSERT_TRUE(zv.Finish());
  EXPECT_TRUE(zv.MixedCurrencies());
  compareWithGolden(u"DTAZV"_s, u"DTAZV"_s);
}

// The names mix umlauts, which the base-letter step leaves alone, with letters such as Å, Ł and Œ,
// which it turns into A, L and OE. The degree sign in the purpose line is no letter and passes
// that step unchanged.
TEST_F(GoldenFilesTest, DtazvKeepsLettersWithDiacriticsAsTheirBaseLetters) {
  TVantoDTAZV zv;
  zv.setPath(folder());
  // A name of its own keeps this golden file apart from the one of the scenario above.
  zv.setFileName(u"DTAZV-LETTERS"_s);
  zv.setAuftraggeberName(u"Müller & Söhne GmbH"_s);
  zv.setAuftraggeberStrasse(u"Königsallee 12"_s);
  zv.setAuftraggeberOrt(u"40212 Düsseldorf"_s);
  zv.setAuftraggeberBLZ(30050110);
  zv.setAuftraggeberKontoNr(1234567);
  zv.setBundeslandschluessel(5);
  zv.setFirmennummer(4711);
  zv.setZahlungsArtSchluessel(13);
  zv.setValidateData(false);
  ASSERT_TRUE(zv.Start(7));
  QStringList purpose{u"Facture n° 2024-Été, Œuvre complète"_s};
  zv.Buchung(u"BNPAFRPPXXX"_s, u"FR1420041010050500013M02606"_s, u"Société Française & Cie, Åsa Ørsted"_s,
             u"Łukasz Żółć"_s, u"Place de l'Église 3"_s, u"75004 Paris"_s, u"FR"_s, euros("1500.00"), purpose,
             kToday.addDays(2), QString(), u"Åsa Ørsted"_s, u"EUR"_s);
  ASSERT_TRUE(zv.Finish());
  compareWithGolden(u"DTAZV-LETTERS"_s, u"DTAZV-LETTERS"_s);
}

}  // namespace

/*
 * Checks the country table and the functions that validate, build, format and split IBANs, along
 * with the checks of BICs, account numbers and bank codes. The IBAN tests rest on one rule:
 * letters become numbers, the first four characters go to the end, and the result must leave 1
 * when divided by 97. One German example runs through validating, generating, formatting and
 * splitting, so these functions are held to the same text. Out parameters are filled with a marker
 * beforehand to tell a cleared value from an untouched one.
 */
#include "core/iban/IbanBicLib.h"

#include <gtest/gtest.h>

#include <iterator>

using namespace Qt::Literals::StringLiterals;

namespace {

// Two letters, two check digits, 8 digits of bank code and 10 of account make 22 characters.
// Rearranged, it is 123456780000000005131406 (D is 13, E is 14), which leaves 1 when divided by
// 97.
const QString kExample = u"DE06123456780000000005"_s;

TEST(IbanBicLibTest, EveryRowOfTheCountryTableMatchesItsCountry) {
  struct Row {
    QString name, code;
    // 0 stands for a country without IBANs.
    int length;
    QString currency, currencyName;
    QString example;  // the example IBAN of the country's registry entry
  };
  const Row expected[] = {
      {u"Andorra"_s, u"AD"_s, 24, u"EUR"_s, u"Euro"_s, u"AD1200012030200359100100"_s},
      {u"Belgien"_s, u"BE"_s, 16, u"EUR"_s, u"Euro"_s, u"BE68539007547034"_s},
      {u"Bosnien und Herzegowina"_s, u"BA"_s, 20, u"BAM"_s, u"Konvertible Mark"_s, u"BA391290079401028494"_s},
      {u"Bulgarien"_s, u"BG"_s, 22, u"BGN"_s, u"Bulgarische Lew"_s, u"BG80BNBG96611020345678"_s},
      {u"Dänemark"_s, u"DK"_s, 18, u"DKK"_s, u"Dänische Krone"_s, u"DK5000400440116243"_s},
      {u"Deutschland"_s, u"DE"_s, 22, u"EUR"_s, u"Euro"_s, u"DE89370400440532013000"_s},
      {u"Estland"_s, u"EE"_s, 20, u"EEK"_s, u"Estische Krone"_s, u"EE382200221020145685"_s},
      {u"Färöer"_s, u"FO"_s, 18, u"DKK"_s, u"Dänische Krone"_s, u"FO6264600001631634"_s},
      {u"Finnland"_s, u"FI"_s, 18, u"EUR"_s, u"Euro"_s, u"FI2112345600000785"_s},
      {u"Frankreich"_s, u"FR"_s, 27, u"EUR"_s, u"Euro"_s, u"FR1420041010050500013M02606"_s},
      {u"Gibraltar"_s, u"GI"_s, 23, u"GIP"_s, u"Gibraltar-Pfund"_s, u"GI75NWBK000000007099453"_s},
      {u"Griechenland"_s, u"GR"_s, 27, u"EUR"_s, u"Euro"_s, u"GR1601101250000000012300695"_s},
      {u"Grönland"_s, u"GL"_s, 18, u"DKK"_s, u"Dänische Krone"_s, u"GL8964710001000206"_s},
      {u"Irland"_s, u"IE"_s, 22, u"EUR"_s, u"Euro"_s, u"IE29AIBK93115212345678"_s},
      {u"Island"_s, u"IS"_s, 26, u"ISK"_s, u"Isländische Krone"_s, u"IS140159260076545510730339"_s},
      {u"Israel"_s, u"IL"_s, 23, u"ILS"_s, u"Schekel"_s, u"IL620108000000099999999"_s},
      {u"Italien"_s, u"IT"_s, 27, u"EUR"_s, u"Euro"_s, u"IT60X0542811101000000123456"_s},
      {u"Kroatien"_s, u"HR"_s, 21, u"HRK"_s, u"Kuna"_s, u"HR1210010051863000160"_s},
      {u"Lettland"_s, u"LV"_s, 21, u"LVL"_s, u"Lats"_s, u"LV80BANK0000435195001"_s},
      {u"Liechtenstein"_s, u"LI"_s, 21, u"CHF"_s, u"Schweizer Franken"_s, u"LI21088100002324013AA"_s},
      {u"Litauen"_s, u"LT"_s, 20, u"LTL"_s, u"Litas"_s, u"LT121000011101001000"_s},
      {u"Luxemburg"_s, u"LU"_s, 20, u"EUR"_s, u"Euro"_s, u"LU280019400644750000"_s},
      {u"Malta"_s, u"MT"_s, 31, u"EUR"_s, u"Euro"_s, u"MT84MALT011000012345MTLCAST001S"_s},
      {u"Marokko"_s, u"MA"_s, 24, u"MAD"_s, u"Dirham"_s, u"MA8301151900000120500053"_s},  // no registry example of this length: made-up account, computed check digits
      {u"Mazedonien"_s, u"MK"_s, 19, u"MKD"_s, u"Mazedonischer Denar"_s, u"MK07250120000058984"_s},
      {u"Monaco"_s, u"MC"_s, 27, u"EUR"_s, u"Euro"_s, u"MC5811222000010123456789030"_s},
      {u"Niederlande"_s, u"NL"_s, 18, u"EUR"_s, u"Euro"_s, u"NL91ABNA0417164300"_s},
      {u"Norwegen"_s, u"NO"_s, 15, u"NOK"_s, u"Norwegische Krone"_s, u"NO9386011117947"_s},
      {u"Österreich"_s, u"AT"_s, 20, u"EUR"_s, u"Euro"_s, u"AT611904300234573201"_s},
      {u"Polen"_s, u"PL"_s, 28, u"PLN"_s, u"Złoty"_s, u"PL61109010140000071219812874"_s},
      {u"Portugal"_s, u"PT"_s, 25, u"EUR"_s, u"Euro"_s, u"PT50000201231234567890154"_s},
      {u"Rumänien"_s, u"RO"_s, 24, u"RON"_s, u"Leu"_s, u"RO49AAAA1B31007593840000"_s},
      {u"San Marino"_s, u"SM"_s, 27, u"EUR"_s, u"Euro"_s, u"SM86U0322509800000000270100"_s},
      {u"Schweden"_s, u"SE"_s, 24, u"SEK"_s, u"Schwedische Krone"_s, u"SE4550000000058398257466"_s},
      {u"Schweiz"_s, u"CH"_s, 21, u"CHF"_s, u"Schweizer Franken"_s, u"CH9300762011623852957"_s},
      {u"Serbien"_s, u"RS"_s, 22, u"RSD"_s, u"Serbischer Dinar"_s, u"RS35260005601001611379"_s},
      {u"Slowakei"_s, u"SK"_s, 24, u"SKK"_s, u"Slowakische Krone"_s, u"SK3112000000198742637541"_s},
      {u"Slowenien"_s, u"SI"_s, 19, u"EUR"_s, u"Euro"_s, u"SI56263300012039086"_s},
      {u"Spanien"_s, u"ES"_s, 24, u"EUR"_s, u"Euro"_s, u"ES9121000418450200051332"_s},
      {u"Tschechien"_s, u"CZ"_s, 24, u"CZK"_s, u"Tschechische Krone"_s, u"CZ6508000000192000145399"_s},
      {u"Tunesien"_s, u"TN"_s, 24, u"TND"_s, u"Tunesischer Dinar"_s, u"TN5910006035183598478831"_s},
      {u"Ungarn"_s, u"HU"_s, 28, u"HUF"_s, u"Forint"_s, u"HU42117730161111101800000000"_s},
      {u"Vereinigtes Königreich"_s, u"GB"_s, 22, u"GBP"_s, u"Pfund Sterling"_s, u"GB29NWBK60161331926819"_s},
      {u"Zypern"_s, u"CY"_s, 28, u"EUR"_s, u"Euro"_s, u"CY17002001280000001200527600"_s},
      {u"Vereinigte Staaten"_s, u"US"_s, 0, u"USD"_s, u"US-Dollar"_s, u""_s},
  };
  // ASSERT rather than EXPECT, since the loop indexes both lists and would read past the end of a
  // shorter table. The rows are compared by position, so the order of the table counts too.
  ASSERT_EQ(IbanBicCountries.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    const Row& e = expected[i];
    const TIbanBicData& row = IbanBicCountries[i];
    // Adds the country code to the failures of this row, which would otherwise all point to the
    // same lines.
    SCOPED_TRACE(e.code.toStdString());
    EXPECT_EQ(row.CountryName, e.name);
    EXPECT_EQ(row.CountryCode, e.code);
    EXPECT_EQ(row.IbanLength, e.length);
    EXPECT_EQ(row.IsoCode, e.code);
    EXPECT_EQ(row.CurrencyCode, e.currency);
    EXPECT_EQ(row.CurrencyName, e.currencyName);
    if (e.length == 0) {
      // Right check digits do not make an IBAN of a country without IBANs.
      EXPECT_FALSE(IsIBANValid(GenerateIBAN(e.code, QString(), QString(), u"SVBKUS6S3300958879"_s)));
      continue;
    }
    // The example ties the length in the table to a real IBAN, so a wrong number can't pass just
    // because both lists repeat it.
    EXPECT_EQ(e.example.size(), row.IbanLength);
    EXPECT_TRUE(IsIBANValid(e.example));
  }
}

TEST(IbanBicLibTest, FindIbanBicDataIgnoresCaseAndLeavesTheRecordWhenNotFound) {
  TIbanBicData data;
  FindIbanBicData(u"at"_s, data);
  EXPECT_EQ(data.CountryName, u"Österreich"_s);
  EXPECT_EQ(data.IbanLength, 20);

  TIbanBicData untouched;
  // The marker shows that a failed search leaves the record alone instead of clearing it. The
  // function returns nothing, so a caller sees a miss only by a field that stayed as it was.
  untouched.CountryName = u"unchanged"_s;
  FindIbanBicData(u"TR"_s, untouched);
  EXPECT_EQ(untouched.CountryName, u"unchanged"_s);
  EXPECT_TRUE(untouched.CountryCode.isEmpty());
}

TEST(IbanBicLibTest, IsIBANValid) {
  struct Case {
    QString iban;
    bool valid;
  };
  // Blanks are dropped and lower case is accepted before the length is compared with the table.
  // The US row has correct check digits and fails only through the table. A country that isn't in
  // the table, such as TR or MU, isn't refused for that.
  const Case cases[] = {
      {kExample, true},
      {u"DE06 1234 5678 0000 0000 05"_s, true},
      {u"de06123456780000000005"_s, true},
      {u"DE07123456780000000005"_s, false},  // one digit changed: check digits
      {u"DE06123456780000000006"_s, false},  // one digit changed: account
      {u"DE06123456780000000050"_s, false},
      {u"DE0612345678000000005"_s, false},   // 21 characters for a 22-character country
      {u"GB29NWBK60161331926819"_s, true},
      {u"AT611904300234573201"_s, true},
      {u"BE68539007547034"_s, true},
      {u"US64SVBKUS6S3300958879"_s, false},  // the table says: no IBAN in the US
      {u"TR330006100519786457841326"_s, true},  // not in the table: bounds and mod 97 only
      {u"MU17BOMM0101101030300200000MUR"_s, true},
      {u"TR330006100519786457841327"_s, false},
      {u"DE06"_s, false},                       // 4 characters
      {u"DE06 1234 5678 0000 0000 0500 0000 0000 0"_s, false},  // 35 without blanks
      {QString(), false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsIBANValid(c.iban), c.valid) << c.iban.toStdString();

  // Any one digit changed, check digits included, makes the example invalid.
  for (qsizetype i = 2; i < kExample.size(); ++i) {
    for (char16_t digit = u'0'; digit <= u'9'; ++digit) {
      if (kExample[i] == QChar(digit)) continue;
      QString changed = kExample;
      changed[i] = QChar(digit);
      EXPECT_FALSE(IsIBANValid(changed)) << changed.toStdString();
    }
  }
}

TEST(IbanBicLibTest, AnythingButLettersAndDigitsMakesAnIbanInvalid) {
  // Each would pass the check digits of DE95 1234 5678 0000 0000 0, which
  // leave the character out, and split into a bank code holding it.
  for (const QString& odd : {u"-"_s, u"."_s, u"/"_s, u"_"_s, u"\t"_s, u"\u00A0"_s, u"\u00E9"_s, u"\u0660"_s}) {
    const QString iban = u"DE95"_s + odd + u"12345678000000000"_s;
    EXPECT_FALSE(IsIBANValid(iban)) << iban.toStdString();
    QString country = u"x"_s, bank = u"x"_s, account = u"x"_s;
    SplitIBAN(iban, country, bank, account);
    EXPECT_TRUE(country.isEmpty() && bank.isEmpty() && account.isEmpty()) << bank.toStdString();
  }
}

TEST(IbanBicLibTest, GenerateIBAN) {
  struct Case {
    QString country, bankCode, account, bban, expected;
  };
  // An empty country means DE, and the account is padded with zeros to 10 digits, so 5 becomes
  // 0000000005. With 00 as check digits the example leaves 92, and 98 - 92 = 6 is written as 06. A
  // country that isn't two letters long, a bank code of 7 digits or an account of 11 gives an
  // empty result. If a BBAN is given, bank code and account are ignored.
  const Case cases[] = {
      {u"DE"_s, u"12345678"_s, u"5"_s, QString(), kExample},  // check digits below 10 keep their zero
      {QString(), u"12345678"_s, u"5"_s, QString(), kExample},
      {u"de"_s, u"12345678"_s, u"5"_s, QString(), kExample},
      {u"D"_s, u"12345678"_s, u"5"_s, QString(), QString()},
      {u"DEU"_s, u"12345678"_s, u"5"_s, QString(), QString()},
      {u"DE"_s, u"1234567"_s, u"5"_s, QString(), QString()},
      {u"DE"_s, u"12345678"_s, u"12345678901"_s, QString(), QString()},
      {u"DE"_s, u"12345678"_s, u"5"_s, u"123"_s, QString()},
      {u"AT"_s, u"ignored"_s, u"ignored"_s, u"1904300234573201"_s, u"AT611904300234573201"_s},
      {u"GB"_s, QString(), QString(), u"NWBK60161331926819"_s, u"GB29NWBK60161331926819"_s},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GenerateIBAN(c.country, c.bankCode, c.account, c.bban), c.expected)
        << c.country.toStdString() << " " << c.bankCode.toStdString() << " " << c.account.toStdString();
  }

  // Empty parts are filled with zeros instead of being refused. What remains is 131400, which
  // leaves 62, so the check digits are 98 - 62 = 36.
  const QString zeros = GenerateIBAN(u"DE"_s, QString(), QString(), QString());
  ASSERT_EQ(zeros.size(), 22);
  EXPECT_TRUE(zeros.startsWith(u"DE"_s));
  // Skips the country and the check digits; the 18 zeros are 8 for the bank code and 10 for the
  // account.
  EXPECT_EQ(zeros.mid(4), QString(18, u'0'));
  EXPECT_TRUE(IsIBANValid(zeros));
  EXPECT_TRUE(IsIBANValid(kExample));
}

TEST(IbanBicLibTest, ModuloAndDigits) {
  // a becomes 10 and z becomes 35, digits stay, and the hyphen, the blank and the accented letter
  // are left out.
  EXPECT_EQ(IbanToDigits(u"az-09 é"_s), u"1035" "09"_s);
  // Upper-casing the whole text first would turn ß into SS and give 28281.
  EXPECT_EQ(IbanToDigits(u"ß1"_s), u"1"_s);
  EXPECT_EQ(IbanModulo97(u"96"_s), 96);
  EXPECT_EQ(IbanModulo97(u"97"_s), 0);
  // 30 digits don't fit into a 64-bit integer, so the remainder has to be worked out piece by
  // piece.
  EXPECT_EQ(IbanModulo97(u"123456789012345678901234567890"_s), 52);  // checked with big integers
  // Text that isn't all digits gives 0, like an empty one. A valid IBAN needs the remainder 1, so
  // 0 can't be mistaken for success.
  EXPECT_EQ(IbanModulo97(u"12x"_s), 0);
  EXPECT_EQ(IbanModulo97(QString()), 0);
}

TEST(IbanBicLibTest, FormatIBAN) {
  EXPECT_EQ(FormatIBAN(kExample), u"DE06 1234 5678 0000 0000 05"_s);
  // A blank follows each full group of four, including the last: 16 characters end in a blank,
  // while the 22 of the example end in a group of two without one.
  EXPECT_EQ(FormatIBAN(u"BE68539007547034"_s), u"BE68 5390 0754 7034 "_s);
  EXPECT_EQ(FormatIBAN(QString()), QString());
}

TEST(IbanBicLibTest, SplitIBAN) {
  QString country = u"x"_s, bank = u"x"_s, account = u"x"_s;
  SplitIBAN(kExample, country, bank, account);
  EXPECT_EQ(country, u"DE"_s);
  EXPECT_EQ(bank, u"12345678"_s);
  EXPECT_EQ(account, u"0000000005"_s);

  // The blanks are removed before the text is cut; otherwise the bank code would start with one.
  SplitIBAN(u"DE06 1234 5678 0000 0000 05"_s, country, bank, account);
  EXPECT_EQ(bank, u"12345678"_s);
  EXPECT_EQ(account, u"0000000005"_s);

  SplitIBAN(u"de06123456780000000005"_s, country, bank, account);  // "DE" is compared with case
  // Still a valid IBAN, so the country is returned as it was written, but bank code and account
  // are only cut out for "DE" in capitals.
  EXPECT_EQ(country, u"de"_s);
  EXPECT_TRUE(bank.isEmpty());
  EXPECT_TRUE(account.isEmpty());

  SplitIBAN(u"AT611904300234573201"_s, country, bank, account);
  EXPECT_EQ(country, u"AT"_s);
  EXPECT_TRUE(bank.isEmpty());

  // The wrong check digit clears all three values, including the "AT" left by the call before, so
  // no old result can be taken for a new one.
  SplitIBAN(u"DE07123456780000000005"_s, country, bank, account);
  EXPECT_TRUE(country.isEmpty());
  EXPECT_TRUE(bank.isEmpty());
  EXPECT_TRUE(account.isEmpty());
}

TEST(IbanBicLibTest, IsBICValid) {
  struct Case {
    QString bic;
    bool valid;
  };
  const Case cases[] = {
      {u"TESTDEFF"_s, true},   {u"TESTDEFF500"_s, true}, {u"testdeff"_s, true},
      {u"testdeff500"_s, true}, {u"TESTDEFFX"_s, false},  {u"TESTDEFF50"_s, false},
      {u"TESTDE1F"_s, false},  {u"TESTDEFO"_s, false},   {u"TESTDE2F"_s, true},
      {u"TEST12FF"_s, false},  {u"1TESTDEFF12"_s, false},  // the whole text must be a BIC
      {u"TESTDEFF5_0"_s, false}, {u"TEſTDEFF"_s, false}, {u"TESTDEF\u212A"_s, false},
      {u"TESTDEFo"_s, false},  {u"TESTDEF0"_s, true},   {u"TESTDE9F"_s, true},   {u"TESTDEFFx5z"_s, true},
      {u"TESTD-FF"_s, false},
      {QString(), false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsBICValid(c.bic), c.valid) << c.bic.toStdString();
}

// Account numbers may have 2 to 10 characters and bank codes need exactly 8. For bank codes only
// the length counts: "abc defg" passes with letters and a blank.
TEST(IbanBicLibTest, AccountNumberAndBankCodeLengths) {
  EXPECT_TRUE(IsAccountNoValid(u"12"_s));
  EXPECT_TRUE(IsAccountNoValid(u"1234567890"_s));
  EXPECT_FALSE(IsAccountNoValid(u"1"_s));
  EXPECT_FALSE(IsAccountNoValid(u"12345678901"_s));
  EXPECT_TRUE(IsBankCodeValid(u"12345678"_s));
  EXPECT_TRUE(IsBankCodeValid(u"abc defg"_s));
  EXPECT_FALSE(IsBankCodeValid(u"1234567"_s));
}

}  // namespace

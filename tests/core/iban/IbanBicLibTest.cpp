#include "core/iban/IbanBicLib.h"

#include <gtest/gtest.h>

#include <set>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kExample = u"DE06123456780000000005"_s;

TEST(IbanBicLibTest, CountryTableHasItsRowsInTableOrder) {
  ASSERT_EQ(IbanBicCountries.size(), 45u);
  EXPECT_EQ(IbanBicCountries.front().CountryCode, u"AD"_s);
  EXPECT_EQ(IbanBicCountries[5].CountryName, u"Deutschland"_s);
  EXPECT_EQ(IbanBicCountries[5].IbanLength, 22);
  EXPECT_EQ(IbanBicCountries[29].CountryName, u"Polen"_s);
  EXPECT_EQ(IbanBicCountries[29].CurrencyName, u"Złoty"_s);
  EXPECT_EQ(IbanBicCountries[42].CountryName, u"Vereinigtes Königreich"_s);
  EXPECT_EQ(IbanBicCountries.back().CountryCode, u"US"_s);
  EXPECT_EQ(IbanBicCountries.back().IbanLength, 0);
  std::set<QString> codes;
  for (const TIbanBicData& row : IbanBicCountries) {
    EXPECT_EQ(row.IsoCode, row.CountryCode);
    EXPECT_EQ(row.CurrencyCode.size(), 3);
    codes.insert(row.CountryCode);
  }
  EXPECT_EQ(codes.size(), 45u);
}

TEST(IbanBicLibTest, FindIbanBicDataIgnoresCaseAndLeavesTheRecordWhenNotFound) {
  TIbanBicData data;
  FindIbanBicData(u"at"_s, data);
  EXPECT_EQ(data.CountryName, u"Österreich"_s);
  EXPECT_EQ(data.IbanLength, 20);

  TIbanBicData untouched;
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

TEST(IbanBicLibTest, GenerateIBAN) {
  struct Case {
    QString country, bankCode, account, bban, expected;
  };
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

  const QString zeros = GenerateIBAN(u"DE"_s, QString(), QString(), QString());
  ASSERT_EQ(zeros.size(), 22);
  EXPECT_TRUE(zeros.startsWith(u"DE"_s));
  EXPECT_EQ(zeros.mid(4), QString(18, u'0'));
  EXPECT_TRUE(IsIBANValid(zeros));
  EXPECT_TRUE(IsIBANValid(kExample));
}

TEST(IbanBicLibTest, ModuloAndDigits) {
  EXPECT_EQ(IbanToDigits(u"az-09 é"_s), u"1035" "09"_s);
  EXPECT_EQ(IbanToDigits(u"ß1"_s), u"1"_s);
  EXPECT_EQ(IbanModulo97(u"96"_s), 96);
  EXPECT_EQ(IbanModulo97(u"97"_s), 0);
  EXPECT_EQ(IbanModulo97(u"123456789012345678901234567890"_s), 52);  // checked with big integers
  EXPECT_EQ(IbanModulo97(u"12x"_s), 0);
  EXPECT_EQ(IbanModulo97(QString()), 0);
}

TEST(IbanBicLibTest, FormatIBAN) {
  EXPECT_EQ(FormatIBAN(kExample), u"DE06 1234 5678 0000 0000 05"_s);
  EXPECT_EQ(FormatIBAN(u"BE68539007547034"_s), u"BE68 5390 0754 7034 "_s);
  EXPECT_EQ(FormatIBAN(QString()), QString());
}

TEST(IbanBicLibTest, SplitIBAN) {
  QString country = u"x"_s, bank = u"x"_s, account = u"x"_s;
  SplitIBAN(kExample, country, bank, account);
  EXPECT_EQ(country, u"DE"_s);
  EXPECT_EQ(bank, u"12345678"_s);
  EXPECT_EQ(account, u"0000000005"_s);

  SplitIBAN(u"DE06 1234 5678 0000 0000 05"_s, country, bank, account);
  EXPECT_EQ(bank, u"12345678"_s);
  EXPECT_EQ(account, u"0000000005"_s);

  SplitIBAN(u"de06123456780000000005"_s, country, bank, account);  // "DE" is compared with case
  EXPECT_EQ(country, u"de"_s);
  EXPECT_TRUE(bank.isEmpty());
  EXPECT_TRUE(account.isEmpty());

  SplitIBAN(u"AT611904300234573201"_s, country, bank, account);
  EXPECT_EQ(country, u"AT"_s);
  EXPECT_TRUE(bank.isEmpty());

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
      {QString(), false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsBICValid(c.bic), c.valid) << c.bic.toStdString();
}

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

/*
 * Checks the Country table against IbanBicCountries, the library's list it is filled from. A
 * country's ID is its position in that list plus one, and the lookups, loads and debug text are
 * all compared on that basis. The tests use the list's own entries where they can, so most
 * expectations follow the library rather than fixed text.
 */
#include "core/data/CountryInfo.h"

#include "core/database/DatabaseTestSupport.h"
#include "core/iban/IbanBicLib.h"

#include <gtest/gtest.h>

namespace {

class CountryInfoTest : public dbtest::PrimaryDatabaseTest {
 protected:
  void SetUp() override {
    PrimaryDatabaseTest::SetUp();
    db = openPrimary();
  }
  TVantoConnection* db = nullptr;
};

TEST_F(CountryInfoTest, TheTableHoldsTheLibrarysCountriesInItsOrder) {
  const QStringList codes = SelectAsStrings(db, QStringLiteral("ctyCode"), QStringLiteral("Country"));
  ASSERT_EQ(codes.size(), int(IbanBicCountries.size()));
  for (size_t i = 0; i < IbanBicCountries.size(); ++i) {
    EXPECT_EQ(codes[int(i)], IbanBicCountries[i].CountryCode);
    // IDs start at 1 while the list starts at 0, so entry 0 has ID 1 and entry 44 has ID 45.
    EXPECT_EQ(TCountryData::GetCountryIdByCode(IbanBicCountries[i].CountryCode), int(i) + 1);
  }
  // Filling a table that is already full must add nothing; the count stays at 45.
  TCountryData::InsertCountriesToDB();
  EXPECT_EQ(GetRecordCount(db, QStringLiteral("Country")), 45);
}

TEST_F(CountryInfoTest, LookupsByCodeAndName) {
  const TIbanBicData& second = IbanBicCountries[1];
  EXPECT_EQ(TCountryData::GetCountryIdByCode(second.CountryCode.toLower()), 2);
  // An unknown code falls back to the first country, whereas an unknown name gives 0, so callers
  // can't test both results the same way.
  EXPECT_EQ(TCountryData::GetCountryIdByCode(QStringLiteral("XX")), 1);
  EXPECT_EQ(TCountryData::GetCountryIdByName(second.CountryName.toUpper()), 2);
  // Names compare without case for every letter, and never as patterns.
  const int denmark = TCountryData::GetCountryIdByCode(QStringLiteral("DK"));
  const int germany = TCountryData::GetCountryIdByCode(QStringLiteral("DE"));
  // ID 1 is also the answer for an unknown code, so only a larger one proves that DK was really
  // found.
  ASSERT_GT(denmark, 1);
  const struct {
    const char* name;
    int id;
  } names[] = {{"DÄNEMARK", denmark}, {"dänemark", denmark}, {"deutschland", germany}, {"Danemark", 0}, {"%", 0},
               {"D_utschland", 0},    {"Deutsch%", 0},       {"Atlantis", 0},          {"O'Land", 0}};
  for (const auto& n : names) EXPECT_EQ(TCountryData::GetCountryIdByName(QString::fromUtf8(n.name)), n.id) << n.name;

  const auto unknown = TCountryData::GetCountry(QStringLiteral("XX"));
  EXPECT_EQ(unknown->ID(), 1);
  EXPECT_EQ(unknown->Code(), IbanBicCountries[0].CountryCode);

  const auto country = TCountryData::GetCountry(second.CountryCode);
  EXPECT_EQ(country->CountryName(), second.CountryName);
  EXPECT_EQ(country->Name(), second.CountryName);
  // The pattern is still empty here, and the name appears twice because Name and CountryName
  // return the same text.
  EXPECT_EQ(country->GetDebugData(),
            QStringLiteral("-- Country Data -- ID: 2\r\nName: %1\r\nCountry: %1\r\nCode: %2\r\n"
                           "Pattern: \r\n")
                .arg(second.CountryName, second.CountryCode));
}

TEST_F(CountryInfoTest, CurrenciesAreListedOnceAndSorted) {
  // The currencies of the 45 countries, EUR, DKK and CHF among them for several.
  EXPECT_EQ(TCountryData::GetAvailableCurrenciesAsCSV(),
            QStringLiteral("BAM,BGN,CHF,CZK,DKK,EEK,EUR,GBP,GIP,HRK,HUF,ILS,ISK,LTL,LVL,MAD,MKD,NOK,PLN,RON,RSD,SEK,"
                           "SKK,TND,USD"));
}

TEST_F(CountryInfoTest, SavingACountryWritesItsRealColumns) {
  TCountryData country;
  country.Load(2);
  country.SetPattern(QStringLiteral("^[A-Z]{2}$"));
  country.Save();
  TCountryData reloaded;
  // Reads into a second object, so the values must come from the table and not from the memory of
  // the one that saved them.
  reloaded.Load(2);
  EXPECT_EQ(reloaded.Pattern(), QStringLiteral("^[A-Z]{2}$"));
  EXPECT_EQ(reloaded.CountryName(), IbanBicCountries[1].CountryName);
  reloaded.Clear();
  EXPECT_TRUE(reloaded.CountryName().isEmpty());
  EXPECT_TRUE(reloaded.Code().isEmpty());
}

}  // namespace

/*
 * Feeds pasted payment texts to ParseDataString and compares the order's fields with what each
 * text should give. A table of cases drives the first test: an order is filled with known old
 * values, the text is parsed, and the fields named by the case are checked. Because the old values
 * are known, a case can show that a field was kept as well as that it was replaced. Expected
 * countries are looked up in the fixture's database, so the Country table must be filled. The
 * second test fixes the longest text that is still parsed.
 */
#include "core/data/TransactionTestSupport.h"

#include <optional>

using ordertest::TransactionTest;

namespace {

// Starts with a line break so that it can follow a label line directly. The cases append it
// because a text without a BIC is refused as a whole.
const char* const kBankDetails = "\r\nIBAN: DE06123456780000000005\r\nBIC: TESTDEFFXXX\r\n";

// An unset optional means that the case says nothing about the field, not that the field must be
// empty.
struct Expected {
  bool result = true;
  std::optional<QString> name1 = {}, name2 = {}, iban = {}, bic = {}, address1 = {}, address2 = {}, purpose1 = {},
                         purpose2 = {}, currency = {};
  std::optional<const char*> amount = {};       // C-locale text
  std::optional<const char*> countryCode = {};  // of the country row chosen
};

// Decodes as UTF-8, which the umlauts in names and countries need.
QString u(const char* text) { return QString::fromUtf8(text); }

TEST_F(TransactionTest, PastedBankDetailsFillTheOrder) {
  // Fifty letters: the first 35, up to the small i, are expected in name 1 and the other 15, from
  // j to x, in name 2.
  const QString fifty = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwx");
  const struct {
    const char* label;
    QString text;
    Expected expected;
  } cases[] = {
      {"no BIC", u("IBAN: DE06123456780000000005\r\nName: Meier\r\nBetrag: 5"), {.result = false}},
      {"IBAN in groups of four", u("BIC: TESTDEFFXXX\r\nIBAN: DE06 1234 5678 0000 0000 05\r\nName: Meier"),
       {.result = false}},
      {"complete invoice",
       u("Kontoinhaber: Beispiel GmbH\r\nIBAN: DE06123456780000000005\r\nBIC: TESTDEFFXXX\r\n"
         "Betrag: 1234,56 EUR\r\nVerwendungszweck: Rechnung 4711\r\n"),
       {.name1 = u("BEISPIEL GMBH"), .iban = u("DE06123456780000000005"), .bic = u("TESTDEFFXXX"),
        .purpose1 = u("Rechnung 4711"), .currency = u("EUR"), .amount = "1234.56"}},
      {"grouped BIC", u("IBAN: DE06123456780000000005\r\nSWIFT-BIC: TES TDE FFX XX\r\n"), {.bic = u("TESTDEFFXXX")}},
      {"German grouping with currency", u("Betrag: 1.234,56 EUR") + kBankDetails, {.currency = u("EUR"), .amount = "1234.56"}},
      {"English grouping", u("Betrag: 1,234.56") + kBankDetails, {.currency = u("USD"), .amount = "1234.56"}},
      {"two groups", u("Summe: 1.234.567,89") + kBankDetails, {.amount = "1234567.89"}},
      {"decimal comma", u("Betrag: 1234,56") + kBankDetails, {.amount = "1234.56"}},
      {"decimal point", u("Betrag: 1234.56") + kBankDetails, {.amount = "1234.56"}},
      {"one decimal, no code", u("Summe: 12,5") + kBankDetails, {.currency = u("USD"), .amount = "12.50"}},
      {"locale's group separator before three digits", u("Betrag: 1.234") + kBankDetails, {.amount = "1234.00"}},
      {"decimal comma before three digits", u("Betrag: 1,234") + kBankDetails, {.amount = "1.234"}},
      {"whole amount at a line end", u("Betrag: 50") + kBankDetails, {.currency = u("USD"), .amount = "50.00"}},
      {"code straight after the amount", u("Betrag: 1234EUR") + kBankDetails, {.currency = u("EUR"), .amount = "1234.00"}},
      {"commas only", u("Betrag: 1,2,3 CHF") + kBankDetails, {.currency = u("USD"), .amount = "7.00"}},
      {"more than four decimals", u("Betrag: 1,23456") + kBankDetails, {.amount = "7.00"}},
      {"long name over two lines", u("Name: ") + fifty + kBankDetails,
       {.name1 = fifty.left(35).toUpper(), .name2 = fifty.mid(35).toUpper()}},
      {"umlauts stay as typed", u("Name: Jörg Müller") + kBankDetails, {.name1 = u("JöRG MüLLER")}},
      {"label at a line end", u("Name:\r\nVerwendungszweck:   \r\n") + kBankDetails,
       {.name1 = u("Alt"), .purpose1 = u("alt")}},
      {"numbered purpose", u("Verwendungszweck 2: Miete") + kBankDetails,
       {.purpose1 = u("2: Miete"), .purpose2 = u("Miete")}},
      {"city and country", u("Ort: Wien\r\nLand: \u00d6STERREICH") + kBankDetails,
       {.address1 = u("WIEN"), .countryCode = "AT"}},
      {"country as a pattern", u("Land: %reich") + kBankDetails, {.countryCode = "DE"}},
      {"control characters and a NUL in the country", u("Land: \u00d6STER") + QChar(0) + u("REICH\x01\x7f") + kBankDetails,
       {.countryCode = "AT"}},
      {"a NUL in an unknown country", u("Land: X") + QChar(0) + u("'Y") + kBankDetails, {.countryCode = "DE"}},
      {"a tab between words is a blank", u("Name: Max\tMuster\x1b") + kBankDetails, {.name1 = u("MAX MUSTER")}},
      {"land inside a word", u("Adresse: Hauptstr. 1\r\nDeutschland") + kBankDetails,
       {.address1 = u("HAUPTSTR. 1"), .countryCode = "DE"}},
  };
  // An order holds the ctyID of its country, so an expected code is turned into the row's ID
  // before comparing.
  const auto countryId = [&](const char* code) {
    return QueryInteger(db, QStringLiteral("SELECT ctyID FROM Country WHERE ctyCode = '") + u(code) + '\'', -1);
  };
  for (const auto& c : cases) {
    TTransactionData order;
    // Old values that tell kept from replaced: after "Betrag: 1,2,3 CHF" the amount is still 7.00
    // and the currency still USD, so the code behind an unreadable amount is not taken either.
    order.SetRecipientName1(QStringLiteral("Alt"));
    order.traPurpose1 = QStringLiteral("alt");
    order.traAmount = Currency::fromUnits(7);
    order.traCurrency = QStringLiteral("USD");
    // Starting from DE, a result of AT proves a change. For "%reich" the unchanged DE shows that
    // the percent sign did not work as a wildcard, which would have matched Österreich.
    order.SetCountryCode(countryId("DE"));
    EXPECT_EQ(order.ParseDataString(c.text), c.expected.result) << c.label;
    const Expected& e = c.expected;
    // A refused text must not leave the order half filled: "Name: Meier" stands in both refused
    // texts, yet the old name has to survive.
    if (!e.result) {
      EXPECT_EQ(order.traRecipientName1, QStringLiteral("Alt")) << c.label;
      EXPECT_EQ(order.traAmount, Currency::fromUnits(7)) << c.label;
      continue;
    }
    const auto check = [&](const std::optional<QString>& expected, const QString& actual, const char* field) {
      if (expected) {
        EXPECT_EQ(actual, *expected) << c.label << ": " << field;
      }
    };
    check(e.name1, order.traRecipientName1, "name 1");
    // The display name is held to the first name line alone, also in the fifty-letter case where a
    // second line exists.
    check(e.name1, order.Name(), "display name");
    check(e.name2, order.traRecipientName2, "name 2");
    check(e.iban, order.traIBAN, "IBAN");
    check(e.bic, order.traBIC, "BIC");
    check(e.address1, order.traAddress1, "address 1");
    check(e.address2, order.traAddress2, "address 2");
    check(e.purpose1, order.GetPurposeLine(1), "purpose 1");
    check(e.purpose2, order.GetPurposeLine(2), "purpose 2");
    check(e.currency, order.traCurrency, "currency");
    if (e.amount) {
      // The expected text must be one that Currency::parse accepts, since its result is
      // dereferenced at once.
      EXPECT_EQ(order.traAmount, *Currency::parse(QString::fromLatin1(*e.amount))) << c.label;
    }
    if (e.countryCode) {
      EXPECT_EQ(order.traCountryCode, countryId(*e.countryCode)) << c.label;
    }
  }
}

TEST_F(TransactionTest, PastedTextOver64KiBIsNotParsed) {
  const QString details = QStringLiteral("Name: Meier") + QString::fromUtf8(kBankDetails);
  TTransactionData order;
  // The details take 61 characters, so 65475 blanks bring the text to exactly 65536, which is
  // still accepted.
  EXPECT_TRUE(order.ParseDataString(details + QString(64 * 1024 - details.size(), QLatin1Char(' '))));
  TTransactionData untouched;
  // One blank more makes 65537 characters. A fresh order is used so that the empty fields below
  // prove that nothing was filled in.
  EXPECT_FALSE(untouched.ParseDataString(details + QString(64 * 1024 - details.size() + 1, QLatin1Char(' '))));
  EXPECT_TRUE(untouched.traRecipientName1.isEmpty());
  EXPECT_TRUE(untouched.traIBAN.isEmpty());
}

}  // namespace

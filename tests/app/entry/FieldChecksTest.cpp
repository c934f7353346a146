/*
 * Runs the checks behind the entry fields on plain texts, with no window involved. Each test walks
 * a table of independent rows and compares the verdict's state, its hint and, for IBANs, the text
 * that is to replace the typed one. State 1 is valid, 2 is incomplete, 4 is an error and a default
 * verdict passes no judgement. CheckIBAN may also return nothing, which leaves the field as it
 * was.
 */
#include "app/entry/BaseTraFrame.h"

#include "common/support/Currency.h"
#include "core/data/TransactionInfo.h"

#include <gtest/gtest.h>

namespace {

// Turns a verdict into one line, so that a single comparison covers all its parts and a failure
// can be read. No verdict at all and a verdict without a new text come out differently.
std::string show(const std::optional<TFieldVerdict>& v) {
  if (!v) return "unchanged";
  return std::to_string(v->State) + " '" + v->Hint.toStdString() + "' " +
         (v->NewText ? "-> '" + v->NewText->toStdString() + "'" : std::string("(text kept)"));
}

TEST(FieldChecks, Iban) {
  // With DE in front this makes 21 characters, one short of the German 22. Adding "0" reaches the
  // length, so the checksum decides; adding "01" makes 23, which is too long.
  const QString digits19 = QStringLiteral("1234567890123456789");
  const std::optional<TFieldVerdict> unchanged;
  const QString germanLength = kTextIbanCountryLength.arg("Deutschland", "22");
  struct Case {
    QString text;
    std::optional<TFieldVerdict> expected;
  };
  const Case cases[] = {
      {"", TFieldVerdict{4, kTextIbanNotSet, {}}},
      {"   ", TFieldVerdict{4, kTextIbanNotSet, {}}},
      {"D", unchanged},
      {"DE89370400440532013000", TFieldVerdict{1, kTextIbanValidated, "DE89 3704 0044 0532 0130 00"}},
      {"DE89 3704 0044 0532 0130 00", TFieldVerdict{1, kTextIbanValidated, "DE89 3704 0044 0532 0130 00"}},
      {" DE8937 04004405320130 00", TFieldVerdict{1, kTextIbanValidated, "DE89 3704 0044 0532 0130 00"}},
      {"NL91ABNA0417164300", TFieldVerdict{1, kTextIbanValidated, "NL91 ABNA 0417 1643 00"}},
      {"MT84 MALT 0110 0001 2345 MTLC AST0 01S",
       TFieldVerdict{1, kTextIbanValidated, "MT84 MALT 0110 0001 2345 MTLC AST0 01S"}},
      {"DE" + digits19, TFieldVerdict{2, germanLength, {}}},
      // Counted without the blanks a pasted IBAN may begin with.
      {" DE" + digits19, TFieldVerdict{2, germanLength, {}}},
      {"DE 12 34", TFieldVerdict{2, germanLength, {}}},
      {"DE" + digits19 + "0", TFieldVerdict{4, kTextIbanChecksumInvalid, {}}},
      {"DE" + digits19 + "01", TFieldVerdict{4, kTextIbanLengthOfCountry.arg("Deutschland", "22"), {}}},
      {"QQ12345678", TFieldVerdict{}},
      {"US12345678", TFieldVerdict{}},  // a country without IBANs
  };
  for (const Case& c : cases)
    EXPECT_EQ(show(CheckIBAN(c.text)), show(c.expected)) << '"' << c.text.toStdString() << '"';
}

TEST(FieldChecks, BicAndRequiredField) {
  struct Case {
    QString text;
    int state;
    QString hint;
  };
  // Only 8 or 11 characters are complete. Shorter lengths and those between count as unfinished,
  // 12 as an error with the same hint; at the right length the structure decides.
  const Case cases[] = {
      {"", 4, kTextBicRequired},
      {"DEUT", 2, kTextBicLength},
      {"DEUTDEF", 2, kTextBicLength},
      {"DEUTDEFF", 1, kTextBicStructureCorrect},
      {"DEUTDEFF5", 2, kTextBicLength},
      {"DEUTDEFF50", 2, kTextBicLength},
      {"DEUTDEFF500", 1, kTextBicStructureCorrect},
      {"DEUTDEFF5000", 4, kTextBicLength},
      {"12345678", 4, kTextBicIncorrect},
      {"DEUTDE F", 4, kTextBicIncorrect},  // the blank counts
  };
  for (const Case& c : cases) {
    const TFieldVerdict v = CheckBIC(c.text);
    EXPECT_EQ(v.State, c.state) << c.text.toStdString();
    EXPECT_EQ(v.Hint, c.hint) << c.text.toStdString();
    // Unlike the IBAN check, this one never rewrites what was typed.
    EXPECT_FALSE(v.NewText);
  }
  EXPECT_EQ(CheckDataFieldRequired(""), (TFieldVerdict{4, kTextFieldRequired, {}}));
  // A single blank is enough to count as filled in.
  EXPECT_EQ(CheckDataFieldRequired(" "), (TFieldVerdict{1, QString(), {}}));
}

TEST(FieldChecks, AmountInGermanNotation) {
  // Passed in explicitly, so the result does not depend on the default locale of the machine.
  const QLocale german(QLocale::German, QLocale::Germany);
  const QString notAnAmount = QStringLiteral("is not an amount. Please enter an amount such as 1.234,56.");
  const QString decimals = QStringLiteral("has more than 2 decimals. Please enter an amount such as 1.234,56.");
  struct Case {
    QString text;
    bool above50k;
    int state;
    QString hint;
  };
  const Case cases[] = {
      {"", true, 4, kTextAmountMinimum},  // nothing typed counts as 0
      {"0,99", true, 4, kTextAmountMinimum},
      {"0,00", true, 4, kTextAmountMinimum},
      {"12.50", true, 4, "\"12.50\" " + notAnAmount},  // never 1250
      {"1.2.3", true, 4, "\"1.2.3\" " + notAnAmount},
      {"abc", true, 4, "\"abc\" " + notAnAmount},
      {"12,505", true, 4, "\"12,505\" " + decimals},  // never rounded
      {"1,00001", true, 4, "\"1,00001\" " + decimals},
      {"1.000", true, 1, ""},
      {"1", true, 1, ""},
      {"12,5", false, 1, ""},
      {"50000", false, 1, ""},
      {"50.000,01", false, 4, kTextAmountRangeEuStd},
      {"50000,01", true, 1, ""},
      {"999999999,99", true, 1, ""},
      {"999.999.999,99", true, 1, ""},
      {"1.000.000.000", true, 4, kTextAmountRangeLarge},
      {"1000000000", false, 4, kTextAmountRangeEuStd},
      {"-5", true, 4, kTextAmountMinimum},
  };
  for (const Case& c : cases) {
    const TFieldVerdict v = CheckAmount(c.text, c.above50k, german);
    EXPECT_EQ(v.State, c.state) << c.text.toStdString() << (c.above50k ? " large" : "");
    EXPECT_EQ(v.Hint, c.hint) << c.text.toStdString();
  }
  // No value means that the text can't be taken as an amount, while a blank text is a real amount
  // of 0. One decimal is filled up, so 1.234,5 gives 123450 cents; four decimals are refused, not
  // cut.
  EXPECT_EQ(EnteredAmount("12.50", german), std::nullopt);
  EXPECT_EQ(EnteredAmount(" ", german), Currency());
  EXPECT_EQ(EnteredAmount("1.234,5", german), Currency::fromCents(123450));
  EXPECT_EQ(EnteredAmount("0,1234", german), std::nullopt);
}

}  // namespace

/*
 * Checks small text helpers: unique names, joining and trimming, number conversion, filling empty
 * controls, and the pattern list. Most tests walk a table of inputs with expected results, so a
 * new case is one more row. The tests share no state, but the pattern list test drives one object
 * through a chain of changes, and each check there depends on the steps before it.
 */
#include "common/support/VantoUtils.h"

#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(VantoUtilsText, MakeUniqueNameCountsUpTheTrailingNumber) {
  // A name counts up only if it is in this list, so each case below except Fresh has its own entry
  // here, even the empty name.
  const QStringList taken = {QStringLiteral("Order"),    QStringLiteral("order_1"), QStringLiteral("Order9"),
                             QStringLiteral("A007"),     QStringLiteral("A8"),      QStringLiteral("X2147483646"),
                             QStringLiteral("X2147483647"), QStringLiteral("Big99999999999"), QStringLiteral(""),
                             QStringLiteral("Zahl-3")};
  // The hyphen in Zahl-3 is part of the text, not a minus sign: 3 becomes 4, where -3 would have
  // become -2.
  const struct {
    const char* name;
    const char* unique;
  } cases[] = {
      {"Order", "Order_2"},          // Order_1 is taken, whatever its case
      {"Order9", "Order10"},
      {"Fresh", "Fresh"},            // not in the list: unchanged
      {"A007", "A9"},                // leading zeros are lost; A8 is taken
      {"X2147483646", "X2147483647_1"},  // the next number would pass the 32-bit range
      {"Big99999999999", "Big99999999999_1"},  // beyond the range: no number
      {"", "_1"},
      {"Zahl-3", "Zahl-4"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MakeUniqueName(QString::fromUtf8(c.name), taken), QString::fromUtf8(c.unique)) << c.name;
  }
  // With case respected, "order" no longer collides with "Order" and stays as it is.
  EXPECT_EQ(MakeUniqueName(QStringLiteral("order"), taken, Qt::CaseSensitive), QStringLiteral("order"));
}

TEST(VantoUtilsText, SmallTextOperations) {
  // The separator appears only between two non-empty parts.
  const struct {
    QString a, b, sep, joined;
  } joins[] = {{"a", "b", ", ", "a, b"}, {"", "b", ", ", "b"}, {"a", "", ", ", "a"}, {"", "", ", ", ""}};
  for (const auto& j : joins) EXPECT_EQ(JoinNonEmpty(j.a, j.b, j.sep), j.joined);

  // The suffix is removed repeatedly, so "abab" loses "ab" twice and ends empty. An empty suffix
  // must change nothing, as every text ends with it.
  const struct {
    QString s, suffix, result;
  } trailing[] = {{"Wait...", ".", "Wait"}, {"abab", "ab", ""}, {"abc", "", "abc"}, {"abc", "x", "abc"},
                  {"a..b..", "..", "a..b"}};
  for (const auto& t : trailing) EXPECT_EQ(RemoveTrailingString(t.s, t.suffix), t.result) << t.s.toStdString();

  // An empty text stays empty; adding the slash would turn an empty path into the root folder.
  EXPECT_EQ(IncludeTrailingChar(QString(), QLatin1Char('/')), QString());
  EXPECT_EQ(IncludeTrailingChar(QStringLiteral("a/"), QLatin1Char('/')), QStringLiteral("a/"));
  EXPECT_EQ(IncludeTrailingChar(QStringLiteral("a"), QLatin1Char('/')), QStringLiteral("a/"));
  EXPECT_EQ(ChooseText(true, QStringLiteral("yes"), QStringLiteral("no")), QStringLiteral("yes"));
  EXPECT_EQ(ChooseText(false, QStringLiteral("yes"), QStringLiteral("no")), QStringLiteral("no"));

  // The name is what stands before the equals sign. "novalue" has none and gives an empty name,
  // hence the comma at the end.
  EXPECT_EQ(GetNamesAsCommaText({QStringLiteral("Konto=1"), QStringLiteral("Bank Name=x"),
                                 QStringLiteral("a,b=2"), QStringLiteral("say \"hi\"=3"), QStringLiteral("novalue")}),
            QStringLiteral("Konto,\"Bank Name\",\"a,b\",\"say \"\"hi\"\"\","));
  // A single empty name is written as two quotes, which keeps it distinct from the empty list
  // below.
  EXPECT_EQ(GetNamesAsCommaText({QStringLiteral("=x")}), QStringLiteral("\"\""));
  EXPECT_EQ(GetNamesAsCommaText({}), QString());
}

TEST(VantoUtilsText, FloatsAreWrittenWithADotAndReadWithAGivenSeparator) {
  // At most 15 significant digits are kept: 999999999999999 still fits and stays plain, while the
  // 18-digit number is rounded and gets an exponent.
  const struct {
    double x;
    const char* text;
  } floats[] = {{0, "0"},          {0.1, "0.1"},       {-2.5, "-2.5"},       {1234567.25, "1234567.25"},
                {1e20, "1E20"},    {1.5e-7, "1.5E-7"}, {0.00001, "0.00001"}, {123456789012345678.0, "1.23456789012346E17"},
                {1.0 / 3, "0.333333333333333"}, {100, "100"}, {999999999999999.0, "999999999999999"}};
  for (const auto& f : floats) EXPECT_EQ(FloatToTextWithDot(f.x), QString::fromLatin1(f.text)) << f.text;

  // The -1 passed as default marks a failed parse, so no valid row may have that value. Thousands
  // separators are refused: "1.000,5" fails.
  const struct {
    const char* text;
    char separator;
    double value;
  } parses[] = {{" 1,5 ", ',', 1.5}, {"1.5", '.', 1.5},   {"1.5", ',', -1},   {"-2,", ',', -2},
                {",25", ',', 0.25},  {"1e3", '.', 1000},  {"1,5E-1", ',', 0.15}, {"", '.', -1},
                {"abc", '.', -1},    {"1.000,5", ',', -1}, {"+7", '.', 7}};
  for (const auto& p : parses) {
    EXPECT_DOUBLE_EQ(ParseFloat(QString::fromLatin1(p.text), QLatin1Char(p.separator), -1), p.value) << p.text;
  }
}

TEST(VantoUtilsText, SetTextIfEmptyFillsOnlyEmptyControls) {
  QLineEdit edit;
  EXPECT_TRUE(SetTextIfEmpty(&edit, QStringLiteral("first")));
  EXPECT_FALSE(SetTextIfEmpty(&edit, QStringLiteral("second")));
  EXPECT_EQ(edit.text(), QStringLiteral("first"));
  QWidget noText;
  EXPECT_FALSE(SetTextIfEmpty(&noText, QStringLiteral("x")));
  EXPECT_FALSE(SetTextIfEmpty(nullptr, QStringLiteral("x")));
}

TEST(VantoUtilsText, PatternListFlagsFollowEveryChange) {
  TPatterns p;
  EXPECT_TRUE(p.AutoWildcard());
  EXPECT_TRUE(p.MatchesNone());
  EXPECT_FALSE(p.MatchesAll());
  p.SetEmptyPatternsMatchAll(true);  // on an empty list both flags change at once
  EXPECT_TRUE(p.MatchesAll());
  EXPECT_FALSE(p.MatchesNone());
  EXPECT_EQ(p.Add(QString()), -1);  // empty patterns are not added
  EXPECT_EQ(p.Add(QStringLiteral("*.txt")), 0);
  // Entries prepared from the old patterns must not outlive them, so Clear has to empty this cache
  // too.
  p.PreparedCache() << QStringLiteral("prepared");
  EXPECT_FALSE(p.MatchesAll());
  p.Clear();
  EXPECT_TRUE(p.PreparedCache().isEmpty());
  p.Insert(0, QStringLiteral("*"));
  EXPECT_TRUE(p.MatchesAll());

  TPatterns copy;
  // Starts with the opposite setting, so the check below proves that Assign copies the flag.
  copy.SetAutoWildcard(false);
  copy.Assign(p);
  EXPECT_TRUE(copy.AutoWildcard());
  EXPECT_TRUE(copy.EmptyPatternsMatchAll());
  EXPECT_EQ(copy.Strings(), QStringList{QStringLiteral("*")});
  // The copy is now empty and matches all only through the flag it took over from p.
  copy.Delete(0);
  EXPECT_TRUE(copy.MatchesAll());
}

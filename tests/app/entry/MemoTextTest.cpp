/*
 * Checks the string functions behind a memo field: the reflow into a grid of lines and columns,
 * the character filter, the split into lines and the mapping of caret positions. Two parameterised
 * suites feed tables of input and expected output through Reflow and TransformString, while plain
 * tests cover line splitting and the caret. Text is written with CR LF throughout, and a reflowed
 * text ends in a closing break unless the grid is full, so the expected strings must carry that
 * break. No widget takes part.
 */
#include "app/entry/MemoText.h"

#include <gtest/gtest.h>

using memotext::CharCase;

namespace {

QString repeated(QChar ch, int count) { return QString(count, ch); }

// Exactly one full line of the 35-column grid. k45 is ten characters longer, so a cut of it leaves
// 35 and 10.
const QString k35 = repeated(u'A', 35);
const QString k45 = repeated(u'B', 45);

struct ReflowCase {
  const char* name;
  QString text;
  // With -1 there is no limit, while 0 leaves room for nothing and empties the text. The two
  // limits work separately: 4 lines with -1 characters still drops the closing break of a full
  // grid.
  int maxLines;
  int maxCharsPerLine;
  QString expected;
};

class MemoReflow : public ::testing::TestWithParam<ReflowCase> {};

TEST_P(MemoReflow, KeepsTheTextInsideTheGrid) {
  const ReflowCase& c = GetParam();
  EXPECT_EQ(memotext::Reflow(c.text, c.maxLines, c.maxCharsPerLine), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MemoReflow,
    ::testing::Values(
        ReflowCase{"NoLimitLeavesTextAlone", "A\r\n\r\nB", -1, -1, "A\r\n\r\nB"},
        ReflowCase{"EmptyStaysEmpty", "", 4, 35, ""},
        ReflowCase{"ShortTextGetsClosingBreak", "AB", 4, 35, "AB\r\n"},
        ReflowCase{"OverflowOfLastLineBecomesNewLine", k35 + "X", 4, 35, k35 + "\r\nX\r\n"},
        ReflowCase{"OverflowGoesInFrontOfNextLine", k35 + "X\r\nYZ", 4, 35, k35 + "\r\nXYZ\r\n"},
        ReflowCase{"OverflowCascadesThroughExistingLines", k35 + "X\r\n" + k35 + "\r\nC", 4, 35,
                   k35 + "\r\nX" + repeated(u'A', 34) + "\r\nAC\r\n"},
        ReflowCase{"NewLastLineIsNotCutAgainInTheSamePass", repeated(u'A', 35) + k45, 4, 35, k35 + "\r\n" + k45 + "\r\n"},
        ReflowCase{"NextPassCutsIt", k35 + "\r\n" + k45 + "\r\n", 4, 35,
                   k35 + "\r\n" + repeated(u'B', 35) + "\r\n" + repeated(u'B', 10) + "\r\n"},
        ReflowCase{"SixLinesKeepFourWithoutClosingBreak", "1\r\n2\r\n3\r\n4\r\n5\r\n6", 4, 35, "1\r\n2\r\n3\r\n4"},
        ReflowCase{"FullGridLosesClosingBreak", "1\r\n2\r\n3\r\n4\r\n", 4, -1, "1\r\n2\r\n3\r\n4"},
        ReflowCase{"OneEmptyLineBetweenDisappears", "A\r\n\r\nB", 4, 35, "A\r\nB\r\n"},
        ReflowCase{"TwoEmptyLinesBecomeOne", "A\r\n\r\n\r\nB", 4, 35, "A\r\n\r\nB\r\n"},
        ReflowCase{"LeadingEmptyLineStays", "\r\nA", 4, 35, "\r\nA\r\n"},
        ReflowCase{"ZeroLinesEmptiesTheMemo", "A\r\nB", 0, 35, ""}),
    [](const ::testing::TestParamInfo<ReflowCase>& caseInfo) { return std::string(caseInfo.param.name); });

controls::CharFilter umlautFilter(const QString& validChars) {
  controls::CharFilter filter;
  filter.ValidChars = validChars;
  // Each entry reads character=replacement. The order counts, because the lookup ignores case and
  // takes the first hit: with ü=ue standing before Ü=UE, a capital Ü under CharCase::Normal
  // becomes "ue".
  filter.CharReplacements = {"ä=ae", "Ä=AE", "ü=ue", "Ü=UE", "ö=oe", "Ö=OE", "ß=ss"};
  return filter;
}

// Has no lower-case letters, yet "a@b#c" under CharCase::Upper gives "ABC", so a letter is not
// refused for its case there. The blank matters too: with it in the set a tab turns into a blank,
// without it the tab is dropped.
const QString kCapitals = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,-");

struct TransformCase {
  const char* name;
  controls::CharFilter filter;
  CharCase charCase;
  QString text;
  QString expected;
};

class MemoTransformString : public ::testing::TestWithParam<TransformCase> {};

TEST_P(MemoTransformString, FiltersReplacesAndConverts) {
  const TransformCase& c = GetParam();
  EXPECT_EQ(memotext::TransformString(c.filter, c.charCase, c.text), c.expected);
}

// CR and LF pass although no set lists them. The literal with the escape character is split in two
// because a hex escape takes as many hex digits as follow, and the C would be read as one.
INSTANTIATE_TEST_SUITE_P(
    Cases, MemoTransformString,
    ::testing::Values(
        // The replacement value is appended as written, the rest in capitals.
        TransformCase{"UmlautReplacedUnconverted", umlautFilter(kCapitals + "äÄöÖüÜß"), CharCase::Upper, "Müller", "MueLLER"},
        TransformCase{"FirstMatchWithoutCaseWins", umlautFilter(kCapitals + "äÄöÖüÜß"), CharCase::Normal, "Ü", "ue"},
        TransformCase{"SharpSStaysOneCharacter", controls::CharFilter{kCapitals + "ß", {}}, CharCase::Upper,
                      "Straße", "STRAßE"},
        TransformCase{"LowerCase", controls::CharFilter{}, CharCase::Lower, "AbC", "abc"},
        TransformCase{"RefusedCharactersDropped", controls::CharFilter{kCapitals, {}}, CharCase::Upper, "a@b#c", "ABC"},
        // Where a character is dropped between blanks one blank stays; blanks typed side by side stay.
        TransformCase{"NoDoubleBlankWhereDropped", controls::CharFilter{kCapitals, {}}, CharCase::Upper,
                      "a & b @# c  d\r\n& e", "A B C  D\r\n E"},
        TransformCase{"LineBreaksPass", controls::CharFilter{kCapitals, {}}, CharCase::Normal, "A\r\nB", "A\r\nB"},
        TransformCase{"TabBecomesBlank", controls::CharFilter{kCapitals, {}}, CharCase::Normal, "A\tB\x1b" "C",
                      "A B C"},
        TransformCase{"ControlDroppedWithoutValidBlank", controls::CharFilter{"AB", {}}, CharCase::Normal, "A\tB",
                      "AB"}),
    [](const ::testing::TestParamInfo<TransformCase>& caseInfo) { return std::string(caseInfo.param.name); });

TEST(MemoLines, FollowTheClassicMemo) {
  // A closing break ends the last line and does not open another. So empty text has no lines at
  // all, while a lone CR LF has one empty line.
  EXPECT_EQ(memotext::Lines(""), QStringList());
  EXPECT_EQ(memotext::Lines("A\r\nB"), QStringList({"A", "B"}));
  EXPECT_EQ(memotext::Lines("A\r\nB\r\n"), QStringList({"A", "B"}));
  EXPECT_EQ(memotext::Lines("\r\n"), QStringList({""}));
  // LF, CR, CR LF and the paragraph separator each become one CR LF; the pair must count as a
  // single break, or C and D would end up with an empty line between them.
  EXPECT_EQ(memotext::NormalizeBreaks(QStringLiteral("A\nB\rC\r\nD") + QChar::ParagraphSeparator + "E"),
            "A\r\nB\r\nC\r\nD\r\nE");
}

TEST(MemoCaret, CrossesTheBreakTheReflowMadeAndMapsToTheEditor) {
  const QString reflowed = k35 + "\r\nX\r\n";
  // The 36th character was typed at 36: the caret follows it onto line 2.
  EXPECT_EQ(memotext::CaretAfterReflow(reflowed, 36, false), 38);
  // After Backspace it goes back to the end of line 1.
  EXPECT_EQ(memotext::CaretAfterReflow(reflowed, 37, true), 35);
  EXPECT_EQ(memotext::CaretAfterReflow(reflowed, 10, false), 10);

  const QString lf = "AB\nCD\n";
  const QString crlf = "AB\r\nCD\r\n";
  // The round trip must hold for the end position as well. Example: 3, in front of C, becomes 4
  // with CR LF and comes back as 3.
  for (int position = 0; position <= lf.size(); ++position)
    EXPECT_EQ(memotext::ToLfPosition(crlf, memotext::ToCrLfPosition(lf, position)), position) << position;
  // Between CR and LF counts as before the break.
  EXPECT_EQ(memotext::ToLfPosition(crlf, 3), 2);
}

}  // namespace

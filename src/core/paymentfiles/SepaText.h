#pragma once
// The texts of SEPA payments: names and purposes in the SEPA character set
// (letters A to Z in both cases, digits, / - ? : ( ) . , ' + and the blank).

#include <QString>
#include <QStringList>

#include <functional>

// The most characters the purpose of a SEPA payment may carry.
inline constexpr int kSepaPurposeLength = 140;

// Text in the SEPA character set: umlauts and ß spelled out, accents
// dropped from their letters, "&" as "+", line breaks and other control
// characters as blanks, anything else as ".".
QString SepaText(const QString& pText);

// The purpose lines as one text, as they were typed: a line that fills
// pLineWidth goes on directly with the next line (the purpose memo moved the
// rest of the word, or the blank after it, there), a shorter line is followed
// by one blank. Blanks around the whole and after each line do not count, nor
// before a line that follows a short one; blank lines are left out.
// pConvert, when given, makes the text of each line for the result; whether a
// line fills its width is decided on the line as it was given.
QString JoinPurposeLines(const QStringList& pLines, int pLineWidth,
                         const std::function<QString(const QString&)>& pConvert = {});

// The purpose of a SEPA payment made of purpose lines of pLineWidth: each
// line in the SEPA character set, joined as JoinPurposeLines joins them. It
// is never cut, so it may be longer than kSepaPurposeLength.
QString SepaPurpose(const QStringList& pLines, int pLineWidth);

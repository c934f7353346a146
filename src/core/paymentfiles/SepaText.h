#pragma once
// The texts of SEPA payments: names and purposes in the SEPA character set
// (letters A to Z in both cases, digits, / - ? : ( ) . , ' + and the blank).

#include <QString>
#include <QStringList>

// The most characters the purpose of a SEPA payment may carry.
inline constexpr int kSepaPurposeLength = 140;

// Text in the SEPA character set: umlauts and ß spelled out, accents
// dropped from their letters, "&" as "+", line breaks and other control
// characters as blanks, anything else as ".".
QString SepaText(const QString& pText);

// The purpose of a SEPA payment made of purpose lines: each line in the SEPA
// character set without the blanks around it, the lines that are not blank
// joined by one blank. It is never cut, so it may be longer than
// kSepaPurposeLength.
QString SepaPurpose(const QStringList& pLines);

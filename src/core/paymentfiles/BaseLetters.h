#pragma once
// Letters reduced to the letters A to Z for the payment files' character
// sets: a letter with diacritics becomes its base letter (É E, ç c, Å A),
// and the letters that have no decomposition become their usual Latin
// spelling (Ł L, ø o, Đ D, Æ AE, Œ OE, þ th). The German umlauts and ß are
// left as they are: each payment file spells them out in its own way.
// Every other character stays unchanged.

#include <QString>
#include <QStringView>

// Whether WithBaseLetters would change the text.
bool HasLettersToReduce(QStringView text);

QString WithBaseLetters(QStringView text);

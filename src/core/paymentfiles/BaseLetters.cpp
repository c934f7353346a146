/*
 * Replaces accented and special Latin letters by plain A to Z spellings. WithBaseLetters first
 * asks HasLettersToReduce and copies the text unchanged when nothing would be reduced; otherwise
 * it rebuilds the text character by character. Both go through the same table and decomposition,
 * so a letter added to undecomposedLetter reaches both.
 */
#include "core/paymentfiles/BaseLetters.h"

#include <QList>

namespace {

// Has to be asked before decomposedBase, which would turn ä into a.
bool isGermanLetter(char32_t c) {
  switch (c) {
    case U'ä': case U'Ä': case U'ö': case U'Ö': case U'ü': case U'Ü': case U'ß': case U'ẞ': return true;
    default: return false;
  }
}

// Latin letters without a canonical decomposition.
const char* undecomposedLetter(char32_t c) {
  switch (c) {
    case U'Æ': return "AE";
    case U'æ': return "ae";
    case U'Œ': return "OE";
    case U'œ': return "oe";
    case U'Ø': return "O";
    case U'ø': return "o";
    case U'Ł': return "L";
    case U'ł': return "l";
    case U'Đ': return "D";
    case U'đ': return "d";
    case U'Ð': return "D";
    case U'ð': return "d";
    case U'Þ': return "TH";
    case U'þ': return "th";
    case U'ı': return "i";
    default: return nullptr;
  }
}

bool isAsciiLetter(char32_t c) { return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z'); }

// The base letter of a letter with diacritics; 0 when it has none.
char32_t decomposedBase(char32_t c) {
  // É decomposes to E and U+0301, and gives E. A character that stays a single code point, or has
  // anything but marks after the first, gives 0.
  const QString decomposed = QString::fromUcs4(&c, 1).normalized(QString::NormalizationForm_D);
  const QList<uint> points = decomposed.toUcs4();
  if (points.size() < 2 || !isAsciiLetter(points.front())) return 0;
  for (qsizetype i = 1; i < points.size(); ++i)
    if (!QChar::isMark(points[i])) return 0;
  return points.front();
}

void append(QString& text, char32_t c) {
  if (c < 0x10000)
    text += QChar(char16_t(c));
  else
    text += QString::fromUcs4(&c, 1);
}

bool isReducible(char32_t c) {
  if (c < 0xC0 || isGermanLetter(c)) return false;
  return undecomposedLetter(c) != nullptr || decomposedBase(c) != 0;
}

}  // namespace

bool HasLettersToReduce(QStringView text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i].unicode() < 0xC0) continue;
    char32_t c = text[i].unicode();
    // Surrogates lie above U+00C0 and get here, so a pair is joined and tested as one character.
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
      c = QChar::surrogateToUcs4(text[i], text[i + 1]);
    if (isReducible(c)) return true;
  }
  return false;
}

QString WithBaseLetters(QStringView text) {
  if (!HasLettersToReduce(text)) return text.toString();
  QString result;
  result.reserve(text.size());
  for (const char32_t c : text.toUcs4()) {
    if (c < 0xC0 || isGermanLetter(c)) {
      append(result, c);
    } else if (const char* spelled = undecomposedLetter(c)) {
      // The result can grow here: Æ adds two letters for one.
      result += QLatin1String(spelled);
    } else if (const char32_t base = decomposedBase(c)) {
      result += QChar(char16_t(base));
    } else {
      append(result, c);
    }
  }
  return result;
}

#include "core/paymentfiles/SepaText.h"

#include "core/paymentfiles/BaseLetters.h"

#include <algorithm>

namespace {

bool isSepaTextCharacter(char32_t c) {
  if ((c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9')) return true;
  switch (c) {
    case U' ': case U'/': case U'-': case U'?': case U':': case U'(': case U')': case U'.': case U',': case U'\'':
    case U'+':
      return true;
    default:
      return false;
  }
}

const char* sepaSpelledOut(char32_t c) {
  switch (c) {
    case U'ä': return "ae";
    case U'Ä': return "Ae";
    case U'ö': return "oe";
    case U'Ö': return "Oe";
    case U'ü': return "ue";
    case U'Ü': return "Ue";
    case U'ß': return "ss";
    case U'ẞ': return "SS";
    case U'&': return "+";
    default: return nullptr;
  }
}

void appendSepaCharacter(QString& result, char32_t c) {
  if (isSepaTextCharacter(c)) {
    result += QChar(char16_t(c));
  } else if (const char* spelled = sepaSpelledOut(c)) {
    result += QLatin1String(spelled);
  } else if (c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0xA0) {
    result += u' ';
  } else {
    const QString decomposed = QString::fromUcs4(&c, 1).normalized(QString::NormalizationForm_KD);
    QString base;
    for (const char32_t d : decomposed.toUcs4())
      if (isSepaTextCharacter(d)) base += QChar(char16_t(d));
    result += base.isEmpty() ? QStringLiteral(".") : base;
  }
}

}  // namespace

QString SepaText(const QString& pText) {
  // Most texts are of the character set already and stay as they are.
  if (!pText.isEmpty() &&
      std::all_of(pText.cbegin(), pText.cend(), [](QChar c) { return isSepaTextCharacter(c.unicode()); }))
    return pText;
  const QString reduced = WithBaseLetters(pText);
  QString result;
  result.reserve(reduced.size() + 8);
  if (std::none_of(reduced.cbegin(), reduced.cend(), [](QChar c) { return c.isSurrogate(); })) {
    for (const QChar c : reduced) appendSepaCharacter(result, c.unicode());
  } else {
    for (const char32_t c : reduced.toUcs4()) appendSepaCharacter(result, c);
  }
  return result;
}

QString SepaPurpose(const QStringList& pLines) {
  QStringList kept;
  for (const QString& line : pLines) {
    // Blanks only: SepaText has made every other white space one.
    const QString text = SepaText(line);
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin] == u' ') ++begin;
    while (end > begin && text[end - 1] == u' ') --end;
    if (end > begin) kept << text.mid(begin, end - begin);
  }
  return kept.join(u' ');
}

/*
 * Brings free text into the restricted character set of SEPA files and joins purpose lines into
 * one string. SepaText lets WithBaseLetters reduce accented letters and appendSepaCharacter settle
 * the rest; SepaPurpose hands it to JoinPurposeLines as the conversion for each line. Converted
 * text can be longer than its source.
 */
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
    // Compatibility decomposition keeps what it can: ™ becomes TM, and ½ becomes 12 because its
    // fraction slash is dropped; € yields nothing usable and becomes a full stop.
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
  // Without surrogates each QChar is a whole character, so the UCS-4 copy is not needed.
  if (std::none_of(reduced.cbegin(), reduced.cend(), [](QChar c) { return c.isSurrogate(); })) {
    for (const QChar c : reduced) appendSepaCharacter(result, c.unicode());
  } else {
    for (const char32_t c : reduced.toUcs4()) appendSepaCharacter(result, c);
  }
  return result;
}

QString JoinPurposeLines(const QStringList& pLines, int pLineWidth,
                         const std::function<QString(const QString&)>& pConvert) {
  QString joined;
  bool continues = false;  // the line before filled its width
  for (const QString& line : pLines) {
    qsizetype typed = line.size();
    while (typed > 0 && line[typed - 1] == u' ') --typed;
    const QString raw = line.left(typed);
    const QString text = pConvert ? pConvert(raw) : raw;
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (end > 0 && text[end - 1] == u' ') --end;
    // After a full line, leading blanks belong to the text and stay; elsewhere they are dropped.
    if (!continues || joined.isEmpty())
      while (begin < end && text[begin] == u' ') ++begin;
    // A blank line is no break: the stored purpose has none either.
    if (end <= begin) continue;
    if (!continues && !joined.isEmpty()) joined += u' ';
    joined += QStringView(text).sliced(begin, end - begin);
    // Measured on the line before conversion, since ü growing to ue must not make a short line
    // look full. With width 10, "Rechnung 4" and "711" join to "Rechnung 4711", while "Rechnung"
    // and "4711" get a blank between them. A blank line skips this and leaves the state as it was.
    continues = typed >= pLineWidth;
  }
  return joined;
}

QString SepaPurpose(const QStringList& pLines, int pLineWidth) {
  return JoinPurposeLines(pLines, pLineWidth, &SepaText);
}

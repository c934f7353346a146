#include "core/paymentfiles/SepaText.h"

#include "core/paymentfiles/BaseLetters.h"

namespace {

bool isSepaTextCharacter(char32_t c) {
  static const QString punctuation = QStringLiteral(" /-?:().,'+");
  return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9') ||
         (c < 0x80 && punctuation.contains(QChar(char16_t(c))));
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

}  // namespace

QString SepaText(const QString& pText) {
  QString result;
  result.reserve(pText.size());
  for (const char32_t c : WithBaseLetters(pText).toUcs4()) {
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

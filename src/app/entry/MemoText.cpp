/*
 * Holds the purpose memo's text rules as functions without any state. Entered text passes through
 * NormalizeBreaks and TransformString, then Reflow fits it into the grid. The remaining functions
 * carry the caret across a reflow and between the two notations of a line break, which differ by
 * one position for each break.
 */
#include "app/entry/MemoText.h"

#include "common/support/FilteredText.h"

namespace memotext {

// Splitting "A\r\nB\r\n" yields a third, empty part behind the last break, which is removed. A
// lone break therefore counts as one empty line.
QStringList Lines(const QString& pCrLfText) {
  if (pCrLfText.isEmpty()) return {};
  QStringList lines = pCrLfText.split(CrLf);
  if (pCrLfText.endsWith(CrLf)) lines.removeLast();
  return lines;
}

QString NormalizeBreaks(const QString& pText) {
  QString text(pText);
  // Pairs are folded first; otherwise the CR and the LF of one break would each become a break of
  // their own.
  text.replace(CrLf, QStringLiteral("\n"));
  for (QChar& ch : text) {
    if (ch == u'\r' || ch == QChar::LineSeparator || ch == QChar::ParagraphSeparator) ch = u'\n';
  }
  return text.replace(u'\n', CrLf);
}

// Converting unit by unit keeps the length, and TransformString relies on that when it uses one
// index for both texts.
QString ApplyCharCase(const QString& pText, CharCase pCase) {
  if (pCase == CharCase::Normal) return pText;
  QString result(pText);
  for (QChar& ch : result) ch = pCase == CharCase::Upper ? ch.toUpper() : ch.toLower();
  return result;
}

QString TransformString(const controls::CharFilter& pFilter, CharCase pCase, const QString& pText) {
  const QString cased = ApplyCharCase(pText, pCase);
  const bool blankIsValid = pFilter.IsValidChar(u' ');
  TFilteredText result;
  result.Reserve(pText.size());
  for (qsizetype i = 0; i < cased.size(); ++i) {
    const QChar ch = cased.at(i);
    if (ch.category() == QChar::Other_Control && ch != u'\r' && ch != u'\n') {
      if (blankIsValid) result.Keep(u' ');
      continue;
    }
    if (!pFilter.IsValidChar(ch)) {
      result.Drop();
      continue;
    }
    // Validity was tested on the converted character, but the replacement is looked up for the
    // character as entered.
    if (const auto replacement = pFilter.ReplacementFor(pText.at(i))) result.Keep(*replacement);
    else result.Keep(ch);
  }
  return result.Take();
}

QString Reflow(const QString& pCrLfText, int pMaxLines, int pMaxCharsPerLine) {
  if (pMaxLines < 0 && pMaxCharsPerLine < 0) return pCrLfText;
  QStringList lines = Lines(pCrLfText);

  if (pMaxCharsPerLine >= 0) {
    // The count is taken before the loop appends anything. With four characters per line, "ABCDEF"
    // and "GH" become "ABCD" and "EFGH".
    const qsizetype count = lines.size();
    for (qsizetype i = 0; i < count; ++i) {
      if (lines[i].size() <= pMaxCharsPerLine) continue;
      const QString rest = lines[i].mid(pMaxCharsPerLine);
      lines[i].truncate(pMaxCharsPerLine);
      if (i + 1 < lines.size()) lines[i + 1].prepend(rest);
      else lines.append(rest);
    }
  }

  QString text;
  // Each line gets a break, the last one too, so a grid with room left ends with a break: "A" in
  // two lines becomes "A\r\n".
  for (const QString& line : lines) text += line + CrLf;
  text.replace(CrLf + CrLf, CrLf);

  if (pMaxLines >= 0) {
    lines = Lines(text);
    if (lines.size() >= pMaxLines) {
      text.clear();
      for (qsizetype i = 0; i < pMaxLines; ++i) text += lines.at(i) + CrLf;
      while (text.endsWith(CrLf)) text.chop(CrLf.size());
    }
  }
  return text;
}

int CaretAfterReflow(const QString& pReflowed, int pCaret, bool pBackspace) {
  int caret = pCaret;
  // With four characters per line, typing E behind "ABCD" leaves the caret at 5, between CR and LF
  // of the new break. It moves on over the LF and the E to 7, behind the typed letter.
  while (caret > 0 && caret < pReflowed.size() &&
         (pReflowed.at(caret - 1) == u'\r' || pReflowed.at(caret - 1) == u'\n'))
    caret += pBackspace ? -1 : 1;
  return caret;
}

int ToCrLfPosition(const QString& pLfText, int pPosition) {
  const int position = qBound(0, pPosition, int(pLfText.size()));
  return position + int(QStringView(pLfText).left(position).count(u'\n'));
}

int ToLfPosition(const QString& pCrLfText, int pPosition) {
  const int position = qBound(0, pPosition, int(pCrLfText.size()));
  // In "A\r\nB" position 3, before the B, has one whole break in front of it and becomes 2.
  int result = position - int(QStringView(pCrLfText).left(position).count(CrLf));
  // Between CR and LF: before the break.
  if (position > 0 && position < pCrLfText.size() && pCrLfText.at(position - 1) == u'\r' &&
      pCrLfText.at(position) == u'\n')
    --result;
  return result;
}

}  // namespace memotext

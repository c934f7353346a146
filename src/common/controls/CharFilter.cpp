/*
 * Builds the filtered text in one pass, testing each character for validity before looking up its
 * replacement.
 */
#include "common/controls/CharFilter.h"

#include "common/support/FilteredText.h"

namespace controls {

bool CharFilter::IsValidChar(QChar pCh) const {
  return pCh.unicode() <= 26 || ValidChars.isEmpty() || ValidChars.contains(pCh);
}

std::optional<QString> CharFilter::ReplacementFor(QChar pCh) const {
  for (const QString& line : CharReplacements) {
    const qsizetype eq = line.indexOf(u'=');
    // A line without "=" or with nothing before it names no character.
    if (eq <= 0) continue;
    if (QStringView(line).left(eq).compare(QStringView(&pCh, 1), Qt::CaseInsensitive) == 0) return line.mid(eq + 1);
  }
  return std::nullopt;
}

QString CharFilter::TransformString(const QString& pText) const {
  TFilteredText result;
  result.Reserve(pText.size());
  for (const QChar ch : pText) {
    // A refused character is dropped even when a replacement line names it; replacement text is
    // not checked against ValidChars.
    if (!IsValidChar(ch)) {
      result.Drop();
      continue;
    }
    if (const auto replacement = ReplacementFor(ch)) result.Keep(*replacement);
    else result.Keep(ch);
  }
  return result.Take();
}

}  // namespace controls

#include "common/controls/CharFilter.h"

namespace controls {

bool CharFilter::IsValidChar(QChar pCh) const {
  return pCh.unicode() <= 26 || ValidChars.isEmpty() || ValidChars.contains(pCh);
}

std::optional<QString> CharFilter::ReplacementFor(QChar pCh) const {
  for (const QString& line : CharReplacements) {
    const qsizetype eq = line.indexOf(u'=');
    if (eq <= 0) continue;
    if (QStringView(line).left(eq).compare(QStringView(&pCh, 1), Qt::CaseInsensitive) == 0) return line.mid(eq + 1);
  }
  return std::nullopt;
}

QString CharFilter::TransformString(const QString& pText) const {
  QString result;
  result.reserve(pText.size());
  for (const QChar ch : pText) {
    if (!IsValidChar(ch)) continue;
    if (const auto replacement = ReplacementFor(ch)) result += *replacement;
    else result += ch;
  }
  return result;
}

}  // namespace controls

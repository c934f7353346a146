#pragma once
// The character rules of the filtering edits: a set of valid characters and a
// list of "c=text" lines that make a character arrive as a text.

#include <QString>
#include <QStringList>

#include <optional>

namespace controls {

class CharFilter {
 public:
  QString ValidChars;
  // name=value lines; the name is looked up without case, the first match wins,
  // an empty value removes the character.
  QStringList CharReplacements;

  // Control characters up to #26 always pass; every other character must be
  // one of ValidChars (unless that is empty).
  bool IsValidChar(QChar pCh) const;
  // The text that replaces pCh, or nothing when no line names it.
  std::optional<QString> ReplacementFor(QChar pCh) const;
  // Refused characters dropped, replaced ones replaced; no double blank is
  // left where a character was dropped.
  QString TransformString(const QString& pText) const;
};

}  // namespace controls

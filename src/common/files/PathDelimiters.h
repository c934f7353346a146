#pragma once
// The trailing "/" of folder paths, for the file helpers' own use.

#include <QString>

namespace pathtext {

// pPath with one trailing "/" (an empty path stays empty).
inline QString withTrailingSlash(const QString& pPath) {
  return pPath.isEmpty() || pPath.endsWith(QLatin1Char('/')) ? pPath : pPath + QLatin1Char('/');
}

// pPath without trailing "/"; the root "/" stays.
inline QString withoutTrailingSlash(const QString& pPath) {
  QString s = pPath;
  while (s.size() > 1 && s.endsWith(QLatin1Char('/'))) s.chop(1);
  return s;
}

}  // namespace pathtext

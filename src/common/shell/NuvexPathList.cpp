/*
 * Turns each given path into its normalised form before comparing or storing it, so duplicates are
 * found by that form while OnAdd still gets the caller's text. Each change to the items is
 * followed by changed(), which drops the zero-separated buffer; StringPointer rebuilds it on the
 * next request. The text builder at the end counts its room in bytes and its fill in characters.
 */
#include "common/shell/NuvexPathList.h"

#include "common/shell/Nuvex.h"

int TVantoPathList::Add(const QString& S) {
  const QString path = NormalizePath(S);
  if (!AcceptPath(path) || items_.contains(path)) return -1;
  items_.append(path);
  changed(path);
  const int index = Count() - 1;
  if (OnAdd) OnAdd(S, index);
  return index;
}

void TVantoPathList::Insert(int Index, const QString& S) {
  const QString path = NormalizePath(S);
  if (!AcceptPath(path) || items_.contains(path)) return;
  const int at = qBound(0, Index, Count());
  items_.insert(at, path);
  changed(path);
  if (OnAdd) OnAdd(S, at);
}

void TVantoPathList::Delete(int Index) {
  if (Index < 0 || Index >= Count()) return;
  // Called before the removal, so the handler still finds the path at this index.
  if (OnRemove) OnRemove(items_.at(Index), Index);
  items_.removeAt(Index);
  changed(QString());
}

void TVantoPathList::SetItem(int Index, const QString& S) {
  if (Index < 0 || Index >= Count()) return;
  if (OnRemove) OnRemove(items_.at(Index), Index);
  items_[Index] = NormalizePath(S);
  changed(items_[Index]);
  if (OnAdd) OnAdd(S, Index);
}

void TVantoPathList::Clear() {
  // Deleting from the end moves no remaining item, so OnRemove gets each path's original index.
  for (int i = Count() - 1; i >= 0; --i) Delete(i);
}

void TVantoPathList::changed(const QString& added) {
  bufferValid_ = false;
  if (!added.isEmpty() && IsNetworkPath(added)) containsNetworkPath_ = true;
}

const QString& TVantoPathList::StringPointer() {
  if (!bufferValid_) {
    buffer_.clear();
    for (const QString& p : items_) buffer_ += p + QChar(u'\0');
    buffer_ += QChar(u'\0');
    buffer_ += QChar(u'\0');
    bufferValid_ = true;
  }
  return buffer_;
}

QString TVantoPathList::NormalizePath(const QString& Path) const {
  QString p = Path;
  if (IsDriveRoot(p)) return p.endsWith(QLatin1Char('/')) ? p : p + QLatin1Char('/');
  while (p.size() > 1 && p.endsWith(QLatin1Char('/'))) p.chop(1);
  return p;
}

bool TVantoPathList::AcceptPath(const QString& Path) const { return !CheckIfExists || PathExists(Path); }

void TWideStringBuilder::Append(const QString& s) {
  // A character takes two bytes: with AllocBy at 1 << 20, a short first text gets room for 524288
  // characters. AllocBy must be above zero, or the loop below would not end.
  const int needed = fSize + static_cast<int>(s.size()) + 1;  // with a terminator
  while (fAllocated < needed * 2) fAllocated += AllocBy;
  if (fString.size() < fAllocated / 2) fString.resize(fAllocated / 2);
  for (qsizetype i = 0; i < s.size(); ++i) fString[fSize + i] = s.at(i);
  fSize += static_cast<int>(s.size());
  if (IncludeTrailingZeroCharacter) fString[fSize++] = QChar(u'\0');
}

void TWideStringBuilder::Append(const QStringList& Strings) {
  for (const QString& s : Strings) Append(s);
  // With IncludeTrailingZeroCharacter set, "a" and "b" become a, zero, b, zero, zero; without it
  // this adds nothing.
  Append(QString());
}

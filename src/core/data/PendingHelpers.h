#pragma once
// TEMPORARY: stands in for MakeUniqueName and the comma text of the general
// helpers until they are merged; then deleted.
#include <QRegularExpression>
#include <QStringList>
inline QString MakeUniqueName(const QString& name, const QStringList& list) {
  if (!list.contains(name, Qt::CaseInsensitive)) return name;
  static const QRegularExpression re(QStringLiteral("^(.*?)(\\d*)$"));
  const auto m = re.match(name);
  const QString prefix = m.captured(1), digits = m.captured(2);
  bool ok = false;
  qint64 n = digits.toLongLong(&ok);
  if (digits.isEmpty() || !ok || n > 2147483647) return MakeUniqueName(name + QStringLiteral("_1"), list);
  QString r;
  do { ++n; r = prefix + QString::number(n); } while (list.contains(r, Qt::CaseInsensitive));
  return r;
}
inline QString CommaText(const QStringList& l) { return l.join(','); }

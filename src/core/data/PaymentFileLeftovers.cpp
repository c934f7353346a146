#include "core/data/PaymentFileLeftovers.h"

#include "common/support/VantoUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>

namespace {

void removeLeftover(const QString& path) {
  if (!QFile::remove(path))
    DebugLog(QStringLiteral("The leftover %1 of an interrupted export could not be deleted").arg(path));
}

}  // namespace

QString RecoverInterruptedPaymentFile(const QString& target) {
  const QFileInfo real(target);
  const QDir folder = real.dir();
  if (!folder.exists()) return {};
  const QRegularExpression leftover(QStringLiteral("^\\.%1\\.[A-Za-z0-9]{6}(\\.old)?$")
                                        .arg(QRegularExpression::escape(real.fileName())));
  QFileInfoList olds;
  for (const QFileInfo& entry : folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
    const QRegularExpressionMatch match = leftover.match(entry.fileName());
    if (!match.hasMatch()) continue;
    if (match.hasCaptured(1))
      olds << entry;
    else
      removeLeftover(entry.absoluteFilePath());
  }
  if (olds.isEmpty()) return {};
  // The newest copy is the file that stood under the real name last.
  std::sort(olds.begin(), olds.end(),
            [](const QFileInfo& a, const QFileInfo& b) { return a.lastModified() > b.lastModified(); });
  QString told;
  const QFileInfo current(target);
  if (!current.exists() || (current.isFile() && current.size() == 0)) {
    const QString newest = olds.takeFirst().absoluteFilePath();
    if (std::rename(QFile::encodeName(newest).constData(), QFile::encodeName(target).constData()) == 0) {
      told = QStringLiteral("The payment file \"%1\" was missing after an interrupted export; "
                            "its earlier content was put back.")
                 .arg(target);
    } else {
      DebugLog(QStringLiteral("The file %1 could not be put back as %2").arg(newest, target));
      return {};  // every copy stays, so nothing is lost
    }
  }
  for (const QFileInfo& old : olds) removeLeftover(old.absoluteFilePath());
  return told;
}

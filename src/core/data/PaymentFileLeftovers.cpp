#include "core/data/PaymentFileLeftovers.h"

#include "common/support/VantoUtils.h"
#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

void RemovePaymentFileLeftovers(const QString& target) {
  // The temporary lies beside the file a link names, as the writer puts it there.
  const QFileInfo real(platform::AtomicFile(target).targetPath());
  const QDir folder = real.dir();
  if (!folder.exists()) return;
  for (const QFileInfo& entry : folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
    if (!platform::AtomicFile::isTemporaryOf(entry.fileName(), real.fileName())) continue;
    if (!QFile::remove(entry.absoluteFilePath()))
      DebugLog(QStringLiteral("The leftover %1 of an interrupted export could not be deleted")
                   .arg(entry.absoluteFilePath()));
  }
}

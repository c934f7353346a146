/*
 * Reserves a uniquely named folder for one payment file and removes both on destruction. The
 * constructor creates just the folder and the path; writing the file is left to the caller.
 */
#include "core/banking/TemporaryPaymentFile.h"

#include "common/shell/Nuvex.h"
#include "common/support/VantoUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

TTemporaryPaymentFile::TTemporaryPaymentFile(const QString& fileName) {
  QTemporaryDir folder(GetTempFolder() + QStringLiteral("zahlora-XXXXXX"));
  if (!folder.isValid()) {
    DebugLog(QStringLiteral("TTemporaryPaymentFile: no temporary folder: ") + folder.errorString());
    return;
  }
  // Otherwise the local QTemporaryDir would delete the folder as the constructor returns.
  folder.setAutoRemove(false);
  folder_ = folder.path();
  filePath_ = QDir(folder_).filePath(QFileInfo(fileName).fileName());
}

TTemporaryPaymentFile::~TTemporaryPaymentFile() {
  // An empty path would make QDir mean the current directory, which removeRecursively would then
  // delete.
  if (folder_.isEmpty()) return;
  try {
    // exists() follows links, so a dangling link is found by isSymLink() alone.
    if (QFileInfo(filePath_).exists() || QFileInfo(filePath_).isSymLink()) {
      QFile file(filePath_);
      if (!file.remove()) {
        DebugLog(QStringLiteral("TTemporaryPaymentFile: the file %1 could not be deleted: %2")
                     .arg(filePath_, file.errorString()));
      }
    }
    if (!QDir(folder_).removeRecursively()) DebugLog(QStringLiteral("TTemporaryPaymentFile: the folder %1 could not be deleted").arg(folder_));
  } catch (...) {
  }
}

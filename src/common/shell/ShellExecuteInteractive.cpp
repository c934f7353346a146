/*
 * Starts programs directly and hands web addresses and other files to the desktop, after checking
 * that a user interface is shown and that the operation is one it can carry out. Addresses are
 * handled before the file test, since they would fail it.
 */
#include "common/shell/ShellExecuteInteractive.h"

#include "common/support/VantoUtils.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

int ShellExecuteInteractive(QWidget* pWindow, const QString& pOperation, const QString& pFile,
                            const QString& pParameters, const QString& pDirectory, int pShowCmd) {
  Q_UNUSED(pWindow);
  Q_UNUSED(pShowCmd);
  if (IsNoGuiMode() || !TApplicationState::ShowMainForm()) return -1;
  if (const QWidget* main = TApplicationState::MainForm(); main && !main->isVisible()) return -1;

  const QString operation = pOperation.toLower();
  if (!operation.isEmpty() && operation != QLatin1String("open") && operation != QLatin1String("explore"))
    return SE_ERR_NOASSOC;
  const QUrl url(pFile);
  // A one-letter scheme is not taken as an address, so "c:/x" goes on to the file test while
  // "https:" addresses are opened here.
  const bool isUrl = url.isValid() && url.scheme().size() > 1 && !url.isLocalFile();
  if (isUrl) return QDesktopServices::openUrl(url) ? kShellExecuteSuccess : SE_ERR_NOASSOC;

  const QFileInfo file(pFile);
  if (!file.exists()) return SE_ERR_FNF;
  // With "explore" even an executable file goes to the default application instead of being
  // started.
  if (file.isFile() && file.isExecutable() && operation != QLatin1String("explore")) {
    return QProcess::startDetached(file.absoluteFilePath(), QProcess::splitCommand(pParameters), pDirectory)
               ? kShellExecuteSuccess
               : SE_ERR_NOASSOC;
  }
  return QDesktopServices::openUrl(QUrl::fromLocalFile(file.absoluteFilePath())) ? kShellExecuteSuccess : SE_ERR_NOASSOC;
}

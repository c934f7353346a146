// Starting programs and documents (VantoUtils.h).

#include "common/support/VantoUtils.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <QtDebug>

namespace {

bool isAddress(const QString& File) {
  return File.contains(QStringLiteral("://")) || File.startsWith(QStringLiteral("mailto:"), Qt::CaseInsensitive);
}

// The program File names, or empty when File is a document, a folder or an address.
QString programOf(const QString& File) {
  if (isAddress(File)) return {};
  if (File.contains(QLatin1Char('/'))) {
    const QFileInfo info(File);
    return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
  }
  // A bare name: a program on the search path, else a document in the current folder.
  if (QFileInfo(File).isFile() && !QFileInfo(File).isExecutable()) return {};
  return QStandardPaths::findExecutable(File);
}

}  // namespace

bool ExecuteFile(const QString& File, const QString& Verb, const QString& Directory, bool Hidden,
                 const QString& Parameters, bool Wait) {
  Q_UNUSED(Hidden);
  if (File.isEmpty()) return false;
  if (!Verb.isEmpty() && Verb.compare(QStringLiteral("open"), Qt::CaseInsensitive) != 0) return false;

  QString program = programOf(File);
  QStringList arguments;
  const bool viaOpener = program.isEmpty();
  if (viaOpener) {
    // Documents, folders and addresses go to the desktop's opener.
    if (!isAddress(File) && !QFileInfo::exists(File)) return false;
    program = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (program.isEmpty()) return false;
    arguments << File;
  } else {
    arguments = QProcess::splitCommand(Parameters);
  }

  if (!Wait) return QProcess::startDetached(program, arguments, Directory);

  QProcess process;
  if (!Directory.isEmpty()) process.setWorkingDirectory(Directory);
  process.setProcessChannelMode(QProcess::ForwardedChannels);
  process.start(program, arguments);
  if (!process.waitForStarted()) return false;
  // Wait in short slices so that the user interface keeps working.
  while (!process.waitForFinished(50)) {
    if (process.state() == QProcess::NotRunning) break;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  // The opener reports whether it found a program for the document; a
  // program's own exit code is its own business.
  return !viaOpener || (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0);
}

bool RunHiddenAndWait(const QString& File, const QString& Parameters) {
  return ExecuteFile(File, QString(), QString(), true, Parameters, true);
}

void OutputDebugText(const QString& Text) { qDebug().noquote() << Text; }

#include "platform/MailHandOver.h"

#include <QProcess>
#include <QStandardPaths>

#include <atomic>

namespace platform {

namespace {

std::atomic<MailHandOver*> g_installed{nullptr};

void appendOption(QStringList& args, const QString& option, const QString& value) {
  // xdg-email refuses an option with an empty value.
  if (!value.isEmpty()) args << option << value;
}

}  // namespace

MailHandOver& MailHandOver::current() {
  if (MailHandOver* installed = g_installed.load()) return *installed;
  static XdgEmailHandOver xdgEmail;
  return xdgEmail;
}

void MailHandOver::install(MailHandOver* handOver) { g_installed.store(handOver); }

XdgEmailHandOver::XdgEmailHandOver(QString program, int handOverTimeoutMs)
    : program_(std::move(program)), handOverTimeoutMs_(handOverTimeoutMs) {}

QStringList XdgEmailHandOver::arguments(const MailMessage& message) {
  QStringList args{QStringLiteral("--utf8")};
  for (const QString& to : message.to) appendOption(args, QStringLiteral("--to"), to);
  for (const QString& cc : message.cc) appendOption(args, QStringLiteral("--cc"), cc);
  for (const QString& bcc : message.bcc) appendOption(args, QStringLiteral("--bcc"), bcc);
  appendOption(args, QStringLiteral("--subject"), message.subject);
  appendOption(args, QStringLiteral("--body"), message.body);
  for (const QString& file : message.attachments) appendOption(args, QStringLiteral("--attach"), file);
  return args;
}

int XdgEmailHandOver::resultForExitCode(int exitCode) {
  switch (exitCode) {
    case 0: return MAIL_SUCCESS;
    case 2: return MAIL_E_ATTACHMENT_NOT_FOUND;   // a file does not exist
    case 3: return MAIL_E_LOGIN_FAILURE;          // no mail program found
    case 5: return MAIL_E_ATTACHMENT_OPEN_FAILURE;  // a file cannot be read
    default: return MAIL_E_FAILURE;               // syntax, failed action, anything else
  }
}

int XdgEmailHandOver::send(const MailMessage& message) {
  const QString program = program_.contains(u'/') ? program_ : QStandardPaths::findExecutable(program_);
  if (program.isEmpty()) return MAIL_E_LOGIN_FAILURE;

  // Not parented and not deleted while running: destroying a QProcess would
  // kill a mail program that is still showing the message.
  auto* process = new QProcess();
  process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process->start(program, arguments(message));
  if (!process->waitForStarted()) {
    delete process;
    return MAIL_E_LOGIN_FAILURE;
  }
  if (!process->waitForFinished(handOverTimeoutMs_)) {
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    return MAIL_SUCCESS;
  }
  const int result =
      process->exitStatus() == QProcess::NormalExit ? resultForExitCode(process->exitCode()) : MAIL_E_FAILURE;
  delete process;
  return result;
}

}  // namespace platform

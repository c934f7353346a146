#include "platform/MailHandOver.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <optional>

namespace platform {

namespace {

std::atomic<MailHandOver*> g_installed{nullptr};

void appendOption(QStringList& args, const QString& option, const QString& value) {
  // xdg-email refuses an option with an empty value.
  if (!value.isEmpty()) args << option << value;
}

bool isPlainMailPathCharacter(QChar c) {
  const char16_t u = c.unicode();
  return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'.' ||
         u == u'_' || u == u'-' || u == u'/';
}

// A fresh folder (0700) in the temporary folder for the copies of one
// message's attachments, each under a plain name.
class PrivateAttachmentCopies {
 public:
  PrivateAttachmentCopies() {
    // The temporary folder's own path must be plain too.
    QString base = QDir::tempPath();
    if (!std::all_of(base.begin(), base.end(), isPlainMailPathCharacter)) base = QStringLiteral("/tmp");
    QByteArray pattern = QFile::encodeName(base + u'/' + QLatin1String(XdgEmailHandOver::kCopyFolderPrefix) +
                                           QStringLiteral("XXXXXX"));
    if (::mkdtemp(pattern.data())) folder_ = QFile::decodeName(pattern);
  }

  bool valid() const { return !folder_.isEmpty(); }

  // Replaces `attachment` by its copy; a MailResult.
  int copy(QString& attachment) {
    const QFileInfo source(attachment);
    if (!source.exists()) return MAIL_E_ATTACHMENT_NOT_FOUND;
    const QString name = XdgEmailHandOver::plainFileName(source.fileName());
    QString target = folder_ + u'/' + name;
    // Two attachments of the same plain name: each in a subfolder of its own.
    for (int n = 2; QFileInfo::exists(target) && n < 10000; ++n) {
      const QString sub = folder_ + u'/' + QString::number(n);
      if (!QDir().mkdir(sub)) continue;
      target = sub + u'/' + name;
    }
    if (!QFile::copy(source.absoluteFilePath(), target)) return MAIL_E_ATTACHMENT_OPEN_FAILURE;
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    attachment = target;
    return MAIL_SUCCESS;
  }

  void remove() {
    if (valid()) QDir(folder_).removeRecursively();
  }

 private:
  QString folder_;
};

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

const char XdgEmailHandOver::kCopyFolderPrefix[] = "zahlora-mail-";

QString XdgEmailHandOver::plainFileName(const QString& fileName) {
  QString name = fileName;
  for (QChar& c : name) {
    if (!isPlainMailPathCharacter(c) || c == u'/') c = u'_';
  }
  return name.isEmpty() ? QStringLiteral("attachment") : name;
}

void XdgEmailHandOver::removeLeftOverCopies() {
  const QDateTime before = QDateTime::currentDateTimeUtc().addDays(-1);
  QDir temporary(QDir::tempPath());
  const QStringList folders = temporary.entryList({QLatin1String(kCopyFolderPrefix) + u'*'}, QDir::Dirs | QDir::Hidden);
  for (const QString& name : folders) {
    const QFileInfo folder(temporary.filePath(name));
    if (folder.isSymLink() || folder.ownerId() != ::getuid() || folder.lastModified().toUTC() > before) continue;
    QDir(folder.filePath()).removeRecursively();
  }
}

int XdgEmailHandOver::send(const MailMessage& original) {
  const QString program = program_.contains(u'/') ? program_ : QStandardPaths::findExecutable(program_);
  if (program.isEmpty()) return MAIL_E_LOGIN_FAILURE;

  // xdg-email pastes an attachment's path into one argument of some mail
  // programs, where a quote or a comma in it could attach other files: the
  // mail program gets a copy under a plain name in a private folder. It stays
  // after the hand-over (a mail program may read it only when the mail is
  // sent) and goes at a later start.
  MailMessage message = original;
  std::optional<PrivateAttachmentCopies> copies;
  if (!message.attachments.isEmpty()) {
    copies.emplace();
    if (!copies->valid()) return MAIL_E_ATTACHMENT_OPEN_FAILURE;
    for (QString& attachment : message.attachments) {
      const int result = copies->copy(attachment);
      if (result != MAIL_SUCCESS) {
        copies->remove();
        return result;
      }
    }
  }

  // Not parented and not deleted while running: destroying a QProcess would
  // kill a mail program that is still showing the message.
  auto* process = new QProcess();
  process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process->start(program, arguments(message));
  if (!process->waitForStarted()) {
    delete process;
    if (copies) copies->remove();
    return MAIL_E_LOGIN_FAILURE;
  }
  if (!process->waitForFinished(handOverTimeoutMs_)) {
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    return MAIL_SUCCESS;
  }
  const int result =
      process->exitStatus() == QProcess::NormalExit ? resultForExitCode(process->exitCode()) : MAIL_E_FAILURE;
  delete process;
  // Not handed over: nobody reads the copies.
  if (copies && result != MAIL_SUCCESS) copies->remove();
  return result;
}

}  // namespace platform

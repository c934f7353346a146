#pragma once
// Hands one mail message to the user's mail program, which shows it for the
// user to complete and send. The Linux implementation runs `xdg-email`; tests
// install a fake. Outcomes use the Simple-MAPI result codes that the callers
// know.

#include <QString>
#include <QStringList>

#include <vector>

namespace platform {

enum MailResult : int {
  MAIL_SUCCESS = 0,
  MAIL_USER_ABORT = 1,
  MAIL_E_FAILURE = 2,
  MAIL_E_LOGIN_FAILURE = 3,  // no mail program to hand the message to
  MAIL_E_ATTACHMENT_NOT_FOUND = 11,
  MAIL_E_ATTACHMENT_OPEN_FAILURE = 12,
};

struct MailMessage {
  QString subject;
  QString body;
  QStringList to;
  QStringList cc;
  QStringList bcc;
  QStringList attachments;  // full paths

  bool operator==(const MailMessage&) const = default;
};

class MailHandOver {
 public:
  virtual ~MailHandOver() = default;
  // A MailResult: success once the mail program has the message.
  virtual int send(const MailMessage& message) = 0;

  // The hand-over in use: xdg-email unless one was installed.
  static MailHandOver& current();
  // Installs `handOver` (not owned); nullptr returns to xdg-email.
  static void install(MailHandOver* handOver);
};

class XdgEmailHandOver final : public MailHandOver {
 public:
  // `program` is looked up on PATH when it has no folder. xdg-email returns
  // once the mail program has opened the message, but some mail programs keep
  // it waiting until they quit: after `handOverTimeoutMs` the message counts as
  // handed over and the program is left running.
  explicit XdgEmailHandOver(QString program = QStringLiteral("xdg-email"), int handOverTimeoutMs = 15000);
  int send(const MailMessage& message) override;

  // The command line for `message` (without the program).
  static QStringList arguments(const MailMessage& message);
  // The MailResult for an exit code of xdg-email.
  static int resultForExitCode(int exitCode);
  // The folder name of the private copies of attachments in the temporary
  // folder begins with this.
  static const char kCopyFolderPrefix[];
  // A name of letters, digits and "._-" only: each other character of
  // `fileName` becomes "_".
  static QString plainFileName(const QString& fileName);
  // Removes the copies' folders that a mail program may have left unread for
  // a day; called at start-up.
  static void removeLeftOverCopies();

 private:
  QString program_;
  int handOverTimeoutMs_;
};

// Records every message and answers with a scripted result.
class FakeMailHandOver final : public MailHandOver {
 public:
  explicit FakeMailHandOver(int result = MAIL_SUCCESS) : result_(result) {}
  int send(const MailMessage& message) override {
    sent.push_back(message);
    return result_;
  }
  void setResult(int result) { result_ = result; }

  std::vector<MailMessage> sent;

 private:
  int result_;
};

// Installs a hand-over for the lifetime of the object.
class ScopedMailHandOver {
 public:
  explicit ScopedMailHandOver(MailHandOver& handOver) { MailHandOver::install(&handOver); }
  ~ScopedMailHandOver() { MailHandOver::install(nullptr); }
  ScopedMailHandOver(const ScopedMailHandOver&) = delete;
  ScopedMailHandOver& operator=(const ScopedMailHandOver&) = delete;
};

}  // namespace platform

#include "platform/MailHandOver.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using platform::MailMessage;
using platform::XdgEmailHandOver;

namespace {

// A stand-in for xdg-email that records its arguments, one per line, and
// exits with the code in FAKE_XDG_EMAIL_EXIT after FAKE_XDG_EMAIL_SLEEP seconds.
class FakeXdgEmail {
 public:
  FakeXdgEmail() {
    QFile script(program());
    script.open(QIODevice::WriteOnly);
    script.write(
        "#!/bin/sh\n"
        "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/args.txt\"\n"
        "sleep \"${FAKE_XDG_EMAIL_SLEEP:-0}\"\n"
        "exit \"${FAKE_XDG_EMAIL_EXIT:-0}\"\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  ~FakeXdgEmail() {
    qunsetenv("FAKE_XDG_EMAIL_EXIT");
    qunsetenv("FAKE_XDG_EMAIL_SLEEP");
  }
  QString program() const { return dir_.filePath(u"xdg-email"_s); }
  QStringList recordedArguments() const {
    QFile file(dir_.filePath(u"args.txt"_s));
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    lines.removeLast();
    return lines;
  }
  QString filePath(const QString& name) const { return dir_.filePath(name); }

 private:
  QTemporaryDir dir_;
};

TEST(MailHandOverTest, PassesRecipientsTextsAndAttachmentsInUnicode) {
  FakeXdgEmail fake;
  const QString attachment = fake.filePath(u"Überweisung €.txt"_s);
  QFile(attachment).open(QIODevice::WriteOnly);

  MailMessage message;
  message.to = {u"a@example.org"_s, u"b@example.org"_s};
  message.cc = {u"c@example.org"_s};
  message.bcc = {u"d@example.org"_s};
  message.subject = u"Zahlungsdatei für März"_s;
  message.body = u"Grüße"_s;
  message.attachments = {attachment};

  XdgEmailHandOver handOver(fake.program());
  EXPECT_EQ(handOver.send(message), platform::MAIL_SUCCESS);
  EXPECT_EQ(fake.recordedArguments(),
            (QStringList{u"--utf8"_s, u"--to"_s, u"a@example.org"_s, u"--to"_s, u"b@example.org"_s, u"--cc"_s,
                         u"c@example.org"_s, u"--bcc"_s, u"d@example.org"_s, u"--subject"_s,
                         u"Zahlungsdatei für März"_s, u"--body"_s, u"Grüße"_s, u"--attach"_s, attachment}));
}

TEST(MailHandOverTest, EmptyTextsAreLeftOutBecauseXdgEmailRefusesThem) {
  MailMessage message;
  message.to = {QString()};
  message.attachments = {u"/tmp/x"_s};
  EXPECT_EQ(XdgEmailHandOver::arguments(message), (QStringList{u"--utf8"_s, u"--attach"_s, u"/tmp/x"_s}));
}

TEST(MailHandOverTest, ExitCodesBecomeMailResults) {
  FakeXdgEmail fake;
  const std::pair<const char*, int> cases[] = {
      {"0", platform::MAIL_SUCCESS},
      {"1", platform::MAIL_E_FAILURE},
      {"2", platform::MAIL_E_ATTACHMENT_NOT_FOUND},
      {"3", platform::MAIL_E_LOGIN_FAILURE},
      {"4", platform::MAIL_E_FAILURE},
      {"5", platform::MAIL_E_ATTACHMENT_OPEN_FAILURE},
  };
  XdgEmailHandOver handOver(fake.program());
  for (const auto& [exitCode, result] : cases) {
    qputenv("FAKE_XDG_EMAIL_EXIT", exitCode);
    EXPECT_EQ(handOver.send({}), result) << exitCode;
  }
}

TEST(MailHandOverTest, AMissingMailProgramIsAnErrorNotACancel) {
  XdgEmailHandOver missingName(u"zahlora-no-such-mail-program"_s);
  EXPECT_EQ(missingName.send({}), platform::MAIL_E_LOGIN_FAILURE);
  XdgEmailHandOver missingPath(u"/nonexistent/xdg-email"_s);
  EXPECT_EQ(missingPath.send({}), platform::MAIL_E_LOGIN_FAILURE);
}

TEST(MailHandOverTest, AMailProgramThatKeepsRunningHasTheMessage) {
  FakeXdgEmail fake;
  qputenv("FAKE_XDG_EMAIL_SLEEP", "1");
  qputenv("FAKE_XDG_EMAIL_EXIT", "4");
  XdgEmailHandOver handOver(fake.program(), 100);
  QElapsedTimer timer;
  timer.start();
  EXPECT_EQ(handOver.send({}), platform::MAIL_SUCCESS);
  EXPECT_LT(timer.elapsed(), 900);
}

TEST(MailHandOverTest, InstalledHandOverReplacesXdgEmail) {
  platform::FakeMailHandOver fake(platform::MAIL_USER_ABORT);
  {
    platform::ScopedMailHandOver scope(fake);
    EXPECT_EQ(&platform::MailHandOver::current(), &fake);
    EXPECT_EQ(platform::MailHandOver::current().send({}), platform::MAIL_USER_ABORT);
  }
  EXPECT_NE(&platform::MailHandOver::current(), &fake);
  EXPECT_EQ(fake.sent.size(), 1u);
}

}  // namespace

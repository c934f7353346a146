/*
 * Checks how a mail with attachments is handed to the xdg-email program and how its exit code
 * becomes a mail result. A shell script takes the program's place, writes down the arguments it
 * got, and is steered through environment variables that the child process inherits. Attachments
 * travel as private copies under plain names, so the tests also follow those copies: made for a
 * send, removed when it fails, and cleared by a later start once they are old.
 */
#include "platform/MailHandOver.h"

#include <QElapsedTimer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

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
    // The arguments are written before the sleep, and ">" empties the file on each run, so it
    // holds those of the latest run.
    script.write(
        "#!/bin/sh\n"
        "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/args.txt\"\n"
        "sleep \"${FAKE_XDG_EMAIL_SLEEP:-0}\"\n"
        "exit \"${FAKE_XDG_EMAIL_EXIT:-0}\"\n");
    // Closed before use, because Linux refuses to execute a file that is still open for writing.
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  ~FakeXdgEmail() {
    // The variables belong to the whole process and would otherwise steer the script of the next
    // test.
    qunsetenv("FAKE_XDG_EMAIL_EXIT");
    qunsetenv("FAKE_XDG_EMAIL_SLEEP");
  }
  QString program() const { return dir_.filePath(u"xdg-email"_s); }
  QStringList recordedArguments() const {
    QFile file(dir_.filePath(u"args.txt"_s));
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    // Each argument ends in a line feed, so the split yields one empty piece after the last of
    // them. An argument that itself holds a line feed would show up as two.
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
  // The unnamed QFile creates an empty file and closes it at the end of the statement.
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
  QStringList recorded = fake.recordedArguments();
  // The attachment goes as a copy under a plain name.
  const QString copy = recorded.value(recorded.size() - 1);
  // Each character outside the plain set becomes one underscore, counted in characters and not in
  // UTF-8 bytes: one for the umlaut, one for the space and one for the euro sign.
  EXPECT_EQ(QFileInfo(copy).fileName(), u"_berweisung__.txt"_s);
  // The copy outlives a successful send, so the test removes its folder itself.
  QDir(QFileInfo(copy).path()).removeRecursively();
  recorded.removeLast();
  EXPECT_EQ(recorded, (QStringList{u"--utf8"_s, u"--to"_s, u"a@example.org"_s, u"--to"_s, u"b@example.org"_s,
                                   u"--cc"_s, u"c@example.org"_s, u"--bcc"_s, u"d@example.org"_s, u"--subject"_s,
                                   u"Zahlungsdatei für März"_s, u"--body"_s, u"Grüße"_s, u"--attach"_s}));
}


TEST(MailHandOverTest, EmptyTextsAreLeftOutBecauseXdgEmailRefusesThem) {
  MailMessage message;
  message.to = {QString()};
  // arguments only builds the list and passes the path through unchanged; the copying belongs to
  // send.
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
    // Set before each send, because the script reads it from the environment it is started with.
    qputenv("FAKE_XDG_EMAIL_EXIT", exitCode);
    EXPECT_EQ(handOver.send({}), result) << exitCode;
  }
}

TEST(MailHandOverTest, AMissingMailProgramIsAnErrorNotACancel) {
  // A bare name has to be searched for in PATH and an absolute path does not, so both ways of
  // failing to start are covered.
  XdgEmailHandOver missingName(u"zahlora-no-such-mail-program"_s);
  EXPECT_EQ(missingName.send({}), platform::MAIL_E_LOGIN_FAILURE);
  XdgEmailHandOver missingPath(u"/nonexistent/xdg-email"_s);
  EXPECT_EQ(missingPath.send({}), platform::MAIL_E_LOGIN_FAILURE);
}

TEST(MailHandOverTest, AMailProgramThatKeepsRunningHasTheMessage) {
  FakeXdgEmail fake;
  qputenv("FAKE_XDG_EMAIL_SLEEP", "1");
  qputenv("FAKE_XDG_EMAIL_EXIT", "4");
  // The wait ends after 100 ms while the script sleeps for one second. Its exit code 4 would mean
  // MAIL_E_FAILURE but comes too late, and a program that is still running counts as success. The
  // bound of 900 ms shows that send did not wait for the exit.
  XdgEmailHandOver handOver(fake.program(), 100);
  QElapsedTimer timer;
  timer.start();
  EXPECT_EQ(handOver.send({}), platform::MAIL_SUCCESS);
  EXPECT_LT(timer.elapsed(), 900);
}

TEST(MailHandOverTest, InstalledHandOverReplacesXdgEmail) {
  platform::FakeMailHandOver fake(platform::MAIL_USER_ABORT);
  {
    // The fake is declared outside the block, so it outlives the scope that installs it and can
    // still be examined afterwards.
    platform::ScopedMailHandOver scope(fake);
    EXPECT_EQ(&platform::MailHandOver::current(), &fake);
    EXPECT_EQ(platform::MailHandOver::current().send({}), platform::MAIL_USER_ABORT);
  }
  EXPECT_NE(&platform::MailHandOver::current(), &fake);
  EXPECT_EQ(fake.sent.size(), 1u);
}

// Sets TMPDIR for the lifetime of the object.
class ScopedTemporaryFolder {
 public:
  explicit ScopedTemporaryFolder(const QString& path)
      : previous_(qgetenv("TMPDIR")), had_(qEnvironmentVariableIsSet("TMPDIR")) {
    qputenv("TMPDIR", QFile::encodeName(path));
  }
  ~ScopedTemporaryFolder() {
    if (had_)
      qputenv("TMPDIR", previous_);
    else
      qunsetenv("TMPDIR");
  }
  // A copy would restore the variable a second time, at the end of its own life.
  ScopedTemporaryFolder(const ScopedTemporaryFolder&) = delete;
  ScopedTemporaryFolder& operator=(const ScopedTemporaryFolder&) = delete;

 private:
  QByteArray previous_;
  bool had_;
};

mode_t mailModeOf(const QString& path) {
  struct stat st {};
  // A failed stat gives 0, which matches neither of the expected modes.
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// A folder named like an argument of the mail program ("a',attachment='/etc")
// attaches nothing but the file: the mail program gets one copy of it under a
// plain name in a private folder, and the copy stays until a later start.
TEST(MailHandOverTest, TheMailProgramGetsAPrivateCopyUnderAPlainName) {
  FakeXdgEmail fake;
  // The folder for copies lies inside the fake's own folder and is deleted with it.
  const QString temporary = fake.filePath(u"tmp"_s);
  ASSERT_TRUE(QDir().mkpath(temporary));
  const ScopedTemporaryFolder useTemporary(temporary);
  // The slash in the first name makes mkpath create two nested folders. In the second case the
  // space, the space before the bracket and both brackets each become an underscore: "DTAZV Datei
  // (1).txt" turns into "DTAZV_Datei__1_.txt".
  const struct {
    const char* folder;
    const char* name;
    const char* plainName;
  } cases[] = {
      {"a',attachment='/etc", "Zahlung.xml", "Zahlung.xml"},
      {"x\",y", "DTAZV Datei (1).txt", "DTAZV_Datei__1_.txt"},
      {"plain", "-n.zip", "-n.zip"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    const QString folder = fake.filePath(QString::fromUtf8(c.folder));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString attachment = folder + u'/' + QString::fromUtf8(c.name);
    {
      // The inner block closes the file, so its bytes are on disk before send copies them.
      QFile file(attachment);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write("<Document/>");
    }
    MailMessage message;
    message.subject = u"Zahlung"_s;
    message.attachments = {attachment};
    XdgEmailHandOver handOver(fake.program());
    ASSERT_EQ(handOver.send(message), platform::MAIL_SUCCESS);
    const QStringList recorded = fake.recordedArguments();
    ASSERT_EQ(recorded.count(u"--attach"_s), 1) << recorded.join(u'|').toStdString();
    const QString copy = recorded.value(recorded.indexOf(u"--attach"_s) + 1);
    // The pattern covers the whole path, so neither the quote nor the comma of the source folder
    // may reach the mail program.
    EXPECT_TRUE(QRegularExpression(u"^[A-Za-z0-9._/-]+$"_s).match(copy).hasMatch()) << copy.toStdString();
    EXPECT_EQ(QFileInfo(copy).fileName(), QString::fromUtf8(c.plainName));
    EXPECT_TRUE(copy.startsWith(temporary + u"/zahlora-mail-"_s)) << copy.toStdString();
    QFile copied(copy);
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), QByteArray("<Document/>"));
    EXPECT_EQ(mailModeOf(copy), 0600u);
    EXPECT_EQ(mailModeOf(QFileInfo(copy).path()), 0700u);
  }
  // Not handed over: no copy is left.
  const QStringList before = QDir(temporary).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
  // One folder for each of the three successful sends, listed by name so that the later lists can
  // be compared directly.
  ASSERT_EQ(before.size(), 3);
  qputenv("FAKE_XDG_EMAIL_EXIT", "3");
  MailMessage message;
  message.attachments = {fake.filePath(u"plain/-n.zip"_s)};
  EXPECT_EQ(XdgEmailHandOver(fake.program()).send(message), platform::MAIL_E_LOGIN_FAILURE);
  // The script would still exit with 3, a login failure, so this different result shows that the
  // missing file was noticed without relying on the script.
  message.attachments = {fake.filePath(u"plain/missing.zip"_s)};
  EXPECT_EQ(XdgEmailHandOver(fake.program()).send(message), platform::MAIL_E_ATTACHMENT_NOT_FOUND);
  EXPECT_EQ(QDir(temporary).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name), before);

  // A later start removes the copies a day old, and nothing else.
  const timespec twoDaysAgo[2] = {{0, UTIME_OMIT}, {QDateTime::currentSecsSinceEpoch() - 2 * 86400, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(QDir(temporary).filePath(before[0])).constData(), twoDaysAgo, 0),
            0);
  ASSERT_TRUE(QDir().mkpath(temporary + u"/other"_s));
  XdgEmailHandOver::removeLeftOverCopies();
  QStringList after = before.mid(1);
  after << u"other"_s;
  // "other" was appended at the end but sorts before the names of the copies.
  after.sort();
  EXPECT_EQ(QDir(temporary).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name), after);
}

}  // namespace

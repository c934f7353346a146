/*
 * Checks small helpers for text layout, for handing a file to the mail program and for starting a
 * calculator. The text helpers deliver through an output argument, so the tables also fix whether
 * its old content is kept or replaced. Mail goes to a fake that records messages, and the
 * calculators are shell scripts found through a changed PATH, so nothing installed on the machine
 * is started.
 */
#include "core/paymentfiles/Utils.h"

#include "platform/MailHandOver.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// A separator follows each full group, also the last one, so 123456 ends in a blank while 12345678
// ends in its incomplete group 78.
TEST(ProjectUtilsTest, InsertSeparatorEvery) {
  struct Case {
    QString text;
    int n;
    QString before, expected;
  };
  const Case cases[] = {{u"12345678"_s, 3, {}, u"123 456 78"_s},
                        {u"123456"_s, 3, {}, u"123 456 "_s},
                        {u"37040044"_s, 3, u"BLZ: "_s, u"BLZ: 370 400 44"_s},  // appended, not cleared
                        {QString(), 3, {}, QString()},
                        {u"12"_s, 1, {}, u"1 2 "_s}};
  for (const Case& c : cases) {
    QString result = c.before;
    InsertSeparatorEvery(c.text, c.n, u' ', result);
    EXPECT_EQ(result, c.expected) << c.text.toStdString();
  }
}

// Mode 0 fills on the right, 1 on the left, and 2 centres, with an odd blank going to the right:
// AB in width 5 has three to share, one before and two after. Text that is already too long is not
// cut, and the old content of the result is replaced.
TEST(ProjectUtilsTest, PadString) {
  struct Case {
    QString text;
    int width, mode;
    QString expected;
  };
  const Case cases[] = {{u"AB"_s, 5, 0, u"AB   "_s},      {u"AB"_s, 5, 1, u"   AB"_s},
                        {u"AB"_s, 5, 2, u" AB  "_s},      {u"AB"_s, 6, 7, u"  AB  "_s},
                        {u"ABCDEF"_s, 5, 0, u"ABCDEF"_s}, {u"ABCDE"_s, 5, 2, u"ABCDE"_s},
                        {QString(), 2, 1, u"  "_s}};
  for (const Case& c : cases) {
    QString result = u"old"_s;
    PadString(c.text, c.width, c.mode, u' ', result);
    EXPECT_EQ(result, c.expected) << c.text.toStdString() << " " << c.mode;
  }
  QString zeros;
  PadString(u"5"_s, 3, 1, u'0', zeros);
  EXPECT_EQ(zeros, u"005"_s);
}

// Lines are cut at the width without regard to words: zweite Zeile in width 5 gives zweit, e Zei
// and le. Output lines end in CR LF even where the input had a bare LF or no line end, empty lines
// survive, and empty text gives no line at all.
TEST(ProjectUtilsTest, WrapLongLines) {
  struct Case {
    QString text;
    int width;
    QString expected;
  };
  const QString a27(27, u'a'), b27(27, u'b');
  const Case cases[] = {
      {a27 + b27 + u"cccccc"_s, 27, a27 + u"\r\n"_s + b27 + u"\r\ncccccc\r\n"_s},
      {QString(), 27, QString()},
      {u"kurz\r\nzweite Zeile\n"_s, 5, u"kurz\r\nzweit\r\ne Zei\r\nle\r\n"_s},
      {u"a\r\n\r\nb"_s, 27, u"a\r\n\r\nb\r\n"_s},
      {a27, 27, a27 + u"\r\n"_s},
  };
  for (const Case& c : cases) {
    QString result = u"old"_s;
    WrapLongLines(c.text, c.width, result);
    EXPECT_EQ(result, c.expected) << c.text.toStdString();
  }
}

TEST(ProjectUtilsTest, SendFileByMailAttachesAnExistingFileOnly) {
  platform::FakeMailHandOver mail;
  platform::ScopedMailHandOver scope(mail);
  QTemporaryDir dir;
  const QString file = dir.filePath(u"DTAUS0.TXT"_s);

  EXPECT_EQ(SendFileByMail(file), platform::MAIL_E_ATTACHMENT_NOT_FOUND);
  EXPECT_EQ(SendFileByMail(dir.path()), platform::MAIL_E_ATTACHMENT_NOT_FOUND);  // a folder is no file to attach
  EXPECT_TRUE(mail.sent.empty());

  // An empty file is enough, since only its existence matters. The temporary QFile closes it again
  // at the end of the statement.
  QFile(file).open(QIODevice::WriteOnly);
  EXPECT_EQ(SendFileByMail(file), platform::MAIL_SUCCESS);
  ASSERT_EQ(mail.sent.size(), 1u);
  const platform::MailMessage& message = mail.sent.front();
  EXPECT_EQ(message.attachments, QStringList{file});
  EXPECT_TRUE(message.to.isEmpty());
  EXPECT_TRUE(message.subject.isEmpty());
  EXPECT_TRUE(message.body.isEmpty());

  // The mail program's outcome comes back to the caller.
  for (const int outcome : {int(platform::MAIL_USER_ABORT), int(platform::MAIL_E_LOGIN_FAILURE)}) {
    mail.setResult(outcome);
    EXPECT_EQ(SendFileByMail(file), outcome);
  }
}

TEST(ProjectUtilsTest, LaunchCalculatorStartsTheFirstInstalledCalculator) {
  QTemporaryDir dir;
  for (const QString& name : {u"galculator"_s, u"xcalc"_s}) {
    QFile script(dir.filePath(name));
    script.open(QIODevice::WriteOnly);
    // The script leaves a marker named after its own path, which shows which of the two was
    // started. It needs no PATH itself, because the shell has an absolute path and echo is built
    // in.
    script.write("#!/bin/sh\necho started > \"$0.started\"\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  // PATH belongs to the whole process, so it is put back right after each call and before any
  // expectation is checked.
  const QByteArray oldPath = qgetenv("PATH");
  qputenv("PATH", dir.path().toLocal8Bit());
  EXPECT_EQ(LaunchCalculator(), QString());
  qputenv("PATH", oldPath);

  const QString started = dir.filePath(u"galculator.started"_s);
  // The call does not wait for the calculator, so the marker may appear a little later; the test
  // polls for up to five seconds.
  QDeadlineTimer deadline(5000);
  while (!QFile::exists(started) && !deadline.hasExpired()) QThread::msleep(10);
  EXPECT_TRUE(QFile::exists(started));
  EXPECT_FALSE(QFile::exists(dir.filePath(u"xcalc.started"_s)));

  // This folder does not exist, so no calculator can be found in it.
  qputenv("PATH", dir.filePath(u"empty"_s).toLocal8Bit());
  const QString none = LaunchCalculator();
  qputenv("PATH", oldPath);
  EXPECT_EQ(none, u"No calculator is installed. Install one of gnome-calculator, kcalc, galculator, mate-calc or xcalc."_s);
}

}  // namespace

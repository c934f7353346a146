/*
 * Starts real programs through the shell helpers and checks their effects by time passed or by
 * files they leave behind. Each test waits for its programs to end, so their output is complete
 * when it is read. Documents and addresses are caught by a small script put in front of the search
 * path.
 */
#include "common/support/VantoUtils.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

TEST(VantoUtilsShell, WaitingForAProgramKeepsTheEventLoopRunning) {
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
  // A tick every 20 ms gives up to about 20 during the 0.4 s of sleep. Asking for 5 leaves room
  // for a busy machine, while a wait that blocks the event loop would give none.
  timer.start(20);
  QElapsedTimer clock;
  clock.start();
  EXPECT_TRUE(ExecuteFile(QStringLiteral("sleep"), QString(), QString(), false, QStringLiteral("0.4"), true));
  EXPECT_GE(clock.elapsed(), 390);  // returned after the program ended
  EXPECT_GE(ticks, 5);              // and the user interface went on meanwhile
}

TEST(VantoUtilsShell, ProgramsGetTheirParametersAndFolder) {
  QTemporaryDir dir;
  // The double quotes keep the command together as one parameter for -c, and the single quotes
  // inside it do the same for the path in the shell.
  ASSERT_TRUE(RunHiddenAndWait(QStringLiteral("/bin/sh"),
                               QStringLiteral("-c \"pwd > '%1/out.txt'\"").arg(dir.path())));
  QFile out(dir.filePath(QStringLiteral("out.txt")));
  ASSERT_TRUE(out.open(QIODevice::ReadOnly));
  EXPECT_FALSE(out.readAll().isEmpty());
  // The file is named without a folder, so it appears in dir only if the program was started
  // there.
  EXPECT_TRUE(ExecuteFile(QStringLiteral("/bin/sh"), QStringLiteral("open"), dir.path(), false,
                          QStringLiteral("-c \"touch here.txt\""), true));
  EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("here.txt"))));

  // A program that cannot be found, an unknown verb and an empty name are answered with false, not
  // with an exception.
  EXPECT_FALSE(ExecuteFile(QStringLiteral("no-such-program-zahlora"), QString(), QString(), false, QString(), true));
  EXPECT_FALSE(ExecuteFile(QStringLiteral("/bin/sh"), QStringLiteral("print")));  // no such verb here
  EXPECT_FALSE(ExecuteFile(QString()));
}

TEST(VantoUtilsShell, DocumentsAndAddressesGoToTheDesktopOpener) {
  // A stand-in opener on the search path records what it was given.
  QTemporaryDir dir;
  const QString opener = dir.filePath(QStringLiteral("xdg-open"));
  QFile script(opener);
  ASSERT_TRUE(script.open(QIODevice::WriteOnly));
  script.write(QStringLiteral("#!/bin/sh\necho \"$1\" >> '%1/opened.txt'\n").arg(dir.path()).toUtf8());
  // Linux refuses to run a file that is still open for writing, so the script is closed before it
  // is used.
  script.close();
  script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QByteArray oldPath = qgetenv("PATH");
  qputenv("PATH", dir.path().toLocal8Bit() + ':' + oldPath);

  const QString document = dir.filePath(QStringLiteral("Bericht.pdf"));
  QFile(document).open(QIODevice::WriteOnly);
  EXPECT_TRUE(ExecuteFile(document, QString(), QString(), false, QString(), true));
  EXPECT_TRUE(ExecuteFile(QStringLiteral("https://example.org/download"), QString(), QString(), false, QString(), true));
  // Restored before the assertions below, which could leave the test early and keep the altered
  // path for later tests.
  qputenv("PATH", oldPath);

  QFile opened(dir.filePath(QStringLiteral("opened.txt")));
  ASSERT_TRUE(opened.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(opened.readAll()), document + QStringLiteral("\nhttps://example.org/download\n"));
}

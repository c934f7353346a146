// The program itself, started as a child process.

#include "platform/ProgramInstanceLock.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// What an installer does to see whether the program runs.
bool programRuns() {
  QProcess installer;
  installer.start(QStringLiteral("flock"), {QStringLiteral("-n"), QStringLiteral("-x"),
                                            platform::ProgramInstanceLock::filePath(), QStringLiteral("true")});
  installer.waitForFinished(10000);
  return installer.exitStatus() == QProcess::NormalExit && installer.exitCode() == 1;
}

void startProgram(QProcess& program, const QStringList& arguments) {
  program.setProgram(QStringLiteral(ZAHLORA_EXECUTABLE));
  program.setArguments(arguments);
  program.start();
  ASSERT_TRUE(program.waitForStarted(10000));
}

}  // namespace

TEST(ZahloraProgram, TheAdminFlagSwitchWithAPathEndsTheProgramWithAMessage) {
  QProcess program;
  startProgram(program, {QStringLiteral("-SetAdminFlag"), QStringLiteral("/home/u/Zahlora.desktop")});
  ASSERT_TRUE(program.waitForFinished(30000));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 1);
  EXPECT_TRUE(QString::fromLocal8Bit(program.readAllStandardError())
                  .contains(QStringLiteral(
                      "/home/u/Zahlora.desktop: a shortcut cannot be marked to run as administrator on Linux\n")));
}

TEST(ZahloraProgram, TheAdminFlagSwitchAsTheLastArgumentIsIgnoredAndTheWindowKeepsTheProgramMarkedRunning) {
  QProcess program;
  startProgram(program, {QStringLiteral("/SETADMINFLAG")});
  QElapsedTimer waited;
  waited.start();
  bool runs = false;
  while (!runs && program.state() == QProcess::Running && waited.elapsed() < 30000) {
    QThread::msleep(100);
    runs = programRuns();
  }
  EXPECT_TRUE(runs);
  EXPECT_EQ(program.state(), QProcess::Running) << program.readAllStandardError().toStdString();
  program.terminate();
  if (!program.waitForFinished(10000)) {
    program.kill();
    program.waitForFinished(10000);
  }
  EXPECT_FALSE(program.readAllStandardError().contains("administrator"));
}

/*
 * Checks where the XDG folder functions look, using a temporary home and a written user-dirs.dirs,
 * and checks that a fixed clock applies only within its scope. The folder functions read the
 * process environment, so the variables and the file must be in place before the first lookup.
 */
#include "platform/Clock.h"
#include "platform/XdgFolders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace platform;

TEST(XdgFolders, UserDirsComeFromTheConfigFileThenTheDefaults) {
  QTemporaryDir home;
  qputenv("HOME", home.path().toLocal8Bit());
  qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("cfg")).toLocal8Bit());
  // Without this variable dataHome() has to fall back to .local/share below HOME.
  qunsetenv("XDG_DATA_HOME");
  QDir().mkpath(home.filePath(QStringLiteral("cfg")));
  QFile f(home.filePath(QStringLiteral("cfg/user-dirs.dirs")));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
          "XDG_DOCUMENTS_DIR=\"/srv/docs/\"\nXDG_MUSIC_DIR=\"relative\"\n");
  // Closing flushes the buffered text, which the lookups below read from disk.
  f.close();

  EXPECT_EQ(xdg::desktopDir(), home.filePath(QStringLiteral("Schreibtisch")));
  // The trailing slash of the entry is dropped.
  EXPECT_EQ(xdg::documentsDir(), QStringLiteral("/srv/docs"));
  EXPECT_EQ(xdg::musicDir(), home.filePath(QStringLiteral("Music")));  // a relative entry is ignored
  // The file has no entry for pictures, so the default name below HOME is used.
  EXPECT_EQ(xdg::picturesDir(), home.filePath(QStringLiteral("Pictures")));
  EXPECT_EQ(xdg::dataHome(), home.filePath(QStringLiteral(".local/share")));
  EXPECT_EQ(xdg::configHome(), home.filePath(QStringLiteral("cfg")));
  EXPECT_EQ(xdg::commonAppDataDir(), QStringLiteral("/var/lib"));
  EXPECT_EQ(xdg::programFilesDir(), QStringLiteral("/opt"));
}

TEST(Clock, AFixedClockReplacesTheSystemClockWhileInstalled) {
  const QDateTime at(QDate(2024, 2, 29), QTime(23, 59, 58));
  {
    ScopedFixedClock fixed(at);
    EXPECT_EQ(Clock::current().now(), at);
    EXPECT_EQ(Clock::current().today(), QDate(2024, 2, 29));
  }
  // The end of the block destroyed the fixed clock, so the current date comes from the system
  // again.
  EXPECT_NE(Clock::current().today(), QDate(2024, 2, 29));
}

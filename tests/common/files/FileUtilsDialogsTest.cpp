// File operations that ask the user or write the debug log.

#include "common/files/FileTestSupport.h"
#include "common/files/VantoFileUtils.h"
#include "common/support/VantoUtils.h"
#include "common/support/VantoUtilsFiles.h"
#include "platform/MountTable.h"
#include "platform/Prompter.h"
#include "platform/WinError.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using platform::PromptButton;

// A plain folder plays the drive: the installed table lists it as a mount point, which makes it a
// root for Delete.
TEST(FileUtilsDialogs, EmptyingADriveRootAsksFirstAndKeepsTheRoot) {
  QTemporaryDir dir;
  const QString drive = dir.filePath(QStringLiteral("drive"));
  ASSERT_TRUE(filetest::writeFile(drive + QStringLiteral("/a.txt")));
  ASSERT_TRUE(filetest::writeFile(drive + QStringLiteral("/sub/b.txt")));
  platform::MountTable::installForTests(filetest::mountLine(1, QStringLiteral("/"), QStringLiteral("ext4"), QStringLiteral("/dev/a")) +
                                        filetest::mountLine(2, drive, QStringLiteral("vfat"), QStringLiteral("/dev/sdb1")));
  {
    platform::ScriptedPrompter prompter([](const QString& m) { ADD_FAILURE() << m.toStdString(); });
    // The answers are used up in order, one for each Delete call: No, Cancel, then Yes. An
    // unexpected question fails the test.
    prompter.expect(QStringLiteral("You are trying to delete all content on drive \"%1\"!").arg(drive), PromptButton::No);
    prompter.expect(QStringLiteral("Are you sure you want to proceed?"), PromptButton::Cancel);
    prompter.expect(QString(), PromptButton::Yes);
    EXPECT_EQ(TDirectory::Delete(drive, false), platform::ERROR_OPERATION_ABORTED);
    EXPECT_EQ(TDirectory::Delete(drive, false), platform::ERROR_OPERATION_ABORTED) << "only Yes goes on";
    EXPECT_TRUE(filetest::exists(drive + QStringLiteral("/a.txt")));
    EXPECT_EQ(prompter.asked().first().title, QStringLiteral("Confirm Delete Operation"));
    EXPECT_EQ(TDirectory::Delete(drive, false), 0);
  }
  EXPECT_TRUE(QFileInfo(drive).isDir());
  // Hidden entries are included, so a leftover of that kind would be noticed as well.
  EXPECT_TRUE(QDir(drive).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
  // The table outlives this test, so its entries must not stay for later ones.
  platform::MountTable::installForTests({});
}

TEST(FileUtilsDialogs, CheckFileAccessOpensTheFileAndLogsTheOutcome) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("eu.mdb"));
  ASSERT_TRUE(filetest::writeFile(file, "database"));
  // A global switch that makes the checks write to the debug log. It is turned off again before
  // the log is read.
  DebugMode = true;
  EXPECT_TRUE(CheckFileAccess(file, 66));
  EXPECT_FALSE(CheckFileAccess(dir.filePath(QStringLiteral("missing.mdb")), 66));
  // A folder is refused, even though it exists.
  EXPECT_FALSE(CheckFileAccess(dir.path(), 0));
  EXPECT_TRUE(CheckFileAccess(file, 0xFF00));
  EXPECT_EQ(filetest::readFile(file), "database") << "the check never empties a file";
  // With this mode a missing file in a missing folder succeeds, while mode 66 failed above for a
  // missing file.
  EXPECT_TRUE(CheckFileAccess(dir.filePath(QStringLiteral("new/x.mdb")), 0xFF00));
  EXPECT_FALSE(CheckFileAccess(file + QStringLiteral("/inner/x.mdb"), 0xFF00)) << "a file stands in the folder's way";
  DebugMode = false;
  const QByteArray log = filetest::readFile(DebugLogFileName());
  EXPECT_TRUE(log.contains(QStringLiteral("Check Privileges (66) for file: %1").arg(file).toUtf8()));
  EXPECT_TRUE(log.contains("Check Privileges: Success"));
  EXPECT_TRUE(log.contains("Check Privileges: Failed"));
}

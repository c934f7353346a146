/*
 * Creates hard links in a temporary folder and checks the link count, the shared content and the
 * error code after each refusal.
 */
#include "common/files/FileTestSupport.h"
#include "common/files/Hardlinks.h"
#include "common/files/VantoFileUtils.h"
#include "platform/LastError.h"
#include "platform/WinError.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(Hardlinks, CreateLinksOrReportTheReason) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("data.txt"));
  ASSERT_TRUE(filetest::writeFile(file, "shared"));
  ASSERT_TRUE(CreateHardLinkW(dir.filePath(QStringLiteral("second.txt")), file, nullptr));
  qint64 size = 0;
  // Starts as true, so the false below must come from the call.
  bool streams = true;
  EXPECT_EQ(TFile::GetHardLinksAndAlternateDataStreams(file, size, streams), 2);
  EXPECT_FALSE(streams);

  struct Case {
    QString link;
    QString existing;
    int code;
  };
  // The last case needs second.txt from the successful call above.
  const Case cases[] = {
      {dir.filePath(QStringLiteral("x")), dir.filePath(QStringLiteral("missing")), platform::ERROR_FILE_NOT_FOUND},
      {QString(), file, platform::ERROR_INVALID_PARAMETER},
      {QStringLiteral("//srv/share/x"), file, platform::ERROR_INVALID_NAME},
      {dir.filePath(QStringLiteral("second.txt")), file, platform::ERROR_ALREADY_EXISTS},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(CreateHardLinkW(c.link, c.existing, nullptr)) << qPrintable(c.link);
    // Read straight after the failed call, before another one can replace the code.
    EXPECT_EQ(platform::GetLastError(), c.code) << qPrintable(c.link);
  }
  // ANSI names are Windows-1252.
  ASSERT_TRUE(CreateHardLinkA(QFile::encodeName(dir.path()) + "/\xC4rger.txt", QFile::encodeName(file), nullptr));
  // Byte C4 is "Ä" in Windows-1252, so the file must appear under its Unicode name.
  EXPECT_EQ(filetest::readFile(dir.filePath(QStringLiteral("Ärger.txt"))), "shared");
}

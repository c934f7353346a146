/*
 * Checks that TTemporaryPaymentFile offers a path in a private folder of its own inside the temp
 * folder, and that the folder goes when the object does. The file itself is left for the caller to
 * create. TMPDIR points at a QTemporaryDir meanwhile, so the closing directory listing shows what
 * was left behind.
 */
#include "core/banking/TemporaryPaymentFile.h"

#include "common/shell/Nuvex.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

TEST(TemporaryPaymentFile, LivesInAFreshFolderOnlyTheUserCanEnterAndGoesWithIt) {
  QTemporaryDir temp;
  const QByteArray previous = qgetenv("TMPDIR");
  qputenv("TMPDIR", QFile::encodeName(temp.path()));
  // A file of that name left by an earlier run is no obstacle and stays untouched.
  {
    QFile stale(temp.filePath(QStringLiteral("Sepa.xml")));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("stale");
  }
  QString folder;
  {
    const TTemporaryPaymentFile file(QStringLiteral("Sepa.xml"));
    const TTemporaryPaymentFile second(QStringLiteral("Sepa.xml"));
    ASSERT_TRUE(file.IsValid());
    const QFileInfo info(file.FilePath());
    EXPECT_EQ(info.fileName(), QStringLiteral("Sepa.xml"));
    EXPECT_FALSE(info.exists());
    folder = info.absolutePath();
    EXPECT_EQ(QFileInfo(folder).absolutePath() + QLatin1Char('/'), GetTempFolder());
    EXPECT_NE(QFileInfo(second.FilePath()).absolutePath(), folder);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    // The mask keeps the setuid, setgid and sticky bits too, so the mode must be exactly 0700.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    // With a file inside, removing the folder has to take its content along.
    QFile written(file.FilePath());
    ASSERT_TRUE(written.open(QIODevice::WriteOnly));
    written.write("payment");
  }
  EXPECT_FALSE(QFileInfo::exists(folder));
  EXPECT_EQ(QDir(temp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral("Sepa.xml")});
  qputenv("TMPDIR", previous);
}

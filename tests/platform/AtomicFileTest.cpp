/*
 * Exercises atomic file replacement on a real temporary folder: a write or copy either puts the
 * complete new content under the target name or leaves the old file as it was. The tests use the
 * one-call helpers writeFileAtomically and copyFileAtomically, and the object form, in which open
 * comes first, then write or copyFrom, then commit. Results are Windows-style error codes with 0
 * for success. Most tests end by checking that no temporary file stays beside the target.
 */
#include "platform/AtomicFile.h"
#include "platform/WinError.h"
#include "support/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include <sys/stat.h>

using namespace platform;

namespace {

QByteArray readAll(const QString& path) {
  QFile f(path);
  // A file that cannot be opened gives a marker instead of an empty array, so a missing file is
  // not mistaken for an empty one.
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeRaw(const QString& path, const QByteArray& data) {
  QFile f(path);
  // ASSERT leaves only this helper, so the calling test goes on after a failure here. WriteOnly
  // truncates, and the destructor closes the file and flushes the bytes before the caller
  // continues.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(data);
}

class AtomicFileTest : public ::testing::Test {
 protected:
  QString path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }
  // GoogleTest builds a new fixture for each test, so each one starts with an empty folder that is
  // removed afterwards.
  QTemporaryDir dir_;
};

TEST_F(AtomicFileTest, ReplacesTheFileKeepingItsModeAndWritesThroughALink) {
  const QString target = path("data.txt");
  writeRaw(target, "old");
  ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);
  const QString link = path("link.txt");
  // The link holds the relative text data.txt, which resolves from the folder of the link and not
  // from the working directory.
  ASSERT_TRUE(QFile::link(QStringLiteral("data.txt"), link));

  EXPECT_EQ(writeFileAtomically(link, "new content"), 0);

  EXPECT_EQ(readAll(target), "new content");
  EXPECT_TRUE(QFileInfo(link).isSymLink());
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
  // The mask drops the file type bits of st_mode and keeps the permission bits with setuid, setgid
  // and sticky. A replacement file with a default mode would show here.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_TRUE(testsupport::leftoverTemporaryFiles(dir_.path()).isEmpty());
}

TEST_F(AtomicFileTest, ANewFileGetsTheAskedModeAndAnExistingOneCanBeRefused) {
  const QString target = path("secret.xml");
  AtomicFile::Options options;
  options.newFileMode = 0600;
  EXPECT_EQ(writeFileAtomically(target, "x", options), 0);
  EXPECT_EQ(QFileInfo(target).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);

  // The same options now meet an existing file: the write must fail and "x" must stay.
  options.failIfExists = true;
  EXPECT_EQ(writeFileAtomically(target, "y", options), ERROR_FILE_EXISTS);
  EXPECT_EQ(readAll(target), "x");
  EXPECT_TRUE(testsupport::leftoverTemporaryFiles(dir_.path()).isEmpty());
}

TEST_F(AtomicFileTest, AFullDiskKeepsTheOldFileAndReportsDiskFull) {
  const QString target = path("big.bin");
  writeRaw(target, "the old bytes");
  const QByteArray data(64 * 1024, 'z');
  // 64 KiB of data against a limit of 16 KiB fails partway through, which stands in for a disk
  // that fills up during the write.
  const int code = testsupport::runWithFileSizeLimit(16 * 1024, [&] { return writeFileAtomically(target, data); });
  EXPECT_EQ(code, ERROR_DISK_FULL);
  EXPECT_EQ(readAll(target), "the old bytes");
  EXPECT_TRUE(testsupport::leftoverTemporaryFiles(dir_.path()).isEmpty());
}

TEST_F(AtomicFileTest, ACopyHasEveryByteAndAFailedOneKeepsTheOldFile) {
  // Larger than one read buffer, with bytes that differ from block to block.
  QByteArray content;
  for (unsigned i = 0; i < 300000; ++i) content.append(char((i * 7919u) >> 3));
  const QString source = path("source.bin");
  writeRaw(source, content);
  const QString target = path("copy.bin");
  writeRaw(target, "the old bytes");
  EXPECT_EQ(copyFileAtomically(source, target), 0);
  EXPECT_EQ(readAll(target), content);

  // Appended after written bytes, not over them.
  {
    AtomicFile file(path("joined.bin"));
    ASSERT_EQ(file.open(), 0);
    ASSERT_TRUE(file.write("head:"));
    QFile in(source);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    // Nothing has been read through the QFile, so its descriptor still stands at offset 0 and the
    // whole source follows the five bytes of "head:".
    ASSERT_TRUE(file.copyFrom(in.handle()));
    ASSERT_EQ(file.commit(), 0);
  }
  EXPECT_EQ(readAll(path("joined.bin")), "head:" + content);

  // The first copy replaced the target, so the old bytes are put back. The one check at the end
  // then covers both failures: the missing source, and 300000 bytes against a limit of 16384.
  writeRaw(target, "the old bytes");
  EXPECT_EQ(copyFileAtomically(path("missing.bin"), target), ERROR_FILE_NOT_FOUND);
  const int code = testsupport::runWithFileSizeLimit(16 * 1024, [&] { return copyFileAtomically(source, target); });
  EXPECT_EQ(code, ERROR_DISK_FULL);
  EXPECT_EQ(readAll(target), "the old bytes");
  EXPECT_TRUE(testsupport::leftoverTemporaryFiles(dir_.path()).isEmpty());
}

// A payment file of many megabytes goes out in pieces while it is made (the
// disk is asked to start on them as they come): every byte arrives, in order.
TEST_F(AtomicFileTest, AFileWrittenInManyPiecesHasEveryByteInOrder) {
  QByteArray content(11 * 1024 * 1024, Qt::Uninitialized);
  // The product wraps modulo 2^32 and its top byte is kept: index 1 gives 0x9E, index 2 gives
  // 0x3C. Pieces that were swapped or shifted would therefore differ from the expected content.
  for (qsizetype i = 0; i < content.size(); ++i) content[i] = char((unsigned(i) * 2654435761u) >> 24);
  const QString target = path("pieces.bin");
  {
    AtomicFile file(target);
    ASSERT_EQ(file.open(), 0);
    // Uneven pieces, one of them ending exactly on a multiple of 4 MiB.
    const qsizetype pieces[] = {700 * 1024, 4 * 1024 * 1024 - 700 * 1024, 3 * 1024 * 1024 + 17, 1};
    qsizetype at = 0;
    for (std::size_t i = 0; at < content.size(); ++i) {
      // One round of the four sizes is 7 MiB and 18 bytes, so 11 MiB ends in the second round,
      // where min cuts the sixth piece short by 18 bytes.
      const qsizetype size = std::min(pieces[i % std::size(pieces)], content.size() - at);
      ASSERT_TRUE(file.write(content.constData() + at, size));
      at += size;
    }
    ASSERT_EQ(file.commit(), 0);
  }
  EXPECT_EQ(readAll(target), content);
  EXPECT_TRUE(testsupport::leftoverTemporaryFiles(dir_.path()).isEmpty());
}

TEST_F(AtomicFileTest, AMissingFolderOrADiscardedWriteLeavesNothing) {
  EXPECT_EQ(writeFileAtomically(path("no/such/folder/file"), "x"), ERROR_PATH_NOT_FOUND);
  {
    // The object goes out of scope without commit, so neither the target nor a temporary file may
    // remain.
    AtomicFile file(path("dropped"));
    ASSERT_EQ(file.open(), 0);
    file.write("partial");
  }
  EXPECT_FALSE(QFileInfo::exists(path("dropped")));
  // Hidden entries are listed too, because a leftover whose name starts with a dot would otherwise
  // go unseen.
  EXPECT_TRUE(QDir(dir_.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).isEmpty());
}

}  // namespace

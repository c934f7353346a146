// Zip archives of payment files, opened with the tools a receiver would use.

#include "core/paymentfiles/Zip.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Gives each test its own temporary folder with one payment file in it, and a way to run outside
// programs on the archives made from that file. The folder and its files go when the fixture is
// destroyed.
class ZipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    // The file lies in a subfolder so that a folder name stored in the archive would show up in
    // the listing.
    ASSERT_TRUE(QDir().mkpath(dir.filePath(u"sub"_s)));
    payment = dir.filePath(u"sub/ORDER.TXT"_s);
    QFile file(payment);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 60 characters repeated 40 times make 2400 bytes, which the tests compare byte for byte with
    // what the tools unpack.
    content = QByteArray("0128AGK3704004400000000MUELLER UND SOEHNE GMBH    150324    ").repeated(40);
    file.write(content);
  }

  // Runs a tool; its exit code and standard output.
  static std::pair<int, QByteArray> run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    // A tool that cannot be started or runs longer than 30 seconds gives -1, as does one that
    // crashes, so no such run passes for exit code 0.
    if (!process.waitForFinished(30000)) return {-1, {}};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput()};
  }

  QTemporaryDir dir;
  QString payment;
  QByteArray content;
};

TEST_F(ZipTest, ArchivesOpenWithTheirPasswordOnlyAndHoldOneEntryWithoutFolder) {
  struct Case {
    TZip::TEncryptStrength method;
    // Info-ZIP's unzip reads the traditional encryption but not AES, so 7z opens the AES archives.
    const char* tool;
  } cases[] = {{TZipOptions::esPKStandard, "unzip"}, {TZipOptions::esAES128, "7z"}, {TZipOptions::esAES256, "7z"}};
  const QString archive = dir.filePath(u"ORDER.zip"_s);
  for (const Case& c : cases) {
    const QString tool = QString::fromLatin1(c.tool);
    if (QStandardPaths::findExecutable(tool).isEmpty()) {
      ADD_FAILURE() << c.tool << " is missing (scripts/setup installs it)";
      continue;
    }
    QString error;
    ASSERT_TRUE(TZip::Files({payment}, archive, u"Geheim-2024"_s, c.method, &error)) << error.toStdString();
    if (tool == u"unzip"_s) {
      // -Z1 prints bare entry names, one a line, so the exact match rules out a second entry as
      // well as a folder.
      EXPECT_EQ(run(tool, {u"-Z1"_s, archive}), std::make_pair(0, QByteArray("ORDER.TXT\n")));
      EXPECT_EQ(run(tool, {u"-p"_s, u"-P"_s, u"Geheim-2024"_s, archive}), std::make_pair(0, content));
      // Traditional zip encryption has only a short password check that a wrong password can pass
      // by chance, so the output is compared and not the exit code.
      EXPECT_NE(run(tool, {u"-p"_s, u"-P"_s, u"falsch"_s, archive}).second, content);
    } else {
      const auto [listed, listing] = run(tool, {u"l"_s, u"-slt"_s, archive});
      EXPECT_EQ(listed, 0);
      EXPECT_TRUE(listing.contains("Path = ORDER.TXT\n")) << listing.constData();
      EXPECT_TRUE(listing.contains("Method = AES")) << listing.constData();
      EXPECT_EQ(run(tool, {u"t"_s, u"-pGeheim-2024"_s, archive}).first, 0);
      EXPECT_NE(run(tool, {u"t"_s, u"-pfalsch"_s, archive}).first, 0);
    }
    // Each case starts without an archive, so what an earlier case packed cannot satisfy the
    // checks of the next.
    QFile::remove(archive);
  }
}

TEST_F(ZipTest, PasswordGoesInAsWindows1252) {
  const QString archive = dir.filePath(u"ORDER.zip"_s);
  ASSERT_TRUE(TZip::Files({payment}, archive, u"Grüße"_s, TZipOptions::esPKStandard));
  // In Windows-1252 ü is the byte FC and ß is DF, so the password is five bytes; UTF-8 would make
  // it seven. The raw string leaves the escapes for Python to read.
  const QString read = uR"(import sys, zipfile
sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read("ORDER.TXT", pwd=b"Gr\xfc\xdfe")))"_s;
  EXPECT_EQ(run(u"python3"_s, {u"-c"_s, read, archive}), std::make_pair(0, content));
}

TEST_F(ZipTest, RefusalsLeaveAnOlderArchiveAsItWas) {
  const QString archive = dir.filePath(u"ORDER.zip"_s);
  QFile older(archive);
  ASSERT_TRUE(older.open(QIODevice::WriteOnly));
  older.write("older archive");
  older.close();
  struct Case {
    const char* what;
    QStringList files;
    QString password;
  } cases[] = {
      {"a password outside Windows-1252", {payment}, u"Ключ"_s},
      {"a file that is not there", {payment, dir.filePath(u"missing.txt"_s)}, u"x"_s},
      {"two files of one name", {payment, payment}, u"x"_s},
      {"no file", {}, u"x"_s},
  };
  // The archive is not written anew between the cases, so the one comparison after the loop covers
  // all the refusals.
  for (const Case& c : cases) {
    QString error;
    EXPECT_FALSE(TZip::Files(c.files, archive, c.password, TZipOptions::esAES256, &error)) << c.what;
    EXPECT_FALSE(error.isEmpty()) << c.what;
    // The password "x" is left out because that letter can stand in a message anyway, for instance
    // in "missing.txt".
    if (c.password != u"x"_s) {
      EXPECT_FALSE(error.contains(c.password)) << c.what << ": the message shows no password";
    }
  }
  QFile kept(archive);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), "older archive");

  // Packing replaces it; without a password the entry is not encrypted.
  ASSERT_TRUE(TZip::Files({payment}, archive, QString(), TZipOptions::esPKStandard));
  const auto [code, bytes] = run(u"unzip"_s, {u"-p"_s, archive});
  EXPECT_EQ(code, 0);
  EXPECT_EQ(bytes, content);
}

}  // namespace

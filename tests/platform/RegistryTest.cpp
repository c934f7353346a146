/*
 * Tests a registry with Windows-like keys, value types and result codes that is kept in one XML
 * file per root. The fixture points both roots into a temporary folder, and setting the
 * directories again makes the next read come from the file, which is how the tests prove that
 * something was really saved. Locking and crash behaviour need real processes, so child functions
 * at the end are registered by name and started by the tests. A child does not share the parent's
 * settings and gets the registry directory as an argument.
 */
#include "platform/EventLog.h"
#include "platform/Registry.h"
#include "support/ChildProcess.h"
#include "support/FileSizeLimit.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <unistd.h>

using namespace platform;

namespace {

// Backslashes separate the key's levels. The child functions use the same key, so parent and child
// meet at the same place in the file.
const QString kKey = QStringLiteral("Software\\Vanto Software\\Zahlora");

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    Registry::setRootDirectories(dir_.filePath(QStringLiteral("hkcu")), dir_.filePath(QStringLiteral("hklm")));
  }
  // The directories are static state and would otherwise still point into the deleted folder when
  // the next test runs.
  void TearDown() override { Registry::setRootDirectories({}, {}); }
  QTemporaryDir dir_;
};

TEST_F(RegistryTest, EveryValueKindRoundTripsThroughTheFile) {
  ASSERT_EQ(Registry::createKey(RegRoot::CurrentUser, kKey), 0);
  // The length is given because the data starts with a zero byte, which would end a C string at
  // once.
  const QByteArray blob("\x00\x01\xFF\x7F", 4);
  // Line breaks, a tab, markup characters and quotes are all things an XML reader may change or
  // trip over, and the control character 1 is not allowed in XML 1.0 at all. The string must still
  // come back unchanged.
  const QString awkward = QStringLiteral("Zeile 1\r\nZeile\t2 \x01 <&> \"\u00E4\u20AC\"");
  ASSERT_EQ(Registry::setValue(RegRoot::CurrentUser, kKey, QStringLiteral("Text"), RegValue::string(awkward)), 0);
  ASSERT_EQ(Registry::setValue(RegRoot::CurrentUser, kKey, QStringLiteral("Path"),
                               RegValue::expandString(QStringLiteral("%HOME%/x"))), 0);
  // The largest 32-bit value shows that the number is neither read as signed nor cut off.
  ASSERT_EQ(Registry::setValue(RegRoot::CurrentUser, kKey, QStringLiteral("Nummer"), RegValue::dword(0xFFFFFFFFu)), 0);
  ASSERT_EQ(Registry::setValue(RegRoot::CurrentUser, kKey, QStringLiteral("Big"),
                               RegValue::qword(0x123456789ABCDEF0ull)), 0);
  ASSERT_EQ(Registry::setValue(RegRoot::CurrentUser, kKey, QStringLiteral("Blob"), RegValue::binary(blob)), 0);
  // The empty name is a value like the others: the default value of the key.
  ASSERT_EQ(Registry::setValue(RegRoot::CurrentUser, kKey, QString(), RegValue::string(QStringLiteral("default"))), 0);

  // Drop the in-memory copy: everything below comes from the file.
  Registry::setRootDirectories(dir_.filePath(QStringLiteral("hkcu")), dir_.filePath(QStringLiteral("hklm")));
  // Stored as "Text" and read as "text": value names ignore case.
  EXPECT_EQ(Registry::readString(RegRoot::CurrentUser, kKey, QStringLiteral("text")), awkward);
  // The variable comes back as written; reading does not expand it.
  EXPECT_EQ(Registry::readString(RegRoot::CurrentUser, kKey, QStringLiteral("Path")), QStringLiteral("%HOME%/x"));
  EXPECT_EQ(Registry::readDword(RegRoot::CurrentUser, kKey, QStringLiteral("NUMMER")), 0xFFFFFFFFu);
  EXPECT_EQ(Registry::readQword(RegRoot::CurrentUser, kKey, QStringLiteral("Big")), 0x123456789ABCDEF0ull);
  EXPECT_EQ(Registry::readBinary(RegRoot::CurrentUser, kKey, QStringLiteral("Blob")), blob);
  EXPECT_EQ(Registry::readString(RegRoot::CurrentUser, kKey, QString()), QStringLiteral("default"));
  // Names come in the order they were first set, with their stored spelling, and the empty name is
  // among them.
  EXPECT_EQ(Registry::valueNames(RegRoot::CurrentUser, kKey),
            (QStringList{"Text", "Path", "Nummer", "Big", "Blob", ""}));
}

TEST_F(RegistryTest, AValueOfAnotherTypeIsNotFound) {
  ASSERT_EQ(Registry::createKey(RegRoot::CurrentUser, kKey), 0);
  ASSERT_EQ(Registry::setValue(RegRoot::CurrentUser, kKey, QStringLiteral("Nummer"), RegValue::dword(7)), 0);
  EXPECT_FALSE(Registry::readString(RegRoot::CurrentUser, kKey, QStringLiteral("Nummer")).has_value());
  // A DWORD is not widened: asking for a QWORD finds nothing, even though the number would fit.
  EXPECT_FALSE(Registry::readQword(RegRoot::CurrentUser, kKey, QStringLiteral("Nummer")).has_value());
  EXPECT_FALSE(Registry::readDword(RegRoot::CurrentUser, kKey, QStringLiteral("Missing")).has_value());
  // A missing key gives the same empty result as a missing value.
  EXPECT_FALSE(Registry::readDword(RegRoot::CurrentUser, QStringLiteral("Software\\Nope"), QStringLiteral("Nummer")));
}

TEST_F(RegistryTest, KeysIgnoreCaseAndKeepTheirFirstSpelling) {
  ASSERT_EQ(Registry::createKey(RegRoot::CurrentUser, QStringLiteral("Software\\Vanto Software\\Zahlora\\Forms")), 0);
  // Must add to the key made above. If case counted, this would start a second branch beside the
  // first.
  ASSERT_EQ(Registry::createKey(RegRoot::CurrentUser, QStringLiteral("SOFTWARE\\vanto software\\ZAHLORA\\Accounts")), 0);
  ASSERT_EQ(Registry::createKey(RegRoot::CurrentUser, QStringLiteral("software\\Vanto Software\\Other")), 0);
  EXPECT_TRUE(Registry::keyExists(RegRoot::CurrentUser, QStringLiteral("software\\VANTO SOFTWARE\\zahlora\\forms")));
  EXPECT_EQ(Registry::subKeyNames(RegRoot::CurrentUser, QStringLiteral("Software")), QStringList{"Vanto Software"});
  // Subkeys come sorted, not in the order they were made: "Other" was created last and is listed
  // first. Value names, in contrast, keep their order.
  EXPECT_EQ(Registry::subKeyNames(RegRoot::CurrentUser, QStringLiteral("Software\\Vanto Software")),
            (QStringList{"Other", "Zahlora"}));
  EXPECT_EQ(Registry::subKeyNames(RegRoot::CurrentUser, kKey), (QStringList{"Accounts", "Forms"}));
  EXPECT_TRUE(Registry::subKeyNames(RegRoot::CurrentUser, QStringLiteral("Nope")).isEmpty());
}

// 0 is success, 2 means that the key or value does not exist, 5 that the key still has subkeys,
// and 87 that the argument is not valid. The steps build on each other, so their order matters.
TEST_F(RegistryTest, DeletingKeysAndValuesAnswersWithWindowsCodes) {
  ASSERT_EQ(Registry::createKey(RegRoot::CurrentUser, kKey + QStringLiteral("\\Sub")), 0);
  ASSERT_EQ(Registry::setValue(RegRoot::CurrentUser, kKey, QStringLiteral("v"), RegValue::dword(1)), 0);
  // Setting a value does not create its key.
  EXPECT_EQ(Registry::setValue(RegRoot::CurrentUser, QStringLiteral("No\\Such"), QStringLiteral("v"), RegValue::dword(1)), 2);
  EXPECT_EQ(Registry::deleteKey(RegRoot::CurrentUser, kKey), 5);  // has a subkey
  EXPECT_EQ(Registry::deleteValue(RegRoot::CurrentUser, kKey, QStringLiteral("V")), 0);
  EXPECT_EQ(Registry::deleteValue(RegRoot::CurrentUser, kKey, QStringLiteral("v")), 2);
  EXPECT_EQ(Registry::deleteKey(RegRoot::CurrentUser, kKey + QStringLiteral("\\sub")), 0);
  EXPECT_EQ(Registry::deleteKey(RegRoot::CurrentUser, kKey + QStringLiteral("\\sub")), 2);
  // Creates the missing level A on the way to B, which gives deleteTree below more than one level
  // to remove.
  EXPECT_EQ(Registry::createKey(RegRoot::CurrentUser, kKey + QStringLiteral("\\A\\B")), 0);
  EXPECT_EQ(Registry::deleteTree(RegRoot::CurrentUser, QStringLiteral("software\\vanto software")), 0);
  EXPECT_FALSE(Registry::keyExists(RegRoot::CurrentUser, kKey));
  // deleteTree removes the named key and what is under it, but leaves the parent.
  EXPECT_TRUE(Registry::keyExists(RegRoot::CurrentUser, QStringLiteral("Software")));
  EXPECT_EQ(Registry::createKey(RegRoot::CurrentUser, QString()), 87);
}

TEST_F(RegistryTest, TheRootsAreSeparateFiles) {
  ASSERT_EQ(Registry::createKey(RegRoot::LocalMachine, kKey), 0);
  EXPECT_TRUE(Registry::keyExists(RegRoot::LocalMachine, kKey));
  EXPECT_FALSE(Registry::keyExists(RegRoot::CurrentUser, kKey));
  EXPECT_TRUE(QFile::exists(dir_.filePath(QStringLiteral("hklm/registry.xml"))));
  // Looking up a key under the other root has not created a file for it.
  EXPECT_FALSE(QFile::exists(dir_.filePath(QStringLiteral("hkcu/registry.xml"))));
}

TEST_F(RegistryTest, AWriteByAnotherProcessIsSeen) {
  ASSERT_EQ(Registry::createKey(RegRoot::CurrentUser, kKey), 0);
  // This read makes the parent load the file before the child changes it. Without it, the last
  // check would pass even if a loaded copy were never refreshed.
  ASSERT_EQ(Registry::readDword(RegRoot::CurrentUser, kKey, QStringLiteral("n")), std::nullopt);
  QProcess child;
  // The arguments are the directory, the name prefix and the count, so the child writes a single
  // value, n0 = 0.
  testsupport::startChild(child, QStringLiteral("registry-writer"),
                          {dir_.filePath(QStringLiteral("hkcu")), QStringLiteral("n"), QStringLiteral("1")});
  ASSERT_TRUE(child.waitForFinished(30000));
  ASSERT_EQ(child.exitCode(), 0);
  EXPECT_EQ(Registry::readDword(RegRoot::CurrentUser, kKey, QStringLiteral("n0")), 0u);
}

TEST_F(RegistryTest, TwoProcessesWritingOneKeyLoseNothing) {
  // The key has to exist before the children start, since they only set values and setting does
  // not create keys.
  ASSERT_EQ(Registry::createKey(RegRoot::CurrentUser, kKey), 0);
  constexpr int kPerWriter = 40;
  QProcess a, b;
  const QString hkcu = dir_.filePath(QStringLiteral("hkcu"));
  // Both children change the same file at the same time. A process that wrote back a tree loaded
  // before the other's last change would drop that change, so each write must load, change and
  // save under one lock.
  testsupport::startChild(a, QStringLiteral("registry-writer"), {hkcu, QStringLiteral("a"), QString::number(kPerWriter)});
  testsupport::startChild(b, QStringLiteral("registry-writer"), {hkcu, QStringLiteral("b"), QString::number(kPerWriter)});
  ASSERT_TRUE(a.waitForFinished(60000));
  ASSERT_TRUE(b.waitForFinished(60000));
  ASSERT_EQ(a.exitCode(), 0);
  ASSERT_EQ(b.exitCode(), 0);
  for (int i = 0; i < kPerWriter; ++i) {
    EXPECT_EQ(Registry::readDword(RegRoot::CurrentUser, kKey, QStringLiteral("a%1").arg(i)), quint32(i));
    EXPECT_EQ(Registry::readDword(RegRoot::CurrentUser, kKey, QStringLiteral("b%1").arg(i)), quint32(i));
  }
}

TEST_F(RegistryTest, TwoProcessesCountingUpOneValueHandOutEveryNumberOnce) {
  // No key is created here, so the first update has to make both the key and the value.
  constexpr int kPerCounter = 30;
  QProcess a, b;
  const QString hkcu = dir_.filePath(QStringLiteral("hkcu"));
  testsupport::startChild(a, QStringLiteral("registry-counter"), {hkcu, QString::number(kPerCounter)});
  testsupport::startChild(b, QStringLiteral("registry-counter"), {hkcu, QString::number(kPerCounter)});
  ASSERT_TRUE(a.waitForFinished(60000));
  ASSERT_TRUE(b.waitForFinished(60000));
  ASSERT_EQ(a.exitCode(), 0);
  ASSERT_EQ(b.exitCode(), 0);
  // The outputs are simply joined. The order in which the two processes took their numbers does
  // not matter, only that no number appears twice.
  QStringList taken = QString::fromLatin1(a.readAllStandardOutput() + b.readAllStandardOutput())
                          .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  EXPECT_EQ(taken.size(), 2 * kPerCounter);
  // Had both processes read the same number before writing, it would be printed twice and the list
  // would shrink below 60 here.
  taken.removeDuplicates();
  EXPECT_EQ(taken.size(), 2 * kPerCounter);
  // Counting starts at 1, so after 60 updates the stored value is 60.
  EXPECT_EQ(Registry::readDword(RegRoot::CurrentUser, kKey, QStringLiteral("Counter")), quint32(2 * kPerCounter));
}

TEST_F(RegistryTest, AWriterKilledMidWayLeavesAReadableFile) {
  ASSERT_EQ(Registry::createKey(RegRoot::CurrentUser, kKey), 0);
  ASSERT_EQ(Registry::setValue(RegRoot::CurrentUser, kKey, QStringLiteral("kept"), RegValue::string(QStringLiteral("yes"))), 0);
  QProcess writer;
  // A count of a million keeps the child busy writing until it is killed.
  testsupport::startChild(writer, QStringLiteral("registry-writer"),
                          {dir_.filePath(QStringLiteral("hkcu")), QStringLiteral("k"), QStringLiteral("1000000")});
  ASSERT_TRUE(writer.waitForStarted());
  // Kill it once it has written its first values, however busy the machine is.
  QDeadlineTimer started(30000);
  while (!started.hasExpired()) {
    QFile file(dir_.filePath(QStringLiteral("hkcu/registry.xml")));
    // Once k1 is in the file, k0 has been saved as well, and the check after the kill relies on
    // that.
    if (file.open(QIODevice::ReadOnly) && file.readAll().contains("\"k1\"")) break;
    QThread::msleep(20);
  }
  ::kill(pid_t(writer.processId()), SIGKILL);
  ASSERT_TRUE(writer.waitForFinished(10000));

  // Forces a fresh load, so the checks see what the killed writer left on disk.
  Registry::setRootDirectories(dir_.filePath(QStringLiteral("hkcu")), {});
  EXPECT_EQ(Registry::readString(RegRoot::CurrentUser, kKey, QStringLiteral("kept")), QStringLiteral("yes"));
  EXPECT_TRUE(Registry::readDword(RegRoot::CurrentUser, kKey, QStringLiteral("k0")).has_value());
  // A copy with this ending would mean that the file had been judged damaged.
  EXPECT_FALSE(QFile::exists(Registry::filePath(RegRoot::CurrentUser) + QStringLiteral(".corrupt")));
  // The stale lock of the killed writer does not block the next write.
  EXPECT_EQ(Registry::setValue(RegRoot::CurrentUser, kKey, QStringLiteral("after"), RegValue::dword(1)), 0);
}

TEST_F(RegistryTest, AnEmptyLockLeftByAKilledWriterIsTakenOver) {
  // A writer killed between creating its lock file and filling it in.
  QDir().mkpath(dir_.filePath(QStringLiteral("hkcu")));
  QFile lock(Registry::filePath(RegRoot::CurrentUser) + QStringLiteral(".lock"));
  ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
  // The lock is dated five seconds back so that it looks abandoned. A fresh empty lock could
  // belong to a writer that is just about to fill it in.
  ASSERT_TRUE(lock.setFileTime(QDateTime::currentDateTime().addSecs(-5), QFileDevice::FileModificationTime));
  lock.close();
  QElapsedTimer took;
  took.start();
  EXPECT_EQ(Registry::createKey(RegRoot::CurrentUser, kKey), 0);
  // The lock must be taken over, not waited out for long.
  EXPECT_LT(took.elapsed(), 5000);
  EXPECT_TRUE(Registry::keyExists(RegRoot::CurrentUser, kKey));
}

TEST_F(RegistryTest, ABatchMakesAllItsChangesOrNone) {
  ASSERT_EQ(Registry::createKey(RegRoot::CurrentUser, kKey + QStringLiteral("\\Old\\Sub")), 0);
  // A batch only collects changes and names no root; the root is given when it is read through or
  // applied.
  RegistryBatch batch;
  batch.setValue(kKey + QStringLiteral("\\New\\Deep"), QStringLiteral("n"), RegValue::dword(1));  // makes its keys
  batch.deleteValue(kKey, QStringLiteral("missing"));  // nothing to do
  batch.deleteTree(kKey + QStringLiteral("\\Gone"));
  // The order counts: the old tree goes first and the key is then made anew, so Old exists
  // afterwards but its subkey Sub does not.
  batch.deleteTree(kKey + QStringLiteral("\\Old"));
  batch.createKey(kKey + QStringLiteral("\\Old"));
  batch.setValue(kKey, QStringLiteral("v"), RegValue::string(QStringLiteral("x")));

  // Reads with the batch answer as the registry will once it is applied.
  const QString deep = kKey + QStringLiteral("\\New\\Deep");
  // Passing the batch lays its changes over the stored tree for this one read.
  EXPECT_EQ(Registry::value(RegRoot::CurrentUser, deep, QStringLiteral("n"), &batch), RegValue::dword(1));
  EXPECT_FALSE(Registry::keyExists(RegRoot::CurrentUser, kKey + QStringLiteral("\\Old\\Sub"), &batch));
  EXPECT_EQ(Registry::valueNames(RegRoot::CurrentUser, kKey, &batch), QStringList{"v"});
  // The same question without the batch still sees the old state, because nothing has been applied
  // yet.
  EXPECT_FALSE(Registry::keyExists(RegRoot::CurrentUser, deep));

  ASSERT_EQ(Registry::apply(RegRoot::CurrentUser, batch), 0);
  Registry::setRootDirectories(dir_.filePath(QStringLiteral("hkcu")), dir_.filePath(QStringLiteral("hklm")));
  EXPECT_EQ(Registry::readDword(RegRoot::CurrentUser, deep, QStringLiteral("n")), 1u);
  EXPECT_TRUE(Registry::keyExists(RegRoot::CurrentUser, kKey + QStringLiteral("\\Old")));
  EXPECT_FALSE(Registry::keyExists(RegRoot::CurrentUser, kKey + QStringLiteral("\\Old\\Sub")));
  EXPECT_EQ(Registry::readString(RegRoot::CurrentUser, kKey, QStringLiteral("v")), QStringLiteral("x"));

  // A change that fails leaves the file as it was, the changes before it too.
  QFile file(Registry::filePath(RegRoot::CurrentUser));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray before = file.readAll();
  file.close();
  // The first change would succeed by itself; the second fails with 5 because New and Old are
  // still below the key. The first must then not be saved either.
  RegistryBatch failing;
  failing.setValue(kKey, QStringLiteral("lost"), RegValue::dword(2));
  failing.deleteKey(kKey);  // has subkeys
  EXPECT_EQ(Registry::apply(RegRoot::CurrentUser, failing), 5);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // Compared byte by byte, so even a rewrite with the same meaning but another layout would be
  // noticed.
  EXPECT_EQ(file.readAll(), before);
  // The change must not linger in the loaded copy either.
  EXPECT_FALSE(Registry::value(RegRoot::CurrentUser, kKey, QStringLiteral("lost")));
}

TEST_F(RegistryTest, AFileOfAnyShapeTheWriterDoesNotMakeIsKeptAsideAndReadsEmpty) {
  // In order: a file cut off, a key inside a value, a value inside a value, an unknown element,
  // loose text, a key without a name, a DWORD that is no number, an unknown type, a bad hex digit,
  // a wrong root element and an empty file. Most of these are well-formed XML, so a parser's own
  // error check would not be enough.
  const char* const kDamaged[] = {
      R"(<registry version="1"><key name="Software"><val)",
      R"(<registry version="1"><key name="Software"><value name="a" type="REG_SZ" data="x">)"
      R"(<key name="In"/></value></key></registry>)",
      R"(<registry version="1"><value name="a" type="REG_SZ" data="x">)"
      R"(<value name="b" type="REG_SZ" data="y"/></value></registry>)",
      R"(<registry version="1"><key name="Software"><item/></key></registry>)",
      R"(<registry version="1"><key name="Software">text</key></registry>)",
      R"(<registry version="1"><key><value name="a" type="REG_SZ" data="x"/></key></registry>)",
      R"(<registry version="1"><value name="a" type="REG_DWORD" data="many"/></registry>)",
      R"(<registry version="1"><value name="a" type="REG_LINK" data=""/></registry>)",
      R"(<registry version="1"><value name="a" type="REG_BINARY" data="0g"/></registry>)",
      R"(<key name="Software"/>)",
      "",
  };
  const QString file = Registry::filePath(RegRoot::CurrentUser);
  QDir().mkpath(Registry::directory(RegRoot::CurrentUser));
  for (const char* damaged : kDamaged) {
    SCOPED_TRACE(damaged);
    // Removes the copy from the round before, so that each round proves its own.
    QFile::remove(file + QStringLiteral(".corrupt"));
    {
      QFile f(file);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      f.write(damaged);
    }
    // Lives for one round and collects what is logged in it, so the counts below start from zero
    // each time.
    RecordingEventLog log;
    Registry::setRootDirectories(dir_.filePath(QStringLiteral("hkcu")), {});
    // This first read loads the file, finds the damage, sets the file aside and answers as if the
    // registry were empty.
    EXPECT_FALSE(Registry::keyExists(RegRoot::CurrentUser, QStringLiteral("Software")));
    QFile copy(file + QStringLiteral(".corrupt"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray(damaged));
    ASSERT_EQ(log.entries().size(), 1);
    EXPECT_TRUE(log.entries()[0].text.contains(QStringLiteral("registry.xml.corrupt")));

    EXPECT_EQ(Registry::createKey(RegRoot::CurrentUser, kKey), 0);
    Registry::setRootDirectories(dir_.filePath(QStringLiteral("hkcu")), {});
    EXPECT_TRUE(Registry::keyExists(RegRoot::CurrentUser, kKey));
    // Still one entry: the newly written file loads without another complaint.
    EXPECT_EQ(log.entries().size(), 1);
  }
}

// Setting a damaged file aside comes before writing a new one, and if the first step fails the
// second must not happen. The size limit makes the copy fail the way a full disk would, which is
// answered with the Windows code 112.
TEST_F(RegistryTest, ADamagedFileThatCannotBeKeptAsideIsNotWrittenOver) {
  const QString file = Registry::filePath(RegRoot::CurrentUser);
  const QString copy = file + QStringLiteral(".corrupt");
  // The 4000 spaces push the file above the limit of 1000 bytes used below, so its copy cannot be
  // completed.
  const QByteArray damaged = "<registry version=\"1\"><key name=\"Software\">" + QByteArray(4000, ' ') + "<val";
  const QByteArray olderCopy = "an older damaged file";
  QDir().mkpath(Registry::directory(RegRoot::CurrentUser));
  const auto write = [](const QString& name, const QByteArray& bytes) {
    QFile f(name);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
  };
  const auto read = [](const QString& name) {
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };
  ASSERT_TRUE(write(file, damaged));
  ASSERT_TRUE(write(copy, olderCopy));

  // The copy cannot be written whole: a full disk.
  EXPECT_EQ(testsupport::runWithFileSizeLimit(1000, [] { return Registry::createKey(RegRoot::CurrentUser, kKey); }),
            112);
  EXPECT_EQ(read(file), damaged);
  // The older copy survives too, so it may not be emptied or removed before the new one is
  // complete.
  EXPECT_EQ(read(copy), olderCopy);
  EXPECT_TRUE(testsupport::leftoverTemporaryFiles(Registry::directory(RegRoot::CurrentUser)).isEmpty());

  // Without the limit the same call succeeds: the damaged file replaces the older copy, and a new
  // registry is written.
  EXPECT_EQ(Registry::createKey(RegRoot::CurrentUser, kKey), 0);
  EXPECT_EQ(read(copy), damaged);
  EXPECT_TRUE(Registry::keyExists(RegRoot::CurrentUser, kKey));
}

// A change while the registry file cannot be read must not write a tree that
// lacks what the file holds. Returns the number of the first failed step.
int unreadableFileScenario(const QString& hkcu) {
  Registry::setRootDirectories(hkcu, {});
  // Step numbers start at 10 to stay apart from the codes 2 and 3 of the child function below,
  // since both end up as its exit code.
  if (Registry::createKey(RegRoot::CurrentUser, kKey) != 0) return 10;
  if (Registry::setValue(RegRoot::CurrentUser, kKey, QStringLiteral("kept"), RegValue::dword(7)) != 0) return 11;
  const QString file = Registry::filePath(RegRoot::CurrentUser);
  if (!QFile::setPermissions(file, QFileDevice::Permissions())) return 12;
  // The key is known from the calls above, yet the change must be refused with 5: what the file
  // holds now cannot be checked.
  if (Registry::setValue(RegRoot::CurrentUser, kKey, QStringLiteral("new"), RegValue::dword(1)) != 5) return 13;
  if (!QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) return 14;
  // With the permissions back, the old value must still be there.
  if (Registry::readDword(RegRoot::CurrentUser, kKey, QStringLiteral("kept")) != 7u) return 15;
  return 0;
}

// Child: runs the scenario as the unprivileged user "nobody" (root reads every file).
int unreadableFileAsNobody(const QStringList& args) {
  if (args.size() != 1) return 2;
  // The group has to go first. After setuid the process is no longer root and may not change its
  // group.
  if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 3;
  return unreadableFileScenario(args[0]);
}
ZAHLORA_TEST_CHILD("registry-unreadable-as-nobody", unreadableFileAsNobody);

TEST_F(RegistryTest, AFileThatCannotBeReadIsNeverOverwritten) {
  const QString hkcu = dir_.filePath(QStringLiteral("unreadable"));
  // An ordinary user is already stopped by the file's permissions, so no child process is needed.
  if (::getuid() != 0) {
    EXPECT_EQ(unreadableFileScenario(hkcu), 0);
    return;
  }
  // Opens the folder to everyone, because a temporary folder belongs to its creator alone. The
  // child can then create the registry directory in it and owns what it makes.
  ASSERT_TRUE(QFile::setPermissions(dir_.path(), QFileDevice::Permissions(0x7777)));
  QProcess child;
  testsupport::startChild(child, QStringLiteral("registry-unreadable-as-nobody"), {hkcu});
  ASSERT_TRUE(child.waitForFinished(30000));
  // The exit code means something only after a normal exit, so this is checked as well.
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().constData();
}

// Child: writes COUNT DWORD values PREFIX0.. under the key, one change each.
int registryWriter(const QStringList& args) {
  // Exit code 2 stands for wrong arguments and 1 for a failed write; the tests expect 0.
  if (args.size() != 3) return 2;
  Registry::setRootDirectories(args[0], {});
  const int count = args[2].toInt();
  for (int i = 0; i < count; ++i) {
    // Each value is a change of its own, which gives a second writer, or a kill, many chances to
    // fall in between.
    if (Registry::setValue(RegRoot::CurrentUser, kKey, args[1] + QString::number(i), RegValue::dword(quint32(i))) != 0) {
      return 1;
    }
  }
  return 0;
}
ZAHLORA_TEST_CHILD("registry-writer", registryWriter);

// Child: counts the DWORD "Counter" up COUNT times and prints each number it took.
int registryCounter(const QStringList& args) {
  if (args.size() != 2) return 2;
  Registry::setRootDirectories(args[0], {});
  for (int i = 0; i < args[1].toInt(); ++i) {
    RegValue taken;
    // Reading the old number and writing the new one must be a single step. A separate read and
    // set would let both processes see 5 and both store 6. A missing value starts at 1, and the
    // number stored by this call comes back in taken.
    const int rc = Registry::updateValue(
        RegRoot::CurrentUser, kKey, QStringLiteral("Counter"),
        [](const std::optional<RegValue>& current) { return RegValue::dword(current ? quint32(current->number) + 1 : 1); },
        &taken);
    if (rc != 0) return 3;
    // One number per line, which the parent splits and counts.
    std::printf("%u\n", unsigned(taken.number));
  }
  return 0;
}
ZAHLORA_TEST_CHILD("registry-counter", registryCounter);

}  // namespace

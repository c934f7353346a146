/*
 * Checks the registry helpers against a registry kept in a temporary folder. The fixture points
 * the user's root there and the machine's root to a place where nothing can be created, so success
 * and failure can both be provoked. Tests write through the helpers and look at the result through
 * Registry directly, or the other way round. The last test has another process hold the registry's
 * lock to see that failed changes are reported and end up in no wrong place.
 */
#include "common/support/Exceptions.h"
#include "common/support/VantoUtils.h"
#include "support/RegistryLockHolder.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using platform::RegRoot;
using platform::Registry;
using platform::RegValue;

namespace {

const RegRoot kUser = RegRoot::CurrentUser;
const QString kMaker = QStringLiteral("Software\\Vanto Software");
const QString kProgram = QStringLiteral("Software\\Vanto Software\\Zahlora");

// /dev/null is not a folder, so nothing can be created below it even when the tests run as root.
// Plain permissions would not stop that user.
class RegistryHelpersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    // The machine's registry lies where it cannot be written, as for a user.
    Registry::setRootDirectories(dir.filePath(QStringLiteral("hkcu")), QStringLiteral("/dev/null/hklm"));
  }
  // Runs before the member dir is destroyed, so the registry no longer points into the folder when
  // it is deleted.
  void TearDown() override {
    Registry::setRootDirectories({}, {});
    DebugMode = false;
  }
  QTemporaryDir dir;
};

// Without a value name the last part of the path is the name and the rest is the key; with one,
// the whole path is the key. The result starts with a text of its own, so an operation that never
// touches it can be told from one that clears it.
QVariant run(const QString& path, int operation, const QVariant& def = {}, const QString& valueName = {},
             const QString& computer = {}) {
  QVariant result(QStringLiteral("not cleared"));
  RegistryOperation(path, kUser, operation, def, &result, valueName, computer);
  return result;
}

}  // namespace

TEST_F(RegistryHelpersTest, EachOperationOnItsKeyAndName) {
  run(kProgram + QStringLiteral("\\Nummer"), rkoWriteInteger, 42);
  run(kProgram, rkoWriteString, QStringLiteral("C:/Daten"), QStringLiteral("Folder"));
  // Read past the helper to show how the path was split: the key is the program's and "Nummer"
  // became the value.
  EXPECT_EQ(Registry::readDword(kUser, kProgram, QStringLiteral("Nummer")), 42u);
  EXPECT_EQ(run(kProgram + QStringLiteral("\\Nummer"), rkoReadInteger, 7).toInt(), 42);
  EXPECT_EQ(run(kProgram, rkoReadString, QStringLiteral("d"), QStringLiteral("Folder")).toString(),
            QStringLiteral("C:/Daten"));
  EXPECT_EQ(run(kProgram + QStringLiteral("\\Missing"), rkoReadInteger, 7).toInt(), 7);
  EXPECT_EQ(run(QStringLiteral("Software\\Nowhere\\X"), rkoReadString, QStringLiteral("d")).toString(),
            QStringLiteral("d"));
  // The path is split here as well. The parent key is opened and asked for its subkey "Zahlora".
  EXPECT_TRUE(run(kProgram, rkoKeyExists).toBool());
  // The parent exists and has no such subkey, which is a definite false. In the next check the
  // parent itself is missing and the answer stays empty, so callers can tell the two apart.
  EXPECT_FALSE(run(kProgram + QStringLiteral("x"), rkoKeyExists).toBool());
  EXPECT_FALSE(run(QStringLiteral("Software\\Nowhere\\X"), rkoKeyExists).isValid());  // key not opened: empty

  // The default stands in for a missing value, not for one of the wrong type, which throws.
  EXPECT_THROW(run(kProgram + QStringLiteral("\\Folder"), rkoReadInteger, 0), EVantoException);  // a string
  // Another computer's registry cannot be reached: reads give the default.
  EXPECT_EQ(run(kProgram + QStringLiteral("\\Nummer"), rkoReadInteger, 7, {}, QStringLiteral("//server")).toInt(), 7);

  run(kProgram + QStringLiteral("\\Nummer"), rkoDeleteValue);
  EXPECT_FALSE(Registry::value(kUser, kProgram, QStringLiteral("Nummer")));

  try {
    // No operation has this number. It has to appear in the message.
    run(kProgram, 8);
    ADD_FAILURE() << "no exception";
  } catch (const EUnknownTypeException& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Unknown TRegKeyOperation: 8"));
  }
  // Writes to the machine's registry without the right to do so fail and change nothing.
  EXPECT_THROW(RegWriteString(kProgram + QStringLiteral("\\Name"), QStringLiteral("x"), RegRoot::LocalMachine),
               ERegistryException);
  EXPECT_FALSE(Registry::keyExists(RegRoot::LocalMachine, kProgram));
}

TEST_F(RegistryHelpersTest, TheMakersKeyGoesOnlyWhenNothingElseIsInIt) {
  // Creates the keys on the way, so that the erasure below has a subkey and a value to take along.
  RegWriteString(kProgram + QStringLiteral("\\Sub\\Name"), QStringLiteral("x"), kUser);
  RegEraseKey(kProgram, kUser);
  EXPECT_FALSE(Registry::keyExists(kUser, kProgram));
  // The maker's key has lost its last subkey and holds no value, so it goes. Its parent "Software"
  // is empty now too but must stay, as the helper does not climb further up.
  RegEraseKeyIfEmpty(kMaker, kUser);
  EXPECT_FALSE(Registry::keyExists(kUser, kMaker));
  EXPECT_TRUE(Registry::keyExists(kUser, QStringLiteral("Software")));

  // Another program of the maker keeps the key, and so does any value.
  RegWriteString(kProgram + QStringLiteral("\\Name"), QStringLiteral("x"), kUser);
  RegWriteString(kMaker + QStringLiteral("\\Other\\Name"), QStringLiteral("y"), kUser);
  RegEraseKey(kProgram, kUser);
  RegEraseKeyIfEmpty(kMaker, kUser);
  EXPECT_TRUE(Registry::keyExists(kUser, kMaker));
  RegEraseKey(kMaker + QStringLiteral("\\Other"), kUser);
  // No subkey is left at this point, so the single value alone has to keep the key.
  RegWriteString(kMaker + QStringLiteral("\\Shared"), QStringLiteral("z"), kUser);
  RegEraseKeyIfEmpty(kMaker, kUser);
  EXPECT_TRUE(Registry::keyExists(kUser, kMaker));
}

TEST_F(RegistryHelpersTest, RegIniFileHelpersWorkBelowTheCurrentKeyAndLeaveIt) {
  // Sections are subkeys of this key. Each helper opens its section and has to come back, as the
  // repeated checks of CurrentPath show.
  TVantoRegIniFile ini(kUser, kProgram);
  EXPECT_EQ(ini.CurrentPath(), kProgram);
  ini.WriteFloat(QStringLiteral("Window"), QStringLiteral("Ratio"), 0.625);
  ini.WriteWideString(QStringLiteral("Window"), QStringLiteral("Title"), QStringLiteral("Überweisung"));
  // An empty section means the current key itself.
  ini.WriteString(QString(), QStringLiteral("Top"), QStringLiteral("t"));
  EXPECT_EQ(ini.CurrentPath(), kProgram);
  // A number with a fraction is stored as the 8 raw bytes of a double, so 0.625 comes back
  // exactly.
  EXPECT_EQ(Registry::readBinary(kUser, kProgram + QStringLiteral("\\Window"), QStringLiteral("Ratio"))->size(), 8);
  EXPECT_DOUBLE_EQ(ini.ReadFloat(QStringLiteral("Window"), QStringLiteral("Ratio"), 1), 0.625);
  EXPECT_DOUBLE_EQ(ini.ReadFloat(QStringLiteral("Window"), QStringLiteral("Missing"), 1), 1);
  EXPECT_DOUBLE_EQ(ini.ReadFloat(QStringLiteral("NoKey"), QStringLiteral("Ratio"), 2), 2);
  // A value that exists but is no stored double throws, unlike the missing value and the missing
  // key above, which give the default.
  EXPECT_THROW(ini.ReadFloat(QStringLiteral("Window"), QStringLiteral("Title"), 0), EVantoException);
  EXPECT_EQ(ini.ReadWideString(QStringLiteral("Window"), QStringLiteral("Title"), QString()),
            QStringLiteral("Überweisung"));
  EXPECT_EQ(ini.ReadString(QString(), QStringLiteral("Top"), QString()), QStringLiteral("t"));

  QStringList names{QStringLiteral("stale")};
  EXPECT_FALSE(ini.ReadValueNames(QStringLiteral("NoKey"), names));
  // A failed call leaves the caller's list as it was. A successful one replaces it, so "stale" is
  // gone afterwards.
  EXPECT_EQ(names, QStringList{QStringLiteral("stale")});
  EXPECT_TRUE(ini.ReadValueNames(QStringLiteral("Window"), names));
  EXPECT_EQ(names, (QStringList{QStringLiteral("Ratio"), QStringLiteral("Title")}));

  EXPECT_FALSE(ini.OpenKey(QStringLiteral("Absent"), false));
  EXPECT_EQ(ini.CurrentPath(), kProgram);
  // A leading backslash starts at the root instead of the current key. Without it the path would
  // be looked up below the program's key.
  EXPECT_TRUE(ini.OpenKey(QStringLiteral("\\Software"), false));
  EXPECT_EQ(ini.CurrentPath(), QStringLiteral("Software"));

  // The constructor does not throw although it gets no key. The failure reaches the caller with
  // the first write, while reads still answer with the default.
  TVantoRegIniFile machine(RegRoot::LocalMachine, kProgram);  // cannot be created: nothing is written
  EXPECT_THROW(machine.WriteFloat(QStringLiteral("Window"), QStringLiteral("Ratio"), 1.5), ERegistryException);
  EXPECT_DOUBLE_EQ(machine.ReadFloat(QStringLiteral("Window"), QStringLiteral("Ratio"), 3), 3);
}

// The ini file's key cannot be created while another process holds the lock:
// it stays the key that sections lie below, and every failed change reaches
// the caller and the debug log.
TEST_F(RegistryHelpersTest, ALockedRegistryFailsChangesAndNeverSendsThemToTheRoot) {
  const QString hkcu = dir.filePath(QStringLiteral("hkcu"));
  Registry::setRootDirectories(hkcu, {}, 300);
  // The errors are counted in the log further down, so entries from earlier tests must not be in
  // it.
  QFile::remove(DebugLogFileName());
  DebugMode = true;
  testsupport::RegistryLockHolder holder(hkcu);
  ASSERT_TRUE(holder.holds());

  // The first of the three logged errors comes from here. The object remembers its path even
  // though the key could not be created.
  TVantoRegIniFile ini(kUser, kProgram);
  EXPECT_EQ(ini.CurrentPath(), kProgram);
  // A read under the lock gives the default and adds nothing to the count of logged errors.
  EXPECT_EQ(ini.ReadString(QStringLiteral("Main"), QStringLiteral("Value"), QStringLiteral("d")), QStringLiteral("d"));
  try {
    ini.WriteString(QStringLiteral("Main"), QStringLiteral("Value"), QStringLiteral("early"));
    ADD_FAILURE() << "no exception";
  } catch (const ERegistryException& e) {
    EXPECT_EQ(e.ErrorCode(), 33);
  }
  try {
    RegEraseKey(kProgram + QStringLiteral("\\Main"), kUser);
    ADD_FAILURE() << "no exception";
  } catch (const ERegistryException& e) {
    EXPECT_EQ(e.ErrorCode(), 33);
  }
  QFile log(DebugLogFileName());
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  EXPECT_EQ(log.readAll().count("Registry error 33"), 3);  // the key, the write and the erasure
  log.close();
  // The fixture does not remove the log, so the test has to.
  QFile::remove(DebugLogFileName());

  holder.release();
  // The same object writes again once the lock is free. The missing key is created now, with no
  // need for a new object.
  ini.WriteString(QStringLiteral("Main"), QStringLiteral("Value"), QStringLiteral("saved"));
  EXPECT_EQ(Registry::readString(kUser, kProgram + QStringLiteral("\\Main"), QStringLiteral("Value")),
            QStringLiteral("saved"));
  // Had the object fallen back to the root when its key failed, "Main" would stand here beside
  // "Software".
  EXPECT_EQ(Registry::subKeyNames(kUser, QString()), QStringList{QStringLiteral("Software")});
}

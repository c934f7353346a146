/*
 * Tests the registry store beneath the options: in which form it keeps values, where its key lies
 * and when changes reach the registry. Writes are collected in the store, where its own reads
 * already see them, and Flush puts them into the registry, so most tests write, flush and then
 * look through Registry directly. The later tests cover a save as a whole: how often it touches
 * the registry's file, and what remains when the disk is full or the lock is held elsewhere. These
 * watch the folder with inotify, limit the file size or hold the lock themselves.
 */
#include "common/settings/SettingsTestSupport.h"
#include "common/settings/VantoRegistryOptions.h"
#include "support/FileSizeLimit.h"
#include "support/RegistryLockHolder.h"

#include <QElapsedTimer>
#include <QThread>

#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using platform::RegRoot;
using platform::Registry;
using platform::RegValue;

namespace {

const RegRoot kUser = RegRoot::CurrentUser;
const QString kKey = QStringLiteral("Software\\Vanto Software\\Zahlora");

// Gives each test a store of its own on top of the shared settings fixture.
class RegistryStoreTest : public SettingsTest {
 protected:
  // Writes past the store, straight into the registry, to prepare what a store should find. The
  // key is created first so that the value has a place to go.
  void setValue(const QString& key, const QString& name, const RegValue& value) {
    Registry::createKey(kUser, key);
    Registry::setValue(kUser, key, name, value);
  }
  // No path is set on it, so it works at its default one, which is kKey.
  TRegistryOptionsReaderWriter store;
};

// Counts what happens to the files of a folder, as inotify reports it.
class FolderWatch {
 public:
  // Non-blocking, so that count() can read until nothing is left instead of waiting for another
  // event. The folder must exist already, and only what happens after this point is seen.
  explicit FolderWatch(const QString& folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    ::inotify_add_watch(fd_, QFile::encodeName(folder).constData(), IN_CREATE | IN_OPEN | IN_MOVED_TO);
  }
  ~FolderWatch() { ::close(fd_); }
  // A copy would close the same descriptor a second time.
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  // How often `event` happened to the file `name` since the watch began.
  int count(uint32_t event, const QString& name) {
    // The bytes are read as inotify_event structures below, so the buffer needs their alignment.
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;) {
      for (const char* p = buffer; p < buffer + n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(p);
        // Events without a name concern the folder itself and are skipped.
        if (e->len > 0) seen_.append({e->mask, QFile::decodeName(e->name)});
        // Records vary in length: a fixed header followed by len bytes of name, padding included.
        p += sizeof(inotify_event) + e->len;
      }
    }
    // The mask is a set of bits, hence the test with & instead of ==.
    return int(std::count_if(seen_.begin(), seen_.end(),
                             [&](const auto& s) { return (s.first & event) && s.second == name; }));
  }

 private:
  int fd_;
  // Reading takes events out of the descriptor for good. Keeping them here lets a later count()
  // ask about another event or name.
  QList<QPair<uint32_t, QString>> seen_;
};

// Counts the values of the key and of all keys below it. A key with 2 values and one subkey with 3
// gives 5.
int valuesBelow(const QString& key) {
  int count = int(Registry::valueNames(kUser, key).size());
  for (const QString& sub : Registry::subKeyNames(kUser, key)) count += valuesBelow(key + QLatin1Char('\\') + sub);
  return count;
}

TEST_F(RegistryStoreTest, ValuesAreStoredInTheirRegistryForms) {
  store.OpenSection(QStringLiteral("Design"), true);
  store.WriteBool(QStringLiteral("Show"), true);
  store.WriteInteger(QStringLiteral("Size"), -160);
  // 2 to the power of 40 is 1099511627776, which does not fit into 32 bits.
  store.WriteInt64(QStringLiteral("Big"), 1LL << 40);
  store.WriteFloat(QStringLiteral("Factor"), true, 0.25);
  store.WriteClassName(QStringLiteral("TDesignOptions"));
  const QString design = kKey + QStringLiteral("\\Design");
  EXPECT_EQ(store.ReadFloat(QStringLiteral("Factor"), false, 0), 0.25) << "reads see what is not flushed yet";
  EXPECT_FALSE(Registry::keyExists(kUser, design)) << "Flush writes";
  store.Flush(false);
  EXPECT_EQ(Registry::readString(kUser, design, QStringLiteral("Show")), QStringLiteral("1"));
  EXPECT_EQ(Registry::readString(kUser, design, QStringLiteral("Size")), QStringLiteral("-160"));
  EXPECT_EQ(Registry::readString(kUser, design, QStringLiteral("Big")), QStringLiteral("1099511627776"));
  // A float is kept as the 8 bytes of a double and not as text, so no decimal separator is
  // involved.
  EXPECT_EQ(Registry::readBinary(kUser, design, QStringLiteral("Factor"))->size(), 8);
  EXPECT_EQ(Registry::readString(kUser, design, QStringLiteral("ClassName")), QStringLiteral("TDesignOptions"));
  store.CloseSection();
  // Back at the top key, which has no ClassName; the name written in Design must not show through
  // here.
  EXPECT_EQ(store.ReadClassName(), QStringLiteral("noClassname"));
}

TEST_F(RegistryStoreTest, ValuesOfAnotherTypeOrNoNumberReadAsTheDefault) {
  setValue(kKey, QStringLiteral("Dword"), RegValue::dword(5));
  setValue(kKey, QStringLiteral("Text"), RegValue::string(QStringLiteral("abc")));
  EXPECT_EQ(store.ReadInteger(QStringLiteral("Dword"), 7), 7);
  EXPECT_EQ(store.ReadFloat(QStringLiteral("Text"), false, 1.5), 1.5);
  // A boolean is kept as a string too, but text that is none gives the default without an entry in
  // the log.
  EXPECT_TRUE(store.ReadBool(QStringLiteral("Text"), true));
  EXPECT_TRUE(events().isEmpty()) << "another type is no conversion error";

  // Only now is there an entry: the value has the right type, yet its text is no integer.
  EXPECT_EQ(store.ReadInt64(QStringLiteral("Text"), 9), 9);
  ASSERT_EQ(events().size(), 1);
  EXPECT_EQ(events()[0].text, QStringLiteral("Error while reading settings form registry.\r\n'abc' is not a valid "
                                             "integer value\r\nProperty name: Text"));
}

TEST_F(RegistryStoreTest, AKeyOnlyUnderWow6432NodeIsUsedThere) {
  const QString redirected = QStringLiteral("Software\\Wow6432Node\\Vanto Software\\Zahlora");
  setValue(redirected, QStringLiteral("LastAccount"), RegValue::string(QStringLiteral("4")));
  // Nothing lies under the plain key, so the first access moves the store to the redirected one,
  // and RegPath() tells so afterwards.
  EXPECT_EQ(store.ReadInteger(QStringLiteral("LastAccount"), 0), 4);
  EXPECT_EQ(store.RegPath(), redirected);

  TRegistryOptionsReaderWriter other;
  other.SetRegPath(QStringLiteral("Software\\Vanto Software\\Other"));
  // This key exists in neither place, so it is created at the path as given.
  other.WriteInteger(QStringLiteral("X"), 1);
  EXPECT_TRUE(Registry::keyExists(kUser, QStringLiteral("Software\\Vanto Software\\Other")));
}

TEST_F(RegistryStoreTest, RefusedSectionNamesAndPaths) {
  try {
    // A backslash separates keys, so such a name would open two levels at once while a single
    // CloseSection is expected to undo it.
    store.OpenSection(QStringLiteral("a\\b"), true);
    ADD_FAILURE() << "no exception";
  } catch (const EInvalidParmeterException& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("The parameter pSectionName may not include a back slash \"\\\". Passed "
                                          "value: a\\b"));
  }
  store.SetRegPath(QString());
  EXPECT_THROW(store.ReadString(QStringLiteral("X"), QString()), EVantoException);
  // Another computer's registry cannot be reached.
  store.SetRegPath(kKey);
  store.SetRemoteComputer(QStringLiteral("//server"));
  EXPECT_TRUE(store.RemoteComputer().isEmpty());
  EXPECT_FALSE(store.IsRemote());
}

TEST_F(RegistryStoreTest, ListsAreValuesOfTheirKey) {
  store.OpenSection(QStringLiteral("Files"), true);
  // Each entry becomes the name of a value, and a key holds a name once. The second "b" therefore
  // vanishes and the order of first appearance remains.
  store.WriteStrings({QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("b")});
  QStringList list;
  store.ReadStrings(list);
  EXPECT_EQ(list, (QStringList{QStringLiteral("b"), QStringLiteral("a")})) << "a name is held once";
  // An empty list leaves no key behind, even though the section was opened for creation.
  store.WriteStrings({});
  store.CloseSection();
  store.Flush(false);
  EXPECT_FALSE(Registry::keyExists(kUser, kKey + QStringLiteral("\\Files")));

  SaveList({}, store, QStringLiteral("Colors"));
  store.Flush(false);
  EXPECT_FALSE(Registry::keyExists(kUser, kKey + QStringLiteral("\\Colors")));
  SaveList({1, 2}, store, QStringLiteral("Colors"));
  store.Flush(false);
  // Entries are numbered from 0, so the second number, 2, is found under Item1.
  EXPECT_EQ(Registry::readString(kUser, kKey + QStringLiteral("\\Colors"), QStringLiteral("Item1")),
            QStringLiteral("2"));
  QList<int> colors{9};
  LoadList(colors, store, QStringLiteral("Colors"));
  EXPECT_EQ(colors, QList<int>{9}) << "the entries are values, not sections";

  // Lists of older versions lie beside the section.
  setValue(kKey + QStringLiteral("\\TTntStringList"), QStringLiteral("old entry"), RegValue::string(QString()));
  QStringList old;
  // There is no "Recent" section, so the entry comes from the TTntStringList key next to it. The
  // entry is the value's name, not its data.
  LoadStrings(old, store, QStringLiteral("Recent"));
  EXPECT_EQ(old, QStringList{QStringLiteral("old entry")});
}

TEST_F(RegistryStoreTest, ASaveTakesTheLockOnceAndReadsAndWritesTheFileOnce) {
  auto options = registryOptions();
  // Creates the key and the file beforehand, so that the watched save is an ordinary update.
  options->Save();
  for (int i = 0; i < 8; ++i) {
    qobject_cast<TTestColumn*>(options->Columns()->Add())->SetCaption(QStringLiteral("Column %1").arg(i));
  }
  options->SetRecentFiles({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
  options->SetLastAccount(7);

  FolderWatch watch(path(QStringLiteral("hkcu")));
  options->Save();
  // The lock file is created anew each time the lock is taken, so one creation means one locking.
  EXPECT_EQ(watch.count(IN_CREATE, QStringLiteral("registry.xml.lock")), 1);
  // Only the read opens the file under its own name. The new content is written elsewhere and
  // moved over it, which is the single move counted next.
  EXPECT_EQ(watch.count(IN_OPEN, QStringLiteral("registry.xml")), 1);
  EXPECT_EQ(watch.count(IN_MOVED_TO, QStringLiteral("registry.xml")), 1);
  // Makes the counts above meaningful: at least 30 values went through that one pass.
  EXPECT_GE(valuesBelow(kKey), 30);
}

TEST_F(RegistryStoreTest, AFullDiskFailsTheSaveAndLeavesTheFileAsItWas) {
  auto options = registryOptions();
  options->Save();
  const QString file = Registry::filePath(kUser);
  const QByteArray before = readAll(file);
  // The new value needs about 4000 bytes more, while the limit set below leaves room for only
  // 1000, so writing the file has to fail.
  options->SetFolder(QString(4000, QLatin1Char('x')));
  const int code = testsupport::runWithFileSizeLimit(before.size() + 1000, [&] {
    try {
      options->Save();
      // Zero stands for a save that went through, which the check on the code then catches.
      return 0;
    } catch (const ERegistryException& e) {
      return e.ErrorCode();
    }
  });
  EXPECT_EQ(code, 112);
  // The old file is complete because the new content never took its place.
  EXPECT_EQ(readAll(file), before);
  EXPECT_TRUE(testsupport::leftoverTemporaryFiles(path(QStringLiteral("hkcu"))).isEmpty());
}

TEST_F(RegistryStoreTest, AFlushThatFindsTheRegistryLockedRaisesKeepsItsChangesAndLetsReadersOn) {
  // Long enough that a busy machine still reads well within it.
  constexpr int kLockWaitMs = 6000;
  Registry::setRootDirectories(path(QStringLiteral("hkcu")), path(QStringLiteral("hklm")), kLockWaitMs);
  // Stored before the lock is taken, so that there is something to read while it is held.
  store.WriteString(QStringLiteral("Old"), QStringLiteral("old"));
  store.Flush(false);
  testsupport::RegistryLockHolder holder(path(QStringLiteral("hkcu")));
  ASSERT_TRUE(holder.holds());

  store.WriteString(QStringLiteral("Value"), QStringLiteral("saved"));
  // Atomic because this thread reads it while the writer still runs. The plain code variable is
  // read only after join().
  std::atomic<bool> flushEnded{false};
  int code = 0;
  std::thread writer([&] {
    try {
      store.Flush(false);
    } catch (const ERegistryException& e) {
      code = e.ErrorCode();
    }
    flushEnded = true;
  });
  // Gives the writer time to reach its wait for the lock.
  QThread::msleep(300);
  QElapsedTimer reading;
  reading.start();
  EXPECT_EQ(Registry::readString(kUser, kKey, QStringLiteral("Old")), QStringLiteral("old"));
  // A reader stuck behind the flush would need most of the remaining 5700 ms, well over the 3000
  // allowed.
  EXPECT_LT(reading.elapsed(), kLockWaitMs / 2);
  EXPECT_FALSE(flushEnded) << "the read is answered while the flush waits";
  writer.join();

  EXPECT_EQ(code, 33);
  EXPECT_FALSE(Registry::value(kUser, kKey, QStringLiteral("Value")));
  holder.release();
  // Nothing is written again before this flush: the store still holds the change that the failed
  // one could not save.
  store.Flush(false);
  EXPECT_EQ(Registry::readString(kUser, kKey, QStringLiteral("Value")), QStringLiteral("saved"));
}

// The store's first use cannot create its key while another process holds
// the lock; its sections still lie below that key.
TEST_F(RegistryStoreTest, AKeyThatCouldNotBeCreatedIsCreatedByTheFlushAndNothingGoesToTheRoot) {
  for (const bool releasedBeforeFlush : {true, false}) {
    SCOPED_TRACE(releasedBeforeFlush);
    // A folder for each pass, so the second does not find the key made by the first.
    const QString hkcu = path(QStringLiteral("hkcu-%1").arg(releasedBeforeFlush));
    Registry::setRootDirectories(hkcu, {}, 300);
    testsupport::RegistryLockHolder holder(hkcu);
    ASSERT_TRUE(holder.holds());
    // The fixture's store is not used here, because the first use must fall in the time the lock
    // is held.
    TRegistryOptionsReaderWriter first;
    first.OpenSection(QStringLiteral("Main"), true);
    // Reading still answers with the default and does not throw, although the key could not be
    // made.
    EXPECT_EQ(first.ReadString(QStringLiteral("Value"), QStringLiteral("default")), QStringLiteral("default"));
    if (releasedBeforeFlush) holder.release();
    first.WriteString(QStringLiteral("Value"), QStringLiteral("saved"));
    int code = 0;
    try {
      first.Flush(false);
    } catch (const ERegistryException& e) {
      code = e.ErrorCode();
    }
    EXPECT_EQ(code, releasedBeforeFlush ? 0 : 33);
    holder.release();

    // A fresh store has no pending changes, so it shows what really reached the registry.
    TRegistryOptionsReaderWriter second;
    second.OpenSection(QStringLiteral("Main"), false);
    EXPECT_EQ(second.ReadString(QStringLiteral("Value"), QStringLiteral("default")),
              releasedBeforeFlush ? QStringLiteral("saved") : QStringLiteral("default"));
    // Had the sections been placed below an empty path, "Main" would stand here beside "Software".
    EXPECT_EQ(Registry::subKeyNames(kUser, QString()), QStringList{QStringLiteral("Software")});
    EXPECT_TRUE(Registry::valueNames(kUser, QString()).isEmpty());
  }
}

}  // namespace

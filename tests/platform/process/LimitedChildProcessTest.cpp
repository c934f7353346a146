// A limited child hands its messages over and is stopped, never waited for
// without end, when it crashes, loops, sleeps or takes too much memory.

#include "platform/process/LimitedChildProcess.h"

#include "support/ChildProcess.h"
#include "support/Sanitizers.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace {

using platform::LimitedChildProcess;

// Each message is its length as four bytes in the machine's own byte order, then the text without
// its closing NUL, both on descriptor 3. "eins" goes out as the number 4 and four bytes. A short
// write is not continued; it counts as failure like an error.
bool writeLimitedChildMessage(const char* text) {
  const quint32 length = quint32(std::strlen(text));
  return ::write(3, &length, sizeof length) == ssize_t(sizeof length) && ::write(3, text, length) == ssize_t(length);
}

// The second message is sent only if the first went out whole, and exit code 0 means both did.
int limitedChildAnswers(const QStringList&) { return writeLimitedChildMessage("eins") && writeLimitedChildMessage("zwei") ? 0 : 1; }
ZAHLORA_TEST_CHILD("limited-child-answers", limitedChildAnswers);

int limitedChildCrashes(const QStringList&) {
  writeLimitedChildMessage("eins");
  // The message is already written when the signal comes, so the parent can still read "eins"
  // before it learns of the crash.
  std::raise(SIGSEGV);
  return 0;
}
ZAHLORA_TEST_CHILD("limited-child-crashes", limitedChildCrashes);

int limitedChildSpins(const QStringList&) {
  // Volatile makes every turn a visible effect, so the compiler may not drop the endless loop.
  volatile unsigned long turns = 0;
  for (;;) turns = turns + 1;
}
ZAHLORA_TEST_CHILD("limited-child-spins", limitedChildSpins);

int limitedChildSleeps(const QStringList&) {
  // pause() returns after a handled signal, hence the loop around it.
  for (;;) ::pause();
}
ZAHLORA_TEST_CHILD("limited-child-sleeps", limitedChildSleeps);

// Asks for 64 blocks of 64 MiB, 4 GiB in all, and keeps them so that they add up. Under the test's
// limit of 512 MiB not even eight fit, because the program itself takes address space too.
int limitedChildSwallowsMemory(const QStringList&) {
  constexpr size_t kChunk = 64 * 1024 * 1024;
  for (int i = 0; i < 64; ++i) {
    void* block = std::malloc(kChunk);
    if (!block) return 4;
    // Writing to the block makes the system back it with real memory instead of only reserving
    // addresses.
    std::memset(block, 1, kChunk);
  }
  // Reached only if every block was granted; the test takes any message from this child as a
  // failure.
  writeLimitedChildMessage("alles bekommen");
  return 0;
}
ZAHLORA_TEST_CHILD("limited-child-swallows-memory", limitedChildSwallowsMemory);

QStringList limitedChildArguments(const char* name) { return {QStringLiteral("--child"), QLatin1String(name)}; }

TEST(LimitedChildProcess, HandsOverItsMessagesInOrder) {
  LimitedChildProcess child(QCoreApplication::applicationFilePath(), limitedChildArguments("limited-child-answers"), {});
  EXPECT_EQ(child.nextMessage(), QByteArray("eins"));
  EXPECT_EQ(child.nextMessage(), QByteArray("zwei"));
  // The child has ended with exit code 0 by now. Even such an orderly end is reported as Stopped
  // to a caller who asks for one more message.
  try {
    child.nextMessage();
    ADD_FAILURE() << "a message after the last";
  } catch (const LimitedChildProcess::Failure& e) {
    EXPECT_EQ(e.kind(), LimitedChildProcess::Failure::Kind::Stopped) << e.what();
  }
}

TEST(LimitedChildProcess, ACrashALoopASleepOrTooMuchMemoryStopsTheChild) {
  struct Case {
    const char* child;
    LimitedChildProcess::Limits limits;
    // How many times "eins" must arrive before the call that has to fail.
    int messagesFirst;
  };
  // The waits are generous where another limit is to end the child.
  const auto limits = [](int processorSeconds, int waitSeconds, qint64 addressSpace, int lifetimeSeconds = 300) {
    LimitedChildProcess::Limits l;
    l.processorSeconds = processorSeconds;
    l.longestWait = std::chrono::seconds(waitSeconds);
    l.addressSpaceBytes = addressSpace;
    l.lifetime = std::chrono::seconds(lifetimeSeconds);
    return l;
  };
  std::vector<Case> cases = {
      {"limited-child-crashes", limits(60, 120, 0), 1},
      {"limited-child-spins", limits(1, 120, 0), 0},
      {"limited-child-sleeps", limits(60, 1, 0), 0},
      // Asleep, it uses no processor time: its lifetime ends it.
      {"limited-child-sleeps", limits(60, 120, 0, 1), 0},
  };
  // A sanitizer's run-time reserves terabytes of address space at its start.
  if (!testsupport::runsUnderAddressSanitizer())
    cases.push_back({"limited-child-swallows-memory", limits(60, 120, qint64(512) * 1024 * 1024), 0});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.child);
    // Taken before the child is constructed, so that its start counts too. The 60 seconds allowed
    // below are half the generous wait of 120, so a child ended only by that wait would fail the
    // test.
    const auto started = std::chrono::steady_clock::now();
    LimitedChildProcess child(QCoreApplication::applicationFilePath(), limitedChildArguments(c.child), c.limits);
    for (int i = 0; i < c.messagesFirst; ++i) EXPECT_EQ(child.nextMessage(), QByteArray("eins"));
    try {
      const QByteArray message = child.nextMessage();
      ADD_FAILURE() << "the child answered " << message.constData();
    } catch (const LimitedChildProcess::Failure& e) {
      EXPECT_EQ(e.kind(), LimitedChildProcess::Failure::Kind::Stopped) << e.what();
    }
    // No case waits for the generous limits.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
  }
}

TEST(LimitedChildProcess, AProgramThatCannotRunIsNotStarted) {
  try {
    LimitedChildProcess child(QStringLiteral("/nonexistent/zahlora-table-reader"), {}, {});
    ADD_FAILURE() << "started";
  } catch (const LimitedChildProcess::Failure& e) {
    // The constructor itself must throw, and with a kind of its own, so that callers can tell a
    // missing program from a child that was stopped.
    EXPECT_EQ(e.kind(), LimitedChildProcess::Failure::Kind::NotStarted);
    EXPECT_TRUE(QString::fromStdString(e.what()).contains(QLatin1String("/nonexistent/zahlora-table-reader"))) << e.what();
  }
}

}  // namespace

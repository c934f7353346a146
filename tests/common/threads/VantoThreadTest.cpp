/*
 * These tests drive TVantoThread through a probe whose Execute does what the test has set up. A
 * thread that frees itself is made with new, and the test learns of its end through a shared flag,
 * as the pointer is dead by then. A thread on the stack has FreeOnTerminate switched off first and
 * is joined with WaitFor before it leaves scope. OnTerminate runs on the main thread, so a test
 * that expects it has to pump.
 */
#include "common/threads/VantoThread.h"

#include "ThreadTestSupport.h"
#include "platform/CrashReporter.h"
#include "platform/ThreadBackgroundMode.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>

namespace {

using threadtest::pumpUntil;

// Counts its runs, can throw, can wait for a release, and says when it is gone.
class ProbeThread : public TVantoThread {
 public:
  // The flag is shared because it has to outlive the thread object, whose destructor sets it.
  explicit ProbeThread(std::shared_ptr<std::atomic<bool>> gone) : fGone(std::move(gone)) {}
  ~ProbeThread() override { *fGone = true; }

  // The switches are atomic because the test touches them while Execute runs. The plain function
  // body is set before Start and left alone afterwards.
  std::atomic<int> runs{0};
  std::atomic<bool> throwInExecute{false};
  std::atomic<bool> waitForTerminate{false};
  std::function<void()> body;

 protected:
  void Execute() override {
    ++runs;
    if (body) body();
    while (waitForTerminate && !Terminated()) QThread::msleep(1);
    // The throw comes last, so a run that fails has still been counted and has done its body.
    if (throwInExecute) throw std::runtime_error("broken thread");
  }

 private:
  std::shared_ptr<std::atomic<bool>> fGone;
};

TEST(VantoThread, RunsOnceAfterStartFiresOnTerminateOnTheMainThreadAndFreesItself) {
  auto gone = std::make_shared<std::atomic<bool>>(false);
  auto* thread = new ProbeThread(gone);
  EXPECT_TRUE(thread->Suspended());
  EXPECT_TRUE(thread->FreeOnTerminate());
  EXPECT_GT(thread->ThreadId(), 0);
  bool onMainThread = false;
  int notified = 0;
  int runsSeen = 0;
  // The sender is still alive inside this handler. Its run count is copied here because the thread
  // may be deleted by the time the wait below ends.
  thread->SetOnTerminate([&](TVantoThread* sender) {
    ++notified;
    onMainThread = IsMainThread();
    runsSeen = static_cast<ProbeThread*>(sender)->runs;
    EXPECT_TRUE(sender->IsFinished());
  });
  QThread::msleep(20);
  EXPECT_EQ(thread->runs, 0);  // nothing runs before Start

  thread->Start();
  // A second Start has no effect: the count of runs stays at 1.
  thread->Start();
  ASSERT_TRUE(pumpUntil([&] { return gone->load(); }));
  EXPECT_EQ(notified, 1);
  EXPECT_TRUE(onMainThread);
  EXPECT_EQ(runsSeen, 1);
}

TEST(VantoThread, APausedThreadWaitsAtTerminatedUntilResumedOrTerminated) {
  auto gone = std::make_shared<std::atomic<bool>>(false);
  ProbeThread thread(gone);
  thread.SetFreeOnTerminate(false);
  std::atomic<bool> passed{false};
  std::atomic<bool> paused{false};
  thread.body = [&] {
    while (!paused) QThread::msleep(1);
    (void)thread.Terminated();  // waits while paused
    passed = true;
  };
  thread.SetPaused(true);
  thread.Start();
  paused = true;
  // The wait gives the thread time to slip through, should the pause not hold it.
  QThread::msleep(150);
  EXPECT_FALSE(passed);
  thread.SetPaused(false);
  ASSERT_TRUE(pumpUntil([&] { return passed.load(); }));
  thread.WaitFor();

  // A terminate request ends the wait as well, while still paused.
  ProbeThread second(gone);
  second.SetFreeOnTerminate(false);
  // This probe loops on Terminated(), which blocks inside the call while paused; Terminate has to
  // wake it there.
  second.waitForTerminate = true;
  second.SetPaused(true);
  second.Start();
  QThread::msleep(20);
  EXPECT_FALSE(second.IsFinished());
  second.Terminate();
  second.WaitFor();
  EXPECT_TRUE(second.IsFinished());
  // Terminate ends the wait without lifting the pause, so Paused still says true.
  EXPECT_TRUE(second.Paused());
}

TEST(VantoThread, AnExceptionInExecuteIsReportedAndTheThreadStillEnds) {
  int reported = 0;
  platform::TCrashReporter::instance().setNotifyHook([&](platform::TEurekaExceptionRecord& record) {
    if (record.Message == QStringLiteral("broken thread")) ++reported;
  });
  auto gone = std::make_shared<std::atomic<bool>>(false);
  auto* thread = new ProbeThread(gone);
  thread->throwInExecute = true;
  int notified = 0;
  thread->SetOnTerminate([&](TVantoThread*) { ++notified; });
  thread->Start();
  ASSERT_TRUE(pumpUntil([&] { return gone->load(); }));
  // The hook refers to a local counter and has to be removed before the test returns. The thread
  // is gone by now, so no report from it can still come in.
  platform::TCrashReporter::instance().setNotifyHook(nullptr);
  EXPECT_EQ(reported, 1);
  EXPECT_EQ(notified, 1);
}

TEST(VantoThread, BackgroundModeLowersTheCallingThreadAndLeavingGivesTheIoClassBack) {
  auto gone = std::make_shared<std::atomic<bool>>(false);
  ProbeThread thread(gone);
  thread.SetFreeOnTerminate(false);
  thread.SetPriority(tpLower);
  platform::ThreadScheduling before, inside, after;
  bool read = true;
  QThread::Priority qtPriority = QThread::InheritPriority;
  thread.body = [&] {
    QString error;
    // Priorities and scheduling belong to the calling thread, so they are read inside the body.
    // The checks follow after WaitFor, when the values no longer change.
    qtPriority = thread.priority();
    read = platform::readThreadScheduling(before, error);
    thread.SetBackgroundMode(true);
    read = read && platform::readThreadScheduling(inside, error);
    thread.SetBackgroundMode(false);
    read = read && platform::readThreadScheduling(after, error);
  };
  thread.Start();
  thread.WaitFor();
  ASSERT_TRUE(read);
  EXPECT_EQ(qtPriority, QThread::LowPriority);
  EXPECT_EQ(inside.nice, 19);
  EXPECT_EQ(inside.ioPriority >> 13, 3);  // the idle I/O class
  // The nice value after leaving is not compared: on Linux, an ordinary process may be refused
  // when it tries to lower its nice value again.
  EXPECT_EQ(after.ioPriority, before.ioPriority);
  EXPECT_FALSE(thread.BackgroundMode());
}

}  // namespace

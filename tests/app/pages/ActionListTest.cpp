/*
 * Runs an ActionList and its ActionManager with real widgets and key events, and counts how often
 * an action runs and how often its update callback is called. Input, a finished run or a closed
 * dialog marks an update pass as pending. The pass itself comes later, from the event loop or from
 * a direct runPendingUpdates(). Tests that compare update counts therefore drain the pending pass
 * first and take the count at that point as their baseline.
 */
#include "app/pages/ActionList.h"
#include "app/pages/ActionManager.h"
#include "app/pages/BaseFrameU.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A page with one Ctrl+S action that counts its runs and its updates.
struct CountingPage : TBaseFrame {
  explicit CountingPage(ActionManager* manager) : actions(this, manager) {
    // The callbacks capture this and count in runs and updates. Both are declared after actions,
    // but they are already 0 when the constructor body adds the action.
    actions.Add(
        new QAction(QStringLiteral("&Save"), this), [this] { ++runs; }, [this](QAction&) { ++updates; });
    actions.Actions().first()->setShortcut(QKeySequence::Save);
    new QHBoxLayout(this);
    // This field sits at layout index 0, where the burst test looks for its target.
    layout()->addWidget(new QLineEdit(this));
  }
  QAction* save() const { return actions.Actions().first(); }

  ActionList actions;
  int runs = 0;
  int updates = 0;
};

// processEvents returns early when nothing is waiting, so the loop keeps calling it until the time
// is up and timers that fall due meanwhile still fire.
void processEventsFor(int milliseconds) {
  QElapsedTimer elapsed;
  elapsed.start();
  while (elapsed.elapsed() < milliseconds) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

TEST(ActionList, OnlyTheShownPagesShortcutFires) {
  ActionManager manager;
  QWidget window;
  auto* layout = new QHBoxLayout(&window);
  auto* first = new CountingPage(&manager);
  // Both pages bind the same key. If the hidden page's shortcut stayed active, Qt would find the
  // key ambiguous and run neither action.
  auto* second = new CountingPage(&manager);
  layout->addWidget(first);
  layout->addWidget(second);
  second->hide();
  window.show();
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

  QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(first->runs, 1);
  EXPECT_EQ(second->runs, 0);

  first->hide();
  second->show();
  QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(first->runs, 1);
  EXPECT_EQ(second->runs, 1);
}

TEST(ActionList, SuspendedListNeitherUpdatesNorRuns) {
  ActionManager manager;
  CountingPage page(&manager);
  manager.runPendingUpdates();
  const int updatesBefore = page.updates;

  page.actions.SetSuspended(true);
  EXPECT_FALSE(page.save()->isEnabled());
  manager.RequestUpdate();
  manager.runPendingUpdates();
  page.save()->trigger();
  // trigger() does nothing on a disabled action, so the signal is also emitted directly to reach
  // the list's own handler.
  emit page.save()->triggered();
  EXPECT_EQ(page.updates, updatesBefore);
  EXPECT_EQ(page.runs, 0);

  page.actions.SetSuspended(false);
  EXPECT_TRUE(page.save()->isEnabled());
  // Resuming updates the action at once: the count rises by 1 although no pass was run in between.
  EXPECT_EQ(page.updates, updatesBefore + 1);
  page.save()->trigger();
  EXPECT_EQ(page.runs, 1);
  // The run asked for a pass.
  EXPECT_TRUE(manager.UpdatePending());
}

TEST(ActionList, ABurstOfInputGivesOneUpdatePass) {
  ActionManager manager;
  CountingPage page(&manager);
  processEventsFor(20);
  const int updatesBefore = page.updates;
  ASSERT_FALSE(manager.UpdatePending());

  QWidget* target = page.layout()->itemAt(0)->widget();
  for (int i = 0; i < 1000; ++i) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(target, &release);
  }
  // The 2000 events were sent without returning to the event loop, so no pass could run yet. The
  // 50 ms that follow deliver exactly one.
  EXPECT_EQ(page.updates, updatesBefore);
  processEventsFor(50);
  EXPECT_EQ(page.updates, updatesBefore + 1);
  EXPECT_FALSE(manager.UpdatePending());

  // A closed dialog asks for a pass too.
  QDialog dialog;
  dialog.show();
  // Draining here makes sure that the pending pass checked below comes from hiding the dialog.
  manager.runPendingUpdates();
  dialog.hide();
  EXPECT_TRUE(manager.UpdatePending());
}

TEST(ActionList, UpdatePassNeverNestsNorSchedulesItself) {
  ActionManager manager;
  QWidget page;
  ActionList actions(&page, &manager);
  int updates = 0;
  // The callback provokes a new request and a nested pass from inside the running one. Either
  // would show as a second update or as a pass still pending afterwards.
  actions.Add(new QAction(&page), [] {}, [&](QAction&) {
    ++updates;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(&page, &press);
    manager.runPendingUpdates();
  });
  manager.runPendingUpdates();
  EXPECT_EQ(updates, 1);
  EXPECT_FALSE(manager.UpdatePending());
}

}  // namespace

// The progress panel and the progress window: figures, redraw rate, when the
// window appears, cancelling, and that no input reaches other windows during
// a run. The clock is stepped, never waited for.

#include "common/controls/MarqueeProgressBar.h"
#include "common/controls/ProgressDialog.h"
#include "common/controls/ProgressPanel.h"
#include "common/support/Exceptions.h"
#include "common/support/VantoUtils.h"
#include "platform/Clock.h"

#include "common/controls/ControlsTestSupport.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#if defined(ZAHLORA_HAVE_XCB)
#include <xcb/xcb.h>
#endif

namespace {

using namespace std::chrono_literals;

// Fixture with a main window that is registered as the application's main form and holds one
// button, whose clicks are counted. The main form, its show flag and the default locale are global
// to the process, so each test sets them on the way in and puts them back on the way out.
class ProgressTest : public ::testing::Test {
 protected:
  ProgressTest()
      : clock_(QDateTime(QDate(2026, 3, 2), QTime(9, 0))),
        previousMain_(TApplicationState::MainForm()),
        previousLocale_(QLocale()) {
    // German digit grouping makes the expected texts fixed: 7500 is shown as "7.500" whatever the
    // machine's own locale is.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    auto* layout = new QVBoxLayout(&main);
    button = new QPushButton(QStringLiteral("Export"), &main);
    layout->addWidget(button);
    QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
    main.resize(400, 300);
    main.show();
    TApplicationState::SetMainForm(&main);
    TApplicationState::SetShowMainForm(true);
  }
  // The destructor body runs before the member main is destroyed, so the global main form stops
  // pointing to this window while it still exists.
  ~ProgressTest() override {
    TApplicationState::SetMainForm(previousMain_);
    TApplicationState::SetShowMainForm(true);
    QLocale::setDefault(previousLocale_);
  }

  // Moves the stepped clock only. It runs no event loop, and Qt's timers go by real time, so tests
  // that need the delay to be over call DelayElapsed themselves.
  void advance(std::chrono::milliseconds step) {
    clock_.clock().set(clock_.clock().now().addMSecs(step.count()));
  }
  // Finds a label by its object name and reads its text. The name must belong to a label inside
  // the panel, because the result of the search is used without a check.
  static QString figure(const TProgressPanel& panel, const char* name) {
    return panel.findChild<QLabel*>(QLatin1String(name))->text();
  }
  static QStringList items(const TProgressPanel& panel) {
    return {figure(panel, "ValueLeft"), figure(panel, "ValueDone")};
  }
  // A dialog without a form counts as not shown, so this can be asked at any point of a run.
  static bool shows(const TProgressDialog& dialog) { return dialog.Form() && dialog.Form()->isVisible(); }

  platform::ScopedFixedClock clock_;
  QWidget main;
  QPushButton* button;
  int clicks = 0;

 private:
  QWidget* previousMain_;
  QLocale previousLocale_;
};

// ------------------------------------------------------------------ panel

TEST_F(ProgressTest, TimeFigures) {
  // The time left is the elapsed time multiplied by items left over items done. With 250 of 1000
  // done after 30 s that is 30 * 750 / 250 = 90 s, shown as "01:30". The time needed is the time
  // since Start.
  const struct {
    int max, position;
    std::chrono::milliseconds elapsed;
    bool showHours;
    const char* left;
    const char* needed;
  } cases[] = {
      {1000, 250, 30s, true, "01:30", "00:30"},
      {1000, 0, 30s, true, "00:00", "00:30"},  // no item done yet: no estimate
      {1000, 250, 30min, true, "01:30:00", "30:00"},
      {1000, 250, 30min, false, "90:00", "30:00"},  // minutes count on past the hour
      {2, 1, 1h, true, "60:00", "60:00"},           // one hour is not above an hour
      {2, 1, 1h + 1s, true, "01:00:01", "01:00:01"},
      {4, 1, 26h, true, "78:00:00", "26:00:00"},  // hours count on past the day
      {1000, 1000, 30s, true, "00:00", "00:30"},
  };
  for (const auto& c : cases) {
    TProgressPanel panel;
    panel.SetShowHoursIfRequired(c.showHours);
    panel.SetMax(c.max);
    panel.Start();
    // The clock has to move before the position is set, because SetPosition is the last call
    // before the labels are read and must draw with the full elapsed time.
    advance(c.elapsed);
    panel.SetPosition(c.position);
    EXPECT_EQ(figure(panel, "ValueTimeLeft"), c.left) << c.max << "/" << c.position;
    EXPECT_EQ(figure(panel, "ValueTimeNeeded"), c.needed) << c.max << "/" << c.position;
  }
}

// Items done count from Min and items left count up to Max, so the two sum to Max - Min. After
// SetMin(100) at position 2500 that is 2500 - 100 = 2400 done and 10000 - 2500 = 7500 left.
TEST_F(ProgressTest, ItemsLeftAndDoneAddUpToTheRangeWhateverChanges) {
  TProgressPanel panel;
  panel.SetMax(10000);
  panel.SetPosition(2500);
  EXPECT_EQ(items(panel), QStringList({"7.500", "2.500"}));
  panel.SetMin(100);
  EXPECT_EQ(items(panel), QStringList({"7.500", "2.400"}));
  panel.SetMax(2000);  // below the position, which follows
  EXPECT_EQ(panel.Position(), 2000);
  EXPECT_EQ(items(panel), QStringList({"0", "1.900"}));
  panel.SetPosition(50);  // below Min: ignored
  panel.SetPosition(2001);  // above Max: ignored
  EXPECT_EQ(panel.Position(), 2000);

  // A step beyond Max raises Max, so nothing is ever negative.
  panel.StepBy(500);
  EXPECT_EQ(panel.Max(), 2500);
  EXPECT_EQ(items(panel), QStringList({"0", "2.400"}));

  // Both values lie one step outside the allowed range: 99 is below Min 100 and 2501 is above Max
  // 2500. A refused call must leave both limits as they were, which the two checks after it
  // confirm.
  EXPECT_THROW(panel.SetMax(99), EInvalidOperation);
  EXPECT_THROW(panel.SetMin(2501), EInvalidOperation);
  EXPECT_EQ(panel.Max(), 2500);
  EXPECT_EQ(panel.Min(), 100);

  // The dialog reports the same kind of error, and here the text matters too: it ends with the
  // refused value. FAIL returns from the test instead of throwing, so the catch block can't
  // swallow it.
  TProgressDialog dialog;
  dialog.SetMax(10);
  dialog.SetMin(5);
  try {
    dialog.SetMax(3);
    FAIL() << "Max below Min";
  } catch (const Exception& error) {
    EXPECT_EQ(error.Message(), "Max property out of range(3)");
  }
}

// The position goes on counting while the label stands still. The first step draws "0", the step
// at 400 ms is still too early, and the one at 401 ms draws all three steps at once.
TEST_F(ProgressTest, RedrawsAtMostOncePerRefreshRateExceptAtMax) {
  TProgressPanel panel;
  panel.SetMax(10);
  panel.StepIt();  // starts the run
  EXPECT_EQ(figure(panel, "ValueDone"), "0");
  advance(400ms);
  panel.StepIt();
  EXPECT_EQ(figure(panel, "ValueDone"), "0");
  advance(1ms);
  panel.StepIt();
  EXPECT_EQ(figure(panel, "ValueDone"), "3");
  // The clock has not moved since the last redraw, so only the arrival at 3 + 7 = 10 can explain
  // the new figures.
  panel.StepBy(7);  // reaching Max always redraws
  EXPECT_EQ(items(panel), QStringList({"0", "10"}));
}

TEST_F(ProgressTest, SteppingEndsTheBusyBarUnlessItIsToStay) {
  for (const bool alwaysWait : {false, true}) {
    TProgressPanel panel;
    panel.SetMax(10);
    panel.SetAlwaysWait(alwaysWait);
    panel.SetWait(true);
    auto* marquee = panel.findChild<TMarqueeProgressBar*>();
    auto* bar = panel.findChild<QProgressBar*>(QStringLiteral("ProgressBar"));
    EXPECT_TRUE(marquee->Active());
    EXPECT_EQ(marquee->maximum(), 0);  // the busy form
    // The panel is not shown in this test, so isVisible would be false for every child. isHidden
    // tells whether the bar itself was hidden explicitly.
    EXPECT_TRUE(bar->isHidden());
    panel.StepIt();
    // Wait, the marquee and the hidden ordinary bar have to change together. Without AlwaysWait
    // one step turns all three back, with it all three stay.
    EXPECT_EQ(panel.Wait(), alwaysWait);
    EXPECT_EQ(marquee->Active(), alwaysWait);
    EXPECT_EQ(bar->isHidden(), alwaysWait);
  }
}

// ------------------------------------------------------------------ window

TEST_F(ProgressTest, WindowAppearsOnlyForARunStillGoingOnAfterTheDelay) {
  // The three values after visible are separate reasons why no progress window may appear: the
  // main window is hidden, the application is told not to show it, or none is registered.
  enum Main { visible, hidden, notToBeShown, none };
  const struct {
    const char* name;
    int done;
    bool closed;
    Main mainWindow;
    bool shown;
  } cases[] = {
      {"finished within the delay", 100, true, visible, false},
      {"10 of 100", 10, false, visible, true},
      {"half done", 50, false, visible, true},
      {"60 of 100", 60, false, visible, false},
      {"all done but not closed", 100, false, visible, true},
      {"main window hidden", 10, false, hidden, false},
      {"no window mode", 10, false, notToBeShown, false},
      {"no main window", 10, false, none, false},
  };
  for (const auto& c : cases) {
    // All three settings are written on every pass, so that no case inherits the state of the one
    // before.
    main.setVisible(c.mainWindow != hidden);
    TApplicationState::SetShowMainForm(c.mainWindow != notToBeShown);
    TApplicationState::SetMainForm(c.mainWindow == none ? nullptr : &main);
    TProgressDialog dialog;
    dialog.SetMax(100);
    dialog.Show();
    dialog.StepBy(c.done);
    // Closing before the delay is over ends the run, and the late DelayElapsed call below must
    // then show nothing.
    if (c.closed) dialog.Close();
    dialog.DelayElapsed();
    EXPECT_EQ(shows(dialog), c.shown) << c.name;
    dialog.Close();
    EXPECT_FALSE(shows(dialog)) << c.name;
  }
}

// Here the dialog's own delay runs in real time. The first half shows that Close also calls off a
// pending delay: qWait processes events, so a late timeout would bring up the window.
TEST_F(ProgressTest, TheDelayTimerShowsTheWindowOfARunningOperationOnly) {
  TProgressDialog dialog;
  dialog.SetDelay(5);
  dialog.SetMax(100);
  dialog.Show();
  dialog.Close();
  QTest::qWait(50);
  EXPECT_FALSE(shows(dialog));

  dialog.Show();
  // The limit is only an upper bound, since qWaitFor returns as soon as the window is visible.
  EXPECT_TRUE(QTest::qWaitFor([&] { return shows(dialog); }, 60000));
  dialog.Close();
}

TEST_F(ProgressTest, WhileTheWindowShowsOnlyCancelAnswers) {
  TProgressDialog dialog;
  dialog.SetMax(1000);
  dialog.Show();
  // A quarter of the work after 30 s gives the screenshot real figures. It is also below the half,
  // so DelayElapsed does show the window.
  advance(30s);
  dialog.StepBy(250);
  dialog.DelayElapsed();
  ASSERT_TRUE(shows(dialog));
  TVantoProgressForm* form = dialog.Form();
  EXPECT_EQ(QApplication::activeModalWidget(), form);
  EXPECT_EQ(form->windowModality(), Qt::ApplicationModal);
  EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(form->windowFlags() & (Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint));
  EXPECT_EQ(form->windowTitle(), "Progress");
  controlstest::saveScreenshot(form, QStringLiteral("ProgressWindow"));

  // A click through the window system on the main window is refused.
  const QPoint onButton = button->mapTo(&main, button->rect().center());
  // The click goes to the window handle and so takes the path of real input, where Qt blocks
  // windows behind a modal one. An event sent straight to the button would bypass that check.
  QTest::mouseClick(main.windowHandle(), Qt::LeftButton, {}, onButton);
  EXPECT_EQ(clicks, 0);

  dialog.Close();
  EXPECT_FALSE(shows(dialog));
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  // The same click at the same point now counts, which proves that the first was refused because
  // of the modal window and not because it missed the button.
  QTest::mouseClick(main.windowHandle(), Qt::LeftButton, {}, onButton);
  EXPECT_EQ(clicks, 1);
}

TEST_F(ProgressTest, CancelHoldsUntilTheNextShowAndNeverClosesTheWindow) {
  // Each way to cancel must lead to the same state: the flag is set, the button is disabled and
  // the window stays until the program calls Close.
  const struct {
    const char* name;
    std::function<void(TVantoProgressForm*)> cancel;
  } ways[] = {
      {"button", [](TVantoProgressForm* form) {
         QPushButton* cancel = form->findChild<QPushButton*>(QStringLiteral("CancelButton"));
         QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, cancel->mapTo(form, cancel->rect().center()));
       }},
      {"escape", [](TVantoProgressForm* form) { QTest::keyClick(form->windowHandle(), Qt::Key_Escape); }},
      {"window manager's close", [](TVantoProgressForm* form) { form->close(); }},
  };
  for (const auto& way : ways) {
    TProgressDialog dialog;
    dialog.SetMax(10);
    dialog.Show();
    dialog.DelayElapsed();
    ASSERT_TRUE(shows(dialog)) << way.name;
    auto* cancel = dialog.Form()->findChild<QPushButton*>(QStringLiteral("CancelButton"));
    EXPECT_EQ(cancel->text(), "Cancel");
    way.cancel(dialog.Form());
    EXPECT_TRUE(dialog.IsCancelled()) << way.name;
    EXPECT_FALSE(cancel->isEnabled()) << way.name;
    EXPECT_TRUE(shows(dialog)) << way.name;
    // Further steps of the running operation must not clear the flag, or a caller that asks
    // between steps could miss the cancel.
    dialog.StepIt();
    EXPECT_TRUE(dialog.IsCancelled()) << way.name;

    dialog.Close();
    // Show starts a new run and resets the flag and the button. The button pointer comes from the
    // first run, so the form has to survive Close and Show.
    dialog.Show();
    EXPECT_FALSE(dialog.IsCancelled()) << way.name;
    EXPECT_TRUE(cancel->isEnabled()) << way.name;
    dialog.Close();
  }
}

// A click that reaches the window system while a run is pending waits in
// the queue: the panel's redraws keep user input back until Close. Needs a
// real window system (run under xvfb as a test of its own).
TEST_F(ProgressTest, AClickQueuedDuringARunArrivesOnlyAfterClose) {
#if defined(ZAHLORA_HAVE_XCB)
  auto* x11 = QGuiApplication::platformName() == QLatin1String("xcb")
                  ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                  : nullptr;
#else
  void* x11 = nullptr;
#endif
  if (!x11) {
    // Where X11 is required, its absence must fail the test, so this check comes before the skip.
    ASSERT_TRUE(qEnvironmentVariableIsEmpty("ZAHLORA_REQUIRE_X11"));
    GTEST_SKIP() << "needs X11";
  }
#if defined(ZAHLORA_HAVE_XCB)
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
  TProgressDialog dialog;
  dialog.SetDelay(60 * 1000);  // the window stays hidden: the run is pending
  dialog.SetMax(100);
  dialog.Show();

  xcb_connection_t* connection = x11->connection();
  const QPoint at = button->mapTo(&main, button->rect().center());
  // Sends a raw button event to the main window. With an empty event mask the X server delivers it
  // to the client that created the window, which is this process.
  const auto send = [&](uint8_t type, uint16_t state) {
    xcb_button_press_event_t event{};
    event.response_type = type;
    event.detail = 1;  // the left button
    event.root = 0;
    event.event = xcb_window_t(main.winId());
    event.event_x = int16_t(at.x());
    event.event_y = int16_t(at.y());
    event.state = state;
    event.same_screen = 1;
    xcb_send_event(connection, 0, event.event, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
  };
  send(XCB_BUTTON_PRESS, 0);
  // The X state field describes the buttons just before the event, so button 1 is set in the
  // release but not in the press.
  send(XCB_BUTTON_RELEASE, XCB_BUTTON_MASK_1);
  // Requests are buffered by xcb. Without the flush the click might not reach the server before
  // the steps below.
  xcb_flush(connection);

  // Each real pause gives the event time to arrive, and each 500 ms on the stepped clock exceeds
  // the 400 ms seen in the refresh test. Twenty steps stay well short of Max 100.
  for (int i = 0; i < 20; ++i) {
    QThread::msleep(20);
    advance(500ms);
    dialog.StepIt();
  }
  EXPECT_EQ(clicks, 0);
  EXPECT_FALSE(shows(dialog));

  dialog.Close();
  // Qt's X11 event source wakes only for a new event, which a user's pointer
  // makes at once; here a property change on the window stands in for it.
  const QByteArray name("ZAHLORA_TEST_NUDGE");
  xcb_intern_atom_reply_t* atom =
      xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(name.size()), name.constData()), nullptr);
  ASSERT_NE(atom, nullptr);
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(main.winId()), atom->atom, XCB_ATOM_STRING, 8, 1,
                      "1");
  // The reply was allocated by xcb with malloc and belongs to the caller.
  free(atom);
  xcb_flush(connection);
  EXPECT_TRUE(QTest::qWaitFor([&] { return clicks == 1; }, 60000));
#endif
}

TEST(ProgressIndicatorFactory, TheProgramDefaultIsTheProgressWindow) {
  // An empty factory selects the built-in default, so the result doesn't depend on a factory set
  // earlier in the process.
  SetProgressIndicatorFactory({});
  EXPECT_NE(dynamic_cast<TProgressDialog*>(NewProgressIndicator().get()), nullptr);
}

}  // namespace

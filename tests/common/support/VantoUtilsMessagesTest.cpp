/*
 * Checks where messages go: to the user as a dialog, or to the event log when no user interface is
 * available. A ScriptedPrompter answers the dialogs with prepared replies and keeps what was
 * asked, while the fixture's RecordingEventLog keeps the events. The presence of an interface
 * depends on the command line and on a registered, visible main window, both of them process-wide,
 * so the fixture resets them after each test.
 */
#include "common/support/VantoUtils.h"

#include <QWidget>

#include <gtest/gtest.h>

using platform::EventLogEntry;
using platform::PromptButton;
using platform::PromptIcon;
using platform::PromptReply;
using platform::RecordingEventLog;
using platform::ScriptedPrompter;

namespace {

// Lets the prompter report trouble as a GoogleTest failure. ADD_FAILURE does not leave the test,
// so the checks that follow still run.
ScriptedPrompter::FailureReporter failTest() {
  return [](const QString& m) { ADD_FAILURE() << m.toStdString(); };
}

class MessagesTest : public ::testing::Test {
 protected:
  // The main window of a test is a local variable of its body and no longer exists at this point,
  // so it must not stay registered for the next test.
  void TearDown() override {
    SetCommandLineArguments(std::nullopt);
    TApplicationState::SetMainForm(nullptr);
    TApplicationState::SetShowMainForm(true);
  }
  // A member, so each test begins with an empty list of events.
  RecordingEventLog eventLog;
};

}  // namespace

TEST_F(MessagesTest, WithoutAUserInterfaceShowMessageOrLogLogsAndAnswersOk) {
  ScriptedPrompter prompter(failTest());  // any question fails the test
  SetCommandLineArguments(QStringList{QStringLiteral("-nogui")});
  EXPECT_EQ(ShowMessageOrLog(QStringLiteral("Delete it?"), mtConfirmation, mbYesNoCancel), mrOk);
  EXPECT_EQ(ShowMessageOrLog(QStringLiteral("Careful"), mtWarning, {mbOK}), mrOk);
  EXPECT_EQ(ShowMessageOrLog(QStringLiteral("Note"), mtInformation, {mbOK}), mrOk);

  // The same while the main window exists but is hidden.
  SetCommandLineArguments(QStringList());
  QWidget mainWindow;
  // The window was never shown. Being registered is not enough to count as a user interface.
  TApplicationState::SetMainForm(&mainWindow);
  EXPECT_EQ(ShowMessageOrLog(QStringLiteral("Broken"), mtError, {mbOK}), mrOk);

  const QList<EventLogEntry> entries = eventLog.entries();
  ASSERT_EQ(entries.size(), 4);
  // The Windows event types: 1 is an error, 2 a warning and 4 information. The confirmation comes
  // first and is logged as 1, like the real error at the end.
  const int types[] = {1, 2, 4, 1};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(entries[i].eventType, types[i]);
    EXPECT_EQ(entries[i].eventId, 0);
    EXPECT_EQ(entries[i].source, QStringLiteral("Zahlora"));
  }
  EXPECT_EQ(entries[3].text, QStringLiteral("Broken"));
}

TEST_F(MessagesTest, WithAUserInterfaceShowMessageOrLogAsksUnderTheApplicationTitle) {
  ScriptedPrompter prompter(failTest());
  // The replies are used up in the order in which they are added here.
  prompter.expect(QStringLiteral("Delete it?"), PromptButton::No).expect(QStringLiteral("Retry?"), PromptButton::Ignore);
  QWidget mainWindow;
  mainWindow.show();
  // A visible window that is also registered as the main form is what makes the function ask
  // instead of log.
  TApplicationState::SetMainForm(&mainWindow);
  EXPECT_EQ(ShowMessageOrLog(QStringLiteral("Delete it?"), mtConfirmation, mbYesNoCancel), mrNo);
  EXPECT_EQ(ShowMessageOrLog(QStringLiteral("Retry?"), mtError, mbAbortRetryIgnore), mrIgnore);
  ASSERT_EQ(prompter.asked().size(), 2);
  EXPECT_EQ(prompter.asked()[0].title, QStringLiteral("Zahlora"));
  EXPECT_EQ(prompter.asked()[0].icon, PromptIcon::Question);
  // mbYesNoCancel has to turn into these buttons in this order.
  EXPECT_EQ(prompter.asked()[0].buttons, (QList<PromptButton>{PromptButton::Yes, PromptButton::No, PromptButton::Cancel}));
  EXPECT_EQ(prompter.asked()[1].icon, PromptIcon::Error);
  // A message that the user has seen is not logged in addition.
  EXPECT_TRUE(eventLog.entries().isEmpty());
}

TEST_F(MessagesTest, ShowMessageBoxMapsCodesAndShowsEvenWithoutAUserInterface) {
  // The switch works with a slash and in capitals too. In contrast to ShowMessageOrLog,
  // ShowMessageBox does not heed it and still asks.
  SetCommandLineArguments(QStringList{QStringLiteral("/NOGUI")});
  ScriptedPrompter prompter(failTest());
  prompter.expect(QStringLiteral("A"), PromptButton::Ok);
  EXPECT_EQ(ShowMessageBox(QStringLiteral("T"), QStringLiteral("A"), QStringLiteral("B"), mbiError, cbOK), mbrOK);
  const platform::Prompt& shown = prompter.asked()[0];
  EXPECT_EQ(shown.title, QStringLiteral("T"));
  EXPECT_EQ(shown.instruction, QStringLiteral("A"));
  EXPECT_EQ(shown.content, QStringLiteral("B"));
  EXPECT_EQ(shown.icon, PromptIcon::Error);
  EXPECT_EQ(shown.buttons, QList<PromptButton>{PromptButton::Ok});

  // Four codes have an icon. Others, such as 0 and 82, give a box without one and no error.
  const struct {
    int icon;
    PromptIcon shown;
  } icons[] = {{81, PromptIcon::Information}, {84, PromptIcon::Warning}, {98, PromptIcon::Error},
               {99, PromptIcon::Question},    {0, PromptIcon::None},       {82, PromptIcon::None}};
  for (const auto& i : icons) {
    prompter.expect(QString(), PromptButton::Ok);
    ShowMessageBox(QString(), QString(), QStringLiteral("x"), i.icon, cbOK);
    EXPECT_EQ(prompter.asked().last().icon, i.shown) << i.icon;
  }

  // The result codes belong to the callers' side and are written as plain numbers, so a changed
  // constant would show up here. They are not consecutive: Retry is 4 and Yes is 6.
  const struct {
    PromptButton pressed;
    int result;
  } results[] = {{PromptButton::Ok, 1},    {PromptButton::Cancel, 2}, {PromptButton::Close, 3},
                 {PromptButton::Retry, 4}, {PromptButton::Yes, 6},    {PromptButton::No, 7}};
  for (const auto& r : results) {
    prompter.expect(QString(), r.pressed);
    // 63 is 1 + 2 + 4 + 8 + 16 + 32, so all six button bits are set and whichever button the
    // script presses is present in the box.
    EXPECT_EQ(ShowMessageBox(QString(), QString(), QStringLiteral("x"), 0, 63), r.result);
  }
  // The order on screen is fixed and follows neither the result codes nor the order of the table
  // above.
  EXPECT_EQ(prompter.asked().last().buttons,
            (QList<PromptButton>{PromptButton::Ok, PromptButton::Yes, PromptButton::No, PromptButton::Cancel,
                                 PromptButton::Retry, PromptButton::Close}));
}

TEST_F(MessagesTest, ShowTaskDialogReturnsCustomButtonsAndTheCheckBox) {
  ScriptedPrompter prompter(failTest());
  // Custom buttons are counted from 0 in the prompter and from 100 in the function's result. Reply
  // 1 is "Later" and comes back as 101.
  prompter.expect(QStringLiteral("Update?"), PromptReply::custom(1, true))
      .expect(QStringLiteral("Update?"), PromptReply::standard(PromptButton::Cancel, false));
  bool checked = false;
  // The 101 among the arguments names the default button by the same numbering, so the prompter
  // sees custom button 1 as the default.
  EXPECT_EQ(ShowTaskDialog(QStringLiteral("Update?"), tdiQuestion, cbCancel, 101, QStringLiteral("Never again"), checked,
                           {QStringLiteral("Now"), QStringLiteral("Later")}),
            101);
  EXPECT_TRUE(checked);
  const platform::Prompt& shown = prompter.asked()[0];
  EXPECT_EQ(shown.title, QStringLiteral("Zahlora"));
  EXPECT_EQ(shown.icon, PromptIcon::Question);
  EXPECT_EQ(shown.defaultCustomButton, 1);
  // The scripted reply carries an unticked box. As this dialog has no text for a check box, that
  // value must not overwrite the flag set by the first dialog.
  EXPECT_EQ(ShowTaskDialog(QStringLiteral("Update?"), tdiInformation, cbOK | cbCancel, 0, QString(), checked), mbrCancel);
  EXPECT_TRUE(checked);  // no check box shown: the flag stays
}

TEST_F(MessagesTest, TheEventLogSourceIsTheFirstOneSeen) {
  EXPECT_TRUE(WriteEventLog(QStringLiteral("one"), 4, 7, QStringLiteral("Updater")));
  // No source is given here, so the event goes out under the one from the call before.
  EXPECT_TRUE(WriteEventLog(QStringLiteral("two"), 1, 0));
  ASSERT_EQ(eventLog.entries().size(), 2);
  EXPECT_EQ(eventLog.entries()[1].source, QStringLiteral("Updater"));
  EXPECT_EQ(eventLog.entries()[0].eventId, 7);

  // Takes over from the fixture's log for as long as it exists. When its source cannot be
  // registered, the call answers false and throws nothing.
  RecordingEventLog unreachable;
  unreachable.failRegistration();
  EXPECT_FALSE(WriteEventLog(QStringLiteral("lost"), 1, 0));
}

namespace {
// Kept out of line so that it appears as a call of its own, which the test expects on the first
// line of the stack.
__attribute__((noinline)) bool reportWithStack() {
  return WriteEventLog(QStringLiteral("Settings unreadable"), 1, 0, QString(), true);
}
}  // namespace

TEST_F(MessagesTest, AnEventCanCarryTheCallersStack) {
  ASSERT_TRUE(reportWithStack());
  const QString text = eventLog.entries().value(0).text;
  ASSERT_TRUE(text.startsWith(QStringLiteral("Settings unreadable\r\n\r\nCall Stack: \r\n"))) << text.toStdString();
  // One line per call, from the caller of WriteEventLog outwards.
  const QStringList calls = text.split(QStringLiteral("\r\n")).mid(3);
  ASSERT_GE(calls.size(), 2);
  // The first line is already the caller: the frames of WriteEventLog and of the stack capture
  // itself must have been skipped.
  EXPECT_TRUE(calls[0].startsWith(QStringLiteral("(anonymous namespace)::reportWithStack [test_common+0x")))
      << calls[0].toStdString();
  EXPECT_TRUE(calls[1].contains(QStringLiteral("AnEventCanCarryTheCallersStack")));
}

TEST_F(MessagesTest, HideApplicationHidesTheMainWindowForGood) {
  ScriptedPrompter prompter(failTest());
  QWidget mainWindow;
  mainWindow.show();
  TApplicationState::SetMainForm(&mainWindow);
  // Makes sure that dialogs were possible beforehand; otherwise the checks after hiding would
  // prove nothing.
  EXPECT_TRUE(MayShowDialogs());
  HideApplication();
  EXPECT_FALSE(mainWindow.isVisible());
  EXPECT_FALSE(TApplicationState::ShowMainForm());
  EXPECT_FALSE(MayShowDialogs());
  // The prompter has no reply prepared, so a dialog would fail the test. The message has to go to
  // the event log instead.
  EXPECT_EQ(ShowMessageOrLog(QStringLiteral("logged"), mtInformation, {mbOK}), mrOk);
  EXPECT_EQ(eventLog.entries().size(), 1);
}

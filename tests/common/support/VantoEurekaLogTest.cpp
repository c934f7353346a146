/*
 * Follows a failure from the throw to what the user, the log file, the event log and the mail
 * program get to see. Callables wrapped in guarded have their exceptions caught and passed to one
 * process-wide crash reporter, which the fixture resets around each of its tests. The event log
 * and the mail hand-over are replaced by recorders, and the dialogs are answered from a script.
 * Crashes that end the process run in a child process, and the parent then reads the log file the
 * child left. The tests therefore depend on a clean reporter and an empty log at the start.
 */
#include "common/support/Exceptions.h"
#include "common/support/VantoEurekaLog.h"
#include "common/support/VantoUtils.h"
#include "platform/Clock.h"
#include "platform/CrashReporter.h"
#include "platform/MailHandOver.h"
#include "platform/ProgramInfo.h"
#include "platform/XdgFolders.h"
#include "support/ChildProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <new>
#include <thread>

using namespace platform;

namespace {

const QString kProblem = QStringLiteral("The application has encountered a problem.");

// Turns a complaint of the scripted prompter into a failure of the running test.
ScriptedPrompter::FailureReporter failTest() {
  return [](const QString& m) { ADD_FAILURE() << m.toStdString(); };
}

// A log that cannot be opened reads as empty, so a check that some text is absent also passes when
// there is no log.
QString readLog() {
  QFile f(TCrashReporter::instance().logFilePath());
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Must keep a stack frame of its own, because the tests look for this name in the reported call
// stack; inlined, it could vanish from there.
__attribute__((noinline)) void throwFromSlot(const QString& what) { throw EVantoException(what); }

// Runs a guarded slot from the event loop, as a timer or a button would.
template <class F>
void runSlotFromEventLoop(F slot) {
  // Set before the slot is called, so a slot that throws still counts as run.
  bool ran = false;
  QTimer::singleShot(0, guarded([&ran, slot]() mutable {
                       ran = true;
                       slot();
                     }));
  // The number of rounds is bounded, so a timer that does not fire fails the assertion below
  // instead of hanging the test.
  for (int i = 0; i < 100 && !ran; ++i) QCoreApplication::processEvents();
  ASSERT_TRUE(ran);
}

class CrashReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to come before the initialisation, because the configuration depends on it: in debug
    // mode no field is removed from the report.
    DebugMode = false;
    TCrashReporter::instance().resetForTest();
    InitializeVantoEurekaLog();
    // Reports are appended to the log, so one left by an earlier test could satisfy or spoil a
    // check on its contents. The path is asked from the reporter and not fixed here.
    QFile::remove(TCrashReporter::instance().logFilePath());
  }
  // Some tests register a window that lives on their own stack. It is gone by now, so the
  // reporter's surroundings must not keep pointing to it.
  void TearDown() override {
    TCrashReporter::instance().resetForTest();
    TApplicationState::SetMainForm(nullptr);
    TApplicationState::SetShowMainForm(true);
  }

  // Puts each message's subject and attachments into one flat list, so that one comparison covers
  // whether anything was handed over and what it was.
  QStringList mailed() const {
    QStringList m;
    for (const MailMessage& message : mail.sent) m << message.subject << message.attachments;
    return m;
  }

  RecordingEventLog eventLog;
  FakeMailHandOver mail;
  // Declared after the fake it refers to: members are built in this order and destroyed in
  // reverse, so the fake outlives its use.
  ScopedMailHandOver useFakeMail{mail};
};

}  // namespace

TEST_F(CrashReportTest, ConfigurationAndTextsAreTheProgramsOwn) {
  const TEurekaModuleOptions& o = TCrashReporter::instance().options();
  EXPECT_TRUE(TEurekaUtils::IsEurekaLogAvailable());
  EXPECT_EQ(o.ExceptionDialogType, edtMSClassic);
  EXPECT_EQ(o.EMailSendMode, esmEmailClient);
  EXPECT_EQ(o.EMailSubject, QStringLiteral("Zahlora Error Log V2.0.0.0"));
  // These fields are left out of the report in normal operation; the second half of the test shows
  // that debug mode keeps them.
  for (TShowOption removed : {soExcAddress, soExcCount, soUserName, soCmpName, soNetIP, soCustomData}) {
    EXPECT_FALSE(o.ShowOptions.Contains(removed)) << removed;
  }
  EXPECT_TRUE(o.ShowOptions.Contains(soExcMessage));
  EXPECT_FALSE(o.LogOptions.Contains(loSaveAssemblerAndCPUSections));
  EXPECT_TRUE(o.LogOptions.Contains(loDeleteLogAtVersionChange));
  EXPECT_FALSE(o.ExceptionDialogOptions.Contains(edoShowInDetailedMode));
  EXPECT_TRUE(o.ExceptionDialogOptions.Contains(edoSendErrorReportChecked));
  EXPECT_EQ(o.Text(mtMSDialog_HowToReproduceCaption),
            QStringLiteral("What were you doing when the problem happended (optional)?"));
  EXPECT_EQ(o.Text(mtSend_BugClosedMsg),
            QStringLiteral("These BUG is just closed.\r\nContact the program support to obtain an update."));
  EXPECT_EQ(o.Text(mtInvalidEmailMsg), QStringLiteral("Invalid email."));

  // In debug mode every field stays in the report.
  TCrashReporter::instance().resetForTest();
  // The flag must be set before the configuration call that reads it, and after the reset that
  // drops what the fixture had configured.
  DebugMode = true;
  ConfigureCrashReporting();
  EXPECT_TRUE(TCrashReporter::instance().options().ShowOptions.Contains(soExcAddress));
  EXPECT_EQ(TCrashReporter::instance().options().ExceptionDialogType, edtMSClassic);
  DebugMode = false;
}

TEST_F(CrashReportTest, AnExceptionInASlotIsReportedAndTheProgramGoesOn) {
  ScriptedPrompter prompter(failTest());
  // The number is the position of the button in the dialog's list: 0 sends, 1 does not.
  prompter.expect(kProblem, PromptReply::custom(1));  // "Don't Send"
  runSlotFromEventLoop([] { throwFromSlot(QStringLiteral("Konto fehlt")); });

  // Asking for the value at 0 gives an empty prompt if no dialog appeared, so the checks below
  // fail instead of reading past the end.
  const Prompt& dialog = prompter.asked().value(0);
  EXPECT_EQ(dialog.customButtons, (QStringList{QStringLiteral("&Send Error Report"), QStringLiteral("&Don't Send")}));
  EXPECT_EQ(dialog.defaultCustomButton, 0);
  const QString report = TCrashReporter::instance().lastReport();
  EXPECT_EQ(dialog.details, report);
  EXPECT_TRUE(report.contains(QStringLiteral("  Type           : EVantoException\r\n"))) << report.toStdString();
  EXPECT_TRUE(report.contains(QStringLiteral("  Message        : Konto fehlt\r\n")));
  EXPECT_TRUE(report.contains(QStringLiteral("  Version Number   : 2.0.0.0\r\n")));
  EXPECT_FALSE(report.contains(QStringLiteral("Address        :")));  // removed from the report
  const qsizetype stack = report.indexOf(QStringLiteral("Call Stack Information:\r\n|Address"));
  ASSERT_GE(stack, 0);
  // The search starts at the stack table, so a mention of the name further up in the report does
  // not count.
  EXPECT_GT(report.indexOf(QStringLiteral("|throwFromSlot"), stack), stack) << report.toStdString();
  EXPECT_TRUE(readLog().contains(report));
  // The second button was chosen, so the report is written and logged but nothing goes to the mail
  // program.
  EXPECT_TRUE(mailed().isEmpty());

  ASSERT_EQ(eventLog.entries().size(), 1);
  EXPECT_EQ(eventLog.entries()[0].eventType, EVENTLOG_ERROR_TYPE);
  EXPECT_EQ(eventLog.entries()[0].source, QStringLiteral("Zahlora"));
  EXPECT_EQ(eventLog.entries()[0].text,
            QStringLiteral("Exception Class : EVantoException\r\nException Message : Konto fehlt"));
}

// The text of the field that has the focus is in the report, unless the
// field holds a secret.
TEST_F(CrashReportTest, AFocusedPasswordFieldIsShownAsStars) {
  // Assembled at run time, so that only the field's copy can be found.
  const QString secret = QStringLiteral("4711") + QStringLiteral("-SECRET");
  // The last row marks the parent control and not the field itself, so the reporter has to look at
  // the controls around the focused one as well as at its echo mode.
  const struct {
    const char* what;
    QLineEdit::EchoMode echoMode;
    bool markedSecret;
    QString shown;
  } cases[] = {
      {"a plain field", QLineEdit::Normal, false, secret},
      {"a password field", QLineEdit::Password, false, QStringLiteral("***")},
      {"a field that shows the password while it is typed", QLineEdit::PasswordEchoOnEdit, false,
       QStringLiteral("***")},
      {"a field inside a control marked secret", QLineEdit::Normal, true, QStringLiteral("***")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QWidget window;
    QWidget* control = new QWidget(&window);
    if (c.markedSecret) control->setProperty(kSecretFieldProperty, true);
    QLineEdit* field = new QLineEdit(control);
    field->setEchoMode(c.echoMode);
    field->setText(secret);
    window.show();
    window.activateWindow();
    // A field gets the focus only in an active window; without the wait no focused control might
    // be found and the report would have no text to check.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), field);

    // The first row writes the text openly into the log. Without removing it here, the check of
    // the later rows that the log does not contain the secret would fail.
    QFile::remove(TCrashReporter::instance().logFilePath());
    ScriptedPrompter prompter(failTest());
    prompter.expect(kProblem, PromptReply::custom(1));
    runSlotFromEventLoop([] { throwFromSlot(QStringLiteral("Abbruch")); });
    const QString report = TCrashReporter::instance().lastReport();
    // The blanks before the colon may vary in number. The expected text is escaped because the
    // stars would otherwise be read as repetition signs.
    const QRegularExpression line(QStringLiteral("\r\n  Control Text *: ") + QRegularExpression::escape(c.shown) +
                                  QStringLiteral("\r\n"));
    EXPECT_TRUE(report.contains(line)) << report.toStdString();
    if (c.shown != secret) {
      EXPECT_FALSE(report.contains(secret) || readLog().contains(secret));
    }
  }
}

TEST_F(CrashReportTest, SendingHandsTheLogToTheMailProgram) {
  ScriptedPrompter prompter(failTest());
  prompter.expect(kProblem, PromptReply::custom(0));
  runSlotFromEventLoop([] { throwFromSlot(QStringLiteral("one")); });
  // The subject is the configured one and the attachment is the log file itself, not a copy.
  EXPECT_EQ(mailed(), (QStringList{QStringLiteral("Zahlora Error Log V2.0.0.0"), TCrashReporter::instance().logFilePath()}));

  mail.setResult(MAIL_E_LOGIN_FAILURE);  // no mail program
  // Two questions are expected in this order: first the report dialog, answered with Send, then
  // the message that sending failed.
  prompter.expect(kProblem, PromptReply::custom(0)).expect(QStringLiteral("Sorry, sending the message didn't work."),
                                                           PromptButton::Ok);
  runSlotFromEventLoop([] { throwFromSlot(QStringLiteral("two")); });
  // Both reports are in the log, the second with the same ID counted.
  EXPECT_EQ(readLog().count(QStringLiteral("Call Stack Information:")), 2);
}

TEST_F(CrashReportTest, BuildsOlderThan180DaysOfferNoSending) {
  // The age of a build is measured from the modification time of the running executable.
  const QDateTime built = QFileInfo(runningExecutablePath()).lastModified();
  ScriptedPrompter prompter(failTest());
  {
    // The last second of day 180 still offers both buttons, and a second into day 181, tested
    // below, only OK is left. Taking whole dates makes the result independent of the time of day
    // of the build.
    ScopedFixedClock lastDay(QDateTime(built.addDays(180).date(), QTime(23, 59, 59)));
    prompter.expect(kProblem, PromptReply::custom(1));
    runSlotFromEventLoop([] { throwFromSlot(QStringLiteral("still young")); });
    EXPECT_EQ(prompter.asked().last().customButtons.size(), 2);
  }
  {
    ScopedFixedClock nextDay(QDateTime(built.addDays(181).date(), QTime(0, 0, 1)));
    // Button 0 is OK here, the only one left, and no longer Send; the empty mail list below
    // confirms it.
    prompter.expect(kProblem, PromptReply::custom(0));
    runSlotFromEventLoop([] { throwFromSlot(QStringLiteral("too old")); });
    EXPECT_EQ(prompter.asked().last().customButtons, QStringList{QStringLiteral("&OK")});
  }
  EXPECT_TRUE(mailed().isEmpty());
  // The global options are untouched: only that exception's copy changed.
  EXPECT_EQ(TCrashReporter::instance().options().EMailSendMode, esmEmailClient);
}

TEST_F(CrashReportTest, OutOfMemoryWithAVisibleMainWindowGetsOnlyAMessage) {
  ScriptedPrompter prompter(failTest());
  QWidget mainWindow;
  mainWindow.show();
  // The short message depends on a main window that is registered and visible, so both are set up
  // before the first throw.
  TApplicationState::SetMainForm(&mainWindow);
  prompter.expect(QStringLiteral("The application run out of memory. Please restart Zahlora."), PromptButton::Ok)
      .expect(QStringLiteral("The application run out of memory."), PromptButton::Ok);
  runSlotFromEventLoop([] { throw std::bad_alloc(); });
  runSlotFromEventLoop([] { throw EOutOfMemory(QStringLiteral("no room")); });
  EXPECT_EQ(prompter.asked()[0].icon, PromptIcon::Error);
  // The short message replaces the whole report: not even the event log gets an entry.
  EXPECT_TRUE(eventLog.entries().isEmpty());

  // Hidden (as with NOGUI): the ordinary crash handling.
  mainWindow.hide();
  // The same exception now takes the usual way, with the report dialog and one event log entry
  // under the class name std::bad_alloc.
  prompter.expect(kProblem, PromptReply::custom(1));
  runSlotFromEventLoop([] { throw std::bad_alloc(); });
  ASSERT_EQ(eventLog.entries().size(), 1);
  EXPECT_TRUE(eventLog.entries()[0].text.startsWith(QStringLiteral("Exception Class : std::bad_alloc\r\n")));
}

TEST_F(CrashReportTest, AWorkerThreadsOutOfMemoryIsToldOnTheUserInterfaceThread) {
  // Records where each question was asked: a message box on another thread
  // would end the program.
  struct ThreadCheckingPrompter : Prompter {
    QList<bool> onUserInterfaceThread;
    QStringList texts;
    PromptReply ask(const Prompt& prompt) override {
      onUserInterfaceThread << (QThread::currentThread() == QCoreApplication::instance()->thread());
      texts << prompt.content;
      return PromptReply::standard(PromptButton::Ok);
    }
  } prompter;
  // Installing returns the prompter used before. It is put back before this one goes out of scope,
  // ahead of any failing check.
  Prompter* const previous = Prompter::install(&prompter);
  QWidget mainWindow;
  mainWindow.show();
  TApplicationState::SetMainForm(&mainWindow);
  // The worker must not wait for the answer: this thread sits in the join and could not show
  // anything, so both would wait for ever. The question is queued instead and is asked when the
  // events are processed below.
  std::thread(guarded([] { throw std::bad_alloc(); })).join();
  QCoreApplication::processEvents();
  Prompter::install(previous);
  EXPECT_EQ(prompter.texts, QStringList{QStringLiteral("The application run out of memory. Please restart Zahlora.")});
  EXPECT_EQ(prompter.onUserInterfaceThread, QList<bool>{true});
  EXPECT_TRUE(eventLog.entries().isEmpty());
}

TEST_F(CrashReportTest, AfterTurningOffOnlyTheEventLogHearsOfIt) {
  ScriptedPrompter prompter(failTest());  // no dialog at all
  // The script expects no question, so any dialog after this call fails the test.
  TEurekaUtils::TurnOffEurekaLog();
  EXPECT_EQ(TCrashReporter::instance().options().ExceptionDialogType, edtNone);
  EXPECT_TRUE(TCrashReporter::instance().options().ExceptionDialogOptions.IsEmpty());
  runSlotFromEventLoop([] { throwFromSlot(QStringLiteral("during shut-down")); });
  // Only the dialog is gone: the event log still gets its entry and the log file still gets the
  // report.
  EXPECT_EQ(eventLog.entries().size(), 1);
  EXPECT_TRUE(readLog().contains(QStringLiteral("during shut-down")));
}

TEST_F(CrashReportTest, AWorkerThreadsExceptionIsReportedWithoutADialog) {
  ScriptedPrompter prompter(failTest());  // no dialog away from the user-interface thread
  // Unlike running out of memory, an ordinary exception on a worker is not passed on to the
  // user-interface thread. It goes to the event log and the report, with the worker's own call
  // stack.
  std::thread(guarded([] { throwFromSlot(QStringLiteral("im Hintergrund")); })).join();
  ASSERT_EQ(eventLog.entries().size(), 1);
  EXPECT_TRUE(eventLog.entries()[0].text.endsWith(QStringLiteral("Exception Message : im Hintergrund")));
  EXPECT_TRUE(TCrashReporter::instance().lastReport().contains(QStringLiteral("|throwFromSlot")));
}

TEST_F(CrashReportTest, GuardedSlotsReturnADefaultAfterAnException) {
  ScriptedPrompter prompter(failTest());
  // The throws below would otherwise each open a dialog that had to be scripted.
  TEurekaUtils::TurnOffEurekaLog();
  QObject sender;
  QString seen;
  // The wrapper passes the signal's argument through to the slot, which is why the name arrives
  // before the throw.
  QObject::connect(&sender, &QObject::objectNameChanged, guarded([&seen](const QString& name) {
                     seen = name;
                     throwFromSlot(name);
                   }));
  sender.setObjectName(QStringLiteral("raised"));  // the emitter is not disturbed
  EXPECT_EQ(seen, QStringLiteral("raised"));
  auto parse = guarded([](int x) -> int {
    if (x < 0) throw EInvalidParmeterException(QStringLiteral("negative"));
    return x * 2;
  });
  EXPECT_EQ(parse(21), 42);
  // The wrapper has no result to pass on after an exception, so it returns the default of the
  // return type, 0 for an int. A caller cannot tell this from a real 0.
  EXPECT_EQ(parse(-1), 0);
  // One entry comes from the slot and one from the negative argument; the successful call adds
  // none.
  EXPECT_EQ(eventLog.entries().size(), 2);
}

TEST_F(CrashReportTest, LastErrorLogMessageGivesClassMessageAndOptionallyTheStack) {
  // The last exception is remembered for each thread separately, so a new thread has none,
  // whatever earlier tests threw on this one.
  std::thread([] {
    EXPECT_EQ(TEurekaUtils::LastErrorLogMessage(-1), QStringLiteral("Unknown last exception class name!"));
  }).join();
  // No guarded call is involved: the exception is remembered from the throw on, even though it is
  // caught right here.
  try {
    throwFromSlot(QStringLiteral("Betrag fehlt"));
  } catch (const Exception&) {
  }
  EXPECT_EQ(TEurekaUtils::LastErrorLogMessage(-1),
            QStringLiteral("Exception Class : EVantoException\r\nException Message : Betrag fehlt"));
  // The argument is the number of stack rows wanted, and -1 leaves the stack out.
  const QString withStack = TEurekaUtils::LastErrorLogMessage(2);
  const QStringList lines = withStack.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 6);  // two lines, the table head and rule, two rows
  // Rows 0 and 1 hold the class and the message, 2 and 3 the table's head and rule, so this is the
  // innermost stack row.
  EXPECT_TRUE(lines[4].contains(QStringLiteral("|throwFromSlot "))) << withStack.toStdString();
}

TEST(TEurekaUtils, TrimCallstackDropsInnermostRowsButNeverTheLast) {
  // Names each row by its original position, so the names left after trimming show which rows
  // went.
  const auto rows = [](std::initializer_list<TEurekaDebugDetail> details) {
    TEurekaStackList list;
    int n = 0;
    for (TEurekaDebugDetail d : details) {
      TEurekaStackRow row;
      row.DebugDetail = d;
      row.ProcedureName = QString::number(n++);
      list.append(row);
    }
    return list;
  };
  const auto names = [](const TEurekaStackList& list) {
    QStringList n;
    for (const TEurekaStackRow& r : list) n << r.ProcedureName;
    return n.join(QLatin1Char(','));
  };
  using platform::ddModule;
  using platform::ddNone;
  using platform::ddProcedure;
  // Level 0 already removes one step: from None, Procedure, None, Module, Procedure it takes rows
  // 0 and 1 and leaves 2,3,4. Level 1 takes 2 and 3 as well and leaves 4. Level -1 removes
  // nothing. A size of 3 then keeps the first three rows, while -1 sets no limit. Whatever the
  // level, one row stays: level 5 on a single row leaves it there.
  const struct {
    TEurekaStackList list;
    int level;
    int size;
    const char* left;
  } cases[] = {
      {rows({ddProcedure}), 5, -1, "0"},
      {rows({ddProcedure, ddProcedure, ddProcedure, ddProcedure, ddProcedure, ddProcedure, ddProcedure, ddProcedure,
             ddProcedure, ddProcedure}),
       -1, 3, "0,1,2"},
      {rows({ddNone, ddProcedure, ddNone, ddModule, ddProcedure}), 0, -1, "2,3,4"},
      {rows({ddNone, ddProcedure, ddNone, ddModule, ddProcedure}), 1, -1, "4"},
      {rows({ddProcedure, ddProcedure, ddProcedure}), 2, 0, "2"},
      {rows({ddNone, ddNone}), 0, -1, "1"},
  };
  for (const auto& c : cases) {
    // Trimming changes the list in place, so each case works on a copy of its table row.
    TEurekaStackList list = c.list;
    TEurekaUtils::TrimCallstack(&list, c.level, c.size);
    EXPECT_EQ(names(list), QString::fromLatin1(c.left)) << c.level << " " << c.size;
  }
  TEurekaStackList withOffset = rows({ddProcedure, ddProcedure, ddProcedure});
  withOffset[0].LineOffset = 3;  // a row inside a procedure goes in its own step
  TEurekaUtils::TrimCallstack(&withOffset, 0, -1);
  EXPECT_EQ(names(withOffset), QStringLiteral("2"));
  // A null list is accepted and ignored; the test passes if the call returns.
  TEurekaUtils::TrimCallstack(nullptr, 0, 1);
}

TEST_F(CrashReportTest, CurrentCallStackAndSourceLocationsNameTheCaller) {
  // Skips no rows and asks for at most two, so the first row is this test's own body. GoogleTest
  // makes each test a class, which is why the test's name is found in the class column.
  const TEurekaStackList stack = TEurekaUtils::CurrentCallStack(0, 2);
  ASSERT_EQ(stack.size(), 2);
  EXPECT_TRUE(stack[0].ClassName.contains(QStringLiteral("CurrentCallStackAndSourceLocationsNameTheCaller")))
      << stack[0].ClassName.toStdString();
  EXPECT_EQ(stack[0].ModuleName, QStringLiteral("test_common"));
  EXPECT_TRUE(TEurekaUtils::GetSourceLocation(stack[0].Address).contains(QStringLiteral(" in test_common ")));
  // An address that belongs to no loaded module falls back to the bare address, a dollar sign and
  // 16 hexadecimal digits.
  EXPECT_EQ(TEurekaUtils::GetSourceLocation(0x10), QStringLiteral("$0000000000000010"));
  EXPECT_TRUE(TEurekaUtils::CallStackAsString(stack).startsWith(
      QStringLiteral("|Address         |Module     |Unit|Class")))
      << TEurekaUtils::CallStackAsString(stack).toStdString();
}

TEST_F(CrashReportTest, DeleteLogFileFollowsTheOutputPath) {
  QTemporaryDir dir;
  const auto touch = [](const QString& path) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly);
  };
  // A reference into the reporter's own options, so each change of the path below takes effect at
  // once.
  TEurekaModuleOptions& o = TCrashReporter::instance().options();

  // First form: the path names a file. Exactly that file goes, and the log with the default name
  // beside it stays.
  o.OutputPath = dir.filePath(QStringLiteral("Crash.ELF"));
  ASSERT_TRUE(touch(o.OutputPath));
  ASSERT_TRUE(touch(dir.filePath(QStringLiteral("Zahlora.elf"))));
  TEurekaUtils::DeleteLogFile();
  EXPECT_FALSE(QFileInfo::exists(o.OutputPath));
  EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("Zahlora.elf"))));

  // Second form: the path names a folder, and the file with the default name inside it is deleted.
  o.OutputPath = dir.path();
  TEurekaUtils::DeleteLogFile();
  EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("Zahlora.elf"))));

  // Third form: an empty path means the default place below the user's state folder.
  o.OutputPath.clear();
  const QString log = TCrashReporter::instance().logFilePath();
  // Opening a file for writing does not create its folders, so they have to exist first.
  QDir().mkpath(QFileInfo(log).path());
  ASSERT_TRUE(touch(log));
  TEurekaUtils::DeleteLogFile();
  EXPECT_FALSE(QFileInfo::exists(log));
  EXPECT_FALSE(QFileInfo::exists(QFileInfo(log).path()));  // its folders, left empty, went too
  EXPECT_FALSE(QFileInfo::exists(QFileInfo(QFileInfo(log).path()).path()));
  EXPECT_TRUE(QFileInfo::exists(xdg::stateHome()));  // but not the user's state folder
  TEurekaUtils::DeleteLogFile();                      // nothing there: nothing happens
}

// --- Crashes that end the process ------------------------------------------

namespace {

// Address 8 lies in the page that is never mapped, so the write raises SIGSEGV, and the report
// must name this very address. The volatile accesses keep the compiler from dropping the write.
__attribute__((noinline)) void writeThroughABadPointer() {
  volatile std::uintptr_t bad = 8;
  *reinterpret_cast<volatile int*>(bad) = 1;
}

__attribute__((noinline)) void throwUncaught() { throw EVantoException(QStringLiteral("nobody catches this")); }
// An exception that tries to leave a noexcept function makes the runtime call std::terminate,
// which is the path this child is meant to take.
__attribute__((noinline)) void cannotThrow() noexcept { throwUncaught(); }

// Runs in a process of its own without the fixture, so it sets up the event log and the reporter
// itself. The return is reached only if the crash does not happen, and the parent then fails
// because it expects a crash exit.
int segfaultChild(const QStringList&) {
  RecordingEventLog quiet;
  InitializeVantoEurekaLog();
  writeThroughABadPointer();
  return 0;
}
// The parent starts the child by this name, so the two strings must stay the same.
ZAHLORA_TEST_CHILD("crash-segfault", segfaultChild);

// The depth starts at 0 and only grows, so it does not meet -1 before the stack is used up. Being
// volatile, the value cannot be assumed by the compiler, which therefore has to keep the exit and
// the recursion.
volatile int gNeverReached = -1;

// Recurses until the thread's stack is gone; the frame's bytes keep the
// compiler from turning the recursion into a loop.
__attribute__((noinline)) int recurseWithoutEnd(int depth) {
  if (depth == gNeverReached) return 0;
  volatile char frame[1024];
  // The remainder keeps the index inside the 1024 bytes at any depth, so the crash comes from the
  // stack's end and not from a stray write.
  frame[depth % sizeof frame] = static_cast<char>(depth);
  return recurseWithoutEnd(depth + 1) + frame[0];
}

int threadStackOverflowChild(const QStringList&) {
  RecordingEventLog quiet;
  InitializeVantoEurekaLog();
  // The overflow has to happen on a thread started after the reporter is initialised, because a
  // started thread has a stack separate from the main one.
  const std::unique_ptr<QThread> thread(QThread::create([] { recurseWithoutEnd(0); }));
  thread->start();
  thread->wait();
  return 0;
}
ZAHLORA_TEST_CHILD("crash-thread-stack-overflow", threadStackOverflowChild);

int terminateChild(const QStringList&) {
  RecordingEventLog quiet;
  // This crash goes through the ordinary report with its dialog, so an answer is scripted.
  // Complaints of the prompter are dropped here, since the parent judges the child by its exit and
  // its log.
  ScriptedPrompter prompter([](const QString&) {});
  prompter.expect(kProblem, PromptReply::custom(1));
  InitializeVantoEurekaLog();
  cannotThrow();
  return 0;
}
ZAHLORA_TEST_CHILD("crash-terminate", terminateChild);

// Starts the named child, waits for it to crash and returns the log it left. Parent and child must
// arrive at the same log path, as the file is the only thing passed back besides the signal
// number.
QString runCrashingChild(const char* name, int& signal) {
  // The handler itself makes the report's folder: start-up makes none.
  QDir(QFileInfo(TCrashReporter::instance().logFilePath()).path()).removeRecursively();
  QProcess child;
  testsupport::startChild(child, QString::fromLatin1(name));
  EXPECT_TRUE(child.waitForFinished(30000));
  EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
  signal = child.exitCode();  // the signal number for a crash exit
  return readLog();
}

}  // namespace

TEST_F(CrashReportTest, AFatalSignalLeavesAReportFile) {
  int signal = 0;
  const QString log = runCrashingChild("crash-segfault", signal);
  EXPECT_EQ(signal, SIGSEGV);
  EXPECT_TRUE(log.contains(QStringLiteral("  Type : SIGSEGV"))) << log.toStdString();
  // The address is that of the failed write, 8, padded to 16 digits.
  EXPECT_TRUE(log.contains(QStringLiteral("  Address : 0000000000000008")));
  EXPECT_TRUE(log.contains(QStringLiteral("Version Number   : 2.0.0.0")));
  EXPECT_TRUE(log.contains(QStringLiteral("writeThroughABadPointer"))) << log.toStdString();
}

// A signal handler cannot run on a stack that is used up. The report can only appear if the
// handler has a separate stack on the started thread as well, since alternate signal stacks are
// set for each thread.
TEST_F(CrashReportTest, AStackOverflowOnAStartedThreadLeavesAReportFile) {
  int signal = 0;
  const QString log = runCrashingChild("crash-thread-stack-overflow", signal);
  EXPECT_EQ(signal, SIGSEGV);
  EXPECT_TRUE(log.contains(QStringLiteral("  Type : SIGSEGV"))) << log.toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("recurseWithoutEnd"))) << log.toStdString();
}

TEST_F(CrashReportTest, AnExceptionThatReachesTerminateIsReportedOnce) {
  int signal = 0;
  const QString log = runCrashingChild("crash-terminate", signal);
  // std::terminate ends in abort, so the process still dies of SIGABRT after the report is
  // written.
  EXPECT_EQ(signal, SIGABRT);
  EXPECT_TRUE(log.contains(QStringLiteral("Message        : nobody catches this"))) << log.toStdString();
  // The stack is that of the throw, not of the terminate handler, so it leads to the cause.
  EXPECT_TRUE(log.contains(QStringLiteral("|throwUncaught")));
  // The abort that follows must not add a second report of its own for the same failure.
  EXPECT_FALSE(log.contains(QStringLiteral("SIGABRT")));
}

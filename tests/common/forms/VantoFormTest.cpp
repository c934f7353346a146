/*
 * Shows real forms, sends them key presses, closes them, and checks what they leave in the
 * registry, the event log, the crash reporter and the help window. A form finds its stored
 * placement under its object name, so a test about placement sets that name before show(). Main
 * form, work area provider and command line are process-wide state, which the fixture puts back
 * after a test, while the registry key is emptied before it. The tests of the placement
 * arithmetic, the byte layout and the admin switch need no form and run without the fixture.
 */
#include "common/forms/VantoForm.h"
#include "common/forms/VantoHelp.h"
#include "common/forms/WindowPlacement.h"
#include "common/support/VantoEurekaLog.h"
#include "common/support/VantoUtils.h"
#include "platform/CrashReporter.h"
#include "platform/EventLog.h"
#include "platform/ProgramInfo.h"
#include "platform/ProgramInstanceLock.h"
#include "platform/Prompter.h"
#include "platform/Registry.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <optional>

#include <sys/stat.h>

using platform::RegRoot;
using platform::Registry;

namespace {

// The modifiers shared by the D and E hot keys. Shift is part of the combination: Ctrl+Alt+D alone
// must not switch debug mode on.
constexpr auto kHotKey = Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier;

// The value name is the object name followed by WindowPlacement, for instance
// RoundTripDlgWindowPlacement. An empty optional means that nothing was stored, which several
// tests expect.
std::optional<QByteArray> storedPlacement(const QString& formName) {
  return Registry::readBinary(RegRoot::CurrentUser, platform::programRegistryKey(),
                              formName + QStringLiteral("WindowPlacement"));
}

// Writes the bytes unchecked, so a test can plant a damaged placement. A failed assertion leaves
// just this helper; the calling test records the failure and runs on.
void storePlacement(const QString& formName, const QByteArray& bytes) {
  ASSERT_EQ(Registry::updateValue(RegRoot::CurrentUser, platform::programRegistryKey(),
                                  formName + QStringLiteral("WindowPlacement"),
                                  [&](const auto&) { return platform::RegValue::binary(bytes); }),
            0);
}

QRect primaryWorkArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

class FormTest : public ::testing::Test {
 protected:
  // Without this a placement left by an earlier test would move or maximise a form of the same
  // name.
  void SetUp() override { Registry::deleteTree(RegRoot::CurrentUser, platform::programRegistryKey()); }
  void TearDown() override {
    TVantoFormBehaviour::SetWorkAreaProvider({});
    // The registered form is a local of the test body and is already destroyed here, so the
    // pointer must not reach the next test.
    TApplicationState::SetMainForm(nullptr);
    // Withdraws the list set by the /NOGUI test; forms of later tests would otherwise stay hidden.
    SetCommandLineArguments(std::nullopt);
  }
};

// A form whose CloseQuery answers as scripted and counts the questions.
class AskingForm : public TVantoMainForm {
 public:
  bool CloseQuery() override {
    ++asked;
    return answer;
  }
  int asked = 0;
  bool answer = true;
};

}  // namespace

TEST_F(FormTest, ASizeableFormOpensWhereItWasClosed) {
  for (const bool maximized : {false, true}) {
    const QRect normal(60, 70, 320, 240);
    {
      // The inner scope destroys the first form before the second one is created, so the registry
      // is the sole link between them.
      TVantoForm form;
      form.setObjectName(QStringLiteral("RoundTripDlg"));
      form.setGeometry(normal);
      form.show();
      // Maximised after the normal rectangle was set and shown, so that the rectangle to restore
      // is known and can be stored beside the maximised state.
      if (maximized) form.setWindowState(Qt::WindowMaximized);
      form.accept();
    }
    const std::optional<QByteArray> stored = storedPlacement(QStringLiteral("RoundTripDlg"));
    ASSERT_TRUE(stored);
    // Eleven fields of four bytes. The first repeats the length, and the third, at offset 8, holds
    // the show state: 3 for maximised, 1 for normal.
    ASSERT_EQ(stored->size(), 44);
    EXPECT_EQ(stored->at(0), 44);
    EXPECT_EQ(stored->at(8), maximized ? 3 : 1);

    TVantoForm again;
    again.setObjectName(QStringLiteral("RoundTripDlg"));
    // A size unlike the stored 320 x 240, so a form that ignored the registry would fail the check
    // below.
    again.resize(200, 100);
    again.show();
    EXPECT_EQ(again.isMaximized(), maximized);
    // The geometry of a maximised window is the area it fills, so in that case the rectangle it
    // would return to is compared.
    EXPECT_EQ(maximized ? again.normalGeometry() : again.geometry(), normal) << maximized;
  }
}

TEST_F(FormTest, TheMainWindowStoresItsPlacementWhenItClosesAndSwitchesCrashReportingOff) {
  // The crash reporter is one instance for the whole process. It is reset before initialising, so
  // that edtNone below stems from closing the main window, and again at the end for the tests that
  // follow.
  platform::TCrashReporter::instance().resetForTest();
  InitializeVantoEurekaLog();
  TVantoMainForm form;
  form.setObjectName(QStringLiteral("MainFormUnderTest"));
  TApplicationState::SetMainForm(&form);
  form.setGeometry(40, 50, 400, 300);
  form.show();
  EXPECT_TRUE(form.close());
  // A missing value becomes empty bytes and undecodable bytes become a default placement, so a
  // failure shows up as a wrong rectangle instead of a read from an empty optional.
  EXPECT_EQ(TWindowPlacement::decode(storedPlacement(QStringLiteral("MainFormUnderTest")).value_or(QByteArray()))
                .value_or(TWindowPlacement{})
                .normalGeometry,
            QRect(40, 50, 400, 300));
  EXPECT_EQ(platform::TCrashReporter::instance().options().ExceptionDialogType, platform::edtNone);
  platform::TCrashReporter::instance().resetForTest();
}

TEST_F(FormTest, ARegistryThatCannotBeWrittenIsLoggedAndTheFormClosesAllTheSame) {
  platform::RecordingEventLog eventLog;
  // No directory can be created below /proc, not even by root, so writing the placement is bound
  // to fail.
  Registry::setRootDirectories(QStringLiteral("/proc/no-registry-here"), QStringLiteral("/proc/no-registry-here"), 0);
  {
    TVantoForm form;
    form.setObjectName(QStringLiteral("UnwritableDlg"));
    form.show();
    form.accept();
    EXPECT_FALSE(form.isVisible());
  }
  // The roots are changed back before the last check, which therefore looks for the value in the
  // usual registry.
  Registry::setRootDirectories(QString(), QString());
  ASSERT_EQ(eventLog.entries().size(), 1);
  EXPECT_TRUE(eventLog.entries()[0].text.startsWith(QStringLiteral("The window placement of UnwritableDlg was not saved: ")));
  EXPECT_FALSE(storedPlacement(QStringLiteral("UnwritableDlg")));
}

// A fixed size shows as equal minimum and maximum. The first form takes it from its layout, the
// second, having no layout, from resize(). The border style is set once by the setter and once
// through the property system, and both ways have to work.
TEST_F(FormTest, ADialogFormStoresNothingAndKeepsItsSize) {
  TVantoForm form;
  form.setObjectName(QStringLiteral("FixedDlg"));
  form.SetBorderStyle(bsDialog);
  auto* layout = new QVBoxLayout(&form);
  layout->addWidget(new QPushButton(QStringLiteral("OK")));
  form.show();
  EXPECT_EQ(form.minimumSize(), form.maximumSize());
  form.accept();
  EXPECT_FALSE(storedPlacement(QStringLiteral("FixedDlg")));

  TVantoForm noLayout;
  noLayout.setObjectName(QStringLiteral("FixedDlg"));
  noLayout.setProperty("BorderStyle", QVariant::fromValue(bsDialog));
  noLayout.resize(300, 200);
  noLayout.show();
  EXPECT_EQ(noLayout.minimumSize(), QSize(300, 200));
  EXPECT_EQ(noLayout.maximumSize(), QSize(300, 200));
  noLayout.reject();
  EXPECT_FALSE(storedPlacement(QStringLiteral("FixedDlg")));
}

// Damaged bytes leave the designed rectangle alone, while an intact placement that lies on no
// screen keeps its size and is centred on the primary work area.
TEST_F(FormTest, OnlyAWholePlacementOnAScreenIsAppliedAsStored) {
  const QRect designed(10, 20, 300, 200);
  const QRect work = primaryWorkArea();
  QRect centred(QPoint(), QSize(300, 200));
  centred.moveCenter(work.center());
  const QByteArray whole = TWindowPlacement{QRect(30, 40, 250, 150), false}.encode();
  QByteArray wrongLength = whole;
  // Changes the low byte of the length field from 44 to 40. The array still has 44 bytes, so this
  // case fails on the field and not on the size.
  wrongLength[0] = 40;
  const struct {
    const char* name;
    QByteArray stored;
    QRect expected;
  } cases[] = {
      {"whole", whole, QRect(30, 40, 250, 150)},
      {"43 bytes", whole.left(43), designed},
      {"45 bytes", whole + '\0', designed},
      {"length field not 44", wrongLength, designed},
      {"empty rectangle", TWindowPlacement{QRect(30, 40, 0, 150), false}.encode(), designed},
      {"on no screen", TWindowPlacement{QRect(work.right() + 5000, 300, 300, 200), false}.encode(), centred},
  };
  for (const auto& c : cases) {
    storePlacement(QStringLiteral("StoredDlg"), c.stored);
    TVantoForm form;
    form.setObjectName(QStringLiteral("StoredDlg"));
    // The first case still gets its stored rectangle, so this switch does not keep a form from
    // reading a placement.
    form.SetStorePlacement(false);
    form.setGeometry(designed);
    form.show();
    EXPECT_EQ(form.geometry(), c.expected) << c.name;
  }
}

TEST(WindowPlacement, ARectangleOnNoScreenIsCentredOnThePrimaryWorkAreaAndFitsIt) {
  // Together the screens reach to x = 3200. A window at 3000, 900 still overlaps the second one by
  // 200 x 124 pixels and stays put; one at 4000 overlaps nothing, and one at y = -700 with height
  // 600 ends above the top edge.
  const QList<QRect> screens{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
  // The work area is 40 pixels lower than the first screen. Centring 800 x 600 in it gives x =
  // (1920 - 800) / 2 = 560 and y = (1040 - 600) / 2 = 220; a window of 3000 x 2000 is cut down to
  // the area itself.
  const QRect work(0, 0, 1920, 1040);
  const struct {
    const char* name;
    QRect geometry;
    QRect expected;
  } cases[] = {
      {"on the first screen", QRect(100, 100, 800, 600), QRect(100, 100, 800, 600)},
      {"partly on the second screen", QRect(3000, 900, 800, 600), QRect(3000, 900, 800, 600)},
      {"on no screen", QRect(4000, 0, 800, 600), QRect(560, 220, 800, 600)},
      {"above every screen", QRect(0, -700, 800, 600), QRect(560, 220, 800, 600)},
      {"larger than the work area, on no screen", QRect(-5000, 0, 3000, 2000), QRect(0, 0, 1920, 1040)},
  };
  for (const auto& c : cases) EXPECT_EQ(FitOnScreens(c.geometry, screens, work), c.expected) << c.name;
}

TEST(WindowPlacement, TheStoredValueIsTheLittleEndianStructure) {
  const QByteArray bytes = TWindowPlacement{QRect(10, 20, 300, 200), true}.encode();
  // 2c is 44, the length, and 03 the maximised state. The last four fields are left 10, top 20,
  // right 0x136 = 310 and bottom 0xdc = 220. Right and bottom are thus left plus width and top
  // plus height, one more than QRect::right() and QRect::bottom() return.
  const QByteArray expected = QByteArray::fromHex(
      "2c000000" "00000000" "03000000" "ffffffff" "ffffffff" "ffffffff" "ffffffff"
      "0a000000" "14000000" "36010000" "dc000000");
  EXPECT_EQ(bytes.toHex(), expected.toHex());
  const std::optional<TWindowPlacement> decoded = TWindowPlacement::decode(bytes);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->normalGeometry, QRect(10, 20, 300, 200));
  EXPECT_TRUE(decoded->maximized);
}

// The limit is a right edge of 800, inclusive: 801 no longer maximises. Being the main form and
// having no stored placement are both required as well, and the last two cases each drop one of
// these.
TEST_F(FormTest, TheMainWindowStartsMaximisedOnASmallScreenWithoutAStoredPlacement) {
  const struct {
    int right;
    bool mainForm;
    bool stored;
    bool maximized;
  } cases[] = {
      {800, true, false, true},  {801, true, false, false}, {800, false, false, false},
      {800, true, true, false},
  };
  for (const auto& c : cases) {
    // The fixture cleans up once per test, so the loop has to remove the placement of the case
    // before.
    Registry::deleteTree(RegRoot::CurrentUser, platform::programRegistryKey());
    if (c.stored) storePlacement(QStringLiteral("SmallMain"), TWindowPlacement{QRect(0, 0, 300, 200), false}.encode());
    // The area starts at x = 100 to tell its right edge from its width. With an edge of 801 the
    // width is 701, so code that compared the width with 800 would wrongly maximise.
    TVantoFormBehaviour::SetWorkAreaProvider([&c](const QWidget*) { return QRect(100, 0, c.right - 100, 600); });
    TVantoMainForm form;
    form.setObjectName(QStringLiteral("SmallMain"));
    form.SetStorePlacement(false);
    if (c.mainForm) TApplicationState::SetMainForm(&form);
    form.show();
    EXPECT_EQ(form.isMaximized(), c.maximized) << c.right << " main " << c.mainForm << " stored " << c.stored;
    // Cleared while the form still exists, because it is destroyed at the end of this pass.
    TApplicationState::SetMainForm(nullptr);
  }
}

TEST_F(FormTest, WithNoGuiFormsStayHiddenAndDialogsAnswerRejectedAtOnce) {
  // Both prefixes and either letter case have to be recognised.
  for (const char* switchText : {"/NOGUI", "-nogui"}) {
    SetCommandLineArguments(QStringList{QString::fromLatin1(switchText)});
    TVantoMainForm main;
    main.show();
    EXPECT_FALSE(main.isVisible()) << switchText;
    TVantoForm dialog;
    dialog.setObjectName(QStringLiteral("NoGuiDlg"));
    // exec() normally blocks until the user closes the dialog; a dialog that ignored the switch
    // would hang the test here.
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
  }
}

TEST_F(FormTest, TheDebugHotKeySwitchesDebugModeOnInAnyForm) {
  DebugMode = false;
  TVantoForm form;
  form.setObjectName(QStringLiteral("HotKeyDlg"));
  auto* edit = new QLineEdit(&form);
  form.show();
  // Focus and key events depend on an active window, so the test stops here if the window system
  // does not activate the form.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  edit->setFocus();
  QTest::keyClick(edit, Qt::Key_D, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_FALSE(DebugMode);
  QTest::keyClick(edit, Qt::Key_D, kHotKey);
  EXPECT_TRUE(DebugMode);
  // DebugMode is a global that the fixture does not reset.
  DebugMode = false;
}

TEST_F(FormTest, TheTestExceptionHotKeyRaisesTheTestExceptionToTheCrashReporter) {
  platform::TCrashReporter::instance().resetForTest();
  InitializeVantoEurekaLog();
  // Comes after the initialisation. With this call made, the exception is expected as a single
  // event log entry, and the form has to survive it.
  TEurekaUtils::TurnOffEurekaLog();
  platform::RecordingEventLog eventLog;
  TVantoForm form;
  form.setObjectName(QStringLiteral("HotKeyDlg"));
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  QTest::keyClick(&form, Qt::Key_E, kHotKey);
  ASSERT_EQ(eventLog.entries().size(), 1);
  EXPECT_TRUE(eventLog.entries()[0].text.contains(QStringLiteral("This is a test Exception of Zahlora!")))
      << eventLog.entries()[0].text.toStdString();
  EXPECT_TRUE(form.isVisible());
  platform::TCrashReporter::instance().resetForTest();
}

TEST_F(FormTest, KeyHandlersSeeEachKeyOnceBeforeTheWidgetsAndMaySwallowIt) {
  TVantoForm form;
  form.setObjectName(QStringLiteral("PreviewDlg"));
  auto* layout = new QVBoxLayout(&form);
  auto* edit = new QLineEdit;
  auto* button = new QPushButton(QStringLiteral("Button"));
  layout->addWidget(edit);
  layout->addWidget(button);
  QList<int> seen;
  // Returning true swallows the key. The x is therefore seen here but missing from the edit, which
  // ends up with a1.
  form.AddKeyPreviewHandler([&seen](QKeyEvent* event) {
    seen << event->key();
    return event->key() == Qt::Key_X;
  });
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  edit->setFocus();
  QTest::keyClicks(edit, QStringLiteral("a1x"));
  EXPECT_EQ(edit->text(), QStringLiteral("a1"));
  button->setFocus();
  QTest::keyClick(button, Qt::Key_5);  // ignored by the button, passed on to its parents
  // The 5 is listed once although it passes through the button and its parents, so the preview
  // must not report the same press again at each stop.
  EXPECT_EQ(seen, (QList<int>{Qt::Key_A, Qt::Key_1, Qt::Key_X, Qt::Key_5}));
}

TEST_F(FormTest, F1ShowsTheHelpOfTheFocusedControlUnlessAnActionOwnsIt) {
  TVantoForm form;
  form.setObjectName(QStringLiteral("HelpDlg"));
  auto* edit = new QLineEdit(&form);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  edit->setFocus();
  QTest::keyClick(edit, Qt::Key_F1);
  ASSERT_NE(HelpWindow(), nullptr);
  EXPECT_TRUE(HelpWindow()->isVisible());
  // Neither the edit nor the form has a help topic, so the index page is shown.
  EXPECT_EQ(HelpWindow()->source().path(), QStringLiteral("/help/index.html"));
  // Hidden so that the last check can tell whether the second F1 opened it again.
  HelpWindow()->hide();

  int triggered = 0;
  auto* action = new QAction(&form);
  action->setShortcut(Qt::Key_F1);
  form.addAction(action);
  QObject::connect(action, &QAction::triggered, [&triggered] { ++triggered; });
  // The help window may have taken the activation, and the action's shortcut works only while its
  // own window is active.
  QApplication::setActiveWindow(&form);
  edit->setFocus();
  QTest::keyClick(edit, Qt::Key_F1);
  EXPECT_EQ(triggered, 1);
  EXPECT_FALSE(HelpWindow()->isVisible());
}

// The argument of AnswerEndSessionQuery() says whether forms may ask the user. An agreement is
// remembered for the close that follows, until a key press or another form's refusal cancels it;
// the counter in AskingForm shows whether a question was really put.
TEST_F(FormTest, TheShutDownQuestionIsAskedOnceAndARefusalIsNotKept) {
  {  // agreed: the close that follows does not ask again
    AskingForm form;
    form.show();
    EXPECT_TRUE(TVantoFormBehaviour::AnswerEndSessionQuery(true));
    EXPECT_TRUE(form.close());
    EXPECT_EQ(form.asked, 1);
  }
  {  // refused: the shut-down is cancelled and the next close asks again
    AskingForm form;
    form.answer = false;
    form.show();
    EXPECT_FALSE(TVantoFormBehaviour::AnswerEndSessionQuery(true));
    EXPECT_FALSE(form.close());
    EXPECT_EQ(form.asked, 2);
  }
  {  // agreed, then the user works on: the agreement is forgotten
    AskingForm form;
    auto* edit = new QLineEdit(&form);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    edit->setFocus();
    EXPECT_TRUE(TVantoFormBehaviour::AnswerEndSessionQuery(true));
    QTest::keyClick(edit, Qt::Key_A);
    // The answer changes after the agreement, so a form still relying on the old one would close
    // and give itself away.
    form.answer = false;
    EXPECT_FALSE(form.close());
    EXPECT_EQ(form.asked, 2);
  }
  {  // one form refuses: the shut-down is off and no form keeps an agreement
    AskingForm agreeing;
    AskingForm refusing;
    refusing.answer = false;
    agreeing.show();
    refusing.show();
    EXPECT_FALSE(TVantoFormBehaviour::AnswerEndSessionQuery(true));
    agreeing.answer = false;
    EXPECT_FALSE(agreeing.close());
    // One question for the shut-down and one for the close, which shows that the agreement was
    // dropped when the other form refused.
    EXPECT_EQ(agreeing.asked, 2);
  }
  {  // without interaction nobody is asked
    AskingForm form;
    form.show();
    EXPECT_TRUE(TVantoFormBehaviour::AnswerEndSessionQuery(false));
    EXPECT_EQ(form.asked, 0);
  }
}

TEST_F(FormTest, ADialogAsksCloseQueryBeforeItCloses) {
  class AskingDialog : public TVantoForm {
   public:
    bool CloseQuery() override { return allow; }
    bool allow = false;
  } dialog;
  dialog.setObjectName(QStringLiteral("AskingDlg"));
  dialog.show();
  // A refused accept() leaves the dialog open and stores nothing. The later reject() goes through
  // the same question and, once allowed, stores the placement too, so cancelling a dialog still
  // remembers its position.
  dialog.accept();
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_FALSE(storedPlacement(QStringLiteral("AskingDlg")));
  dialog.allow = true;
  dialog.reject();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_TRUE(storedPlacement(QStringLiteral("AskingDlg")));
}

TEST_F(FormTest, WhileAFormExistsAnInstallerSeesTheProgramRunning) {
  // The form is not shown: constructing it is enough to hold the lock.
  TVantoForm form;
  const QString lockFile = platform::ProgramInstanceLock::filePath();
  EXPECT_EQ(QFileInfo(lockFile).fileName(), QStringLiteral("Zahlora.lock"));
  EXPECT_EQ(QFileInfo(lockFile).absolutePath(), QDir(qEnvironmentVariable("XDG_RUNTIME_DIR")).absolutePath());
  struct stat status {};
  ASSERT_EQ(::stat(QFile::encodeName(lockFile).constData(), &status), 0);
  // The mask keeps the permission bits; only the owner may read and write the lock file.
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  QProcess installer;
  // With -n flock gives up at once instead of waiting and exits with 1 if the lock is taken. The
  // exclusive request fails and the shared one below succeeds, so the form holds a shared lock and
  // several instances can run side by side.
  installer.start(QStringLiteral("flock"), {QStringLiteral("-n"), QStringLiteral("-x"), lockFile, QStringLiteral("true")});
  ASSERT_TRUE(installer.waitForFinished(10000));
  EXPECT_EQ(installer.exitCode(), 1);
  QProcess anotherInstance;
  anotherInstance.start(QStringLiteral("flock"), {QStringLiteral("-n"), QStringLiteral("-s"), lockFile, QStringLiteral("true")});
  ASSERT_TRUE(anotherInstance.waitForFinished(10000));
  EXPECT_EQ(anotherInstance.exitCode(), 0);
}

// The result is true exactly when a path was reported. The switch counts with either prefix and in
// any letter case, but not without a prefix, and a repeated switch is not taken for a path.
TEST(AdminFlagSwitch, APathAfterTheSwitchEndsTheProgramWithAMessage) {
  platform::RecordingEventLog eventLog;
  const struct {
    QStringList arguments;
    QStringList reported;
  } cases[] = {
      {{QStringLiteral("/SETADMINFLAG")}, {}},
      {{QStringLiteral("-nogui"), QStringLiteral("-SetAdminFlag")}, {}},
      {{QStringLiteral("/setadminflag"), QStringLiteral("/home/u/Zahlora.desktop")}, {QStringLiteral("/home/u/Zahlora.desktop")}},
      {{QStringLiteral("-SETADMINFLAG"), QStringLiteral("a.desktop"), QStringLiteral("/SETADMINFLAG")},
       {QStringLiteral("a.desktop")}},
      {{QStringLiteral("SETADMINFLAG"), QStringLiteral("a.desktop")}, {}},
  };
  // The event log grows across the cases, so this counts the entries already checked. After the
  // third case it is 1, after the fourth 2, and the fifth must leave it at 2.
  qsizetype logged = 0;
  for (const auto& c : cases) {
    EXPECT_EQ(ProcessAdminFlagParameter(c.arguments), !c.reported.isEmpty()) << c.arguments.join(u' ').toStdString();
    const QList<platform::EventLogEntry> entries = eventLog.entries();
    ASSERT_EQ(entries.size(), logged + c.reported.size());
    for (const QString& path : c.reported) {
      EXPECT_EQ(entries[logged++].text, path + QStringLiteral(": a shortcut cannot be marked to run as administrator on Linux"));
    }
  }
}

/*
 * Runs the main window against a test database, a registry kept in test directories and made-up
 * printers, and checks the start, page switching, menus, card-reader input, printing, database
 * relocation and the start-up error page. Where the order of calls matters, recording pages
 * replace the program's own and append to a log held by the fixture; tests compare that log entry
 * by entry. The page factory must be set before open(), which builds the window, waits for the
 * printer refresh and runs an update pass. Settings that outlive a window are made in SetUp and
 * put back in TearDown, once the window is gone.
 */
#include "app/DataMod.h"
#include "app/VersionCaption.h"
#include "app/dialogs/DatabaseRelocation.h"
#include "app/dialogs/PrintSetupDlg.h"
#include "app/entry/BaseTraFrame.h"
#include "app/entry/ZahloraSynMemo.h"
#include "app/mainwindow/Zahlora2MainForm.h"
#include "app/pages/AccountFrame.h"
#include "app/pages/ActionList.h"
#include "app/pages/ActionManager.h"
#include "app/pages/ErrorFrame.h"
#include "app/workspace/TransactionManagerU.h"
#include "common/controls/ControlsTestSupport.h"
#include "common/controls/VantoEdit.h"
#include "common/controls/VantoListBox.h"
#include "core/data/AccountInfo.h"
#include "core/data/CountryInfo.h"
#include "core/data/PaymentFileJournal.h"
#include "common/forms/VantoHelp.h"
#include "common/support/VantoUtils.h"
#include "core/cardreader/ECCard.h"
#include "core/data/TransactionTestSupport.h"
#include "core/import/FirstVersionFixture.h"
#include "core/import/ImportV1.h"
#include "core/options/GOptions.h"
#include "platform/BuildInfo.h"
#include "platform/CrashReporter.h"
#include "platform/PrintService.h"
#include "platform/ProgramInfo.h"
#include "platform/Prompter.h"
#include "platform/Registry.h"
#include "support/LayoutFit.h"
#include "ui_Zahlora2MainForm.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSqlDriver>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTest>
#include <QTextBrowser>
#include <QThread>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <functional>
#include <memory>

#include <sys/stat.h>

using platform::PromptButton;
using platform::Registry;

namespace {

// Runs the event loop until `done` holds; the limit only ends a test that hangs.
bool waitUntil(const std::function<bool()>& done) { return QTest::qWaitFor(done, 60000); }

// A page that writes what the window does with it into a log. It has a menu
// of its own, a Ctrl+S action, and may refuse to be left.
class RecordingPage : public TBaseFrame {
 public:
  // Keeps a reference to the log, so the log has to outlive the page, whose destructor still
  // writes to it.
  RecordingPage(int pView, QStringList& pLog, QWidget* pParent)
      : TBaseFrame(pParent), view_(QString::number(pView)), log_(pLog) {
    setObjectName(QStringLiteral("Page") + view_);
    menu_ = new QMenu(QStringLiteral("Page %1").arg(view_), this);
    actions_ = new ActionList(this, nullptr);
    auto* save = new QAction(QStringLiteral("Save"), this);
    save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    menu_->addAction(save);
    actions_->Add(save, [this] { log_ << QStringLiteral("save ") + view_; });
    // Starts suspended; ShowFrame lifts this and a granted HideFrame puts it back. Each page
    // brings its own Ctrl+S, and this keeps a hidden page's save from answering for the shown one.
    actions_->SetSuspended(true);
  }
  ~RecordingPage() override { log_ << QStringLiteral("free ") + view_; }

  void SetActionManager(ActionManager* pManager) override {
    TBaseFrame::SetActionManager(pManager);
    actions_->SetActionManager(pManager);
  }
  QList<QMenu*> GetMainMenu() override { return {menu_}; }
  void ShowFrame() override {
    log_ << QStringLiteral("show ") + view_;
    actions_->SetSuspended(false);
  }
  // Logs before it decides, so a refused attempt shows up in the log too. On a refusal the actions
  // stay active, because the page remains on screen.
  bool HideFrame() override {
    log_ << QStringLiteral("hide ") + view_;
    // With asksToSave set, the answer alone decides and mayLeave is not looked at: Cancel keeps
    // the page, Yes and No both let it go.
    if (asksToSave) {
      const int answer = ShowMessageBox(QString(), QString(), QStringLiteral("Save changes?"), mbiQuestion,
                                        cbYes | cbNo | cbCancel, this);
      if (answer == mbrCancel) return false;
    } else if (!mayLeave) {
      return false;
    }
    actions_->SetSuspended(true);
    return true;
  }
  void PostData(const QString& pDataKind, const QString& pData) override {
    log_ << QStringLiteral("post %1 %2 %3").arg(view_, pDataKind, pData);
  }

  bool mayLeave = true;
  bool asksToSave = false;

 private:
  QString view_;
  QStringList& log_;
  QMenu* menu_;
  ActionList* actions_;
};

// The window on the order-test database with a registry of its own, no
// arguments, scripted questions and recorded crash reports.
class MainWindowTest : public ordertest::TransactionTest {
 protected:
  void SetUp() override {
    GetGlobalOptions();
    TransactionTest::SetUp();
    // From here on registry access goes to directories of this test, so settings must be saved
    // after this call and not before it.
    Registry::setRootDirectories(path(QStringLiteral("hkcu")), path(QStringLiteral("hklm")));
    SetCommandLineArguments(QStringList());
    // Collects the message of each reported exception, so a test can demand that none was
    // reported, or exactly the one it provoked.
    platform::TCrashReporter::instance().setNotifyHook(
        [this](platform::TEurekaExceptionRecord& record) { reported << record.Message; });
    // The parser is shared by the whole process; characters left over from an earlier test would
    // otherwise stand in front of the next record.
    GetECCardParser().ResetBuffer();
    SetLastAccountSource([] { return GetGlobalOptions().LastAccount(); });
    // Drops the account an earlier window may have loaded, so that the next one is looked up from
    // the ID stored below.
    FreeCurrentAccount();
    GetGlobalOptions().SetLastAccount(accountId);
    GetGlobalOptions().SetInitialFrame(0);
    // Two printers with the second as the default, so a test can tell the default from the first
    // in the list.
    TPrinterList::Install({[] { return QStringList{QStringLiteral("Buero"), QStringLiteral("Keller")}; },
                           [] { return QStringLiteral("Keller"); }});
  }
  void TearDown() override {
    // The window goes first. Its pages write to log when they are destroyed, and log is declared
    // after window, so it would be gone already if the window were left to the fixture's own
    // destruction.
    window.reset();
    // The factory is static and its function captures this fixture, so it must not stay set for
    // the next test.
    TZahlora2Main::SetFrameFactory({});
    TPrinterList::Install({});
    platform::PrintService::selectPrinter(QString());
    platform::PrintService::setPageLayout(QPageLayout());
    FreeCurrentAccount();
    SetLastAccountSource({});
    platform::TCrashReporter::instance().setNotifyHook({});
    SetCommandLineArguments(std::nullopt);
    Registry::setRootDirectories({}, {});
    TransactionTest::TearDown();
  }

  // Recording pages instead of the program's; `failing` cannot be made.
  void recordPages(int failing = -1) {
    // The default of -1 matches no view, so every page can be made. The factory is used by windows
    // built after this call, which is why tests call it before open().
    TZahlora2Main::SetFrameFactory([this, failing](int view, QWidget* parent) -> TBaseFrame* {
      if (view == failing) throw EVantoException(QStringLiteral("The page cannot be made"));
      auto* page = new RecordingPage(view, log, parent);
      pages[view] = page;
      return page;
    });
  }

  // Returns only when the window is active, the printer refresh on its other thread has ended and
  // an update pass has run, so action states can be checked straight away. The assignment builds
  // the new window before it deletes an old one; tests that open twice therefore reset window
  // first.
  TZahlora2Main& open() {
    window = std::make_unique<TZahlora2Main>();
    window->resize(900, 700);
    window->show();
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    EXPECT_TRUE(waitUntil([this] { return !window->PrinterRefreshRunning(); }));
    updatePass();
    return *window;
  }
  // Runs the requested update at once instead of leaving it to the event loop, so the states are
  // current when this returns.
  void updatePass() {
    window->GetActionManager()->RequestUpdate();
    window->GetActionManager()->runPendingUpdates();
  }
  // Looks the action up by object name. A wrong name records a failure and returns null, so a
  // caller that goes on to use the result would then crash.
  QAction* action(const char* name) {
    auto* a = window->GetActionManager()->findChild<QAction*>(QString::fromLatin1(name));
    EXPECT_TRUE(a) << name;
    return a;
  }
  QStringList menuTitles() const {
    QStringList titles;
    for (const QAction* a : window->menuBar()->actions()) titles << a->text();
    return titles;
  }
  // The cast is unchecked and holds only after recordPages(); the program's own pages are of other
  // types. The result is null while the view has no page.
  RecordingPage* page(int view) { return static_cast<RecordingPage*>(window->Frame(view)); }
  void press(QKeySequence keys) {
    QTest::keySequence(window.get(), keys);
    QCoreApplication::processEvents();
  }

  // Whatever the prompter complains about becomes a test failure. Tests announce a question with
  // expect() before the step that raises it.
  platform::ScriptedPrompter prompter{[](const QString& m) { ADD_FAILURE() << m.toStdString(); }};
  TDataMod dataMod;
  std::unique_ptr<TZahlora2Main> window;
  QStringList log;
  std::array<QPointer<RecordingPage>, 2> pages{};
  QStringList reported;
  controlstest::BeepCounter beeps;
};

TEST_F(MainWindowTest, StartsOnTheStoredViewWhenTheAccountAllowsIt) {
  struct Case {
    int initialFrame;
    bool accountKept;
    int view;
  };
  // The views are 0 and 1, so -1 and 7 both fall back to 0. View 1 also needs an account: stored
  // together with an account that is not there, it gives way to 0 as well.
  const Case cases[] = {{-1, true, 0}, {1, true, 1}, {7, true, 0}, {1, false, 0}, {0, true, 0}};
  recordPages();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.initialFrame << " " << c.accountKept);
    GetGlobalOptions().SetInitialFrame(c.initialFrame);
    // The ID 100 higher stands for an account that no longer exists. The status panel then shows
    // the word Account instead of the name.
    GetGlobalOptions().SetLastAccount(c.accountKept ? accountId : accountId + 100);
    FreeCurrentAccount();
    open();
    EXPECT_EQ(window->CurrentView(), c.view);
    EXPECT_TRUE(window->Frame(c.view) && window->Frame(c.view)->isVisible());
    // Only the page shown at the start is made; the other one waits until it is first asked for.
    EXPECT_FALSE(window->Frame(1 - c.view));
    EXPECT_TRUE(action(c.view ? "TransactionManagerAction" : "AccountManagerAction")->isChecked());
    // Manage Transactions needs an account and another view.
    EXPECT_EQ(action("TransactionManagerAction")->isEnabled(), c.accountKept && c.view == 0);
    EXPECT_EQ(action("AccountManagerAction")->isEnabled(), c.view == 1);
    EXPECT_EQ(window->StatusPanel(0)->text(), c.accountKept ? QStringLiteral("Haupt") : QStringLiteral("Account"));
    EXPECT_EQ(window->windowTitle(), VersionCaption());
    // The loading flags and the wait cursor have to be cleared on every path through the start,
    // the fallbacks included.
    EXPECT_FALSE(GetGlobalOptions().IsLoading());
    EXPECT_FALSE(GetGlobalOptions().IsInitialLoading());
    EXPECT_FALSE(QApplication::overrideCursor());
    window.reset();
  }
  EXPECT_TRUE(reported.isEmpty()) << reported.join(u'\n').toStdString();
}

TEST_F(MainWindowTest, AnExportKilledBeforeItsMarkingIsSettledAtTheStart) {
  recordPages();
  const int paid = addOrder(traSepa, QStringLiteral("Vermieter"));
  const int stillOpen = addOrder(traSepa, QStringLiteral("Hausmeister"));
  // The file took its name, the program ended before the marking.
  const QString file = path(QStringLiteral("Sepa.xml"));
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<Document/>");
  }
  // The journal entry holds device, inode and size besides the path, so they are read from the
  // very file that was just written.
  struct stat status {};
  ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &status), 0);
  // Write returns 0 on success. The entry names only the first order, so the second one must come
  // through the start unmarked.
  ASSERT_EQ(TPaymentFileJournal(path(QStringLiteral("eu.mdb-export-journal")))
                .Write({file, status.st_dev, status.st_ino, qint64(status.st_size), {QString::number(paid)}}),
            0);
  prompter.expect(QStringLiteral("interrupted after it had written the payment file \"%1\"").arg(file),
                  platform::PromptButton::Ok);
  open();
  // Two orders were open before. One is left, and the next line makes sure it is the one the
  // journal did not name.
  EXPECT_EQ(count(QStringLiteral("traOpenProcess = 1")), 1);
  EXPECT_EQ(count(QStringLiteral("traOpenProcess = 1 AND traID = %1").arg(stillOpen)), 1);
  window.reset();
  open();  // settled once: nothing is said at the next start
}

TEST_F(MainWindowTest, PageMenusStandBeforeHelpWhileThePageIsShown) {
  recordPages();
  open();
  EXPECT_EQ(menuTitles(), (QStringList{"File", "Edit", "Page 0", "Help"}));
  // F3 goes to view 1 and F2 to view 0. The menu of the page being left has to go as the other one
  // comes in, always in the place before Help.
  press(Qt::Key_F3);
  EXPECT_EQ(window->CurrentView(), 1);
  EXPECT_EQ(menuTitles(), (QStringList{"File", "Edit", "Page 1", "Help"}));
  press(Qt::Key_F2);
  EXPECT_EQ(menuTitles(), (QStringList{"File", "Edit", "Page 0", "Help"}));
  // The hidden page lived on and was shown again.
  EXPECT_EQ(log, (QStringList{"show 0", "hide 0", "show 1", "hide 1", "show 0"}));
  // The window's own menus, in their order.
  QStringList help;
  // Separators are written as a dash, so the grouping is checked along with the order.
  for (const QAction* a : window->ui()->HelpMenu->actions()) help << (a->isSeparator() ? QStringLiteral("-") : a->text());
  EXPECT_EQ(help, (QStringList{"Content", "Index", "Info", "-", "Check for &Update...", "-",
                               "Copy Configuration to Clipboard"}));
  QStringList edit;
  for (const QAction* a : window->ui()->EditMenu->actions()) edit << (a->isSeparator() ? QStringLiteral("-") : a->text());
  EXPECT_EQ(edit, (QStringList{"&Undo", "-", "Cu&t", "&Copy", "&Paste", "-", "Select &All"}));
}

TEST_F(MainWindowTest, ShortcutsReachOnlyTheShownPage) {
  recordPages();
  open();
  press(Qt::Key_F3);
  log.clear();
  // Both pages exist by the time of the second Ctrl+S. Each press must give exactly one save, and
  // from the page shown at that moment.
  press(QKeySequence(Qt::CTRL | Qt::Key_S));
  press(Qt::Key_F2);
  press(QKeySequence(Qt::CTRL | Qt::Key_S));
  EXPECT_EQ(log, (QStringList{"save 1", "hide 1", "show 0", "save 0"}));
}

TEST_F(MainWindowTest, ARefusedSwitchChangesNothing) {
  recordPages();
  open();
  page(0)->mayLeave = false;
  log.clear();
  press(Qt::Key_F3);
  // The shown page is asked before anything else happens. After its refusal the other page is not
  // even made, which the null Frame(1) confirms.
  EXPECT_EQ(log, QStringList{"hide 0"});
  EXPECT_EQ(window->CurrentView(), 0);
  EXPECT_FALSE(window->Frame(1));
  // The mark has to stay with the shown view although the other action has just been triggered.
  EXPECT_TRUE(action("AccountManagerAction")->isChecked());
  EXPECT_FALSE(action("TransactionManagerAction")->isChecked());
  EXPECT_EQ(menuTitles(), (QStringList{"File", "Edit", "Page 0", "Help"}));
}

TEST_F(MainWindowTest, APageThatCannotBeMadeGivesWayToThePreviousOne) {
  recordPages(1);
  open();
  log.clear();
  press(Qt::Key_F3);
  // Page 0 has already agreed to go when the factory throws, so it has to be shown again. Without
  // that second show its actions would stay suspended.
  EXPECT_EQ(log, (QStringList{"hide 0", "show 0"}));
  EXPECT_EQ(window->CurrentView(), 0);
  EXPECT_TRUE(page(0)->isVisible() && page(0)->isEnabled());
  EXPECT_TRUE(action("AccountManagerAction")->isChecked());
  EXPECT_EQ(menuTitles(), (QStringList{"File", "Edit", "Page 0", "Help"}));
  // The exception does not reach the test: it is caught on the way and reported once.
  EXPECT_EQ(reported, QStringList{"The page cannot be made"});
}

TEST_F(MainWindowTest, HintsGoToTheSecondPanelOnly) {
  recordPages();
  open();
  EXPECT_EQ(action("FileExit1")->toolTip(), QStringLiteral("Exit"));
  EXPECT_EQ(action("FileExit1")->statusTip(), QStringLiteral("Quits the application"));
  // Sent to the page, as when the mouse is over a control of it; the event then travels up to the
  // window.
  QStatusTipEvent tip(QStringLiteral("Create and manage your accounts"));
  QApplication::sendEvent(page(0), &tip);
  EXPECT_EQ(window->StatusPanel(1)->text(), QStringLiteral("Create and manage your accounts"));
  EXPECT_EQ(window->StatusPanel(0)->text(), QStringLiteral("Haupt"));
  EXPECT_TRUE(window->StatusPanel(0)->isVisible());
  EXPECT_EQ(window->StatusPanel(0)->width(), 200);
  // QMainWindow by itself would show the tip as a temporary message, which covers the ordinary
  // panels. An empty message shows that the tip went to the second panel instead.
  EXPECT_TRUE(window->statusBar()->currentMessage().isEmpty());
}

TEST_F(MainWindowTest, ClosingAsksThePageThenStoresTheViewAndAccountAndFreesThePages) {
  recordPages();
  open();
  press(Qt::Key_F3);
  page(1)->mayLeave = false;
  log.clear();
  EXPECT_FALSE(window->close());
  EXPECT_EQ(log, QStringList{"hide 1"});
  // SetUp stored 0 and view 1 is on screen, so a value still at 0 proves that the refused close
  // wrote nothing.
  EXPECT_EQ(GetGlobalOptions().InitialFrame(), 0);
  page(1)->mayLeave = true;
  log.clear();
  EXPECT_TRUE(window->close());
  // Only the shown page is asked to leave, but both are freed, in the order of their views. The
  // window object itself still exists, held by the fixture.
  EXPECT_EQ(log, (QStringList{"hide 1", "free 0", "free 1"}));
  EXPECT_EQ(GetGlobalOptions().InitialFrame(), 1);
  EXPECT_EQ(GetGlobalOptions().LastAccount(), accountId);
}

TEST_F(MainWindowTest, TheClipboardIsOfferedTrimmedOncePerActivation) {
  struct Case {
    QString clipboard;
    QString offered;  // empty: nothing
  };
  // Blank, tab, tilde, no-break space, delete character and line breaks are trimmed at both ends,
  // while blanks inside stay. The second text consists of such characters alone, so nothing is
  // left to offer.
  const Case cases[] = {
      {QStringLiteral(" \t~Rechnung 4711 an Meier~\u00A0\r\n"), QStringLiteral("Rechnung 4711 an Meier")},
      {QStringLiteral("~ \t\u007F\u00A0"), QString()},
      {QString(), QString()},
  };
  recordPages();
  open();
  for (const Case& c : cases) {
    QGuiApplication::clipboard()->setText(c.clipboard);
    log.clear();
    // Emits the signal that Qt sends when the program comes to the front. The log must then hold a
    // single entry, so a second offer for the same activation would fail.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(log, c.offered.isEmpty() ? QStringList() : QStringList{"post 0 CLIPBOARD-DATA " + c.offered});
  }
  // Not under a modal dialog: the page must not change beneath it.
  QGuiApplication::clipboard()->setText(QStringLiteral("Miete"));
  QDialog dialog(window.get());
  dialog.setModal(true);
  dialog.show();
  log.clear();
  window->ApplicationEventsActivate();
  EXPECT_TRUE(log.isEmpty());
  dialog.close();
  // The text held back by the dialog is not lost: the same clipboard is offered at the next
  // activation without the dialog.
  window->ApplicationEventsActivate();
  EXPECT_EQ(log, QStringList{"post 0 CLIPBOARD-DATA Miete"});
}

// ---------------------------------------------------------------- card reader

const QString kCardRecord = QStringLiteral("\u00F667260100053201300012=2812_`015937040044=0532013000=9999_\r");

// Types the text as a keyboard-wedge reader does: one key per character.
void typeKeys(QWidget* widget, const QString& text) {
  for (const QChar ch : text) {
    // Qt's key codes for letters and digits equal their capital ASCII codes, so an a is sent as
    // 0x41. Characters such as ö, = or the underscore get no key code of their own and travel only
    // as the event's text. The test for 128 keeps ö, which is a letter too, out of the first
    // group.
    const Qt::Key key = ch == u'\r'               ? Qt::Key_Return
                        : ch.isLetterOrNumber() && ch.unicode() < 128 ? Qt::Key(ch.toUpper().unicode())
                                                                  : Qt::Key_unknown;
    QTest::sendKeyEvent(QTest::Click, widget, key, QString(ch), Qt::NoModifier);
  }
}

TEST_F(MainWindowTest, ACardRecordLeavesTheFieldItWasTypedIntoAsItWas) {
  recordPages();
  open();
  auto* name = new TVantoEdit(page(0));
  name->SetMaxLength(35);
  auto* accountNo = new TVantoEdit(page(0));
  accountNo->SetValidChars(QStringLiteral("0123456789"));
  accountNo->SetMaxLength(10);
  auto* memo = new TZahloraSynMemo(page(0));
  struct Case {
    QWidget* widget;
    QString before;
    int caret;
  };
  // The record is longer than the 35 and 10 characters the two edits take, and one accepts digits
  // only, so a field sees just part of what was typed. Cases with text and a caret in the middle
  // check that the field returns to its earlier state and is not simply emptied.
  const Case cases[] = {
      {name, QString(), 0},
      {name, QStringLiteral("MEIER"), 2},
      {accountNo, QStringLiteral("12"), 2},
      {memo, QStringLiteral("Rechnung 17\nKunde 4"), 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.widget->metaObject()->className());
    c.widget->show();
    c.widget->setFocus();
    // The memo is no QLineEdit, so the cast gives null for it and its caret is set through a text
    // cursor.
    if (auto* edit = qobject_cast<QLineEdit*>(c.widget)) {
      edit->setText(c.before);
      edit->setCursorPosition(c.caret);
    } else {
      memo->setPlainText(c.before);
      QTextCursor cursor = memo->textCursor();
      cursor.setPosition(c.caret);
      memo->setTextCursor(cursor);
    }
    log.clear();
    typeKeys(c.widget, kCardRecord);
    QCoreApplication::processEvents();
    if (auto* edit = qobject_cast<QLineEdit*>(c.widget)) {
      EXPECT_EQ(edit->text(), c.before);
      EXPECT_EQ(edit->cursorPosition(), c.caret);
    } else {
      EXPECT_EQ(memo->toPlainText(), c.before);
    }
    // The page gets the whole record, carriage return included, whatever the field accepted of it.
    EXPECT_EQ(log, QStringList{"post 0 EC-DATA " + kCardRecord});
  }
  // Keys typed into a dialog are not the window's.
  QDialog dialog(window.get());
  auto* dialogEdit = new QLineEdit(&dialog);
  dialog.show();
  dialogEdit->setFocus();
  log.clear();
  typeKeys(dialogEdit, kCardRecord);
  QCoreApplication::processEvents();
  EXPECT_TRUE(log.isEmpty());
  // Keys typed into the dialog must not even be collected; otherwise they would run together with
  // the next record typed into the window.
  EXPECT_FALSE(GetECCardParser().IsEcData());
}

TEST_F(MainWindowTest, ACardRecordSpreadOverTwoFieldsIsRemovedFromTheFocusedOne) {
  recordPages();
  open();
  auto* first = new TVantoEdit(page(0));
  auto* second = new TVantoEdit(page(0));
  first->show();
  second->show();
  first->setFocus();
  // 58 characters make two halves of 29, the second one with the closing carriage return.
  const qsizetype half = kCardRecord.size() / 2;
  typeKeys(first, kCardRecord.left(half));
  // setText leaves the caret at the end, so the rest of the record is typed behind the blank.
  second->setText(QStringLiteral("Meier "));
  second->setFocus();
  log.clear();
  typeKeys(second, kCardRecord.mid(half));
  QCoreApplication::processEvents();
  // No field held the record alone: only the whole record would be removed,
  // and neither field's text is touched.
  EXPECT_EQ(first->text(), kCardRecord.left(half));
  // trimmed() takes off the carriage return, since Return puts no character into a single-line
  // edit. Both halves stay where they were typed, yet the page still receives the complete record.
  EXPECT_EQ(second->text(), QStringLiteral("Meier ") + kCardRecord.mid(half).trimmed());
  EXPECT_EQ(log, QStringList{"post 0 EC-DATA " + kCardRecord});

}

// ---------------------------------------------------------------- updates

sqlite3* handleOf(TVantoConnection* connection) {
  // The driver hands out its handle as a QVariant that holds a sqlite3 pointer. data() points to
  // that pointer, hence the cast to a pointer to a pointer. This works only with an open SQLite
  // connection, and the handle still belongs to the driver.
  const QVariant handle = connection->Database().driver()->handle();
  return *static_cast<sqlite3* const*>(handle.data());
}

TEST_F(MainWindowTest, AnUpdatePassReadsMemoryOnly) {
  // Atomic, because the printer query runs on a thread other than the test's. The callbacks
  // capture these locals by reference, so a refresh must have ended before the test returns.
  std::atomic<int> printerQueries = 0;
  std::atomic<bool> queriedOnUserInterfaceThread = false;
  QThread* uiThread = QThread::currentThread();
  TPrinterList::Install({[&] {
                           ++printerQueries;
                           if (QThread::currentThread() == uiThread) queriedOnUserInterfaceThread = true;
                           return QStringList{QStringLiteral("Keller")};
                         },
                         [] { return QStringLiteral("Keller"); }});
  // The program's own pages, the accounts page shown.
  open();
  ASSERT_TRUE(dynamic_cast<TAccountFrame*>(window->Frame(0)));
  EXPECT_TRUE(action("FilePrintSetup1")->isEnabled());
  EXPECT_TRUE(action("TransactionManagerAction")->isEnabled());
  EXPECT_FALSE(queriedOnUserInterfaceThread);

  int statements = 0;
  sqlite3* handle = handleOf(GetPrimaryDatabase().GetConnection());
  // SQLite calls this function as a statement starts to run, so the counter catches reads on this
  // connection from any part of the window.
  sqlite3_trace_v2(
      handle, SQLITE_TRACE_STMT,
      [](unsigned, void* counter, void*, void*) {
        ++*static_cast<int*>(counter);
        return 0;
      },
      &statements);
  const int queriesBefore = printerQueries;
  updatePass();
  // Activating the window is part of what is measured: it too must cause neither a statement nor a
  // printer query.
  QEvent activate(QEvent::WindowActivate);
  QApplication::sendEvent(window.get(), &activate);
  window->GetActionManager()->runPendingUpdates();
  // Tracing is switched off before the later steps, which do read the database, and before the
  // counter goes out of scope.
  sqlite3_trace_v2(handle, 0, nullptr, nullptr);
  EXPECT_EQ(statements, 0);
  EXPECT_EQ(printerQueries, queriesBefore);

  // The next activation asks the printers again, off this thread.
  TPrinterList::Install({[&] {
                           ++printerQueries;
                           if (QThread::currentThread() == uiThread) queriedOnUserInterfaceThread = true;
                           return QStringList();
                         },
                         [] { return QString(); }});
  window->ApplicationEventsActivate();
  // Waits for the refresh that the activation started; only then do the action states reflect the
  // empty printer list.
  ASSERT_TRUE(waitUntil([this] { return !window->PrinterRefreshRunning(); }));
  updatePass();
  EXPECT_TRUE(action("FilePrintSetup1")->isEnabled()) << "the PDF file is always there";
  EXPECT_FALSE(queriedOnUserInterfaceThread);

  controlstest::saveScreenshot(window->grab(), QStringLiteral("MainWindowAccounts"));
  action("TransactionManagerAction")->trigger();
  ASSERT_EQ(window->CurrentView(), 1);
  controlstest::saveScreenshot(window->grab(), QStringLiteral("MainWindowTransactions"));
}

// ---------------------------------------------------------------- relocation

TEST_F(MainWindowTest, TheAccountsPageAndEveryEntryFrameShowTheirFieldsWholeFromTheSmallestWindowUp) {
  // The names, numbers and amounts are long on purpose, so that a field too narrow for its content
  // is noticed. They are saved before open(), so the pages load them as ordinary data.
  TAccountData account;
  account.Load(accountId);
  account.SetClientName1(QStringLiteral("MUSTERFIRMA HANDELSGESELLSCHAFT MBH"));
  account.SetAccountNo(QStringLiteral("1234567890"));
  account.SetBankNo(QStringLiteral("22222222"));
  account.Save();
  // Sets what the three kinds of order share. The amount is 999,999,999.99, and account number or
  // IBAN follow per kind, because each kind shows an entry frame with fields of its own.
  const auto fill = [this](TTransactionData& order, TTransactionType kind, const QString& name) {
    order.traKind = kind;
    order.SetAccountID(accountId);
    order.SetRecipientName1(name);
    order.traAmount = Currency::fromCents(99999999999);
    order.traPurpose1 = QStringLiteral("RECHNUNG 2010-117 KD 4711");
    order.traPurpose2 = QStringLiteral("LIEFERUNG VOM 01.06.2010");
    order.traTransactionDate = QDateTime(QDate(2010, 12, 28), QTime(0, 0));
  };
  TTransactionData euStd;
  fill(euStd, traEuStd, QStringLiteral("MUELLER & SOEHNE INTERNATIONAL WWW"));
  euStd.traRecipientName2 = QStringLiteral("ABTEILUNG WARENEINGANG UND LOGISTIK");
  euStd.traAddress1 = QStringLiteral("TRIQ IL-KBIRA 12, BLOCK WWW");
  euStd.traAddress2 = QStringLiteral("VALLETTA VLT 1234");
  // The order stores the ID of the country, so the code MT is looked up first.
  euStd.SetCountryCode(TCountryData::GetCountryIdByCode(QStringLiteral("MT")));
  euStd.SetIBAN(QStringLiteral("MT84MALT011000012345MTLCAST001S"));
  euStd.traBIC = QStringLiteral("MALTMTMTXXX");
  euStd.traCurrency = QStringLiteral("EUR");
  euStd.Save();
  TTransactionData sepa;
  fill(sepa, traSepa, QStringLiteral("STADTWERKE MUSTERSTADT WWW GMBH"));
  sepa.SetIBAN(QStringLiteral("NL91ABNA0417164300"));
  sepa.traBIC = QStringLiteral("ABNANL2AXXX");
  sepa.Save();
  TTransactionData domestic;
  fill(domestic, traDTA, QStringLiteral("STRASSENBAU MUSTERMANN WWW"));
  domestic.SetAccountNo(QStringLiteral("0532013000"));
  domestic.SetBankNo(QStringLiteral("22222222"));
  domestic.Save();

  open();
  // Checks the accounts page both as a whole and tab by tab, since a field on a tab at the back is
  // not laid out in view.
  layoutfit::expectFieldsWholeAtBothSizes(window.get(), QStringLiteral("MainWindow-Accounts"));
  layoutfit::expectFieldsWholeOnEveryTab(window.get(), QStringLiteral("MainWindow-Accounts"));
  action("TransactionManagerAction")->trigger();
  ASSERT_EQ(window->CurrentView(), 1);
  auto* workspace = window->findChild<TTransactionMgr*>();
  ASSERT_TRUE(workspace);
  auto* list = workspace->findChild<TVantoListBox*>(QStringLiteral("TransactionsList"));
  // Exactly the three orders saved above, one for each kind of entry frame.
  ASSERT_EQ(list->count(), 3);
  for (int row = 0; row < list->count(); ++row) {
    list->setCurrentRow(row);
    // The handler is called directly after the row is set, so the entry frame does not depend on a
    // mouse event.
    workspace->TransactionsListClick();
    ASSERT_TRUE(workspace->EntryFrame());
    // The class name of the frame goes into the label, so a failure tells which of the entry
    // frames was too narrow.
    layoutfit::expectFieldsWholeAtBothSizes(
        window.get(), QStringLiteral("MainWindow-") + QLatin1String(workspace->EntryFrame()->metaObject()->className()));
  }
}

TEST_F(MainWindowTest, ARelocatedDatabaseRebuildsThePagesAndReloadsTheAccount) {
  recordPages();
  open();
  // The new folder holds a database whose account under the same ID is another.
  const QString folder = path(QStringLiteral("moved"));
  ASSERT_TRUE(QDir().mkpath(folder));
  // A copy keeps the account under the same ID. With the name changed below, only a real reload
  // can show Neben.
  ASSERT_TRUE(QFile::copy(path(QStringLiteral("eu.mdb")), folder + QStringLiteral("/eu.mdb")));
  {
    auto other = dbtest::openFile(folder + QStringLiteral("/eu.mdb"));
    ASSERT_TRUE(ExecuteSQL(other.get(), QStringLiteral("UPDATE Accounts SET accName = 'Neben' WHERE accID = ") +
                                            QString::number(accountId)));
  }
  page(0)->asksToSave = true;
  // Becomes null when the page is deleted, which is how the test later tells a rebuilt page from
  // the old one.
  QPointer<RecordingPage> before = page(0);

  // Cancel at the page's question stops the relocation before the folder is asked about, and the
  // same page object stays on screen.
  prompter.expect(QStringLiteral("Save changes?"), PromptButton::Cancel);
  EXPECT_EQ(RelocateProgramDatabase(GetPrimaryDatabase(), *options, folder, *window, window.get()),
            TRelocationResult::Cancelled);
  EXPECT_EQ(page(0), before.data());
  EXPECT_TRUE(before->isVisible());

  // No gives up the changes but lets the page go; the second question, which names the new folder,
  // then has to be confirmed.
  prompter.expect(QStringLiteral("Save changes?"), PromptButton::No);
  prompter.expect(folder, PromptButton::Yes);
  log.clear();
  EXPECT_EQ(RelocateProgramDatabase(GetPrimaryDatabase(), *options, folder, *window, window.get()),
            TRelocationResult::Moved);
  EXPECT_EQ(prompter.pending(), 0);
  EXPECT_FALSE(before);
  ASSERT_TRUE(page(0));
  EXPECT_TRUE(page(0)->isVisible());
  // The old page is hidden and freed before the new one is shown, so no page built on the old
  // database is left while the new one loads.
  EXPECT_EQ(log, (QStringList{"hide 0", "free 0", "show 0"}));
  EXPECT_EQ(CurrentAccount().Name(), QStringLiteral("Neben"));
  EXPECT_EQ(window->StatusPanel(0)->text(), QStringLiteral("Neben"));
  EXPECT_EQ(menuTitles(), (QStringList{"File", "Edit", "Page 0", "Help"}));
}

TEST_F(MainWindowTest, ADatabaseWithoutTheAccountLeavesTheWorkspaceForTheAccountsPage) {
  recordPages();
  open();
  // Starts from the workspace, the view that cannot stay without an account.
  press(Qt::Key_F3);
  ASSERT_EQ(window->CurrentView(), 1);
  const QString folder = path(QStringLiteral("other"));
  ASSERT_TRUE(QDir().mkpath(folder));
  ASSERT_TRUE(QFile::copy(path(QStringLiteral("eu.mdb")), folder + QStringLiteral("/eu.mdb")));
  {
    auto other = dbtest::openFile(folder + QStringLiteral("/eu.mdb"));
    ASSERT_TRUE(ExecuteSQL(other.get(), QStringLiteral("DELETE FROM Accounts")));
  }
  // A single question this time, because the recording page was not told to ask about saving.
  prompter.expect(folder, PromptButton::Yes);
  EXPECT_EQ(RelocateProgramDatabase(GetPrimaryDatabase(), *options, folder, *window, window.get()),
            TRelocationResult::Moved);
  EXPECT_FALSE(CurrentAccount().HasID());
  EXPECT_EQ(window->CurrentView(), 0);
  EXPECT_TRUE(page(0) && page(0)->isVisible());
  // The workspace page was freed with the move and not made again, as the window fell back to view
  // 0.
  EXPECT_FALSE(window->Frame(1));
  EXPECT_TRUE(action("AccountManagerAction")->isChecked());
}

// ---------------------------------------------------------------- first version

class FirstVersionOfferTest : public MainWindowTest {
 protected:
  void SetUp() override {
    // Has to come first: it redirects the registry, and the options saved below must land in the
    // test's own copy.
    MainWindowTest::SetUp();
    auto old = TZahlora1_GlobalOptions::CreateForRegistry();
    old->SetDBPath(path(QStringLiteral("v1")));
    old->Save();
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("v1"))));
    // An empty file is enough, because the factory set below supplies the table contents; the file
    // only has to exist at the stored path.
    QFile oldDatabase(path(QStringLiteral("v1/eu.mdb")));
    ASSERT_TRUE(oldDatabase.open(QIODevice::WriteOnly));
    firstversiontest::FixtureTable kontos{firstversiontest::kKontos, {}};
    kontos.add({{"Nr", "1"}, {"Konto", "Altkonto"}, {"Auftraggeber", "Firma Adler"}, {"KontoNr", "0532013000"},
                {"BLZ", "37040044"}, {"HBCITyp", "0"}, {"Waehrung", "EUR"}, {"Waehrungswahl", "0"}});
    firstversiontest::FixtureTable buchungen{firstversiontest::kBuchungen, {}};
    tables = {{QStringLiteral("Kontos"), kontos}, {QStringLiteral("Buchungen"), buchungen}};
    // Counts how often the old database is opened. The tables are passed on at that moment, so a
    // test may still change them before it calls open().
    SetFirstVersionTableSourceFactory([this](const QString& file) {
      ++opened;
      return std::make_unique<firstversiontest::FixtureSource>(file, tables);
    });
  }
  void TearDown() override {
    SetFirstVersionTableSourceFactory({});
    MainWindowTest::TearDown();
  }

  int accountsNamed(const QString& name) {
    return QueryInteger(db, QStringLiteral("SELECT COUNT(*) FROM Accounts WHERE accName = ") + SQLString(name), -1);
  }

  QMap<QString, firstversiontest::FixtureTable> tables;
  int opened = 0;
};

TEST_F(FirstVersionOfferTest, TheAnswerDecidesWhetherToImportAndWhetherToAskAgain) {
  struct Case {
    // The index in the list Yes, No, Never.
    int answer;  // -2: the dialog closed
    bool imported;
    bool recorded;
  };
  // No and closing the dialog both leave the question open for the next start. Never records the
  // answer without importing. Yes stands last, because its account remains in the database and the
  // other rounds expect to count none.
  const Case cases[] = {{1, false, false}, {-2, false, false}, {2, false, true}, {0, true, true}};
  recordPages();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    // Clears the record of the round before; once it is set, the question would not come up again.
    Registry::deleteValue(platform::RegRoot::CurrentUser, platform::programRegistryKey(),
                          kFirstVersionImportedValue);
    opened = 0;
    QStringList offered;
    // Acts in place of the user while the dialog is open and returns the result it closes with.
    // Yes has to be preselected, so simply confirming means importing.
    controlstest::ScopedModalRunner runner([&](QDialog& dialog) {
      auto* combo = dialog.findChild<QComboBox*>(QStringLiteral("ComboBox"));
      for (int i = 0; i < combo->count(); ++i) offered << combo->itemText(i);
      EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Confirm"));
      EXPECT_EQ(combo->currentIndex(), 0);
      if (c.answer < 0) return int(QDialog::Rejected);
      combo->setCurrentIndex(c.answer);
      return int(QDialog::Accepted);
    });
    open();
    EXPECT_EQ(offered, (QStringList{"Yes", "No", "Never"}));
    EXPECT_FALSE(window->StartFailed());
    EXPECT_EQ(accountsNamed(QStringLiteral("Altkonto")), c.imported ? 1 : 0);
    // The old database is opened only after a Yes; asking the question alone must not read it.
    EXPECT_EQ(opened > 0, c.imported);
    EXPECT_EQ(IsFirstVersionImported(), c.recorded);
    EXPECT_FALSE(QApplication::overrideCursor());
    window.reset();
  }
  // Recorded: never asked again.
  controlstest::ScopedModalRunner noQuestion([](QDialog&) {
    ADD_FAILURE() << "asked again";
    return int(QDialog::Rejected);
  });
  open();
  EXPECT_TRUE(reported.isEmpty()) << reported.join(u'\n').toStdString();
}

TEST_F(FirstVersionOfferTest, AFailedImportShowsTheErrorPageAndAsksAgainNextTime) {
  // Makes the accounts table fail while it is being read, after the user has already agreed.
  tables[QStringLiteral("Kontos")].failAtRow = 1;
  controlstest::ScopedModalRunner yes([](QDialog&) { return int(QDialog::Accepted); });
  open();
  EXPECT_TRUE(window->StartFailed());
  // Since nothing was recorded, the next start asks again. No account may be left from the broken
  // attempt either, or a repeated import would add it twice.
  EXPECT_FALSE(IsFirstVersionImported());
  EXPECT_EQ(accountsNamed(QStringLiteral("Altkonto")), 0);
  EXPECT_FALSE(QApplication::overrideCursor());
  EXPECT_FALSE(GetGlobalOptions().IsLoading());
}

// ---------------------------------------------------------------- print set-up, help

TEST_F(MainWindowTest, PrintSetupSelectsThePrinterForTheRunWithItsPaper) {
  recordPages();
  open();
  ASSERT_TRUE(action("FilePrintSetup1")->isEnabled());
  QStringList listed;
  // Serves two dialogs. The click on Properties opens the page set-up while the print set-up is
  // still running, so this function is entered a second time before that click returns.
  controlstest::ScopedModalRunner runner([&](QDialog& dialog) {
    if (auto* pageSetup = qobject_cast<QPageSetupDialog*>(&dialog)) {
      pageSetup->printer()->setPageOrientation(QPageLayout::Landscape);
      return int(QDialog::Accepted);
    }
    auto* setup = qobject_cast<TPrintSetupDlg*>(&dialog);
    EXPECT_TRUE(setup);
    QComboBox* printers = setup->findChild<QComboBox*>(QStringLiteral("PrinterCombo"));
    for (int i = 0; i < printers->count(); ++i) listed << printers->itemText(i);
    EXPECT_EQ(printers->currentText(), QStringLiteral("Keller"));
    controlstest::saveScreenshot(dialog.grab(), QStringLiteral("PrintSetup"));
    // The printer is chosen before Properties is pressed, so the landscape setting is made with
    // Buero selected.
    printers->setCurrentIndex(printers->findText(QStringLiteral("Buero")));
    setup->findChild<QPushButton*>(QStringLiteral("PropertiesButton"))->click();
    setup->findChild<QDialogButtonBox*>(QStringLiteral("ButtonBox"))->button(QDialogButtonBox::Ok)->click();
    return setup->result();
  });
  action("FilePrintSetup1")->trigger();
  // The source names Buero first, but the default printer Keller heads the list and the PDF file
  // closes it.
  EXPECT_EQ(listed, (QStringList{"Keller", "Buero", "PDF file"}));
  EXPECT_EQ(platform::PrintService::selectedPrinter(), QStringLiteral("Buero"));
  EXPECT_EQ(GetGlobalOptions().ReportOptions()->PrinterName(), QStringLiteral("Buero"));
  EXPECT_EQ(platform::PrintService::pageLayout().orientation(), QPageLayout::Landscape);
}

// Without printers Print Setup is still there and offers the PDF file, chosen.
TEST_F(MainWindowTest, PrintSetupWithoutPrintersOffersThePdfFile) {
  // Replaces the two printers from SetUp before the window exists, so already its first refresh
  // finds none.
  TPrinterList::Install({[] { return QStringList(); }, [] { return QString(); }});
  recordPages();
  open();
  window->ApplicationEventsActivate();
  ASSERT_TRUE(waitUntil([this] { return !window->PrinterRefreshRunning(); }));
  updatePass();
  ASSERT_TRUE(action("FilePrintSetup1")->isEnabled());
  QStringList listed;
  QString current;
  controlstest::ScopedModalRunner runner([&](QDialog& dialog) {
    auto* setup = qobject_cast<TPrintSetupDlg*>(&dialog);
    EXPECT_TRUE(setup);
    // Another dialog than expected is turned down here, so the lines below never use a null
    // pointer.
    if (!setup) return int(QDialog::Rejected);
    QComboBox* printers = setup->findChild<QComboBox*>(QStringLiteral("PrinterCombo"));
    for (int i = 0; i < printers->count(); ++i) listed << printers->itemText(i);
    current = printers->currentText();
    EXPECT_TRUE(setup->findChild<QDialogButtonBox*>(QStringLiteral("ButtonBox"))->button(QDialogButtonBox::Ok)->isEnabled());
    setup->show();
    controlstest::saveScreenshot(dialog.grab(), QStringLiteral("PrintSetupWithoutPrinters"));
    setup->findChild<QDialogButtonBox*>(QStringLiteral("ButtonBox"))->button(QDialogButtonBox::Ok)->click();
    return setup->result();
  });
  action("FilePrintSetup1")->trigger();
  EXPECT_EQ(listed, QStringList{QStringLiteral("PDF file")});
  EXPECT_EQ(current, QStringLiteral("PDF file"));
  // The PDF entry is stored by its name like a printer, and the print service has to know as well
  // that output goes to a file.
  EXPECT_EQ(GetGlobalOptions().ReportOptions()->PrinterName(), QStringLiteral("PDF file"));
  EXPECT_TRUE(platform::PrintService::printsToPdfFile());
}

TEST_F(MainWindowTest, HelpShowsTheContentsAndAnIndexOfTheKeywords) {
  recordPages();
  open();
  action("HelpContenceAction")->trigger();
  ASSERT_TRUE(HelpWindow());
  EXPECT_TRUE(HelpWindow()->source().toString().endsWith(QStringLiteral("index.html")));
  action("HelpIndexAction")->trigger();
  // Looks into the page's HTML, because the index must lead to the help pages by link and not just
  // list the words.
  EXPECT_TRUE(HelpWindow()->toHtml().contains(QStringLiteral("qrc:/help/settings.html")));
  HelpWindow()->close();
}

TEST_F(MainWindowTest, TheEditActionsWorkOnTheFocusedControlThroughItsOwnFilter) {
  recordPages();
  open();
  auto* digits = new TVantoEdit(page(0));
  digits->SetValidChars(QStringLiteral("0123456789"));
  digits->show();
  digits->setFocus();
  // Half of this is letters, so the paste shows the field's own filter at work: 1234 arrives,
  // while the clipboard keeps the text as it was.
  QGuiApplication::clipboard()->setText(QStringLiteral("12ab34"));
  updatePass();
  EXPECT_TRUE(dataMod.EditPaste1()->isEnabled());
  // Nothing is selected and nothing has been changed yet, so there is nothing to copy or undo.
  EXPECT_FALSE(dataMod.EditCopy1()->isEnabled());
  EXPECT_FALSE(dataMod.EditUndo1()->isEnabled());
  dataMod.EditPaste1()->trigger();
  EXPECT_EQ(digits->text(), QStringLiteral("1234"));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("12ab34"));
  // Action states follow the control only at an update pass, so one is run after each step that
  // changes text, selection or focus.
  updatePass();
  dataMod.EditSelectAll1()->trigger();
  updatePass();
  EXPECT_TRUE(dataMod.EditCut1()->isEnabled());
  EXPECT_TRUE(dataMod.EditUndo1()->isEnabled());
  dataMod.EditCut1()->trigger();
  EXPECT_EQ(digits->text(), QString());
  // Unlike the paste, the cut does replace the clipboard, with the digits that were selected.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("1234"));
  updatePass();
  dataMod.EditUndo1()->trigger();
  EXPECT_EQ(digits->text(), QStringLiteral("1234"));
  // Read-only text can be copied, not changed.
  digits->setReadOnly(true);
  digits->selectAll();
  updatePass();
  EXPECT_TRUE(dataMod.EditCopy1()->isEnabled());
  EXPECT_FALSE(dataMod.EditCut1()->isEnabled());
  EXPECT_FALSE(dataMod.EditPaste1()->isEnabled());
  // A control without text: nothing to do.
  page(0)->setFocus();
  updatePass();
  // The page itself has the focus and holds no text, so even the paste is off although the
  // clipboard is filled.
  for (QAction* a : dataMod.EditActions()) EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
}

TEST_F(MainWindowTest, InfoShowsTheAboutBoxWithoutLinksThatWereNotConfigured) {
  recordPages();
  open();
  QStringList hidden;
  controlstest::ScopedModalRunner runner([&](QDialog& dialog) {
    for (const char* name : {"EMail", "ProductHomeLink"}) {
      auto* link = dialog.findChild<QWidget*>(QString::fromLatin1(name));
      EXPECT_TRUE(link) << name;
      // isHidden() tells whether the link itself was hidden, regardless of whether its parent is
      // on screen.
      if (link && link->isHidden()) hidden << QString::fromLatin1(name);
    }
    return int(QDialog::Accepted);
  });
  action("HelpInfoAction")->trigger();
  EXPECT_EQ(runner.runs, 1);
  QStringList unconfigured;
  // The expectation comes from the build settings, so the test holds both with and without a
  // support address or product page. The order matches the loop above, since the lists are
  // compared as they stand.
  if (QString::fromUtf8(platform::build::kSupportMail).isEmpty()) unconfigured << QStringLiteral("EMail");
  if (QString::fromUtf8(platform::build::kProductPage).isEmpty()) unconfigured << QStringLiteral("ProductHomeLink");
  EXPECT_EQ(hidden, unconfigured);
}

TEST_F(MainWindowTest, CopyConfigurationPutsTheAccountsDataOnTheClipboard) {
  recordPages();
  open();
  action("CopyDebugDataAction")->trigger();
  // The account's data stands between two line breaks, one in front and one behind.
  EXPECT_EQ(QGuiApplication::clipboard()->text(),
            QStringLiteral("\r\n") + CurrentAccount().GetDebugData() + QStringLiteral("\r\n"));
}

// ---------------------------------------------------------------- start-up error page

class StartErrorTest : public dbtest::PrimaryDatabaseTest {
 protected:
  void SetUp() override {
    GetGlobalOptions();
    PrimaryDatabaseTest::SetUp();
    Registry::setRootDirectories(path(QStringLiteral("hkcu")), path(QStringLiteral("hklm")));
    SetCommandLineArguments(QStringList());
    platform::TCrashReporter::instance().setNotifyHook(
        [this](platform::TEurekaExceptionRecord& record) { reported << record.Message; });
    SetLastAccountSource([] { return GetGlobalOptions().LastAccount(); });
    FreeCurrentAccount();
    // Neither 77 nor view 1 is what a failed start ends up with, so a value overwritten on closing
    // would be noticed.
    GetGlobalOptions().SetLastAccount(77);
    GetGlobalOptions().SetInitialFrame(1);
  }
  void TearDown() override {
    // The window is destroyed while the hook, the registry directories and the account source it
    // may use are still in place.
    window.reset();
    FreeCurrentAccount();
    SetLastAccountSource({});
    platform::TCrashReporter::instance().setNotifyHook({});
    SetCommandLineArguments(std::nullopt);
    Registry::setRootDirectories({}, {});
    PrimaryDatabaseTest::TearDown();
  }

  TDataMod dataMod;
  std::unique_ptr<TZahlora2Main> window;
  QStringList reported;
};

TEST_F(StartErrorTest, ADatabaseThatCannotBeOpenedLeavesOnlyTheErrorPage) {
  // Two ways to make the file unusable: 4096 bytes that are no SQLite database, and a directory
  // standing where the file should be.
  const std::function<void(const QString&)> spoilers[] = {
      [](const QString& file) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
      },
      [](const QString& file) { ASSERT_TRUE(QDir().mkpath(file)); },
  };
  int run = 0;
  for (const auto& spoil : spoilers) {
    SCOPED_TRACE(run);
    // The increment gives each round a folder of its own, db1 and then db2. The trace above was
    // taken before it, so it shows 0 and 1.
    const QString file = path(QStringLiteral("db%1/eu.mdb").arg(++run));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
    spoil(file);
    // Closes the connection still held, so that the window has to open the database at the new
    // path.
    FreePrimaryDatabase();
    options->SetFilePath(file);
    window = std::make_unique<TZahlora2Main>();
    window->resize(900, 700);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_TRUE(window->StartFailed());
    EXPECT_TRUE(qobject_cast<TAppErrorFrame*>(window->ErrorFrame()));
    EXPECT_TRUE(window->ErrorFrame()->isVisible());
    EXPECT_FALSE(window->menuBar()->isVisible());
    EXPECT_TRUE(window->menuBar()->actions().isEmpty());
    // The view stays at 0 although 1 is stored, since no page was made at all.
    EXPECT_EQ(window->CurrentView(), 0);
    EXPECT_FALSE(window->Frame(0) || window->Frame(1));
    EXPECT_FALSE(QApplication::overrideCursor());
    EXPECT_FALSE(GetGlobalOptions().IsLoading());
    EXPECT_FALSE(GetGlobalOptions().IsInitialLoading());
    // Only Exit and Content remain.
    QStringList usable;
    // Goes through all actions of the manager, so one that is newly added and stays enabled on the
    // error page fails the test.
    for (QAction* a : window->GetActionManager()->findChildren<QAction*>())
      if (a->isEnabled()) usable << a->objectName();
    // Sorted, so the comparison does not depend on the order in which the actions were created.
    usable.sort();
    EXPECT_EQ(usable, (QStringList{"FileExit1", "HelpContenceAction"}));
    controlstest::saveScreenshot(window->grab(), QStringLiteral("MainWindowStartError%1").arg(run));

    // The view keys, idle passes, an activation and a card change nothing.
    QTest::keyClick(window.get(), Qt::Key_F2);
    QTest::keyClick(window.get(), Qt::Key_F3);
    window->GetActionManager()->RequestUpdate();
    // Lets the event loop carry out the requested update by itself, as it would while the program
    // is idle.
    QTest::qWait(20);
    window->ApplicationEventsActivate();
    typeKeys(window->ErrorFrame(), kCardRecord);
    QCoreApplication::processEvents();
    EXPECT_FALSE(window->Frame(0) || window->Frame(1));
    // None of these steps may raise an exception either; with no page and no database, each has to
    // end quietly.
    EXPECT_TRUE(reported.isEmpty()) << reported.join(u'\n').toStdString();

    // Closing stores nothing.
    EXPECT_TRUE(window->close());
    // Still the values from SetUp: a failed start must not cost the user the stored view and
    // account.
    EXPECT_EQ(GetGlobalOptions().InitialFrame(), 1);
    EXPECT_EQ(GetGlobalOptions().LastAccount(), 77);
    window.reset();
    // The next round has to look for its account afresh and not find one left from this round.
    FreeCurrentAccount();
  }
}

}  // namespace

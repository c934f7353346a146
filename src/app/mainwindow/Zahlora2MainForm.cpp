/*
 * Runs the program's main window: it builds the menu actions, settles the command line, opens the
 * database and the current account, and then shows one of two pages at a time. A page is created
 * when first shown and kept in Frames_; ReleaseFrames destroys the pages together, for instance
 * before the database closes. A change of view goes through ShowView, which lets the page on
 * screen refuse to leave. A start that fails puts an error page in their place, and StartFailed()
 * then turns many of the handlers into no-ops. Clipboard text and card records found in the typed
 * keys are posted to the current page.
 */
#include "app/mainwindow/Zahlora2MainForm.h"

#include "app/DataMod.h"
#include "app/StartupProbe.h"
#include "app/VersionCaption.h"
#include "app/cmdline/CommandLineMode.h"
#include "app/dialogs/PrintSetupDlg.h"
#include "app/dialogs/PropertyDialog.h"
#include "app/entry/ZahloraSynMemo.h"
#include "app/pages/AccountFrame.h"
#include "app/pages/ActionList.h"
#include "app/pages/ActionManager.h"
#include "app/pages/ErrorFrame.h"
#include "app/workspace/TransactionManagerU.h"
#include "common/controls/CheckForUpdate.h"
#include "common/controls/ModalRunner.h"
#include "common/controls/VantoComboBox.h"
#include "common/controls/VantoEdit.h"
#include "common/controls/VantoUtilsUI.h"
#include "common/forms/VantoAboutBox.h"
#include "common/forms/VantoHelp.h"
#include "common/support/Exceptions.h"
#include "common/support/VantoEurekaLog.h"
#include "common/support/VantoStringUtils.h"
#include "common/support/VantoUtils.h"
#include "core/cardreader/ECCard.h"
#include "core/data/AccountInfo.h"
#include "core/data/OrderClaim.h"
#include "core/data/TransactionInfo.h"
#include "core/database/DbConnection.h"
#include "core/import/ImportV1.h"
#include "core/options/GOptions.h"
#include "core/paymentfiles/Utils.h"
#include "platform/BuildInfo.h"
#include "ui_Zahlora2MainForm.h"

#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTextEdit>
#include <QThreadPool>
#include <QTimer>

#include <cstdio>

namespace {

// The busy cursor for a scope, restored on every way out.
class BusyCursor {
 public:
  BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyCursor() { QApplication::restoreOverrideCursor(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

// The settings' loading bracket for a scope.
class LoadingBracket {
 public:
  LoadingBracket() { GetGlobalOptions().BeginLoading(); }
  // A destructor must not let an exception out, least of all while a failed start is being
  // unwound, so an error of EndLoading is only logged.
  ~LoadingBracket() {
    try {
      GetGlobalOptions().EndLoading();
    } catch (const std::exception& e) {
      DebugLog(QStringLiteral("EndLoading : ") + QString::fromUtf8(e.what()));
    }
  }
  LoadingBracket(const LoadingBracket&) = delete;
  LoadingBracket& operator=(const LoadingBracket&) = delete;
};

// Held by ShowInitialView while the first page is created and shown, and ended when that throws as
// well.
class InitialLoadingBracket {
 public:
  InitialLoadingBracket() { GetGlobalOptions().BeginInitialLoading(); }
  ~InitialLoadingBracket() { GetGlobalOptions().EndInitialLoading(); }
  InitialLoadingBracket(const InitialLoadingBracket&) = delete;
  InitialLoadingBracket& operator=(const InitialLoadingBracket&) = delete;
};

// What the clipboard's text and a card record are trimmed of at both ends:
// #0 to #32, "~", #127 and #160.
const QString& outsideTrimChars() {
  // Built once, at the first call: the 33 characters from 0 to 32 and three single ones, 36 in
  // all.
  static const QString chars = [] {
    QString s;
    for (char16_t c = 0; c <= 32; ++c) s += QChar(c);
    s += QChar(u'~');
    s += QChar(char16_t(127));
    s += QChar(char16_t(160));
    return s;
  }();
  return chars;
}

QString trimOutside(const QString& pText) { return TString::TrimCharSet(pText, outsideTrimChars(), true, true, false); }

// The editable widget behind a focused widget (an editable combo box's edit).
QWidget* editorOf(QWidget* pWidget) {
  if (auto* combo = qobject_cast<QComboBox*>(pWidget); combo && combo->lineEdit()) return combo->lineEdit();
  return pWidget;
}

// A control's text with its caret, taken by textOf and put back by setTextOf.
struct EditorText {
  QString text;
  int caret = -1;
};

// Gives nothing for a null widget and for one that is none of the three editor kinds;
// CardTextArrived records that as a key without a text before it.
std::optional<EditorText> textOf(QWidget* pWidget) {
  QWidget* editor = editorOf(pWidget);
  if (auto* edit = qobject_cast<QLineEdit*>(editor)) return EditorText{edit->text(), edit->cursorPosition()};
  if (auto* memo = qobject_cast<QPlainTextEdit*>(editor))
    return EditorText{memo->toPlainText(), memo->textCursor().position()};
  if (auto* text = qobject_cast<QTextEdit*>(editor))
    return EditorText{text->toPlainText(), text->textCursor().position()};
  return std::nullopt;
}

void setTextOf(QWidget* pWidget, const EditorText& pText) {
  QWidget* editor = editorOf(pWidget);
  if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
    edit->setText(pText.text);
    edit->setCursorPosition(pText.caret);
  } else if (auto* memo = qobject_cast<QPlainTextEdit*>(editor)) {
    memo->setPlainText(pText.text);
    QTextCursor cursor = memo->textCursor();
    // QTextCursor does not accept a position outside the document, so the caret is bounded: -1
    // becomes 0, and 12 in a text of 10 characters becomes 10.
    cursor.setPosition(qBound(0, pText.caret, int(pText.text.size())));
    memo->setTextCursor(cursor);
  } else if (auto* text = qobject_cast<QTextEdit*>(editor)) {
    text->setPlainText(pText.text);
    QTextCursor cursor = text->textCursor();
    cursor.setPosition(qBound(0, pText.caret, int(pText.text.size())));
    text->setTextCursor(cursor);
  }
}

// Removes every occurrence of the card's characters, as the control's filter
// let them in, from the control's text, regardless of case.
void removeCardText(QWidget* pFocus, const QString& pRawData) {
  const QString trimmed = trimOutside(pRawData);
  if (trimmed.isEmpty() || !pFocus) return;
  QWidget* control = pFocus;
  // The focus may be in a combo box's inner edit, while the character filter belongs to the combo
  // box around it, so the search for the filter starts one level up.
  if (auto* combo = qobject_cast<QComboBox*>(pFocus->parentWidget()); combo && combo->lineEdit() == pFocus)
    control = combo;
  QString typed;
  if (auto* edit = qobject_cast<TVantoEdit*>(control)) {
    typed = edit->TransformString(trimmed);
  } else if (auto* combo = qobject_cast<TVantoComboBox*>(control)) {
    typed = combo->TransformString(trimmed);
  } else if (auto* memo = qobject_cast<TZahloraSynMemo*>(control)) {
    typed = memo->TransformString(trimmed);
  } else {
    return;
  }
  // A filter that let none of the characters in leaves nothing to look for.
  if (typed.isEmpty()) return;
  const std::optional<EditorText> before = textOf(control);
  if (!before) return;
  EditorText after = *before;
  after.text.remove(typed, Qt::CaseInsensitive);
  // An unchanged text is not written back, which leaves caret and selection alone.
  if (after.text == before->text) return;
  // The old caret may have counted characters that are gone now, so it moves to the end.
  after.caret = int(after.text.size());
  setTextOf(control, after);
}

// A local static exists from its first use on, whatever the order in which files are initialised.
// It is empty until SetFrameFactory fills it, and CreateFrame then builds the real pages.
TZahlora2Main::TFrameFactory& frameFactory() {
  static TZahlora2Main::TFrameFactory factory;
  return factory;
}

}  // namespace

// Has to be called before a window is constructed to reach its first page, since the constructor
// already shows that one.
void TZahlora2Main::SetFrameFactory(TFrameFactory pFactory) { frameFactory() = std::move(pFactory); }

TZahlora2Main::TZahlora2Main(QWidget* pParent)
    : TVantoMainForm(pParent),
      ui_(std::make_unique<Ui::TZahlora2Main>()),
      actionManager_(new ActionManager(this)),
      alwaysActions_(nullptr),
      windowActions_(nullptr),
      viewActions_(nullptr),
      printerPool_(new QThreadPool(this)) {
  ui_->setupUi(this);
  actionManager_->setObjectName(QStringLiteral("ActionManager"));
  // One thread: the queries run one after another, away from the GUI thread.
  printerPool_->setMaxThreadCount(1);
  // Before FormCreate, which may trigger the settings action for the command line and needs the
  // menus and panels for the first page.
  CreateActions();
  FormCreate();
}

TZahlora2Main::~TZahlora2Main() {
  // The events go first, as their handlers use the pages and panels destroyed afterwards.
  DisconnectEvents();
  // The printers' query must not outlive the window whose flag it sets.
  printerPool_->waitForDone();
  // Frames_ holds QPointers: a page already destroyed reads as null, and deleting null does
  // nothing. The pages go here, while the form and the action manager they were given still exist.
  for (QPointer<TBaseFrame>& frame : Frames_) delete frame.data();
  delete errorFrame_.data();
}

void TZahlora2Main::CreateActions() {
  statusPanels_[0] = new TStatusPanel(ui_->Statusbar);
  statusPanels_[0]->setObjectName(QStringLiteral("StatusPanel0"));
  statusPanels_[0]->setFixedWidth(200);
  statusPanels_[1] = new TStatusPanel(ui_->Statusbar);
  statusPanels_[1]->setObjectName(QStringLiteral("StatusPanel1"));
  // Without a small minimum of its own, the label would ask for the width of its text, and a long
  // hint could widen the window instead of being cut.
  statusPanels_[1]->setMinimumWidth(1);
  ui_->Statusbar->addWidget(statusPanels_[0]);
  // The stretch of 1 gives this panel the width left over by the first, which is fixed at 200.
  ui_->Statusbar->addWidget(statusPanels_[1], 1);

  // The actions live under the action manager, where a page finds them by name.
  CheckForUpdateAction1_ = new TCheckForUpdateAction(actionManager_);
  CheckForUpdateAction1_->setObjectName(QStringLiteral("CheckForUpdateAction1"));
  ui_->HelpMenu->insertAction(ui_->CopyDebugDataAction, CheckForUpdateAction1_);
  ui_->HelpMenu->insertSeparator(ui_->CopyDebugDataAction);
  // findChildren returns a list of its own, so changing parents does not disturb the loop. Only
  // the form's direct children move; an action owned by a menu stays with it.
  for (QAction* action : findChildren<QAction*>(Qt::FindDirectChildrenOnly)) action->setParent(actionManager_);

  viewActions_ = new QActionGroup(this);
  viewActions_->setExclusive(true);
  viewActions_->addAction(ui_->AccountManagerAction);
  viewActions_->addAction(ui_->TransactionManagerAction);

  // A list apart from windowActions_: a failed start suspends only that one, and Exit and Contents
  // go on working.
  alwaysActions_ = new ActionList(this, nullptr);
  alwaysActions_->Add(ui_->FileExit1, [this] { close(); });
  alwaysActions_->Add(ui_->HelpContenceAction, [this] { HelpContenceActionExecute(); });
  // F1 opens the help of what has the focus (the form's own F1): each page
  // and entry frame names its topic, the window itself the contents. The
  // menu item still shows the key.
  ui_->HelpContenceAction->setShortcutContext(Qt::WidgetShortcut);

  windowActions_ = new ActionList(this, actionManager_);
  // Whatever happens in ShowView, the check marks follow the view shown.
  const auto showView = [this](int pView) {
    // A destructor does this so that it also happens when ShowView throws or returns early because
    // the page refused to leave. The click may by then have moved the mark to the other action.
    struct Recheck {
      TZahlora2Main* window;
      ~Recheck() { window->CheckViewAction(window->CurrentView_); }
    } recheck{this};
    ShowView(pView);
  };
  windowActions_->Add(
      ui_->AccountManagerAction, [showView] { showView(vwAccounts); },
      [this](QAction& a) { a.setEnabled(CurrentView_ != vwAccounts); });
  windowActions_->Add(
      ui_->TransactionManagerAction, [showView] { showView(vwTransactions); },
      [this](QAction& a) {
        // The orders page needs an account. The flag is tested first, because merely asking
        // CurrentAccount() would load it before ConnectEvents has done so.
        a.setEnabled(accountEventsConnected_ && CurrentAccount().HasID() && CurrentView_ != vwTransactions);
      });
  windowActions_->Add(ui_->PropertyDialogAction, [this] { PropertyDialogActionExecute(); });
  windowActions_->Add(
      ui_->FilePrintSetup1, [this] { FilePrintSetup1Execute(); }, [](QAction& a) { a.setEnabled(true); });
  windowActions_->Add(ui_->HelpIndexAction, [this] { HelpIndexActionExecute(); });
  windowActions_->Add(ui_->HelpInfoAction, [this] { HelpInfoActionExecute(); });
  windowActions_->Add(ui_->CopyDebugDataAction, [this] { CopyDebugDataActionExecute(); });
  windowActions_->Add(ui_->CalculatorAction, [] {
    if (const QString why = LaunchCalculator(); !why.isEmpty()) ShowMessageOrLog(why, mtInformation, {mbOK});
  });
  // The update check runs from its own trigger; the list only suspends it.
  windowActions_->Add(CheckForUpdateAction1_, [] {});
  ui_->FilePrintSetup1->setEnabled(true);

  if (DataMod) {
    DataMod->AddEditActionsTo(ui_->EditMenu);
    // The edit actions run from their own triggers; one update function
    // enables all five for the focused control.
    const QList<QAction*> editActions = DataMod->EditActions();
    windowActions_->Add(editActions.first(), [] {}, [this](QAction&) {
      if (DataMod) DataMod->UpdateEditActions(QApplication::focusWidget(), clipboardHasText_);
    });
    for (QAction* action : editActions.mid(1)) windowActions_->Add(action, [] {});
  }

  QClipboard* clipboard = QGuiApplication::clipboard();
  // The flag spares the update passes from fetching the clipboard's text, which another program
  // may have to deliver.
  clipboardHasText_ = !clipboard->text().isEmpty();
  connect(clipboard, &QClipboard::dataChanged, this, [this, clipboard] {
    clipboardHasText_ = !clipboard->text().isEmpty();
    actionManager_->RequestUpdate();
  });
  connect(qApp, &QGuiApplication::applicationStateChanged, this, guarded([this](Qt::ApplicationState pState) {
            if (pState == Qt::ApplicationActive) ApplicationEventsActivate();
          }));
  AddTextPreviewHandler([this](QWidget* pReceiver, const QString& pText) {
    guarded([&] { CardTextArrived(pReceiver, pText); })();
  });
}

// A command line that is dealt with completely ends here: the exit status is kept, the view state
// stored, and no events are connected and no page is shown. Otherwise the interactive start
// follows, still inside the constructor.
void TZahlora2Main::FormCreate() {
  Frames_ = {};
  TCommandLineHost host;
  host.showSettingsDialog = [this] { ui_->PropertyDialogAction->trigger(); };
  const TCommandLineRun run = ProcessCommandLine(CommandLineArguments(), host);
  commandLineHandled_ = run.done;
  commandLineExitStatus_ = run.exitStatus;
  if (commandLineHandled_) {
    // The command line's work is done by now, so an error in storing the view is logged and leaves
    // its exit status as it is.
    try {
      SaveViewState();
    } catch (const std::exception& e) {
      DebugLog(QStringLiteral("SaveViewState : ") + QString::fromUtf8(e.what()));
    }
    return;
  }
  StartInteractive();
}

void TZahlora2Main::StartInteractive() {
  startupprobe::Mark("window");
  try {
    {
      // The inner scope ends the bracket and the busy cursor before the next steps, which may put
      // a question or a message to the user.
      LoadingBracket loading;
      BusyCursor busy;
      SetVersionCaption();
      ConnectEvents();
    }
    OfferFirstVersionImport();
    startupprobe::Mark("first-version check");
    SettleInterruptedExport();
    ShowInitialView();
    startupprobe::Mark("page");
  } catch (...) {
    // The exception has to be taken inside the handler; the error page receives it as its content.
    ShowStartError(std::current_exception());
    return;
  }
  RefreshPrinters();
}

void TZahlora2Main::ShowStartError(std::exception_ptr pError) {
  // Nothing of the failed start is kept: no page, no stored view.
  for (QPointer<TBaseFrame>& frame : Frames_) {
    if (frame) UnmergeMenu(frame);
    delete frame.data();
    frame = nullptr;
  }
  CurrentView_ = vwAccounts;
  // Only Exit and Content stay usable; no update pass runs for a start that
  // left no account and no database to ask.
  windowActions_->SetSuspended(true);
  windowActions_->SetActionManager(nullptr);
  viewActions_->setEnabled(false);
  menuBar()->clear();
  menuBar()->hide();
  errorFrame_ = InitFrame(new TAppErrorFrame(pError, ui_->ClientPanel));
  guarded([this] { ActivateFrame(errorFrame_); })();
}

void TZahlora2Main::SetVersionCaption() { setWindowTitle(VersionCaption()); }

void TZahlora2Main::ConnectEvents() {
  LoadingBracket loading;
  // The first use of the program database opens it (compacting the file).
  TPrimaryDatabase& database = GetPrimaryDatabase();
  startupprobe::Mark("database");
  // The first use of the current account: it is loaded with the last
  // account. Registering shows it at once.
  CurrentAccount().SetOnChange([this](TBaseData& pSender) { AccountDataChanged(pSender); });
  // Each flag is set right after its registration, so DisconnectEvents undoes just as much as a
  // start that failed halfway had done.
  accountEventsConnected_ = true;
  startupprobe::Mark("account");
  // Registered after the database was opened above, so that first opening does not run
  // DatabaseAfterOpen and show a page before the start has come to it.
  database.OnBeforeClose = [this](TDatabase& pSender) { DatabaseBeforeClose(pSender); };
  database.OnStateChanged = [](TDatabase&) {};
  database.OnAfterOpen = [this](TDatabase& pSender) { DatabaseAfterOpen(pSender); };
  databaseEventsConnected_ = true;
}

void TZahlora2Main::DisconnectEvents() {
  try {
    // Without the flags, clearing the handlers could itself be the first use that loads the
    // account or opens the database, for instance after a failed start.
    if (accountEventsConnected_) CurrentAccount().SetOnChange(nullptr);
    if (databaseEventsConnected_) {
      TPrimaryDatabase& database = GetPrimaryDatabase();
      database.OnBeforeClose = nullptr;
      database.OnStateChanged = nullptr;
      database.OnAfterOpen = nullptr;
    }
  } catch (const std::exception& e) {
    DebugLog(QStringLiteral("DisconnectEvents : ") + QString::fromUtf8(e.what()));
  }
  accountEventsConnected_ = false;
  databaseEventsConnected_ = false;
}

void TZahlora2Main::SettleInterruptedExport() {
  // Settled before the pages list the orders of a file that an export wrote
  // but could not mark; while another export runs, that one settles it. What
  // cannot be settled here is told by the next export, which it stops.
  const TOrderClaim claim(0);
  if (!claim.Settled().isEmpty()) ShowMessageOrLog(claim.Settled(), mtInformation, {mbOK});
}

void TZahlora2Main::OfferFirstVersionImport() {
  if (!FirstVersionInstalled() || IsFirstVersionImported()) return;
  const QStringList answers = kTextImportFirstVersionAnswers.split(QLatin1Char(','));
  QString chosen = answers.first();
  // Answer 0 imports now, and 2 only sets the mark, so that the question is not asked again. With
  // another answer nothing is stored, and the next start asks once more.
  const int answer = InputComboBox(kTextConfirm, kTextImportFirstVersion, answers, chosen, nullptr, true, false);
  if (answer == 0) {
    BusyCursor busy;
    ReleaseFrames();
    // Marked only when the import reports success; one that failed is offered again.
    if (ImportFirstVersionData()) SetFirstVersionImported();
  } else if (answer == 2) {
    SetFirstVersionImported();
  }
}

void TZahlora2Main::ShowInitialView() {
  int view = GetGlobalOptions().InitialFrame();
  // The stored view is a bare number: one outside the range falls back to the accounts page, and
  // so does the orders page when no account is loaded.
  if (view < vwAccounts || view > vwTransactions || !CurrentAccount().HasID()) view = vwAccounts;
  InitialLoadingBracket initialLoading;
  ShowView(view);
}

void TZahlora2Main::ShowView(int pView) {
  BusyCursor busy;
  TBaseFrame* previous = Frames_[CurrentView_];
  // The old page is asked before anything changes. If it refuses, it stays on screen and
  // CurrentView_ still names it.
  if (previous && !DeactivateFrame(previous)) return;
  TBaseFrame* page = Frames_[pView];
  if (!page) {
    try {
      // The pointer destroys the new page if InitFrame throws. After release() the client panel
      // owns it as its parent, and Frames_ only observes it.
      std::unique_ptr<TBaseFrame> created(CreateFrame(pView));
      InitFrame(created.get());
      page = created.release();
      Frames_[pView] = page;
    } catch (...) {
      // The page shown before comes back rather than an empty window.
      if (previous) {
        // A second error is reported on the spot, so that the throw below passes on the first one,
        // which tells why the new page is missing.
        try {
          ActivateFrame(previous);
        } catch (...) {
          ReportUnhandledException();
        }
      }
      throw;
    }
  }
  // Set once the page exists, but before it is activated: if ShowFrame throws, the new page is
  // already visible, and the next change of view has to deactivate this one and not the old one.
  CurrentView_ = pView;
  ActivateFrame(page);
  CheckViewAction(pView);
}

// The factory, when set, decides for both views. Without it, a number other than vwTransactions
// gives the accounts page.
TBaseFrame* TZahlora2Main::CreateFrame(int pView) {
  if (const TFrameFactory& factory = frameFactory()) return factory(pView, ui_->ClientPanel);
  if (pView == vwTransactions) return new TTransactionMgr(ui_->ClientPanel);
  return new TAccountFrame(ui_->ClientPanel);
}

TBaseFrame* TZahlora2Main::InitFrame(TBaseFrame* pPage) {
  // Hidden explicitly, because a layout shows a widget added to a visible parent unless it was;
  // the page would appear beside the current one before ActivateFrame.
  pPage->hide();
  pPage->setParent(ui_->ClientPanel);
  ui_->ClientPanel->layout()->addWidget(pPage);
  pPage->SetActionManager(actionManager_);
  return pPage;
}

void TZahlora2Main::ActivateFrame(TBaseFrame* pPage) {
  if (!pPage) return;
  pPage->raise();
  pPage->setVisible(true);
  pPage->setEnabled(true);
  // Called when the page is visible and enabled. The menus come last, so a ShowFrame that throws
  // adds none of them to the bar.
  pPage->ShowFrame();
  MergeMenu(pPage);
}

// HideFrame is where a page can refuse; until it agrees, nothing is changed. A null page counts as
// left, so a window without a page can still close or change its view.
bool TZahlora2Main::DeactivateFrame(TBaseFrame* pPage) {
  if (!pPage) return true;
  if (!pPage->HideFrame()) return false;
  pPage->setEnabled(false);
  pPage->setVisible(false);
  UnmergeMenu(pPage);
  return true;
}

void TZahlora2Main::MergeMenu(TBaseFrame* pPage) {
  if (StartFailed()) return;
  for (QMenu* menu : pPage->GetMainMenu()) {
    // Inserting an action a second time would move it, so a menu already in the bar keeps its
    // place. New ones go before Help, in the order the page lists them.
    if (menu && !menuBar()->actions().contains(menu->menuAction()))
      menuBar()->insertMenu(ui_->HelpMenu->menuAction(), menu);
  }
}

// Takes the menus out of the bar without deleting them; MergeMenu can insert them again.
void TZahlora2Main::UnmergeMenu(TBaseFrame* pPage) {
  for (QMenu* menu : pPage->GetMainMenu()) {
    if (menu) menuBar()->removeAction(menu->menuAction());
  }
}

// The group is exclusive, so checking one action unchecks the other. setChecked does not emit
// triggered, so this cannot start ShowView again.
void TZahlora2Main::CheckViewAction(int pView) {
  (pView == vwTransactions ? ui_->TransactionManagerAction : ui_->AccountManagerAction)->setChecked(true);
}

void TZahlora2Main::ReleaseFrames() {
  // Stores the view for the next start. CurrentView_ itself stays as it is, which lets ShowPages
  // build the same page again. The pages are not asked through HideFrame here; a caller that needs
  // their consent has to get it before.
  GetGlobalOptions().SetInitialFrame(CurrentView_);
  for (QPointer<TBaseFrame>& frame : Frames_) {
    // The page itself lists its menus, so they leave the bar while it still exists.
    if (frame) UnmergeMenu(frame);
    delete frame.data();
    frame = nullptr;
  }
}

void TZahlora2Main::SaveViewState() {
  ReleaseFrames();
  GetGlobalOptions().SetLastAccount(CurrentAccount().ID());
}

bool TZahlora2Main::CloseQuery() {
  if (StartFailed()) return true;
  // More than a question: after true, the page is already hidden and its menus are out of the bar.
  return DeactivateFrame(Frames_[CurrentView_]);
}

void TZahlora2Main::closeEvent(QCloseEvent* pEvent) {
  // Runs first, as it settles whether the event is still accepted below.
  TVantoMainForm::closeEvent(pEvent);
  // A failed start stores nothing: the view and account it would store are
  // not the user's.
  if (pEvent->isAccepted() && !StartFailed()) guarded([this] { SaveViewState(); })();
}

bool TZahlora2Main::event(QEvent* pEvent) {
  // Only for a measured start, and once: the report is queued, so it runs after this paint event
  // is finished, and then the program quits.
  if (pEvent->type() == QEvent::Paint && startupprobe::Enabled() && !probeReported_) {
    probeReported_ = true;
    QTimer::singleShot(0, qApp, [] {
      startupprobe::Mark("first paint");
      std::fprintf(stderr, "%s\n", startupprobe::Report().toLocal8Bit().constData());
      std::fflush(stderr);
      QCoreApplication::quit();
    });
  }
  // The hint goes to panel 1; showMessage would cover panel 0 as well.
  if (pEvent->type() == QEvent::StatusTip) {
    // An empty tip, which Qt sends when the pointer leaves an action, clears the panel.
    statusPanels_[1]->setText(static_cast<QStatusTipEvent*>(pEvent)->tip());
    return true;
  }
  return TVantoMainForm::event(pEvent);
}

void TZahlora2Main::AccountDataChanged(TBaseData& pSender) {
  if (&pSender != &CurrentAccount()) return;
  // An account named Main reads "Main*" while it is modified.
  statusPanels_[0]->setText(pSender.Name() + (pSender.Modified() ? QStringLiteral("*") : QString()));
}

void TZahlora2Main::DatabaseBeforeClose(TDatabase& pSender) {
  if (&pSender != &GetPrimaryDatabase() || !pSender.IsOpen() || !pSender.GetConnection()->Connected()) return;
  // The pages are destroyed while the connection still works; DatabaseAfterOpen creates the
  // current one anew.
  ReleaseFrames();
}

void TZahlora2Main::DatabaseAfterOpen(TDatabase& pSender) {
  if (&pSender != &GetPrimaryDatabase() || !pSender.IsOpen() || !pSender.GetConnection()->Connected()) return;
  // The open succeeded; a page that fails to show is reported, not taken for
  // a failed open.
  guarded([this] {
    // The account comes first, because ShowPages chooses the view by whether it has an ID.
    ReloadCurrentAccount();
    ShowPages();
  })();
}

void TZahlora2Main::ReloadCurrentAccount() {
  // A database from elsewhere may hold another account under the same ID,
  // or none.
  TAccountData& account = CurrentAccount();
  account.Load(account.ID());
  // Called directly, so that the panel is right whether or not Load reports a change.
  AccountDataChanged(account);
}

// On false the page is still on screen, and the caller must not go on to FreePages. On true it is
// hidden but alive, and ShowPages can bring it back.
bool TZahlora2Main::LeaveCurrentPage() { return DeactivateFrame(Frames_[CurrentView_]); }

void TZahlora2Main::FreePages() { ReleaseFrames(); }

void TZahlora2Main::DatabaseReopened() { ReloadCurrentAccount(); }

void TZahlora2Main::ShowPages() {
  if (StartFailed()) return;
  if (TBaseFrame* page = Frames_[CurrentView_]) {
    // A page that was hidden but not destroyed is only activated again; one that is visible is
    // left alone.
    if (!page->isVisible()) {
      ActivateFrame(page);
      CheckViewAction(CurrentView_);
    }
    return;
  }
  const bool canShowOrders = accountEventsConnected_ && CurrentAccount().HasID();
  // With the orders view current and no account under its ID in the database, the accounts page is
  // shown instead.
  ShowView(CurrentView_ == vwTransactions && !canShowOrders ? vwAccounts : CurrentView_);
}

void TZahlora2Main::PropertyDialogActionExecute() {
  TPropertyForm form(GetGlobalOptions(), GetPrimaryDatabase(), this, this);
  controls::RunModal(form);
}

void TZahlora2Main::FilePrintSetup1Execute() {
  TPrintSetupDlg dialog(*GetGlobalOptions().ReportOptions(), this);
  controls::RunModal(dialog);
}

void TZahlora2Main::HelpContenceActionExecute() { ShowHelpPage(QString::fromLatin1(THelpMap::kIndexPage), this); }

void TZahlora2Main::HelpIndexActionExecute() { ShowHelpIndex(this); }

void TZahlora2Main::HelpInfoActionExecute() {
  TVantoAboutBox about(this);
  about.ProductHomeUrl = QString::fromUtf8(platform::build::kProductPage);
  about.EMail = QString::fromUtf8(platform::build::kSupportMail);
  about.Execute();
}

void TZahlora2Main::CopyDebugDataActionExecute() {
  QString text = GetGlobalOptions().GetDebugData() + QStringLiteral("\r\n") + CurrentAccount().GetDebugData() +
                 QStringLiteral("\r\n");
  // The order's data is added only when the orders page has been created; a page of another class
  // from the frame factory fails the cast and is left out.
  if (auto* workspace = qobject_cast<TTransactionMgr*>(Frames_[vwTransactions].data()))
    text = JoinNonEmpty(text, workspace->Transaction().GetDebugData(), QStringLiteral("\r\n"));
  QGuiApplication::clipboard()->setText(text);
}

// While another program was in front, printers may have changed and the clipboard may have been
// filled, so both are looked at on each return.
void TZahlora2Main::ApplicationEventsActivate() {
  if (StartFailed()) return;
  RefreshPrinters();
  OfferClipboard();
}

void TZahlora2Main::OfferClipboard() {
  // A page must not change under an open dialog; the text waits for the next
  // activation.
  if (QApplication::activeModalWidget()) return;
  TBaseFrame* page = Frames_[CurrentView_];
  if (!page) return;
  try {
    const QString text = trimOutside(QGuiApplication::clipboard()->text());
    // A text of nothing but trimmed characters is empty by now and not posted. What was offered is
    // not remembered here: the same text is posted again at the next activation.
    if (!text.isEmpty()) page->PostData(cDataKindClipboard, text);
  } catch (const Exception& e) {
    DebugLog(QStringLiteral("ApplicationEventsActivate : ") + QString::fromUtf8(e.what()));
  }
}

void TZahlora2Main::RefreshPrinters() {
  // One query at a time, however often the user switches programs. The flag is read and written on
  // the GUI thread only, so it needs no lock.
  if (printerRefreshRunning_) return;
  printerRefreshRunning_ = true;
  // The print system can take seconds to answer; the update functions read
  // the flag this sets.
  QPointer<TZahlora2Main> self(this);
  printerPool_->start([self] {
    bool hasPrinters = false;
    // An exception leaving the pool's thread would end the program. On an error the answer is that
    // there are no printers, and the call below still clears the running flag.
    try {
      hasPrinters = !TPrinterList::Current().Names().isEmpty();
    } catch (const std::exception& e) {
      DebugLog(QStringLiteral("HasPrinters : ") + QString::fromUtf8(e.what()));
    }
    // The flags and the action manager belong to the GUI thread, where qApp lives, so the result
    // is queued there.
    QMetaObject::invokeMethod(
        qApp,
        [self, hasPrinters] {
          // The destructor waits for the worker but not for this queued call, which may therefore
          // run when the window is gone.
          if (!self) return;
          self->hasPrinters_ = hasPrinters;
          self->printerRefreshRunning_ = false;
          self->actionManager_->RequestUpdate();
        },
        Qt::QueuedConnection);
  });
}

void TZahlora2Main::CardTextArrived(QWidget* pReceiver, const QString& pText) {
  if (StartFailed()) return;
  TECCardOnTheFlyParser& parser = GetECCardParser();
  for (const QChar ch : pText) {
    // Taken for every key, since which key begins a record is known only when the record is
    // complete.
    const std::optional<EditorText> before = textOf(pReceiver);
    keyHistory_.push_back({pReceiver, before ? before->text : QString(), before ? before->caret : -1, bool(before)});
    // The oldest key drops out. A record longer than the history cannot be traced back to its
    // first key, and its text is then searched for and removed instead.
    if (keyHistory_.size() > std::size_t(kCardHistorySize)) keyHistory_.pop_front();
    parser.AppendBuffer(ch);
    if (!parser.IsEcData()) continue;
    const QString raw = parser.RawData();
    DebugLog(raw);
    // The keys of the record: when all of them went to one widget, its text
    // from before the first is the text without the card.
    const std::size_t keys = std::size_t(raw.size());
    // The length is tested before the subtraction below, which is unsigned and would wrap. With 8
    // keys kept and a record of 5, the first is entry 3, and entries 3 to 7 must all name its
    // widget.
    bool oneWidget = keys > 0 && keys <= keyHistory_.size();
    TypedKey first;
    if (oneWidget) {
      first = keyHistory_[keyHistory_.size() - keys];
      oneWidget = first.widget && first.hadText;
      for (std::size_t i = keyHistory_.size() - keys; oneWidget && i < keyHistory_.size(); ++i)
        oneWidget = keyHistory_[i].widget == first.widget;
    }
    parser.ResetBuffer();
    // The keys of this record must not be counted for the next one.
    keyHistory_.clear();
    // After the record's last key has reached its widget.
    QTimer::singleShot(0, this, guarded([this, raw, oneWidget, first] {
                         CardRecordComplete(raw, first.widget, oneWidget, first.textBefore, first.caretBefore);
                       }));
  }
}

void TZahlora2Main::CardRecordComplete(const QString& pRawData, QPointer<QWidget> pWidget, bool pOneWidget,
                                       const QString& pTextBefore, int pCaretBefore) {
  if (StartFailed()) return;
  // The widget is tested again, because it may have been destroyed between the last key and this
  // queued call.
  if (pOneWidget && pWidget) {
    // Goes back to the text and caret from before the first key, whatever the control's filter
    // made of the record.
    setTextOf(pWidget, EditorText{pTextBefore, pCaretBefore});
  } else {
    // With no single earlier text to return to, the record is looked for in the control that has
    // the focus now.
    removeCardText(QApplication::focusWidget(), pRawData);
  }
  // The page gets the record after the text is put right; in the other order, the old text could
  // overwrite what the page fills in.
  if (TBaseFrame* page = Frames_[CurrentView_]) page->PostData(cDataKindEC, pRawData);
}

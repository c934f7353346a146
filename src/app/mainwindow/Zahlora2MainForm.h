#pragma once
// The main window: hosts the accounts page (view 0) or the transactions
// workspace (view 1) in its client area and routes the two outside inputs
// that are not typed into a control to the shown page: the card reader's
// keys ("EC-DATA") and the clipboard's text at activation ("CLIPBOARD-DATA").
//
// The update functions of its actions read memory only (the view, the
// current account's ID, a clipboard flag kept from the clipboard's change
// signal, the printers' presence refreshed off the user-interface thread at
// each activation), so an update pass runs no SQL and asks no printer.

#include "app/dialogs/DatabaseRelocation.h"
#include "app/pages/BaseFrameU.h"
#include "common/forms/VantoForm.h"

#include <QPointer>
#include <QString>

#include <array>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class ActionList;
class ActionManager;
class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QThreadPool;
class TAccountFrame;
class TBaseData;
class TCheckForUpdateAction;
class TDatabase;

namespace Ui {
class TZahlora2Main;
}

inline const QString kTextConfirm = QStringLiteral("Confirm");
inline const QString kTextImportFirstVersion = QStringLiteral(
    "An earlier version of Zahlora was found on your system. Do you wish to import the data? This process may take "
    "several minutes.");
inline const QString kTextImportFirstVersionAnswers = QStringLiteral("Yes,No,Never");

class TZahlora2Main : public TVantoMainForm, public IDatabaseRelocationHost {
  Q_OBJECT

 public:
  enum TView : int { vwAccounts = 0, vwTransactions = 1 };

  explicit TZahlora2Main(QWidget* pParent = nullptr);
  ~TZahlora2Main() override;

  // True when the program's arguments carried out a switch at creation: the
  // window is then never shown and the program ends with this status.
  bool CommandLineHandled() const { return commandLineHandled_; }
  int CommandLineExitStatus() const { return commandLineExitStatus_; }

  Ui::TZahlora2Main* ui() const { return ui_.get(); }
  ActionManager* GetActionManager() const { return actionManager_; }
  QLabel* StatusPanel(int pIndex) const { return statusPanels_.at(pIndex); }

  int CurrentView() const { return CurrentView_; }
  // The page of a view; null until the view is first shown.
  TBaseFrame* Frame(int pView) const { return Frames_.at(pView); }
  // The start-up error page; null unless the interactive start failed.
  TBaseFrame* ErrorFrame() const { return errorFrame_; }
  bool StartFailed() const { return errorFrame_ != nullptr; }

  // Switches the client area to the view; nothing changes when the current
  // page refuses to be left. A page that cannot be made gives way to the
  // page shown before, and the failure passes on.
  void ShowView(int pView);
  // Stores the current view as the initial one and frees both pages.
  void ReleaseFrames();
  // ReleaseFrames, then the current account's ID as the last account.
  void SaveViewState();

  // The application became the active one: the printers' presence is asked
  // anew (off this thread) and the clipboard's text offered to the page.
  void ApplicationEventsActivate();
  // The card reader's path: each character that arrives in one of the
  // window's widgets; a complete card record is handed to the page once.
  void CardTextArrived(QWidget* pReceiver, const QString& pText);
  // What the update functions know of the printers; set when a refresh ends.
  bool CachedHasPrinters() const { return hasPrinters_; }
  bool PrinterRefreshRunning() const { return printerRefreshRunning_; }

  // IDatabaseRelocationHost
  bool LeaveCurrentPage() override;
  void FreePages() override;
  void DatabaseReopened() override;
  void ShowPages() override;

  // Makes the page of a view (the accounts page, the workspace) unless a
  // factory is installed; tests install pages of their own. An empty
  // function restores the program's pages.
  using TFrameFactory = std::function<TBaseFrame*(int pView, QWidget* pParent)>;
  static void SetFrameFactory(TFrameFactory pFactory);

  // How many card characters the window remembers the focused text for.
  static constexpr int kCardHistorySize = 128;

 protected:
  bool CloseQuery() override;
  void closeEvent(QCloseEvent* pEvent) override;
  bool event(QEvent* pEvent) override;

 private:
  void FormCreate();
  void StartInteractive();
  void ShowStartError(std::exception_ptr pError);
  void SetVersionCaption();
  void ConnectEvents();
  void OfferFirstVersionImport();
  // Marks the orders of a payment file a killed export left recorded, and says so.
  void SettleInterruptedExport();
  void ShowInitialView();
  void CreateActions();

  void ActivateFrame(TBaseFrame* pPage);
  bool DeactivateFrame(TBaseFrame* pPage);
  TBaseFrame* InitFrame(TBaseFrame* pPage);
  TBaseFrame* CreateFrame(int pView);
  void CheckViewAction(int pView);
  void MergeMenu(TBaseFrame* pPage);
  void UnmergeMenu(TBaseFrame* pPage);

  void AccountDataChanged(TBaseData& pSender);
  void DatabaseBeforeClose(TDatabase& pSender);
  void DatabaseAfterOpen(TDatabase& pSender);
  void ReloadCurrentAccount();
  void DisconnectEvents();

  void PropertyDialogActionExecute();
  void FilePrintSetup1Execute();
  void HelpContenceActionExecute();
  void HelpIndexActionExecute();
  void HelpInfoActionExecute();
  void CopyDebugDataActionExecute();
  void OfferClipboard();
  void RefreshPrinters();
  void CardRecordComplete(const QString& pRawData, QPointer<QWidget> pWidget, bool pOneWidget,
                          const QString& pTextBefore, int pCaretBefore);

  std::unique_ptr<Ui::TZahlora2Main> ui_;
  ActionManager* actionManager_;
  // Exit and Content: they stay usable on the start-up error page.
  ActionList* alwaysActions_;
  // All other actions of the window, with their update functions.
  ActionList* windowActions_;
  QActionGroup* viewActions_;
  // Runs the printers' query off the user-interface thread.
  QThreadPool* printerPool_;
  TCheckForUpdateAction* CheckForUpdateAction1_ = nullptr;
  std::array<QLabel*, 2> statusPanels_{};

  int CurrentView_ = vwAccounts;
  std::array<QPointer<TBaseFrame>, 2> Frames_{};
  QPointer<TBaseFrame> errorFrame_;

  bool commandLineHandled_ = false;
  int commandLineExitStatus_ = 0;
  bool accountEventsConnected_ = false;
  bool databaseEventsConnected_ = false;
  bool clipboardHasText_ = false;
  bool hasPrinters_ = false;
  bool printerRefreshRunning_ = false;
  bool probeReported_ = false;

  // The focused widget and its text before each of the last card characters.
  struct TypedKey {
    QPointer<QWidget> widget;
    QString textBefore;
    int caretBefore = -1;
    bool hadText = false;
  };
  std::deque<TypedKey> keyHistory_;
};

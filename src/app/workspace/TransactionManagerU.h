#pragma once
// The transactions workspace: one payment order of the current account in
// the entry frame of its kind, the account's open orders in a sidebar, and
// the actions on orders (new, save, delete, navigate, templates, discount,
// history, import, print, and the export and send actions). Card-reader
// input and clipboard text posted by the main window become order data.

#include "app/pages/BaseFrameU.h"
#include "app/workspace/TransactionCounts.h"
#include "app/workspace/TransactionExportFlow.h"
#include "core/data/TransactionType.h"

#include <QHash>
#include <QKeySequence>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace Ui {
class TTransactionMgr;
}

class ActionList;
class QAction;
class QMenu;
class QPainter;
class QToolButton;
class TBaseTransactionFrame;
class TTransactionData;
class TVantoListBox;

inline const QString kTextDeleteAllOpenTransactions =
    QStringLiteral("Do you really want to delete all open transactions?");
inline const QString kTextLoadFromSameIban = QStringLiteral(
    "A transaction with the same IBAN is available. Do you wish to load the data from that transaction?");
// Delete found the order changed by another window or program.
inline const QString kTextOrderNotDeleted = QStringLiteral("The transaction was not deleted.");
// The status bar after an order was saved that is not fit for processing.
inline const QString kTextSavedInvalid = QStringLiteral("The transaction was saved, but it is not valid: %1");

class TTransactionMgr : public TBaseFrame, public ITransactionExportHost {
  Q_OBJECT

 public:
  explicit TTransactionMgr(QWidget* pParent = nullptr);
  ~TTransactionMgr() override;

  // ---- page protocol
  void SetActionManager(ActionManager* pActionManager) override;
  QList<QMenu*> GetMainMenu() override;
  void LoadData() override;
  void SaveData() override;
  void ShowFrame() override;
  bool HideFrame() override;
  void PostData(const QString& pDataKind, const QString& pData) override;

  // ---- what the export and send actions need of the workspace
  bool StoreEditedOrder() override;
  void RefreshAfterExport() override;
  QWidget* DialogParent() override { return this; }

  // ---- own operations
  void InitView();
  void RefreshTransactionList();
  void SelectCurrentInList();
  void SelectFirstTransaction();
  void NewTransaction(TTransactionType pKind);
  void UpdateNewTransactionButton();
  void UpdateToolbarActions();
  void EnsureFrameForKind(TTransactionType pKind);
  void SetCurrentFrame(TBaseTransactionFrame* pFrame);
  void MarkTransactionModified();
  // SaveData when the amount field holds an amount; otherwise false, the
  // user was told why and the order must not be stored.
  bool TakeEnteredData();
  void SaveAndRefresh();
  void SetSidebarVisible(bool pVisible);

  // ---- the actions' handlers
  void NewTransactionActionExecute(TTransactionType pKind);
  void SaveCurrentTransaction();
  void DeleteCurrentTransaction();
  void DeleteAllOpenTransactions();
  void MoveInList(int pRow);
  void TransactionsListClick();
  void TemplateDialog();
  void DiscountCalc();
  void ShowTransactionHistory();
  void PrintTransactionList();
  void ImportTransactions(TTransactionType pKind);
  void RunExportAction(TExportActionKind pKind);

  TTransactionData& Transaction() const { return *transaction_; }
  TBaseTransactionFrame* EntryFrame() const { return entryFrame_; }
  ActionList* Actions() const { return actions_; }
  // The enabling counts, read through the change stamp.
  TTransactionCounts& Counts() { return counts_; }
  QAction* ShowTransactionListItem() const { return showListItem_; }

 protected:
  void changeEvent(QEvent* pEvent) override;

 private:
  QAction* addAction(const QString& pName, const QString& pCaption, const QString& pHint,
                     const QKeySequence& pShortcut, std::function<void()> pExecute,
                     std::function<void(QAction&)> pUpdate = {});
  QToolButton* addDropDown(const QString& pName, const QString& pCaption, QMenu* pMenu);
  QMenu* makeMenu(const QString& pName, const QString& pTitle, QWidget* pParent);
  void buildActions();
  void buildToolBar();
  void buildMenus();
  // Rows as high as the list's font needs.
  void fitRowsToFont();
  void drawListItem(TVantoListBox* pControl, int pIndex, QPainter* pCanvas, bool pSelected);
  // The ID of a row of the list (pDefault when its value is not a number).
  int rowId(int pRow, int pDefault) const;
  int currentAccountId() const;
  int openCount(TTransactionType pKind);
  QAction* exportAction(TExportActionKind pKind) const { return exportActions_.value(int(pKind)); }
  // Saves the order; one that another window or program changed meanwhile
  // only as the user decides (TTransactionData::SaveOrAsk). True when it was
  // saved; after its changes were discarded, the page shows the stored order.
  bool storeOrder();
  // The order as it is stored now; when it is gone or no longer open, the
  // first open order of the account.
  void showStoredOrder();

  std::unique_ptr<Ui::TTransactionMgr> ui;
  std::unique_ptr<TTransactionData> transaction_;
  TBaseTransactionFrame* entryFrame_ = nullptr;
  ActionList* actions_ = nullptr;
  TTransactionCounts counts_;
  // What the order list shows: the account and the database's change stamp
  // when it was read. Showing the page again reads it only after a change.
  struct ListSource {
    int accountId = 0;
    TDatabaseChangeStamp stamp;
    bool operator==(const ListSource&) const = default;
  };
  std::optional<ListSource> listSource_;
  std::optional<ListSource> currentListSource() const;
  // The clipboard text handled last: the same text again is not parsed again.
  QString lastClipboardData_;
  bool inListClick_ = false;

  QAction* newEuStdAction_ = nullptr;
  QAction* newSepaAction_ = nullptr;
  QAction* newDtaAction_ = nullptr;
  QAction* saveAction_ = nullptr;
  QAction* deleteAction_ = nullptr;
  QAction* deleteAllAction_ = nullptr;
  QAction* firstAction_ = nullptr;
  QAction* previousAction_ = nullptr;
  QAction* nextAction_ = nullptr;
  QAction* lastAction_ = nullptr;
  QAction* templatesAction_ = nullptr;
  QAction* historyAction_ = nullptr;
  QAction* printAction_ = nullptr;
  QAction* discountAction_ = nullptr;
  QAction* calculatorAction_ = nullptr;
  QAction* importEuStdAction_ = nullptr;
  QAction* importSepaAction_ = nullptr;
  QAction* importDtaAction_ = nullptr;
  QHash<int, QAction*> exportActions_;
  QAction* showListItem_ = nullptr;

  QToolButton* newButton_ = nullptr;
  QToolButton* importButton_ = nullptr;
  QToolButton* saveToFileButton_ = nullptr;
  QToolButton* sendPerHbciButton_ = nullptr;
  QMenu* newPopup_ = nullptr;
  QMenu* importPopup_ = nullptr;
  QMenu* saveToFilePopup_ = nullptr;
  QMenu* sendPerHbciPopup_ = nullptr;
  QList<QMenu*> mainMenu_;
};

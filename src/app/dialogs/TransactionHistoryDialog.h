#pragma once
// The processed orders of an account: searched by text and processing date,
// copied or printed as a fixed-width table, opened again or deleted. Every
// change runs as one statement over the IDs, in one transaction.

#include "common/forms/VantoForm.h"

#include <QDate>
#include <QVariantList>

#include <memory>

namespace Ui {
class TTransactionHistoryForm;
}

class QAction;
class QMenu;
class TSelectionTracker;
class TTransactionTableModel;
class TVantoConnection;

inline const QString kTextDeleteAllTransactions = QStringLiteral("Do you really want to delete all transactions?");
inline const QString kTextDeleteRecord = QStringLiteral("Delete record?");
inline const QString kTextDeleteSelectedRecords = QStringLiteral("Delete all selected records?");

class TTransactionHistoryForm : public TVantoForm {
  Q_OBJECT

 public:
  explicit TTransactionHistoryForm(QWidget* parent = nullptr);
  ~TTransactionHistoryForm() override;

  void SetConnection(TVantoConnection* pConnection);
  // The processed ones of the orders of the comma list of IDs. Raises
  // EDatabaseError for a list of anything but IDs.
  void LoadTransactions(const QString& pCommaListOfIDs);
  // The processed orders of the account: the same rows as the list of their
  // IDs, chosen and filtered in one query.
  void LoadAccountTransactions(qint64 pAccountId);

  // The date range from the first and the last processing date listed
  // (today when there is none), then the filter.
  void InitDateRange();
  void ApplyFilter();
  // The selected rows as a fixed-width text table, in selection order.
  QString GetSelectionAsText() const;
  // The IDs of the selected rows in selection order.
  QList<qint64> SelectedIds() const;

  QAction* DeleteAllTransactionsAction;
  QAction* ReOpenTransactionAction;
  QAction* FilterDataAction;
  QAction* ResetFilterAction;
  QAction* PrintListAction;
  QAction* CopyListToClipAction;
  QAction* DeleteSelectedAction;
  QMenu* PopupMenu;

  TTransactionTableModel& Model() const { return *model_; }
  Ui::TTransactionHistoryForm& ui() const { return *ui_; }
  // Enables the actions by the rows listed and selected.
  void UpdateActions();

  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QAction* makeAction(const char* name, const QString& caption, const QString& hint);
  void ResetFilterActionExecute();
  void ReOpenTransactionActionExecute();
  void DeleteAllTransactionsActionExecute();
  void DeleteSelectedActionExecute();
  void CopyListToClipActionExecute();
  void PrintListActionExecute();
  void UseDateFilterClick();
  // One statement over the IDs, in one transaction; then the list again.
  void changeOrders(const QString& statementBeforeIds, const QList<qint64>& ids);
  // What the user filters by; dates invalid where the range is open.
  struct Filter {
    QString search;
    QDate from;
    QDate to;
    bool operator==(const Filter&) const = default;
  };
  void runQuery(const QString& condition, const QVariantList& parameters, const Filter& filter = {});
  // Runs the filter unless it gives exactly this query, which is shown.
  void ApplyFilter(const QString& unlessCondition, const QVariantList& unlessParameters);

  std::unique_ptr<Ui::TTransactionHistoryForm> ui_;
  TTransactionTableModel* model_;
  TSelectionTracker* tracker_;
  TVantoConnection* connection_ = nullptr;
  QString baseCondition_ = QStringLiteral("1=0");
  QVariantList baseParameters_;
  QString shownCondition_;
  QVariantList shownParameters_;
  Filter shownFilter_;
};

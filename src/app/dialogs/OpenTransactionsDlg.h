#pragma once
// The confirmation of the open orders before an export or a send: the valid
// orders come selected, invalid ones red; the footer counts and sums the
// selection, and the panel below tells what is wrong with the current order.

#include "common/forms/VantoForm.h"

#include <memory>

namespace Ui {
class TOpenTransactionsDlg;
}

class TGridFooter;
class TSelectionTracker;
class TTransactionData;
class TTransactionRowDelegate;
class TTransactionTableModel;
class TVantoConnection;

class TOpenTransactionsDlg : public TVantoForm {
  Q_OBJECT

 public:
  explicit TOpenTransactionsDlg(QWidget* parent = nullptr);
  ~TOpenTransactionsDlg() override;

  void SetConnection(TVantoConnection* pConnection);
  // Lists the orders of the comma list of IDs and selects the valid ones;
  // an empty list leaves the grid empty. Raises EDatabaseError for a list of
  // anything but IDs.
  void LoadTransactions(const QString& pCommaListOfIDs);
  // The IDs of the selected rows in the order they were selected in, comma
  // text; "" when none is selected.
  QString GetSelectedIDs() const;
  // Exactly the orders not marked invalid.
  void SelectAllOpen();
  // Exactly the orders not marked invalid that are due today or earlier.
  void SelectAllDueUntilToday();

  TTransactionTableModel& Model() const { return *model_; }
  Ui::TOpenTransactionsDlg& ui() const { return *ui_; }

  void reject() override;

 private:
  void ListDataSourceDataChange();
  void updateFooter();

  std::unique_ptr<Ui::TOpenTransactionsDlg> ui_;
  TTransactionTableModel* model_;
  TSelectionTracker* tracker_;
  std::unique_ptr<TTransactionData> transaction_;
};

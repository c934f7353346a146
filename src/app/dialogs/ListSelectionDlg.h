#pragma once
// The choice of the order list to print: the open orders or the orders
// processed on one day.

#include "common/forms/VantoForm.h"

#include <memory>

namespace Ui {
class TListSelectionDlg;
}

inline const QString kTextAllOpenTransactions = QStringLiteral("All Open Transactions");

class TListSelectionDlg : public TVantoForm {
  Q_OBJECT

 public:
  explicit TListSelectionDlg(QWidget* parent = nullptr);
  ~TListSelectionDlg() override;

  // The dates of the comma list, after "All Open Transactions", which is selected.
  void Load(const QString& pCommaListOfDates);
  // The text of the selected item; "" when none is.
  QString GetSelected() const;

  Ui::TListSelectionDlg& ui() const { return *ui_; }

 private:
  std::unique_ptr<Ui::TListSelectionDlg> ui_;
};

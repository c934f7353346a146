#pragma once
// The chooser of a template for the workspace's order: the account's
// templates with the details of the current one; deleting a template keeps
// its order and only takes away its template mark.

#include "common/forms/VantoForm.h"

#include <memory>

namespace Ui {
class TTransactionTemplatesForm;
}

class TTransactionData;

class TTransactionTemplatesForm : public TVantoForm {
  Q_OBJECT

 public:
  explicit TTransactionTemplatesForm(QWidget* parent = nullptr);
  ~TTransactionTemplatesForm() override;

  // Lists the templates of the order's account (the order is not owned);
  // the first one is selected and shown.
  void LoadData(TTransactionData* pTransaction);
  // The template of the current row, or an empty record when no row is
  // current; bound to the account of the workspace's order.
  TTransactionData& GetTemplate();

  void reject() override;

  Ui::TTransactionTemplatesForm& ui() const { return *ui_; }

 private:
  TTransactionData& templateData();
  int currentId() const;
  void dbg_vorlagenClick();
  void btn_vorlgloeschClick();
  void btn_vorlgmarkallClick();
  // The list wide enough for its longest line.
  void fitListToLines();
  // The list box draws its lines this far from the left edge, with as much to spare.
  static constexpr int kListTextIndent = 4;

  std::unique_ptr<Ui::TTransactionTemplatesForm> ui_;
  TTransactionData* transaction_ = nullptr;
  std::unique_ptr<TTransactionData> template_;
};

/*
 * Offers one list entry for choice; Load fills it and GetSelected reads it after the dialog
 * closed.
 */
#include "app/dialogs/ListSelectionDlg.h"

#include "common/support/VantoUtils.h"
#include "ui_ListSelectionDlg.h"

TListSelectionDlg::TListSelectionDlg(QWidget* parent)
    : TVantoForm(parent), ui_(std::make_unique<Ui::TListSelectionDlg>()) {
  ui_->setupUi(this);
  SetBorderStyle(bsDialog);
  connect(ui_->btn_ldruckformok, &QPushButton::clicked, this, [this] { done(mrOk); });
  connect(ui_->btn_ldruckformabb, &QPushButton::clicked, this, [this] { done(mrCancel); });
  connect(ui_->lsb_listdruck, &QListWidget::itemDoubleClicked, this, [this] { done(mrOk); });
}

TListSelectionDlg::~TListSelectionDlg() = default;

void TListSelectionDlg::Load(const QString& pCommaListOfDates) {
  QListWidget* list = ui_->lsb_listdruck;
  list->clear();
  list->addItem(kTextAllOpenTransactions);
  // Splitting an empty text would give one empty entry, hence the test.
  if (!pCommaListOfDates.isEmpty()) list->addItems(pCommaListOfDates.split(QLatin1Char(',')));
  list->setCurrentRow(0);
}

QString TListSelectionDlg::GetSelected() const {
  const QListWidgetItem* item = ui_->lsb_listdruck->currentItem();
  // A current item can be unselected, so being current is not enough to count as the choice.
  return item && item->isSelected() ? item->text() : QString();
}

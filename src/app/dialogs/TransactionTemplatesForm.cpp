/*
 * Lets the user pick or delete a stored template and shows the details of the current row. Each
 * list line carries its record's id after the last "=", and that number, read back from the text,
 * decides what is loaded or deleted, so the lines must keep this form. LoadData has to come first,
 * as it stores the order that supplies both the list and the account. A single template record is
 * created on first use and reused, so a later GetTemplate call overwrites what an earlier one
 * returned.
 */
#include "app/dialogs/TransactionTemplatesForm.h"

#include "app/dialogs/DialogHelp.h"
#include "common/controls/VantoListBox.h"
#include "common/support/VantoEurekaLog.h"
#include "common/support/VantoUtils.h"
#include "core/data/TransactionInfo.h"
#include "core/iban/IbanBicLib.h"
#include "ui_TransactionTemplatesForm.h"

#include <QFontMetrics>
#include <QScreen>
#include <QScrollBar>

#include <algorithm>
#include <functional>

TTransactionTemplatesForm::TTransactionTemplatesForm(QWidget* parent)
    : TVantoForm(parent), ui_(std::make_unique<Ui::TTransactionTemplatesForm>()) {
  ui_->setupUi(this);
  ui_->dbg_vorlagen->SetStyle(TVantoListBox::lbOwnerDrawFixed);
  ui_->dbg_vorlagen->SetItemHeight(16);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
  connect(ui_->btn_vorlgok, &QPushButton::clicked, this, [this] { done(mrOk); });
  connect(ui_->btn_vorlgclose, &QPushButton::clicked, this, [this] { done(mrCancel); });
  connect(ui_->btn_vorlgmarkall, &QPushButton::clicked, this, guarded([this] { btn_vorlgmarkallClick(); }));
  connect(ui_->btn_vorlgloesch, &QPushButton::clicked, this, guarded([this] { btn_vorlgloeschClick(); }));
  connect(ui_->btn_vorlghilfe, &QPushButton::clicked, this,
          [this] { ShowDialogHelp(QStringLiteral("transaction_templates.html"), this); });
  connect(ui_->dbg_vorlagen, &TVantoListBox::OnClick, this, guarded([this] { dbg_vorlagenClick(); }));
  connect(ui_->dbg_vorlagen, &QListWidget::itemDoubleClicked, this, [this] { done(mrOk); });
}

TTransactionTemplatesForm::~TTransactionTemplatesForm() = default;

// Escape reaches a dialog through reject, so it ends with the same result as the close button.
void TTransactionTemplatesForm::reject() { done(mrCancel); }

// Created on first use. The account comes from the order known at that moment; LoadData moves an
// existing record to the account of a new order.
TTransactionData& TTransactionTemplatesForm::templateData() {
  if (!template_) {
    template_ = std::make_unique<TTransactionData>();
    if (transaction_) template_->SetAccountID(transaction_->traAccountID);
  }
  return *template_;
}

// Gives -1 both for no current row and for a line without a number after its last "=". Searching
// from the end lets a name contain the sign: "A=B=17" gives 17.
int TTransactionTemplatesForm::currentId() const {
  const QListWidgetItem* item = ui_->dbg_vorlagen->currentItem();
  if (!item) return -1;
  const QString line = item->text();
  const qsizetype at = line.lastIndexOf(QLatin1Char('='));
  bool ok = false;
  const int id = at < 0 ? 0 : line.mid(at + 1).toInt(&ok);
  return ok ? id : -1;
}

void TTransactionTemplatesForm::LoadData(TTransactionData* pTransaction) {
  transaction_ = pTransaction;
  if (template_ && transaction_) template_->SetAccountID(transaction_->traAccountID);
  QListWidget* list = ui_->dbg_vorlagen;
  list->clear();
  if (transaction_) list->addItems(transaction_->GetTemplatesList());
  // Has to follow the filling of the list, because the width is measured from its lines.
  fitListToLines();
  if (list->count() > 0) {
    list->setCurrentRow(0);
    dbg_vorlagenClick();
  } else {
    for (QLabel* label : {ui_->dbl_iban, ui_->dbl_bic, ui_->lbl_Amount, ui_->lbl_Purpose}) label->clear();
  }
}

void TTransactionTemplatesForm::fitListToLines() {
  QListWidget* list = ui_->dbg_vorlagen;
  const QFontMetrics metrics = list->fontMetrics();
  int widest = 0;
  for (int row = 0; row < list->count(); ++row)
    widest = std::max(widest, metrics.horizontalAdvance(TVantoListBox::DisplayText(list->item(row)->text())));
  // Whole lines, as long as the dialog stays within three quarters of the screen.
  const QScreen* shownOn = screen();
  // An available width of 1920 gives a limit of 1440.
  const int limit = shownOn ? shownOn->availableGeometry().width() * 3 / 4 : 1200;
  // The scroll bar's width is always reserved, so the bar does not cover text when it appears.
  const int needed = widest + kListTextIndent + 2 * list->frameWidth() + list->verticalScrollBar()->sizeHint().width();
  list->setMinimumWidth(std::min(needed, limit));
}

TTransactionData& TTransactionTemplatesForm::GetTemplate() {
  TTransactionData& data = templateData();
  const int id = currentId();
  // Anything but a positive id ends in a fresh record, so the details never keep showing the
  // template loaded before.
  if (id > 0) {
    data.Load(id);
  } else {
    data.New(false);
    if (transaction_) data.SetAccountID(transaction_->traAccountID);
  }
  return data;
}

void TTransactionTemplatesForm::dbg_vorlagenClick() {
  TTransactionData& data = GetTemplate();
  ui_->dbl_iban->setText(FormatIBAN(data.traIBAN));
  ui_->dbl_bic->setText(data.GetBIC());
  ui_->lbl_Amount->setText(data.GetFormatedAmount());
  ui_->lbl_Purpose->setText(data.GetFormatedPurposes(QStringLiteral("\r\n"), true));
}

void TTransactionTemplatesForm::btn_vorlgloeschClick() {
  QListWidget* list = ui_->dbg_vorlagen;
  QList<int> rows;
  for (const QModelIndex& index : list->selectionModel()->selectedRows()) rows << index.row();
  std::sort(rows.begin(), rows.end(), std::greater<>());
  if (rows.isEmpty() || !transaction_) return;
  // The list itself stays unchanged during the loop, so the row numbers remain valid; LoadData
  // then rebuilds it and selects the first row.
  for (const int row : rows) {
    const QString line = list->item(row)->text();
    bool ok = false;
    const int id = line.mid(line.lastIndexOf(QLatin1Char('=')) + 1).toInt(&ok);
    if (ok) transaction_->DeleteTemplate(id);
  }
  LoadData(transaction_);
}

void TTransactionTemplatesForm::btn_vorlgmarkallClick() {
  ui_->dbg_vorlagen->selectAll();
  ui_->dbg_vorlagen->setFocus();
}

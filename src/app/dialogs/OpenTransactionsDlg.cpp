/*
 * Lists a given set of orders and lets the user choose which of them go on. LoadTransactions fills
 * the model and selects the valid rows; the grid's selection is the one record of the choice.
 * TSelectionTracker follows that selection and supplies the footer's count and sum as well as the
 * IDs that GetSelectedIDs returns. The current row is separate from the selection and decides
 * which order's problems the panel shows.
 */
#include "app/dialogs/OpenTransactionsDlg.h"

#include <algorithm>

#include "app/dialogs/DialogHelp.h"
#include "app/dialogs/TransactionProblems.h"
#include "app/grids/ProcessColumnToggle.h"
#include "app/grids/TransactionTableModel.h"
#include "common/support/VantoEurekaLog.h"
#include "common/support/VantoUtils.h"
#include "core/data/TransactionInfo.h"
#include "core/database/DbComponents.h"
#include "platform/Clock.h"
#include "ui_OpenTransactionsDlg.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QLocale>
#include <QScopeGuard>

namespace {

// The order matters: the column constants below are positions in this list. The first three
// columns are set here and OrderDetailColumns() supplies those from index 3 on.
QList<TTransactionColumn> openColumns() {
  using C = TTransactionColumn;
  return QList<TTransactionColumn>{
      {QStringLiteral("Type"), QString(), C::ckType},
      {QStringLiteral("Process"), QString(), C::ckProcess},
      {QStringLiteral("Date"), QStringLiteral("traTransactionDate"), C::ckDate},
  } + OrderDetailColumns();
}

constexpr int kProcessColumn = 1;
constexpr int kDateColumn = 2;
// This and the amount column are the fourth and fifth of OrderDetailColumns(), so a change in that
// list must be followed here.
constexpr int kPurposeColumn = 6;
constexpr int kAmountColumn = 7;

// The hourglass while the selection is rebuilt, put back on every path.
class TWaitCursor {
 public:
  TWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
  // A copy would restore the cursor a second time and take away an override set by someone else.
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
};

}  // namespace

TOpenTransactionsDlg::TOpenTransactionsDlg(QWidget* parent)
    : TVantoForm(parent), ui_(std::make_unique<Ui::TOpenTransactionsDlg>()) {
  ui_->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  model_ = new TTransactionTableModel(openColumns(), this);
  model_->SetMarkInvalidRows(true);
  model_->SetDomesticAccountColumns(true);
  QTableView* grid = ui_->dbg_offene;
  // The model must be set before selectionModel() is used below, because setModel gives the view a
  // new selection model; a tracker or connection made earlier would follow the old one.
  grid->setModel(model_);
  auto* delegate = new TTransactionRowDelegate(grid);
  delegate->SetProcessColumn(kProcessColumn);
  grid->setItemDelegate(delegate);
  grid->verticalHeader()->hide();
  grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 4);
  grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  grid->horizontalHeader()->setHighlightSections(false);
  FitGridColumns(grid, {36, 56, 72, 150, 180, 110, 140, 80, 60}, kPurposeColumn);
  tracker_ = new TSelectionTracker(model_, grid->selectionModel(), this);
  new TProcessColumnToggle(grid, kProcessColumn);
  ui_->dbg_offeneFooter->SetView(grid);
  ui_->dbg_offeneFooter->SetText(kDateColumn, QStringLiteral("Transactions"));
  ui_->dbg_offeneFooter->SetAlignment(kAmountColumn, Qt::AlignRight | Qt::AlignVCenter);
  ui_->dbg_offeneFooter->SetAlignment(kProcessColumn, Qt::AlignRight | Qt::AlignVCenter);
  connect(tracker_, &TSelectionTracker::Changed, this, &TOpenTransactionsDlg::updateFooter);
  // The check boxes show the selection: their cells repaint with it.
  connect(grid->selectionModel(), &QItemSelectionModel::selectionChanged, grid->viewport(),
          qOverload<>(&QWidget::update));
  // Follows the current row, so moving through the grid updates the panel even where the selection
  // stays the same.
  connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          guarded([this] { ListDataSourceDataChange(); }));
  connect(ui_->SelectAllTransactions, &QPushButton::clicked, this, guarded([this] { SelectAllOpen(); }));
  connect(ui_->SelectAllUntilToday, &QPushButton::clicked, this, guarded([this] { SelectAllDueUntilToday(); }));
  connect(ui_->btn_offenebuchok, &QPushButton::clicked, this, [this] { done(mrOk); });
  connect(ui_->btn_offenecancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
  connect(ui_->btn_offenebhilfe, &QPushButton::clicked, this,
          [this] { ShowDialogHelp(QStringLiteral("open_transactions.html"), this); });
  // Nothing has been selected yet to set off Changed, so the first count and sum are written by
  // hand.
  updateFooter();
}

TOpenTransactionsDlg::~TOpenTransactionsDlg() = default;

void TOpenTransactionsDlg::reject() { done(mrCancel); }

void TOpenTransactionsDlg::SetConnection(TVantoConnection* pConnection) { model_->SetConnection(pConnection); }

void TOpenTransactionsDlg::LoadTransactions(const QString& pCommaListOfIDs) {
  // Model and panel are emptied before the list is examined, so an empty or refused list leaves no
  // orders of an earlier call behind.
  model_->Clear();
  ui_->TransactionInfoPanel->clear();
  const QString list = pCommaListOfIDs.trimmed();
  if (list.isEmpty()) return;
  const std::optional<QList<qint64>> ids = TransactionIds(list.split(QLatin1Char(',')));
  // The text is cut to 200 characters to keep the message readable when the list is long.
  if (!ids) throw EDatabaseError(QStringLiteral("Not a list of order IDs: ") + list.left(200));
  // The IDs travel as one JSON array in a single bound parameter, so the statement stays the same
  // however many there are.
  model_->SetQuery(QStringLiteral("traID IN (SELECT value FROM json_each(?))"),
                   {TTransactionTableModel::IdArray(*ids)}, QStringLiteral("traID"));
  // NoUpdate makes the first row current, which fills the panel, without touching the selection.
  // The selection is then made by SelectAllOpen.
  if (model_->rowCount() > 0)
    ui_->dbg_offene->selectionModel()->setCurrentIndex(model_->index(0, 0), QItemSelectionModel::NoUpdate);
  SelectAllOpen();
}

QString TOpenTransactionsDlg::GetSelectedIDs() const {
  TWaitCursor wait;
  QStringList ids;
  // The order comes from the tracker and may differ from the order of the rows in the grid.
  for (const qint64 id : tracker_->SelectedIds()) ids << QString::number(id);
  return ids.join(QLatin1Char(','));
}

void TOpenTransactionsDlg::SelectAllOpen() {
  TWaitCursor wait;
  QTableView* grid = ui_->dbg_offene;
  // Keeps the grid from repainting while rows are being selected. The guard turns updates on again
  // even when an exception leaves the method.
  grid->setUpdatesEnabled(false);
  const auto restore = qScopeGuard([grid] { grid->setUpdatesEnabled(true); });
  SelectRowsWhere(grid->selectionModel(), *model_, [this](int row) { return !model_->Dirty(row); });
}

void TOpenTransactionsDlg::SelectAllDueUntilToday() {
  TWaitCursor wait;
  QTableView* grid = ui_->dbg_offene;
  grid->setUpdatesEnabled(false);
  const auto restore = qScopeGuard([grid] { grid->setUpdatesEnabled(true); });
  // Read once before the rows are visited, so that they are all measured against the same day even
  // around midnight.
  const QDate today = platform::Clock::current().today();
  SelectRowsWhere(grid->selectionModel(), *model_, [this, today](int row) {
    // Today is included: an order dated today is selected, one dated tomorrow is not.
    return !model_->Dirty(row) && model_->KeyDate(row).date() <= today;
  });
}

void TOpenTransactionsDlg::ListDataSourceDataChange() {
  const QModelIndex current = ui_->dbg_offene->selectionModel()->currentIndex();
  if (!current.isValid()) {
    ui_->TransactionInfoPanel->clear();
    return;
  }
  // Created when first needed and then loaded anew for each current row.
  if (!transaction_) transaction_ = std::make_unique<TTransactionData>();
  transaction_->Load(int(model_->Id(current.row())));
  ui_->TransactionInfoPanel->setPlainText(TransactionProblems(*transaction_).join(QLatin1Char('\n')));
}

void TOpenTransactionsDlg::updateFooter() {
  const QLocale locale;
  // Count and sum come from the same tracker, so the two footer cells describe the same selection.
  ui_->dbg_offeneFooter->SetText(kProcessColumn, QString::number(tracker_->Count()));
  ui_->dbg_offeneFooter->SetText(kAmountColumn, tracker_->Sum().format(locale, 2, true) + QLatin1Char(' ') +
                                                    locale.currencySymbol());
}

/*
 * Lists processed orders in a grid and lets the user search, copy, print, reopen or delete them. A
 * Load method fixes the base condition, and each filter narrows that condition rather than
 * replacing it. Filters go through ApplyFilter, which picks from the rows the model has kept or
 * falls back to runQuery; the shown condition, parameters and filter record what the grid holds,
 * so that a repeated query can be recognised. Reopening and deleting go through changeOrders,
 * which drops the kept rows, commits one statement and refreshes the list. Copying and printing
 * share the text table built from the selection.
 */
#include "app/dialogs/TransactionHistoryDialog.h"

#include "app/grids/TransactionTableModel.h"
#include "common/controls/NullableDateEdit.h"
#include "common/controls/VantoUtilsUI.h"
#include "common/files/PathDelimiters.h"
#include "common/support/VantoEurekaLog.h"
#include "common/support/VantoUtils.h"
#include "core/data/TransactionInfo.h"
#include "core/database/DbComponents.h"
#include "core/options/GOptions.h"
#include "platform/Clock.h"
#include "platform/Prompter.h"
#include "ui_TransactionHistoryDialog.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QScopeGuard>

namespace {

// The date goes in front, so every column of OrderDetailColumns sits one place further right here
// than in its own list.
QList<TTransactionColumn> historyColumns() {
  using C = TTransactionColumn;
  return QList<TTransactionColumn>{{QStringLiteral("Date"), QStringLiteral("traOpenProcessDate"), C::ckDate}} +
         OrderDetailColumns();
}

// Counted from zero with the date column included, so it is the fifth column and the fifth width
// given to FitGridColumns. Adding or removing a column before it means moving this number and the
// width list together.
constexpr int kHistoryPurposeColumn = 4;

// traID settles the order of rows with the same processing date, so they keep their places from
// one query to the next.
const QString kOrder = QStringLiteral("traOpenProcessDate, traID");

// Used twice: ApplyFilter builds one LIKE test per column, and the model gets the same list for
// searching its kept rows. Keeping one list makes both ways of searching look at the same fields.
const QStringList kSearchedColumns{
    QStringLiteral("traRecipientName1"), QStringLiteral("traIBAN"),     QStringLiteral("traBIC"),
    QStringLiteral("traPurpose1"),       QStringLiteral("traPurpose2"), QStringLiteral("traPurpose3"),
    QStringLiteral("traPurpose4")};

// The text found anywhere, its wildcards and the escape character taken literally.
QString containsPattern(const QString& text) {
  // For example, 5%_a becomes %5\%\_a%. The backslash works as an escape only because ApplyFilter
  // adds an ESCAPE clause to each LIKE.
  QString pattern;
  pattern.reserve(text.size() + 4);
  pattern += QLatin1Char('%');
  for (const QChar c : text) {
    if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\')) pattern += QLatin1Char('\\');
    pattern += c;
  }
  pattern += QLatin1Char('%');
  return pattern;
}

// Qt stacks override cursors, so each set needs exactly one restore. The destructor gives it on
// every way out, exceptions included; a copy would restore twice, hence no copying.
class THistoryWaitCursor {
 public:
  THistoryWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~THistoryWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
  THistoryWaitCursor(const THistoryWaitCursor&) = delete;
  THistoryWaitCursor& operator=(const THistoryWaitCursor&) = delete;
};

// The button shows and fires the action.
void bindButton(QPushButton* button, QAction* action) {
  const auto sync = [button, action] {
    button->setText(action->text());
    button->setToolTip(action->toolTip());
    button->setEnabled(action->isEnabled());
  };
  // Run once by hand, because the changed signal reports later changes only and the button would
  // otherwise start with the text and state of the form file.
  sync();
  QObject::connect(action, &QAction::changed, button, sync);
  QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
}

bool askYes(QWidget* owner, const QString& question) {
  platform::Prompt prompt;
  prompt.content = question;
  prompt.icon = platform::PromptIcon::Question;
  prompt.buttons = {platform::PromptButton::Yes, platform::PromptButton::No};
  prompt.defaultButton = platform::PromptButton::No;
  prompt.owner = owner;
  // Any answer other than Yes counts as a refusal.
  return platform::Prompter::current().ask(prompt).button == platform::PromptButton::Yes;
}

// printf's "%-Ns": left-aligned, never cut.
QString left(const QString& text, int width) { return text.leftJustified(width, QLatin1Char(' '), false); }
// The right-aligned counterpart: a longer text widens its row instead of losing digits.
QString right(const QString& text, int width) { return text.rightJustified(width, QLatin1Char(' '), false); }

}  // namespace

// The order of the steps matters: the actions exist before the buttons are bound to them, the
// model before the grid takes it, and the tracker before UpdateActions can run, since that reads
// both model and tracker.
TTransactionHistoryForm::TTransactionHistoryForm(QWidget* parent)
    : TVantoForm(parent), ui_(std::make_unique<Ui::TTransactionHistoryForm>()) {
  ui_->setupUi(this);
  ui_->edt_historysuch->SetMaxLength(30);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  DeleteAllTransactionsAction = makeAction("DeleteAllTransactionsAction", QStringLiteral("Delete All"),
                                           QStringLiteral("This will delete all listed transaction irrevocably"));
  ReOpenTransactionAction = makeAction("ReOpenTransactionAction", QStringLiteral("Re-Execute"),
                                       QStringLiteral("This will mark the selected transaction as unprocessed"));
  FilterDataAction =
      makeAction("FilterDataAction", QStringLiteral("Search"), QStringLiteral("Filter the result with the given criteria"));
  ResetFilterAction = makeAction("ResetFilterAction", QStringLiteral("Reset Search"),
                                 QStringLiteral("Reset the search to show all elements"));
  PrintListAction = makeAction("PrintListAction", QStringLiteral("Print"), QStringLiteral("Print the selected entries"));
  CopyListToClipAction = makeAction("CopyListToClipAction", QStringLiteral("Copy List"),
                                    QStringLiteral("Copy the selected entries to clipboard"));
  DeleteSelectedAction =
      makeAction("DeleteSelectedAction", QStringLiteral("Delete Selected"), QStringLiteral("Delete the selected rows"));

  connect(FilterDataAction, &QAction::triggered, this, guarded([this] { ApplyFilter(); }));
  connect(ResetFilterAction, &QAction::triggered, this, guarded([this] { ResetFilterActionExecute(); }));
  connect(ReOpenTransactionAction, &QAction::triggered, this, guarded([this] { ReOpenTransactionActionExecute(); }));
  connect(DeleteAllTransactionsAction, &QAction::triggered, this,
          guarded([this] { DeleteAllTransactionsActionExecute(); }));
  connect(DeleteSelectedAction, &QAction::triggered, this, guarded([this] { DeleteSelectedActionExecute(); }));
  connect(CopyListToClipAction, &QAction::triggered, this, guarded([this] { CopyListToClipActionExecute(); }));
  connect(PrintListAction, &QAction::triggered, this, guarded([this] { PrintListActionExecute(); }));

  bindButton(ui_->btn_historysuch, FilterDataAction);
  bindButton(ui_->btn_historyreset, ResetFilterAction);
  bindButton(ui_->btn_historydelall, DeleteAllTransactionsAction);
  bindButton(ui_->btn_historyreopen, ReOpenTransactionAction);
  bindButton(ui_->btn_historydelsel, DeleteSelectedAction);
  // Closes with mrOk, while reject gives mrCancel. Neither undoes anything, because each change is
  // committed as soon as it is made.
  connect(ui_->btn_historyabbrechen, &QPushButton::clicked, this, [this] { done(mrOk); });

  PopupMenu = new QMenu(this);
  PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
  PopupMenu->addAction(CopyListToClipAction);
  PopupMenu->addAction(PrintListAction);
  // A scroll area reports this position relative to its viewport. Mapping it through the grid
  // itself would shift the menu by the height of the header.
  connect(ui_->dbg_history, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenu->popup(ui_->dbg_history->viewport()->mapToGlobal(at)); });

  model_ = new TTransactionTableModel(historyColumns(), this);
  model_->SetKeyDateField(QStringLiteral("traOpenProcessDate"));
  // Domestic orders show the account number and bank code the user typed.
  model_->SetDomesticAccountColumns(true);
  model_->SetKeptSearchFields(kSearchedColumns);
  QTableView* grid = ui_->dbg_history;
  grid->setModel(model_);
  grid->setItemDelegate(new TTransactionRowDelegate(grid));
  grid->verticalHeader()->hide();
  grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 4);
  grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  grid->horizontalHeader()->setHighlightSections(false);
  FitGridColumns(grid, {72, 160, 180, 110, 160, 80, 60}, kHistoryPurposeColumn);
  // Must follow setModel, which gives the view a new selection model; a tracker made earlier would
  // listen to the wrong one.
  tracker_ = new TSelectionTracker(model_, grid->selectionModel(), this);
  connect(tracker_, &TSelectionTracker::Changed, this, &TTransactionHistoryForm::UpdateActions);
  connect(model_, &QAbstractItemModel::modelReset, this, &TTransactionHistoryForm::UpdateActions);
  connect(ui_->edt_historysuch, &QLineEdit::textChanged, this, &TTransactionHistoryForm::UpdateActions);
  ui_->edt_historysuch->installEventFilter(this);

  // Uses clicked, not toggled, so setting the box from code does not start a filter run.
  connect(ui_->UseDateFilter, &QCheckBox::clicked, this, guarded([this] { UseDateFilterClick(); }));
  for (TNullableDateEdit* picker : {ui_->dtp_von, ui_->dtp_bis})
    connect(picker, &QDateEdit::dateChanged, this, guarded([this] { ApplyFilter(); }));
  UpdateActions();
}

// Defined here, where the Ui class is complete; in the header it is only declared, and unique_ptr
// could not delete it there.
TTransactionHistoryForm::~TTransactionHistoryForm() = default;

QAction* TTransactionHistoryForm::makeAction(const char* name, const QString& caption, const QString& hint) {
  // The form is the parent and deletes the action, so the public action pointers need no cleanup.
  auto* action = new QAction(caption, this);
  action->setObjectName(QLatin1String(name));
  action->setToolTip(hint);
  action->setStatusTip(hint);
  addAction(action);
  return action;
}

void TTransactionHistoryForm::reject() { done(mrCancel); }

void TTransactionHistoryForm::SetConnection(TVantoConnection* pConnection) {
  // The connection is only borrowed. While it is null, InitDateRange falls back to today,
  // changeOrders does nothing and the text table has no rows.
  connection_ = pConnection;
  model_->SetConnection(pConnection);
}

void TTransactionHistoryForm::LoadTransactions(const QString& pCommaListOfIDs) {
  const QString list = pCommaListOfIDs.trimmed();
  if (list.isEmpty()) {
    // A condition no row meets, so an empty list of IDs shows an empty grid instead of every
    // order.
    baseCondition_ = QStringLiteral("1=0");
    baseParameters_.clear();
  } else {
    const std::optional<QList<qint64>> ids = TransactionIds(list.split(QLatin1Char(',')));
    // Raised before the base condition is touched, so the former list stays in force. The message
    // quotes at most 200 characters of the input.
    if (!ids) throw EDatabaseError(QStringLiteral("Not a list of order IDs: ") + list.left(200));
    // All IDs travel as one JSON array in a single parameter, so the statement stays the same
    // however many there are. IDs of orders still open are dropped by the second test.
    baseCondition_ = QStringLiteral("(traID IN (SELECT value FROM json_each(?))) AND (traOpenProcess = 0)");
    baseParameters_ = {TTransactionTableModel::IdArray(*ids)};
  }
  // The kept rows belong to the base condition without any filter, so that later filters can
  // choose from the whole list.
  model_->SetKeptQuery(baseCondition_, baseParameters_);
  runQuery(baseCondition_, baseParameters_);
}

void TTransactionHistoryForm::LoadAccountTransactions(qint64 pAccountId) {
  baseCondition_ = QStringLiteral("(traAccountID = ?) AND (traOpenProcess = 0)");
  baseParameters_ = {pAccountId};
  model_->SetKeptQuery(baseCondition_, baseParameters_);
  runQuery(baseCondition_, baseParameters_);
}

void TTransactionHistoryForm::runQuery(const QString& condition, const QVariantList& parameters,
                                       const Filter& filter) {
  // Emptied first and set again only after SetQuery returns. If that raises, the empty value tells
  // ApplyFilter that the grid's content is unknown, and the next filter queries again.
  shownCondition_.clear();
  model_->SetQuery(condition, parameters, kOrder);
  shownCondition_ = condition;
  shownParameters_ = parameters;
  shownFilter_ = filter;
}

void TTransactionHistoryForm::showEvent(QShowEvent* event) {
  TVantoForm::showEvent(event);
  guarded([this] {
    InitDateRange();
    // Shown the first time, the list is already what the filter asks for.
    const QString condition = shownCondition_;
    const QVariantList parameters = shownParameters_;
    // Cleared once copied: if the filter turns out to differ from the list on show, the empty
    // value rules out the kept rows and the orders are queried afresh.
    shownCondition_.clear();
    ApplyFilter(condition, parameters);
  })();
}

void TTransactionHistoryForm::InitDateRange() {
  QDate first, last;
  if (connection_) {
    TVantoDataSet range(connection_);
    // Apart, each end is one step along the account's index; together they
    // would visit every order listed.
    const QString where = QStringLiteral(" FROM Transactions WHERE ") + baseCondition_;
    range.SetSQLText(QStringLiteral("SELECT (SELECT MIN(traOpenProcessDate)") + where +
                     QStringLiteral("), (SELECT MAX(traOpenProcessDate)") + where + QLatin1Char(')'));
    // The condition stands in the statement twice, so its values are needed twice: for account 7
    // the parameters are 7, 7.
    range.SetParameters(baseParameters_ + baseParameters_);
    range.Open();
    if (!range.Eof()) {
      first = range.Fields(0).AsDateTime().date();
      last = range.Fields(1).AsDateTime().date();
    }
  }
  const QDate today = platform::Clock::current().today();
  // Setting the pickers must not filter twice.
  const QSignalBlocker blockFrom(ui_->dtp_von);
  const QSignalBlocker blockTo(ui_->dtp_bis);
  // MIN and MAX over no rows give NULL, which leaves the date invalid, and today takes its place.
  // Each end is decided separately.
  ui_->dtp_von->SetDate(first.isValid() ? first : today);
  ui_->dtp_bis->SetDate(last.isValid() ? last : today);
}

// The base condition is never empty, so an empty condition to compare with never matches and the
// filter is always applied.
void TTransactionHistoryForm::ApplyFilter() { ApplyFilter(QString(), {}); }

void TTransactionHistoryForm::ApplyFilter(const QString& unlessCondition, const QVariantList& unlessParameters) {
  // Values are bound by position and must be appended in the order of their question marks.
  // Account 7, search rent and 1 to 31 March 2024 give 7, then %rent% seven times, then 2024-03-01
  // and 2024-04-01.
  QString condition = baseCondition_;
  QVariantList parameters = baseParameters_;
  Filter filter;
  const QString search = ui_->edt_historysuch->text();
  filter.search = search;
  if (!search.isEmpty()) {
    QStringList tests;
    const QString pattern = containsPattern(search);
    for (const QString& column : kSearchedColumns) {
      tests << QStringLiteral("(") + column + QStringLiteral(" LIKE ? ESCAPE '\\')");
      parameters << pattern;
    }
    // The outer brackets hold the OR tests together. Without them AND would bind to the first test
    // alone, and a match in another column would let in orders outside the base condition.
    condition += QStringLiteral(" AND (") + tests.join(QStringLiteral(" OR ")) + QLatin1Char(')');
  }
  if (ui_->UseDateFilter->isChecked()) {
    // An empty picker leaves its side of the range open; the processing
    // date may carry a time, so the range ends before the next day begins.
    const QDate from = ui_->dtp_von->Date();
    const QDate to = ui_->dtp_bis->Date();
    filter.from = from;
    filter.to = to;
    if (from.isValid()) {
      condition += QStringLiteral(" AND (traOpenProcessDate >= ?)");
      parameters << from.toString(Qt::ISODate);
    }
    if (to.isValid()) {
      condition += QStringLiteral(" AND (traOpenProcessDate < ?)");
      // With 31 March as the end the bound is 2024-04-01; a stored 2024-03-31 with a time behind
      // it still sorts below that as text.
      parameters << to.addDays(1).toString(Qt::ISODate);
    }
  }
  // The grid already shows this query, so only the record is renewed, including the filter that
  // belongs to it.
  if (condition == unlessCondition && parameters == unlessParameters) {
    shownCondition_ = condition;
    shownParameters_ = parameters;
    shownFilter_ = filter;
    return;
  }
  // The list is chosen from the whole list already read: moving the pickers
  // reads no orders, and a search looks through texts read once.
  const QByteArray fromText = filter.from.isValid() ? filter.from.toString(Qt::ISODate).toUtf8() : QByteArray();
  // Shifted by one day like the SQL bound, so both ways treat the end as exclusive. Empty text
  // stands for an open side.
  const QByteArray toText = filter.to.isValid() ? filter.to.addDays(1).toString(Qt::ISODate).toUtf8() : QByteArray();
  // An unchanged filter skips the kept rows on purpose of this test, so searching again for the
  // same text reads the database anew. When the model cannot serve the request from kept rows it
  // returns false and the query below runs.
  if (!shownCondition_.isEmpty() && filter != shownFilter_ &&
      model_->ListKeptRows(fromText, toText, filter.search, condition, parameters)) {
    shownCondition_ = condition;
    shownParameters_ = parameters;
    shownFilter_ = filter;
    return;
  }
  runQuery(condition, parameters, filter);
}

void TTransactionHistoryForm::UseDateFilterClick() {
  const bool on = ui_->UseDateFilter->isChecked();
  ui_->dtp_von->setEnabled(on);
  ui_->dtp_bis->setEnabled(on);
  ApplyFilter();
}

void TTransactionHistoryForm::ResetFilterActionExecute() {
  // Runs before the text is cleared, so a failing query leaves the search text in place. Clearing
  // it then only updates the actions; it starts no filter.
  runQuery(baseCondition_, baseParameters_);
  ui_->edt_historysuch->clear();
}

bool TTransactionHistoryForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui_->edt_historysuch && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      // Triggering a disabled action does nothing, so Enter in an empty field has no effect. The
      // key is consumed either way and does not reach the dialog's default button.
      FilterDataAction->trigger();
      return true;
    }
  }
  return TVantoForm::eventFilter(watched, event);
}

void TTransactionHistoryForm::UpdateActions() {
  const bool rows = model_->rowCount() > 0;
  DeleteAllTransactionsAction->setEnabled(rows);
  PrintListAction->setEnabled(rows);
  CopyListToClipAction->setEnabled(rows);
  // Rows are enough here, without a selection, because deleting falls back to the current row.
  // Reopening has no such fallback and needs a selected row.
  DeleteSelectedAction->setEnabled(rows);
  ReOpenTransactionAction->setEnabled(tracker_->Count() > 0);
  FilterDataAction->setEnabled(!ui_->edt_historysuch->text().isEmpty());
}

QList<qint64> TTransactionHistoryForm::SelectedIds() const { return tracker_->SelectedIds(); }

void TTransactionHistoryForm::changeOrders(const QString& statementBeforeIds, const QList<qint64>& ids) {
  if (ids.isEmpty() || !connection_) return;
  // Dropped before the statement runs, so that even after a failure no later filter lists orders
  // from outdated rows.
  model_->ForgetKeptRows();
  {
    // The block ends the transaction before the list is read again. If Execute raises, Commit is
    // not reached, and neither is the refresh.
    TVantoTransaction transaction(*connection_);
    TVantoCommand command(connection_);
    // The text goes into the SQL as it stands, so callers pass a fixed statement without a WHERE;
    // only the IDs are bound as a value.
    command.SetCommandText(statementBeforeIds + QStringLiteral(" WHERE traID IN (SELECT value FROM json_each(?))"));
    command.SetParameters({TTransactionTableModel::IdArray(ids)});
    command.Execute();
    transaction.Commit();
  }
  ui_->dbg_history->clearSelection();
  model_->Refresh();
}

void TTransactionHistoryForm::ReOpenTransactionActionExecute() {
  // Setting the flag to 1 takes the orders out of this list at the refresh, since the base
  // condition asks for 0. Unlike the deletes, this asks no question first.
  changeOrders(QStringLiteral("UPDATE Transactions SET traOpenProcess = 1"), tracker_->SelectedIds());
}

void TTransactionHistoryForm::DeleteAllTransactionsActionExecute() {
  if (!askYes(this, kTextDeleteAllTransactions)) return;
  // The IDs come from the model behind the grid, not from the base condition.
  changeOrders(QStringLiteral("DELETE FROM Transactions"), model_->Ids());
}

void TTransactionHistoryForm::DeleteSelectedActionExecute() {
  QItemSelectionModel* selection = ui_->dbg_history->selectionModel();
  // With fewer than two rows selected the current row decides: if row 3 is selected but the focus
  // is on row 5, row 5 is deleted. Two or more selected rows are taken as they are.
  if (tracker_->Count() < 2) {
    const QModelIndex current = selection->currentIndex();
    if (current.isValid()) selection->select(current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
  // Read after the selection may have moved and before the question, so its wording and the
  // deletion refer to the same orders.
  const QList<qint64> ids = tracker_->SelectedIds();
  if (ids.isEmpty()) return;
  if (!askYes(this, ids.size() == 1 ? kTextDeleteRecord : kTextDeleteSelectedRecords)) return;
  changeOrders(QStringLiteral("DELETE FROM Transactions"), ids);
}

QString TTransactionHistoryForm::GetSelectionAsText() const {
  THistoryWaitCursor wait;
  const QString lineEnd = QStringLiteral("\r\n");
  // The widths must match the padding below: 8 for the date, 35 name, 34 IBAN, 11 BIC, 35 purpose
  // and 17 for the amount, made of 13 digits and signs, a space and 3 for the currency.
  QString text = QStringLiteral(
                     "| Datum    | Name                                | IBAN                               | BIC    "
                     "     | Verwendungszweck                    | Betrag            |") +
                 lineEnd +
                 QStringLiteral("+----------+-------------------------------------+-----------------------------------"
                                "-+-------------+-------------------------------------+-------------------+") +
                 lineEnd;
  const QList<qint64> ids = tracker_->SelectedIds();
  if (ids.isEmpty() || !connection_) return text;
  // The query promises no order, so finished lines are filed by ID and joined in selection order
  // at the end.
  QHash<qint64, QString> lines;
  TVantoDataSet dataSet(connection_);
  dataSet.SetSQLText(QStringLiteral("SELECT traID, traOpenProcessDate, traRecipientName1, traIBAN, traBIC, traPurpose1, "
                                    "traAmount, traCurrency, traKind FROM Transactions WHERE traID IN "
                                    "(SELECT value FROM json_each(?))"));
  dataSet.SetParameters({TTransactionTableModel::IdArray(ids)});
  dataSet.Open();
  const QLocale locale;
  const QString bar = QStringLiteral(" | ");
  for (; !dataSet.Eof(); dataSet.Next()) {
    const QDateTime processed = dataSet.Fields(1).AsDateTime();
    QString iban = dataSet.Fields(3).AsString();
    QString bic = dataSet.Fields(4).AsString();
    if (TTransactionType(dataSet.Fields(8).AsInteger()) == traDTA) {
      // The bank code is taken first, because it is derived from the full IBAN, which the next
      // line overwrites with the account number.
      bic = DomesticBankCode(iban, bic);
      iban = DomesticAccountNo(iban);
    }
    lines.insert(dataSet.Fields(0).AsLargeInt(),
                 QStringLiteral("| ") + (processed.isValid() ? processed.date().toString(QStringLiteral("dd.MM.yy")) : QString(8, QLatin1Char(' '))) +
                     bar + left(dataSet.Fields(2).AsString(), 35) + bar + left(iban, 34) + bar + left(bic, 11) + bar + left(dataSet.Fields(5).AsString(), 35) + bar +
                     right(dataSet.Fields(6).AsCurrency().format(locale, 2, false), 13) + QLatin1Char(' ') +
                     right(dataSet.Fields(7).AsString(), 3) + QStringLiteral(" |") + lineEnd);
  }
  // An order no longer in the database has no entry, and value then gives an empty string, so it
  // simply adds no line.
  for (const qint64 id : ids) text += lines.value(id);
  return text;
}

void TTransactionHistoryForm::CopyListToClipActionExecute() {
  QGuiApplication::clipboard()->setText(GetSelectionAsText());
}

void TTransactionHistoryForm::PrintListActionExecute() {
  const QString text = GetSelectionAsText();
  THistoryWaitCursor wait;
  QStringList lines = text.split(QStringLiteral("\r\n"));
  // The table ends with a line break, so splitting leaves an empty last entry that would print as
  // a blank line.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  // A printer that fails is the user's to fix: a warning, never a crash report.
  try {
    // Only EPrinter is handled here; other exceptions leave the method and reach the guarded
    // wrapper set up in the constructor.
    PrintStrings(lines, 30, true,
                 pathtext::withTrailingSlash(GetGlobalOptions().SepaOptions()->GetExpandedPath()) +
                     QStringLiteral("TransactionHistory.pdf"));
  } catch (const EPrinter& e) {
    ShowMessageOrLog(QStringLiteral("The list could not be printed: ") + e.Message(), mtWarning, {mbOK});
  }
}

/*
 * Lists rows of the Transactions table, paints them, totals the selected ones and draws a footer
 * under the grid. SetQuery and Refresh go through reload, which reads a few values of each
 * matching row; the other shown texts follow a page at a time when Text asks cells for them. The
 * rows of the query named by SetKeptQuery can stay in memory, so that ListKeptRows narrows them
 * without reading them again. Reloading and narrowing both reset the model, and TSelectionTracker
 * then starts again from zero.
 */
#include "app/grids/TransactionTableModel.h"

#include "app/DataMod.h"
#include "common/controls/ImageList.h"
#include "core/data/TransactionInfo.h"
#include "core/database/DbComponents.h"
#include "core/database/FoldedSearchText.h"
#include "core/database/SQLiteStatement.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>

#include <algorithm>
#include <optional>

namespace {

// Pages of shown texts kept; older ones are read again when needed.
constexpr int kCachedRows = 64 * TTransactionTableModel::kPageSize;

}  // namespace

// ---------------------------------------------------------------- model

TTransactionTableModel::TTransactionTableModel(QList<TTransactionColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), columns_(std::move(columns)) {
  // Columns that show the same field share one entry in pagedFields_, so it is read once. Fields
  // A, empty, A give the indexes 0, -1, 0, where -1 marks a column with nothing to read.
  for (const TTransactionColumn& column : columns_) {
    if (column.field.isEmpty()) {
      pagedIndexOf_ << -1;
      continue;
    }
    qsizetype at = pagedFields_.indexOf(column.field);
    if (at < 0) {
      at = pagedFields_.size();
      pagedFields_ << column.field;
    }
    pagedIndexOf_ << int(at);
  }
}

// Defined here because destroying the kept search text needs the complete type of
// TFoldedSearchText.
TTransactionTableModel::~TTransactionTableModel() = default;

QString TTransactionTableModel::IdArray(const QList<qint64>& ids) { return TransactionIdsJson(ids); }

// Drops the zero before the decimal separator: with a point as separator, 0.50 becomes .50 and
// -0.50 becomes -.50. The test includes the separator, so 10.50 stays as it is.
QString TTransactionTableModel::AmountText(Currency amount) {
  const QLocale locale;
  QString text = amount.format(locale, 2, false);
  const QString zero = QLatin1Char('0') + locale.decimalPoint();
  if (text.startsWith(zero))
    text.remove(0, 1);
  else if (text.startsWith(locale.negativeSign() + zero))
    text.remove(locale.negativeSign().size(), 1);
  return text;
}

// Kept rows are only good in the order they were read in, so a new order discards them. Otherwise
// they are moved aside before reload empties rows_.
void TTransactionTableModel::SetQuery(const QString& condition, const QVariantList& parameters,
                                      const QString& orderBy) {
  // The kept query's rows stay at hand while a narrower list is shown.
  if (orderBy != orderBy_) {
    ForgetKeptRows();
  } else if (rowsAreKept_) {
    keptRows_ = std::move(rows_);
    keptRowsValid_ = true;
  }
  condition_ = condition;
  parameters_ = parameters;
  orderBy_ = orderBy;
  reload();
}

// Only names the query whose rows are worth keeping and loads nothing. The rows are kept once
// reload runs with exactly this condition and these parameters.
void TTransactionTableModel::SetKeptQuery(const QString& condition, const QVariantList& parameters) {
  keptCondition_ = condition;
  keptParameters_ = parameters;
  ForgetKeptRows();
}

// Leaves rows_ and the shown list alone. With rowsAreKept_ cleared, ListKeptRows declines until
// the kept query has been loaded again.
void TTransactionTableModel::ForgetKeptRows() {
  keptRows_.clear();
  keptRowsValid_ = false;
  rowsAreKept_ = false;
  keptSearchText_.reset();
}

// An empty condition makes reload skip the database, so the model ends up with no rows.
void TTransactionTableModel::Clear() {
  condition_.clear();
  parameters_.clear();
  Refresh();
}

void TTransactionTableModel::Refresh() {
  // The orders may have changed: the kept rows are read again when needed.
  ForgetKeptRows();
  reload();
}

// Everything derived from rows_ is emptied together with it, since positions and cached texts
// belong to the old list. If loading throws, the reset is still completed with an empty list
// before the exception goes on, so attached views never stay in a half-finished reset.
void TTransactionTableModel::reload() {
  beginResetModel();
  rows_.clear();
  picked_.clear();
  picking_ = false;
  rowOfId_.clear();
  cache_.clear();
  dateTextsKept_ = false;
  rowsAreKept_ = false;
  // Rows hold indexes into the shared dates and types. While kept rows wait aside these lists may
  // only grow, or the indexes would point at other values.
  if (keptRows_.empty()) clearSharedValues();
  const bool loadingKept =
      !keptCondition_.isEmpty() && condition_ == keptCondition_ && parameters_ == keptParameters_;
  // Taken before the rows are read: a write that comes in during loading then makes the later
  // comparison in ListKeptRows fail, and the rows are read again.
  const DatabaseState before = loadingKept ? databaseState() : DatabaseState();
  try {
    if (!condition_.isEmpty()) load();
  } catch (...) {
    rows_.clear();
    rowOfId_.clear();
    endResetModel();
    throw;
  }
  // ListKeptRows compares date texts, so rows loaded without them cannot serve as kept rows.
  rowsAreKept_ = dateTextsKept_ && loadingKept;
  if (rowsAreKept_) {
    // The fresh rows in rows_ replace any set aside earlier; there is one current copy of the kept
    // rows.
    keptRows_.clear();
    keptRowsValid_ = false;
    // Nothing changed since the texts were read: they are these rows' texts.
    if (!keptSearchText_ || before != keptState_ || before.dataVersion < 0) {
      keptState_ = before;
      startReadingSearchText();
    }
  }
  endResetModel();
}

// The two numbers complement each other: data_version moves when another connection commits,
// total_changes() when this connection inserts, updates or deletes rows. An unsupported connection
// or a failed query gives the default state instead of an exception.
TTransactionTableModel::DatabaseState TTransactionTableModel::databaseState() const {
  if (!TSQLiteStatement::Supports(connection_)) return {};
  try {
    TSQLiteStatement state(*connection_,
                           QStringLiteral("SELECT (SELECT data_version FROM pragma_data_version()), total_changes()"));
    if (!state.Step()) return {};
    return {state.Field(0).AsLargeInt(), state.Field(1).AsLargeInt()};
  } catch (const EDatabaseError&) {
    return {};
  }
}

// Whenever a condition for the search text is not met, keptSearchText_ stays null. ListKeptRows
// then still filters by date but declines a search.
void TTransactionTableModel::startReadingSearchText() {
  keptSearchText_.reset();
  if (keptSearchFields_.isEmpty() || rows_.empty() || keptState_.dataVersion < 0) return;
  QString file;
  try {
    TSQLiteStatement main(*connection_, QStringLiteral("SELECT file FROM pragma_database_list WHERE name = 'main'"));
    if (main.Step()) file = main.Text(0);
  } catch (const EDatabaseError&) {
    return;
  }
  // A database in memory has no file another connection could read.
  if (file.isEmpty()) return;
  // By traID, the table's order: a long list is read page by page, not all over the file.
  keptSearchText_ = std::make_unique<TFoldedSearchText>(
      TFoldedSearchText::Source{file, QStringLiteral("Transactions"), QStringLiteral("traID"), keptSearchFields_,
                                keptCondition_, keptParameters_},
      rows_.size(), [this](size_t row) { return rows_[row].id; });
}

// Narrows the kept rows to a date range and a search without running the list's query. A false
// result leaves the shown list unchanged, and the caller has to load it another way, such as
// SetQuery. The bounds are half open: from 10 to 20 takes the text 15 and leaves out 20, and an
// empty bound does not limit. The condition and parameters have to describe the same rows, because
// a later reload uses them.
bool TTransactionTableModel::ListKeptRows(const QByteArray& from, const QByteArray& to, const QString& search,
                                         const QString& condition, const QVariantList& parameters) {
  if (!rowsAreKept_ && !keptRowsValid_) return false;
  if (databaseState() != keptState_) {
    // Another connection or this one wrote since: the kept rows may be others now.
    ForgetKeptRows();
    return false;
  }
  std::optional<std::vector<bool>> found;
  // The search runs before the reset begins, so that it can still decline without disturbing the
  // views.
  if (!search.isEmpty() && (!keptSearchText_ || !(found = keptSearchText_->Find(search)))) return false;
  // SQLite compares texts bytewise; NULL meets no bound.
  const auto inRange = [&](const Row& row) {
    const QByteArray& text = keyDates_[row.keyDate].text;
    if (text.isNull()) return from.isEmpty() && to.isEmpty();
    return (from.isEmpty() || text >= from) && (to.isEmpty() || text < to);
  };
  beginResetModel();
  // The kept rows were set aside by SetQuery: they come back into rows_ and the narrower list that
  // was there is dropped.
  if (!rowsAreKept_) {
    rows_ = std::move(keptRows_);
    keptRows_.clear();
    keptRowsValid_ = false;
    rowsAreKept_ = true;
  }
  // The rows stay where they are: only their positions are listed.
  picked_.clear();
  // Positions are collected in ascending order, so the narrowed list keeps the sort order of the
  // kept rows. The search result is indexed by the same positions.
  for (size_t i = 0; i < rows_.size(); ++i)
    if (inRange(rows_[i]) && (!found || (*found)[i])) picked_.push_back(int(i));
  picking_ = true;
  rowOfId_.clear();
  cache_.clear();
  // Not used for this listing, but Refresh discards the kept rows and then reads this narrowed
  // list from the database.
  condition_ = condition;
  parameters_ = parameters;
  dateTextsKept_ = true;
  endResetModel();
  return true;
}

// The index from id to row is built on the first call after a change of the list, so lists that
// are never asked cost nothing. An id that is not shown gives -1.
int TTransactionTableModel::RowOf(qint64 id) const {
  if (rowOfId_.isEmpty() && shownCount() > 0) {
    rowOfId_.reserve(shownCount());
    for (int i = 0; i < shownCount(); ++i) rowOfId_.insert(at(i).id, i);
  }
  return rowOfId_.value(id, -1);
}

// Both loaders read these columns by position, 0 to 5, so a change of their order has to be made
// in all three places.
QString TTransactionTableModel::rowsStatement() const {
  return QStringLiteral("SELECT traID, traDirty, traAmount, ") + keyDateField_ +
         QStringLiteral(", traKind, traExtendedType FROM Transactions WHERE ") + condition_ +
         (orderBy_.isEmpty() ? QString() : QStringLiteral(" ORDER BY ") + orderBy_);
}

// The general path for connections TSQLiteStatement does not support. It stores no date texts and
// leaves dateTextsKept_ false, so rows loaded here are never kept for ListKeptRows.
void TTransactionTableModel::load() {
  if (TSQLiteStatement::Supports(connection_)) {
    loadStepped();
    return;
  }
  TVantoDataSet dataSet(connection_);
  dataSet.SetSQLText(rowsStatement());
  dataSet.SetParameters(parameters_);
  dataSet.Open();
  // Many orders share a date: each distinct text is parsed once.
  QHash<QString, std::uint32_t> dates;
  for (; !dataSet.Eof(); dataSet.Next()) {
    Row row;
    row.id = dataSet.Fields(0).AsLargeInt();
    row.dirty = dataSet.Fields(1).AsBoolean();
    row.amount = dataSet.Fields(2).AsCurrency();
    const TField date = dataSet.Fields(3);
    const QString dateText = date.AsString();
    auto known = dates.constFind(dateText);
    if (known == dates.constEnd()) known = dates.insert(dateText, addKeyDate({QByteArray(), date.AsDateTime()}));
    row.keyDate = *known;
    row.kind = TTransactionType(dataSet.Fields(4).AsInteger());
    row.extendedType = extendedTypeIndex(dataSet.Fields(5).AsString());
    rows_.push_back(row);
  }
}

std::uint32_t TTransactionTableModel::addKeyDate(KeyDateValue value) {
  keyDates_.push_back(std::move(value));
  return std::uint32_t(keyDates_.size() - 1);
}

// Returns the position of the type in extendedTypes_ and adds it on first sight, so a row carries
// a small number instead of a string.
std::uint32_t TTransactionTableModel::extendedTypeIndex(const QString& type) {
  auto known = extendedTypeIndexOf_.constFind(type);
  if (known == extendedTypeIndexOf_.constEnd()) {
    extendedTypes_.push_back(type);
    known = extendedTypeIndexOf_.insert(type, std::uint32_t(extendedTypes_.size() - 1));
  }
  return *known;
}

// Entry 0 of each list is an empty value, so the first real one gets index 1. The lookup tables
// hold indexes into the lists and have to be emptied along with them. No row that is still in use
// may refer to the old entries.
void TTransactionTableModel::clearSharedValues() {
  keyDates_.assign(1, KeyDateValue());
  keyDateOfText_.clear();
  extendedTypes_.assign(1, QString());
  extendedTypeIndexOf_.clear();
}

void TTransactionTableModel::loadStepped() {
  // Stepped on the SQLite handle: Qt's layer would keep a copy of every row.
  TSQLiteStatement rows(*connection_, rowsStatement());
  // SQLite numbers its parameters from 1, the list counts from 0.
  for (qsizetype i = 0; i < parameters_.size(); ++i) rows.Bind(int(i + 1), parameters_[i]);
  // The rows come by date: the last date read is the next row's as a rule,
  // and each distinct text is parsed once.
  QByteArray lastDateText;
  std::uint32_t lastDate = 0;
  bool lastDateKnown = false;
  bool dateTextsKept = true;
  while (rows.Step()) {
    Row row;
    row.id = rows.Field(0).AsLargeInt();
    row.dirty = rows.Type(1) == TSQLiteStatement::IntegerValue ? rows.Integer(1) != 0 : rows.Field(1).AsBoolean();
    row.amount = rows.Field(2).AsCurrency();
    if (rows.Type(3) == TSQLiteStatement::TextValue) {
      const QByteArrayView text = rows.Utf8(3);
      // Three steps, cheapest first: compare with the previous row's text, then look it up among
      // the known texts, and only then parse it. For the texts A, A, B, A that makes two parses,
      // two rows needing a lookup alone or less.
      if (!lastDateKnown || text != QByteArrayView(lastDateText)) {
        lastDateText = text.toByteArray();
        auto known = keyDateOfText_.constFind(lastDateText);
        if (known == keyDateOfText_.constEnd())
          known = keyDateOfText_.insert(lastDateText, addKeyDate({lastDateText, rows.Field(3).AsDateTime()}));
        lastDate = *known;
        lastDateKnown = true;
      }
      row.keyDate = lastDate;
    } else if (!rows.IsNull(3)) {
      // A date stored as something other than text has no bytes to compare with a range. One such
      // row is enough to rule out keeping the whole list.
      row.keyDate = addKeyDate({QByteArray(), rows.Field(3).AsDateTime()});
      dateTextsKept = false;
    }
    row.kind = TTransactionType(rows.Integer(4));
    // Few distinct kinds: the rows share their texts.
    if (!rows.IsNull(5)) row.extendedType = extendedTypeIndex(rows.String(5));
    rows_.push_back(row);
  }
  // Set only after the last row, so an exception on the way leaves the false that reload put
  // there.
  dateTextsKept_ = dateTextsKept;
}

// An amount of zero counts as invalid like a negative one: 0.00 is red, 0.01 is not unless the row
// is dirty.
bool TTransactionTableModel::IsRedRow(int row) const {
  if (!markInvalidRows_) return false;
  const Row& r = at(row);
  return r.dirty || r.amount <= Currency();
}

QList<qint64> TTransactionTableModel::Ids() const {
  QList<qint64> ids;
  ids.reserve(shownCount());
  for (int row = 0; row < shownCount(); ++row) ids << at(row).id;
  return ids;
}

// With several columns on one field the first is returned, and -1 if there is none.
int TTransactionTableModel::ColumnOf(const QString& field) const {
  for (int i = 0; i < columns_.size(); ++i)
    if (columns_[i].field == field) return i;
  return -1;
}

// Returns the paged values of a row in the order of pagedFields_, from the cache or by reading its
// page. The reference points into cache_, so it holds only until a later call reads another page
// or the model is reloaded.
const QVariantList& TTransactionTableModel::cells(int row) const {
  const qint64 id = at(row).id;
  auto found = cache_.constFind(id);
  if (found != cache_.constEnd()) return *found;
  // The whole cache is dropped at the limit instead of tracking which page is oldest; visible rows
  // are simply read again.
  if (cache_.size() >= kCachedRows) cache_.clear();
  // The page around the row: scrolling either way finds its neighbours read.
  const int first = row / kPageSize * kPageSize;
  const int last = std::min(shownCount(), first + kPageSize);
  QList<qint64> ids;
  for (int i = first; i < last; ++i) ids << at(i).id;
  ++pageReads_;
  TVantoDataSet dataSet(connection_);
  dataSet.SetSQLText(QStringLiteral("SELECT traID, ") + pagedFields_.join(QStringLiteral(", ")) +
                     QStringLiteral(" FROM Transactions WHERE traID IN (SELECT value FROM json_each(?))"));
  // The ids travel as one JSON array, so the statement has a single parameter however many rows
  // the page has. The result may come in any order, which is why it is stored by id.
  dataSet.SetParameters({IdArray(ids)});
  try {
    dataSet.Open();
    for (; !dataSet.Eof(); dataSet.Next()) {
      QVariantList values;
      values.reserve(pagedFields_.size());
      // Field 0 is traID, so the paged fields start at 1.
      for (int i = 0; i < pagedFields_.size(); ++i) values << dataSet.Fields(i + 1).Value();
      cache_.insert(dataSet.Fields(0).AsLargeInt(), values);
    }
  } catch (const EDatabaseError&) {
    // A view asking while painting cannot take an exception: the row shows empty.
  }
  // A row deleted meanwhile shows empty instead of being read again and again.
  for (const qint64 each : ids)
    if (!cache_.contains(each)) cache_.insert(each, QVariantList(pagedFields_.size()));
  // The entry exists by now: the row is part of its own page, and the loop above filled in
  // whatever the query did not return.
  return cache_[id];
}

QString TTransactionTableModel::Text(int row, int column) const {
  const TTransactionColumn& spec = columns_[column];
  const int paged = pagedIndexOf_[column];
  // Also keeps cells from building a SELECT with an empty field list when no column has a field.
  if (paged < 0) return {};
  const QVariant& value = cells(row)[paged];
  const TField field(spec.field, value);
  switch (spec.kind) {
    case TTransactionColumn::ckDate: {
      // The sort date was parsed when the list was loaded and is taken from there; other dates
      // come from the page.
      const QDateTime date = spec.field == keyDateField_ ? KeyDate(row) : field.AsDateTime();
      return date.isValid() ? QLocale().toString(date.date(), QLocale::ShortFormat) : QString();
    }
    case TTransactionColumn::ckAmount:
      // The paged value decides whether there is an amount at all, so NULL shows empty and not as
      // zero.
      return value.isNull() ? QString() : AmountText(spec.field == QLatin1String("traAmount")
                                                         ? at(row).amount
                                                         : field.AsCurrency());
    case TTransactionColumn::ckText:
      // For these orders the account number and the bank code are both worked out from the IBAN,
      // so the BIC column needs the IBAN field as well. Without an IBAN column the bank code is
      // asked for with an empty IBAN.
      if (domesticAccountColumns_ && at(row).kind == traDTA &&
          (spec.field == QLatin1String("traIBAN") || spec.field == QLatin1String("traBIC"))) {
        const int ibanAt = pagedFields_.indexOf(QStringLiteral("traIBAN"));
        // The row was read just above, so this call is answered from the cache and the reference
        // in value stays good.
        const QString iban = ibanAt < 0 ? QString() : cells(row)[ibanAt].toString();
        return spec.field == QLatin1String("traIBAN") ? DomesticAccountNo(iban)
                                                       : DomesticBankCode(iban, field.AsString());
      }
      return field.AsString();
    default:
      return {};
  }
}

int TTransactionTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : shownCount();
}

int TTransactionTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(columns_.size());
}

QVariant TTransactionTableModel::data(const QModelIndex& index, int role) const {
  // A view may still hold an index from a longer list; a row past the end gives an empty value.
  if (!index.isValid() || index.row() >= shownCount()) return {};
  const int row = index.row();
  const TTransactionColumn& column = columns_[index.column()];
  switch (role) {
    case Qt::DisplayRole:
      return Text(row, index.column());
    case Qt::DecorationRole:
      if (column.kind == TTransactionColumn::ckType && DataMod) {
        const Row& r = at(row);
        const int image = TTransactionData::GetTransactionImageId(r.kind, extendedTypes_[r.extendedType]);
        // An image number outside the list shows no picture.
        if (image >= 0 && image < DataMod->TransactionTypes()->Count()) return DataMod->TransactionTypes()->Image(image);
      }
      return {};
    case Qt::TextAlignmentRole:
      if (column.kind == TTransactionColumn::ckAmount) return (Qt::AlignRight | Qt::AlignVCenter).toInt();
      return {};
    case RedRowRole:
      return IsRedRow(row);
    case IdRole:
      return at(row).id;
    default:
      return {};
  }
}

QVariant TTransactionTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= columns_.size()) return {};
  if (role == Qt::DisplayRole) return columns_[section].title;
  if (role == Qt::TextAlignmentRole && columns_[section].kind == TTransactionColumn::ckAmount)
    return (Qt::AlignRight | Qt::AlignVCenter).toInt();
  return {};
}

// ---------------------------------------------------------------- delegate

TTransactionRowDelegate::TTransactionRowDelegate(QAbstractItemView* view) : QStyledItemDelegate(view), view_(view) {}

// Red rows are filled here and lose their selected state before the style draws, or its highlight
// would cover the red. The process column shows a check box that reflects the selection, not a
// value of the model.
void TTransactionRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
  QStyleOptionViewItem opt(option);
  initStyleOption(&opt, index);
  // Remembered now, because the flag may be cleared below while the check box still needs it.
  const bool selected = opt.state.testFlag(QStyle::State_Selected);
  if (index.data(TTransactionTableModel::RedRowRole).toBool()) {
    const QColor colour = selected ? kSelectedRed : kRed;
    painter->fillRect(opt.rect, colour);
    opt.state.setFlag(QStyle::State_Selected, false);
    opt.backgroundBrush = colour;
    if (selected) opt.palette.setColor(QPalette::Text, Qt::white);
  }
  QStyle* style = view_ ? view_->style() : QApplication::style();
  if (index.column() == processColumn_) {
    opt.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, view_);
    QStyleOptionButton box;
    box.state = QStyle::State_Enabled | (selected ? QStyle::State_On : QStyle::State_Off);
    const QRect indicator = style->subElementRect(QStyle::SE_CheckBoxIndicator, &box, view_);
    // Centres the box: in a cell whose centre is at x 50, an indicator 16 wide starts at 42.
    box.rect = QRect(opt.rect.center() - QPoint(indicator.width() / 2, indicator.height() / 2), indicator.size());
    style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, view_);
    return;
  }
  style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, view_);
}

// ---------------------------------------------------------------- tracker

TSelectionTracker::TSelectionTracker(TTransactionTableModel* model, QItemSelectionModel* selection, QObject* parent)
    : QObject(parent), model_(model) {
  connect(selection, &QItemSelectionModel::selectionChanged, this, &TSelectionTracker::selectionChanged);
  // A reset model drops the selection without telling.
  connect(model, &QAbstractItemModel::modelReset, this, &TSelectionTracker::Reset);
}

// Tells its listeners even if nothing was selected, so they also learn of a new list.
void TSelectionTracker::Reset() {
  order_.clear();
  positionOf_.clear();
  count_ = 0;
  sum_ = Currency();
  emit Changed();
}

// The ids come in the order the rows were selected. A 0 marks a removed entry, so 0 cannot serve
// as the id of an order.
QList<qint64> TSelectionTracker::SelectedIds() const {
  QList<qint64> ids;
  ids.reserve(count_);
  for (const qint64 id : order_)
    if (id != 0) ids << id;
  return ids;
}

// Keeps order_, positionOf_, count_ and sum_ in step: each selected id has one non-zero entry in
// order_, and positionOf_ knows where. Only the changed rows are visited, so the sum is adjusted
// and not added up anew. This relies on a row keeping its amount until the next reset.
void TSelectionTracker::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
  for (const QItemSelectionRange& range : deselected) {
    for (int row = range.top(); row <= range.bottom(); ++row) {
      if (row >= model_->rowCount()) break;
      auto found = positionOf_.find(model_->Id(row));
      // Ranges may cover the same row in different columns; the lookup makes each row count once,
      // here and when adding.
      if (found == positionOf_.end()) continue;
      // The entry is blanked and not erased, since erasing would shift the positions stored for
      // all later ids.
      order_[*found] = 0;
      positionOf_.erase(found);
      --count_;
      sum_ -= model_->Amount(row);
    }
  }
  // Ranges in row order: a range selected at once counts from its top row.
  QList<QItemSelectionRange> ranges(selected.begin(), selected.end());
  std::sort(ranges.begin(), ranges.end(),
            [](const QItemSelectionRange& a, const QItemSelectionRange& b) { return a.top() < b.top(); });
  for (const QItemSelectionRange& range : ranges) {
    for (int row = range.top(); row <= range.bottom(); ++row) {
      const qint64 id = model_->Id(row);
      if (positionOf_.contains(id)) continue;
      positionOf_.insert(id, order_.size());
      order_.push_back(id);
      ++count_;
      sum_ += model_->Amount(row);
    }
  }
  // Removed entries are dropped once they outnumber the kept ones.
  if (order_.size() > 64 && size_t(count_) * 2 < order_.size()) {
    std::vector<qint64> kept;
    kept.reserve(size_t(count_));
    for (const qint64 id : order_)
      if (id != 0) {
        // Positions change when the gaps close, so each is rewritten along with its id.
        positionOf_[id] = kept.size();
        kept.push_back(id);
      }
    order_ = std::move(kept);
  }
  emit Changed();
}

// ---------------------------------------------------------------- footer

TGridFooter::TGridFooter(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The footer has no columns of its own and takes them from the header at each paint. Whatever
// moves, resizes or scrolls the columns therefore has to trigger a repaint.
void TGridFooter::SetView(QTableView* view) {
  view_ = view;
  QHeaderView* header = view->horizontalHeader();
  const auto repaint = [this] { update(); };
  connect(header, &QHeaderView::sectionResized, this, repaint);
  connect(header, &QHeaderView::sectionMoved, this, repaint);
  connect(header, &QHeaderView::geometriesChanged, this, repaint);
  connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, repaint);
  update();
}

void TGridFooter::SetText(int column, const QString& text) {
  // A column without an entry counts as empty, so setting an empty text there causes no repaint.
  if (texts_.value(column) == text) return;
  texts_[column] = text;
  update();
}

QSize TGridFooter::sizeHint() const { return {100, fontMetrics().height() + 8}; }

// Paints in layers: background, column lines, texts, then the top line, which would otherwise be
// painted over.
void TGridFooter::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().window());
  if (!view_) return;
  QHeaderView* header = view_->horizontalHeader();
  // The cells start where the grid's viewport starts.
  const int offset = mapFromGlobal(view_->viewport()->mapToGlobal(QPoint(0, 0))).x();
  painter.setPen(palette().color(QPalette::Mid));
  for (int logical = 0; logical < header->count(); ++logical) {
    if (header->isSectionHidden(logical)) continue;
    const QRect cell(offset + header->sectionViewportPosition(logical), 0, header->sectionSize(logical), height());
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(cell.topRight(), cell.bottomRight());
  }
  // Texts are drawn over the lines: a left-aligned text may run on into the
  // empty cells to its right instead of being cut at its own column.
  for (int visual = 0; visual < header->count(); ++visual) {
    const int logical = header->logicalIndex(visual);
    const QString text = texts_.value(logical);
    if (header->isSectionHidden(logical) || text.isEmpty()) continue;
    const Qt::Alignment alignment = alignments_.value(logical, Qt::AlignLeft | Qt::AlignVCenter);
    QRect cell(offset + header->sectionViewportPosition(logical), 0, header->sectionSize(logical), height());
    if (alignment & Qt::AlignLeft) {
      for (int next = visual + 1; next < header->count(); ++next) {
        const int nextLogical = header->logicalIndex(next);
        if (header->isSectionHidden(nextLogical)) continue;
        if (!texts_.value(nextLogical).isEmpty()) break;
        // With columns 100, 80 and 60 wide, a text in the first and one in the third, the first
        // may use the pixels 0 to 179. The -1 is needed because a QRect includes its right edge.
        cell.setRight(offset + header->sectionViewportPosition(nextLogical) + header->sectionSize(nextLogical) - 1);
      }
      // Wipes the column lines inside the widened cell but leaves the one at its right edge.
      painter.fillRect(cell.adjusted(1, 1, -1, 0), palette().window());
    }
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(cell.adjusted(4, 0, -4, 0), alignment.toInt(), text);
  }
  painter.setPen(palette().color(QPalette::Mid));
  painter.drawLine(rect().topLeft(), rect().topRight());
}

// ---------------------------------------------------------------- selection

void SelectRowsWhere(QItemSelectionModel* selection, const TTransactionTableModel& model,
                     const std::function<bool(int row)>& wanted) {
  QItemSelection rows;
  const int count = model.rowCount();
  const int lastColumn = model.columnCount() - 1;
  int start = -1;
  // Runs one step past the last row to close a run that reaches the end. If rows 2, 3 and 5 of 6
  // are wanted, row 4 closes the range 2 to 3 and step 6 closes the range 5 to 5.
  for (int row = 0; row <= count; ++row) {
    const bool take = row < count && wanted(row);
    if (take && start < 0) start = row;
    if (!take && start >= 0) {
      rows.select(model.index(start, 0), model.index(row - 1, lastColumn));
      start = -1;
    }
  }
  // The ranges span whole rows already: the Rows flag would merge them one by
  // one, and comparing an old selection of many ranges with a new one range
  // by range takes quadratic time as well, so the old one is cleared first.
  selection->clearSelection();
  selection->select(rows, QItemSelectionModel::Select);
}

// Gives each column the largest of its requested width, its title and, for amounts, the widest
// amount. A request of 50 with a title 60 wide becomes 76. Models of another class get no amount
// check.
void FitGridColumns(QTableView* pView, const QList<int>& pWidths, int pStretchColumn) {
  QHeaderView* header = pView->horizontalHeader();
  const QFontMetrics titleMetrics = header->fontMetrics();
  const auto* transactions = qobject_cast<const TTransactionTableModel*>(pView->model());
  // The largest amount an order can have shows whole.
  const int amountWidth =
      pView->fontMetrics().horizontalAdvance(TTransactionTableModel::AmountText(Currency::fromCents(99999999999))) + 12;
  int total = 0;
  for (int i = 0; i < pWidths.size(); ++i) {
    const QString title = pView->model()->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
    int width = std::max(pWidths[i], titleMetrics.horizontalAdvance(title) + 16);
    if (transactions && i < transactions->Columns().size() &&
        transactions->Columns()[i].kind == TTransactionColumn::ckAmount)
      width = std::max(width, amountWidth);
    pView->setColumnWidth(i, width);
    total += width;
  }
  // Set after the widths, so the stretched column's own width is part of the total. The minimum
  // width then leaves room for all the columns, the scroll bar and the frame.
  header->setSectionResizeMode(pStretchColumn, QHeaderView::Stretch);
  pView->setMinimumWidth(total + pView->verticalScrollBar()->sizeHint().width() + 2 * pView->frameWidth());
}

// Describes the columns of a single order's details; the kind of each entry decides how Text
// formats it and whether it is aligned to the right.
QList<TTransactionColumn> OrderDetailColumns() {
  using C = TTransactionColumn;
  return {
      {QStringLiteral("Name"), QStringLiteral("traRecipientName1"), C::ckText},
      {QStringLiteral("IBAN / Account number"), QStringLiteral("traIBAN"), C::ckText},
      {QStringLiteral("BIC / Bank number"), QStringLiteral("traBIC"), C::ckText},
      {QStringLiteral("Purpose"), QStringLiteral("traPurpose1"), C::ckText},
      {QStringLiteral("Amount"), QStringLiteral("traAmount"), C::ckAmount},
      {QStringLiteral("Currency"), QStringLiteral("traCurrency"), C::ckText},
  };
}


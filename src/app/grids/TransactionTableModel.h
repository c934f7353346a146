#pragma once
// The order grids (open orders, history): a table model over table
// Transactions with an exact row count. One query reads, in grid order, the
// ID of every row together with what selection, colours and totals need
// (validity, amount, date, kind); the shown texts are read by ID in pages of
// rows when the view asks for them. ID lists reach SQL as one bound JSON
// array. A dialog's whole list may be kept while narrower lists are shown
// and chosen from it in memory, by dates and by a search of texts read once
// off this thread. A delegate paints the rows that are not fit for
// processing red, a footer under the grid follows its header, and a tracker
// keeps the order in which rows were selected.

#include "common/support/Currency.h"
#include "core/data/TransactionType.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QItemSelection>
#include <QList>
#include <QStyledItemDelegate>
#include <QVariantList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QAbstractItemView;
class TFoldedSearchText;
class QItemSelectionModel;
class QTableView;
class TVantoConnection;

struct TTransactionColumn {
  enum TKind {
    ckType,     // the order kind's image
    ckProcess,  // a check box showing the row's selection (drawn by the delegate)
    ckText,     // the text of `field`
    ckDate,     // the date of `field`, the locale's short date
    ckAmount,   // the amount of `field`, "#.00" in the locale's notation
  };
  QString title;
  QString field;  // a column of Transactions; empty for ckType and ckProcess
  TKind kind = ckText;
};

// The columns both order grids show after the date: name, IBAN or account
// number, BIC or bank code, purpose, amount and currency.
QList<TTransactionColumn> OrderDetailColumns();

class TTransactionTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  // True for a row drawn red (DataRole of any cell).
  static constexpr int RedRowRole = Qt::UserRole + 1;
  // The row's traID (qint64).
  static constexpr int IdRole = Qt::UserRole + 2;
  // Rows of shown texts read by one query.
  static constexpr int kPageSize = 256;

  explicit TTransactionTableModel(QList<TTransactionColumn> columns, QObject* parent = nullptr);
  ~TTransactionTableModel() override;

  void SetConnection(TVantoConnection* connection) { connection_ = connection; }
  TVantoConnection* Connection() const { return connection_; }
  // The date every row carries for filters and selection (traTransactionDate
  // or traOpenProcessDate).
  void SetKeyDateField(const QString& field) { keyDateField_ = field; }
  // Rows whose traDirty is set or whose amount is 0 or less are drawn red.
  void SetMarkInvalidRows(bool mark) { markInvalidRows_ = mark; }
  // Domestic orders show account number and bank code, taken from their
  // IBAN, in the columns of traIBAN and traBIC.
  void SetDomesticAccountColumns(bool value) { domesticAccountColumns_ = value; }

  // The rows of Transactions meeting `condition` (with "?" placeholders
  // for `parameters`), ordered by `orderBy`; read at once. Raises
  // EDatabaseError, leaving no rows.
  void SetQuery(const QString& condition, const QVariantList& parameters, const QString& orderBy);
  // No rows, no query.
  void Clear();
  // Runs the query again.
  void Refresh();
  // The query whose rows later lists may be chosen from in memory (the
  // whole list of a dialog): once read, its rows are kept while narrower
  // queries are listed, until Refresh or another such query.
  void SetKeptQuery(const QString& condition, const QVariantList& parameters);
  // The kept query's rows are searched in these text fields: once its rows
  // are read, their texts are read as well, off this thread (FoldedSearchText.h).
  void SetKeptSearchFields(const QStringList& fields) { keptSearchFields_ = fields; }
  // Lists those of the kept query's rows whose key date lies in [from, to)
  // as SQLite compares texts (an empty bound: open) and, unless `search` is
  // empty, one of whose search fields holds it as "LIKE '%search%'" finds
  // it with its wildcards taken literally; in their order, as the rows of
  // `condition` with `parameters`, which must choose exactly these. False,
  // changing nothing, when the kept rows are not at hand or cannot tell
  // (read through another driver than SQLite's, a key date no text, the
  // database changed since, a search without search fields). A search waits
  // for the texts while they are read.
  bool ListKeptRows(const QByteArray& from, const QByteArray& to, const QString& search, const QString& condition,
                    const QVariantList& parameters);
  // Forgets the kept rows and stops reading their texts: a write to the
  // database waits for no read of them.
  void ForgetKeptRows();

  // ---- the rows
  qint64 Id(int row) const { return at(row).id; }
  bool Dirty(int row) const { return at(row).dirty; }
  Currency Amount(int row) const { return at(row).amount; }
  const QDateTime& KeyDate(int row) const { return keyDates_[at(row).keyDate].date; }
  TTransactionType Kind(int row) const { return at(row).kind; }
  bool IsRedRow(int row) const;
  // -1 when the ID is not listed.
  int RowOf(qint64 id) const;
  QList<qint64> Ids() const;
  const QList<TTransactionColumn>& Columns() const { return columns_; }
  int ColumnOf(const QString& field) const;
  // The shown text of a cell.
  QString Text(int row, int column) const;

  // How often shown texts were read (for tests of the paging).
  int PageReads() const { return pageReads_; }

  // The ID list as one JSON array, bound to "json_each(?)".
  static QString IdArray(const QList<qint64>& ids);
  // "#.00": two decimals in the locale's notation, no group separators and
  // no zero before the decimal point ("-,50").
  static QString AmountText(Currency amount);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 private:
  // A key date as stored and as read. Many rows share one, and one kind
  // text: the rows hold their indexes only, which keeps a long list small.
  struct KeyDateValue {
    QByteArray text;  // as stored; null for NULL and for a date that is no text
    QDateTime date;
  };
  struct Row {
    qint64 id = 0;
    Currency amount;
    std::uint32_t keyDate = 0;       // in keyDates_; 0: NULL
    std::uint32_t extendedType = 0;  // in extendedTypes_; 0: NULL
    TTransactionType kind = traUnknown;
    bool dirty = false;
  };
  std::uint32_t addKeyDate(KeyDateValue value);
  std::uint32_t extendedTypeIndex(const QString& type);
  // While no rows refer to them.
  void clearSharedValues();
  // What tells whether the database changed: SQLite's data version (other
  // connections' commits) and this connection's own changes.
  struct DatabaseState {
    qint64 dataVersion = -1;
    qint64 ownChanges = -1;
    bool operator==(const DatabaseState&) const = default;
  };
  DatabaseState databaseState() const;
  void startReadingSearchText();
  QString rowsStatement() const;
  void reload();
  void load();
  void loadStepped();
  const QVariantList& cells(int row) const;
  // The row shown at `row`.
  const Row& at(int row) const { return rows_[picking_ ? size_t(picked_[size_t(row)]) : size_t(row)]; }
  int shownCount() const { return int(picking_ ? picked_.size() : rows_.size()); }

  QList<TTransactionColumn> columns_;
  QStringList pagedFields_;   // the fields read in pages
  QList<int> pagedIndexOf_;   // column -> index in pagedFields_ (-1: none)
  TVantoConnection* connection_ = nullptr;
  QString keyDateField_ = QStringLiteral("traTransactionDate");
  bool markInvalidRows_ = false;
  bool domesticAccountColumns_ = false;
  QString condition_;
  QVariantList parameters_;
  QString orderBy_;
  std::vector<Row> rows_;
  // Shared by rows_ and keptRows_.
  std::vector<KeyDateValue> keyDates_{KeyDateValue()};
  QHash<QByteArray, std::uint32_t> keyDateOfText_;
  std::vector<QString> extendedTypes_{QString()};
  QHash<QString, std::uint32_t> extendedTypeIndexOf_;
  bool dateTextsKept_ = false;  // every row's dateText is its stored key date
  QString keptCondition_;
  QVariantList keptParameters_;
  bool rowsAreKept_ = false;       // rows_ are the kept query's, dateTextsKept_
  std::vector<Row> keptRows_;      // else its rows, when read
  bool keptRowsValid_ = false;
  DatabaseState keptState_;        // when the kept rows were read
  QStringList keptSearchFields_;
  std::unique_ptr<TFoldedSearchText> keptSearchText_;  // of the kept rows
  bool picking_ = false;           // the rows shown are those of rows_ at picked_
  std::vector<int> picked_;
  mutable QHash<qint64, int> rowOfId_;  // built when first asked
  mutable QHash<qint64, QVariantList> cache_;
  mutable int pageReads_ = 0;
};

// Paints the red rows pure red, dark red when selected (the style's
// highlight would hide a background), and the process check boxes.
class TTransactionRowDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  static inline const QColor kRed{255, 0, 0};
  static inline const QColor kSelectedRed{212, 46, 46};

  explicit TTransactionRowDelegate(QAbstractItemView* view);
  // The column whose cells show a check box for the row's selection (-1: none).
  void SetProcessColumn(int column) { processColumn_ = column; }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  QAbstractItemView* view_;
  int processColumn_ = -1;
};

// Keeps the IDs of the selected rows in the order they were selected in: a
// range selected at once counts in row order. Also the number and the sum of
// the selected amounts, for the footer.
class TSelectionTracker : public QObject {
  Q_OBJECT

 public:
  TSelectionTracker(TTransactionTableModel* model, QItemSelectionModel* selection, QObject* parent = nullptr);

  QList<qint64> SelectedIds() const;
  int Count() const { return count_; }
  Currency Sum() const { return sum_; }
  void Reset();

 signals:
  void Changed();

 private:
  void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected);

  TTransactionTableModel* model_;
  std::vector<qint64> order_;      // 0: a removed entry
  QHash<qint64, size_t> positionOf_;
  int count_ = 0;
  Currency sum_;
};

// A line of totals under a grid whose cells follow the grid's columns
// (widths, moves, horizontal scrolling).
class TGridFooter : public QWidget {
  Q_OBJECT

 public:
  explicit TGridFooter(QWidget* parent = nullptr);
  void SetView(QTableView* view);
  void SetText(int column, const QString& text);
  QString Text(int column) const { return texts_.value(column); }
  void SetAlignment(int column, Qt::Alignment alignment) { alignments_[column] = alignment; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QTableView* view_ = nullptr;
  QHash<int, QString> texts_;
  QHash<int, Qt::Alignment> alignments_;
};

// Gives the grid's columns these widths, none narrower than its title, lets
// pStretchColumn take the room the window gives beyond them, and keeps the
// grid wide enough to show every column without scrolling sideways.
void FitGridColumns(QTableView* pView, const QList<int>& pWidths, int pStretchColumn);

// Selects, in one selection change, exactly the rows for which `wanted` holds.
void SelectRowsWhere(QItemSelectionModel* selection, const TTransactionTableModel& model,
                     const std::function<bool(int row)>& wanted);

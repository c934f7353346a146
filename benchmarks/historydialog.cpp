// Order grid speed, offscreen: the history dialog over 100,000 processed
// orders of one account, opened as the program opens it (creation to first
// paint; a search text and a date range, each to the next paint; medians of
// five) and the open-orders dialog over 100,000 open orders with every valid
// one selected. Beside each history figure its floor: the same query stepped
// straight through SQLite, without model or widgets, and the ratio. The
// history's texts are read for searching while the list is shown: the
// first search right after the first paint waits for them, and is reported
// apart from a search once they are read.
// Goals: history first paint under 200 ms, a filter change under 50 ms.
// "--orders N" takes N orders of each kind instead (1000000 for the scale
// check); the peak memory is reported beside the database's size.
//
//   cmake --build build --target bench_historydialog && QT_QPA_PLATFORM=offscreen build/benchmarks/bench_historydialog

#include "app/dialogs/OpenTransactionsDlg.h"
#include "app/dialogs/TransactionHistoryDialog.h"
#include "app/grids/TransactionTableModel.h"
#include "core/database/DbConnection.h"
#include "core/database/DbUtils.h"
#include "ui_TransactionHistoryDialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlDriver>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <sqlite3.h>
#include <sys/resource.h>

namespace {

double milliseconds(const QElapsedTimer& timer) { return timer.nsecsElapsed() / 1e6; }

const QString kHistoryRows = QStringLiteral(
    "SELECT traID, traDirty, traAmount, traOpenProcessDate, traKind, traExtendedType FROM Transactions WHERE "
    "(traAccountID = 1) AND (traOpenProcess = 0)");
const QString kHistoryOrder = QStringLiteral(" ORDER BY traOpenProcessDate, traID");
const QString kSearched = QStringLiteral(
    " AND ((traRecipientName1 LIKE ?1 ESCAPE '\\') OR (traIBAN LIKE ?1 ESCAPE '\\') OR (traBIC LIKE ?1 ESCAPE '\\') "
    "OR (traPurpose1 LIKE ?1 ESCAPE '\\') OR (traPurpose2 LIKE ?1 ESCAPE '\\') OR (traPurpose3 LIKE ?1 ESCAPE '\\') "
    "OR (traPurpose4 LIKE ?1 ESCAPE '\\'))");

int orderCount = 100000;
constexpr int kRepeats = 5;

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The floor of a list: its query stepped straight through SQLite on the
// program's own connection, every column read, medians of five.
double floorMs(TVantoConnection* db, const QString& sql, const QStringList& parameters) {
  sqlite3* handle = *static_cast<sqlite3* const*>(db->Database().driver()->handle().constData());
  std::vector<double> runs;
  for (int run = 0; run < kRepeats; ++run) {
    QElapsedTimer timer;
    timer.start();
    sqlite3_stmt* statement = nullptr;
    const QByteArray text = sql.toUtf8();
    sqlite3_prepare_v2(handle, text.constData(), int(text.size()), &statement, nullptr);
    std::vector<QByteArray> values;
    for (const QString& parameter : parameters) values.push_back(parameter.toUtf8());
    for (size_t i = 0; i < values.size(); ++i)
      sqlite3_bind_text(statement, int(i + 1), values[i].constData(), int(values[i].size()), SQLITE_STATIC);
    long long sum = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
      for (int column = 0; column < sqlite3_column_count(statement); ++column)
        sum += sqlite3_column_bytes(statement, column);
    }
    sqlite3_finalize(statement);
    runs.push_back(milliseconds(timer) + (sum < 0 ? 1 : 0));
  }
  return median(runs);
}

// The account's orders; processed ones on one of 365 days. Returns their IDs as comma text.
QString insertOrders(TVantoConnection* db, bool processed) {
  TVantoTransaction transaction(*db);
  TVantoCommand command(db);
  command.SetCommandText(QStringLiteral(
      "INSERT INTO Transactions (traRecipientName1, traIBAN, traBIC, traAmount, traCurrency, traPurpose1, "
      "traTransactionDate, traCreationDate, traTemplate, traOpenProcess, traOpenProcessDate, traAccountID, "
      "traCountryCode, traKind, traDirty) VALUES (?, ?, ?, ?, 'EUR', ?, ?, ?, 0, ?, ?, 1, 1, 2, ?)"));
  QStringList ids;
  for (int i = 0; i < orderCount; ++i) {
    const QString n = QString::number(i);
    const QString day = QDate(2024, 1, 1).addDays(i % 365).toString(Qt::ISODate);
    command.SetParameters({QStringLiteral("Empfänger ") + n, QStringLiteral("DE89370400440532013000"),
                           QStringLiteral("COBADEFFXXX"), Currency::fromCents(100 + (i * 37) % 250000).toDouble(),
                           QStringLiteral("Rechnung ") + n, day, day, processed ? 0 : 1,
                           processed ? QVariant(day) : QVariant(), i % 10 == 0 ? 1 : 0});
    command.Execute();
    ids << command.LastInsertId().toString();
  }
  transaction.Commit();
  return ids.join(QLatin1Char(','));
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList arguments = QApplication::arguments();
  if (const qsizetype at = arguments.indexOf(QStringLiteral("--orders")); at >= 0 && at + 1 < arguments.size())
    orderCount = arguments.at(at + 1).toInt();
  QTemporaryDir dir;
  TDatabaseOptions options;
  options.SetFilePath(dir.filePath(QStringLiteral("eu.mdb")));
  SetPrimaryDatabaseOptions(&options);
  TVantoConnection* db = GetPrimaryDatabase().GetConnection();
  ExecuteSQL(db, QStringLiteral("INSERT INTO Accounts (accName) VALUES ('Konto')"));
  insertOrders(db, true);
  const QString open = insertOrders(db, false);

  rusage insertUsage{};
  getrusage(RUSAGE_SELF, &insertUsage);
  std::vector<double> paints, firstSearches, searches, ranges;
  int rows = 0;
  int searched = 0;
  int ranged = 0;
  for (int run = 0; run < kRepeats; ++run) {
    QElapsedTimer timer;
    timer.start();
    TTransactionHistoryForm history;
    history.SetConnection(db);
    history.LoadAccountTransactions(1);
    history.resize(900, 500);
    history.show();
    history.grab();
    paints.push_back(milliseconds(timer));
    rows = history.Model().rowCount();

    timer.restart();
    history.ui().edt_historysuch->setText(QStringLiteral("Rechnung 471"));
    history.ApplyFilter();
    history.grab();
    firstSearches.push_back(milliseconds(timer));

    timer.restart();
    history.ui().edt_historysuch->setText(QStringLiteral("Rechnung 4711"));
    history.ApplyFilter();
    history.grab();
    searches.push_back(milliseconds(timer));
    searched = history.Model().rowCount();

    history.ui().edt_historysuch->clear();
    history.ui().UseDateFilter->setChecked(true);
    timer.restart();
    history.ui().dtp_von->SetDate(QDate(2024, 3, 1));
    history.ui().dtp_bis->SetDate(QDate(2024, 3, 31));
    history.grab();
    ranges.push_back(milliseconds(timer));
    ranged = history.Model().rowCount();
    history.hide();
  }
  rusage historyUsage{};
  getrusage(RUSAGE_SELF, &historyUsage);
  const double firstPaint = median(paints);
  const double firstSearchMs = median(firstSearches);
  const double searchMs = median(searches);
  const double rangeMs = median(ranges);
  const double paintFloor = floorMs(db, kHistoryRows + kHistoryOrder, {});
  const double searchFloor =
      floorMs(db, kHistoryRows + kSearched + kHistoryOrder, {QStringLiteral("%Rechnung 4711%")});
  const double rangeFloor =
      floorMs(db, kHistoryRows + QStringLiteral(" AND (traOpenProcessDate >= ?) AND (traOpenProcessDate < ?)") +
                      kHistoryOrder,
              {QStringLiteral("2024-03-01"), QStringLiteral("2024-04-01")});

  QElapsedTimer timer;
  timer.start();
  double openMs = 0;
  double loadMs = 0;
  double selectMs = 0;
  int selected = 0;
  {
    TOpenTransactionsDlg dialog;
    dialog.SetConnection(db);
    QElapsedTimer part;
    part.start();
    dialog.LoadTransactions(open);
    loadMs = milliseconds(part);
    dialog.resize(900, 500);
    dialog.show();
    dialog.grab();
    openMs = milliseconds(timer);
    part.restart();
    dialog.SelectAllOpen();
    selectMs = milliseconds(part);
    selected = int(dialog.GetSelectedIDs().count(QLatin1Char(','))) + 1;
    dialog.hide();
  }

  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("history of %d orders: first paint %.0f ms (goal < 200 ms); floor %.1f ms, ratio %.1f\n", rows,
              firstPaint, paintFloor, firstPaint / paintFloor);
  std::printf("search text, %d rows: %.1f ms; floor (the query through SQLite) %.1f ms, ratio %.2f (goal < 50 ms); "
              "the first search right after the first paint, waiting for the texts: %.1f ms\n",
              searched, searchMs, searchFloor, searchMs / searchFloor, firstSearchMs);
  std::printf("date range (two pickers), %d rows: %.1f ms; floor %.1f ms, ratio %.1f (goal < 50 ms)\n", ranged,
              rangeMs, rangeFloor, rangeMs / rangeFloor);
  std::printf("open orders, %d of %d selected: first paint %.0f ms (goal < 300 ms); of it loading and selecting %.0f ms, "
              "selecting alone %.0f ms\n",
              selected, orderCount, openMs, loadMs, selectMs);
  std::printf("peak memory %.0f MB (after inserting %.0f MB, after the history dialog %.0f MB), database file %.0f MB\n",
              double(usage.ru_maxrss) / 1024.0, double(insertUsage.ru_maxrss) / 1024.0,
              double(historyUsage.ru_maxrss) / 1024.0,
              double(QFileInfo(dir.filePath(QStringLiteral("eu.mdb"))).size()) / 1048576.0);
  FreePrimaryDatabase();
  SetPrimaryDatabaseOptions(nullptr);
  return firstPaint < 200 && searchMs < 50 && rangeMs < 50 && openMs < 300 ? 0 : 1;
}

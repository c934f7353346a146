// Program database speed: inserts 100,000 orders into table Transactions in
// one transaction (as the program writes them: one INSERT text per order with
// SQL literals), then counts and lists the open orders of one account.
// Goals: insert under 2 s, count and list under 100 ms.
//
//   cmake --build build --target bench_database && build/benchmarks/bench_database

#include "core/database/DbConnection.h"
#include "core/database/DbUtils.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Opens a new database in a temporary folder, adds the accounts, times one bulk insert, then times
// a count and a listing over seven rounds. Both queries use the same condition on account 2, so
// their row numbers can be checked against each other. The database is released before its options
// and the folder go out of scope. The exit code is 0 when both goals are met and the row numbers
// agree, else 1.
constexpr int kOrders = 100000;
constexpr int kAccounts = 4;

// Rows are converted into these values while the clock runs, so the listing's time covers more
// than stepping through the result.
struct OpenOrder {
  int id;
  QString recipient;
  QString iban;
  Currency amount;
  QDateTime executionDate;
};

double milliseconds(const QElapsedTimer& timer) { return timer.nsecsElapsed() / 1e6; }

void insertOrders(TVantoConnection* db) {
  TVantoTransaction transaction(*db);
  TVantoCommand command(db);
  for (int i = 0; i < kOrders; ++i) {
    const Currency amount = Currency::fromCents(100 + (i * 37) % 250000);
    const QString n = QString::number(i);
    QString text;
    text.reserve(512);
    text += QStringLiteral(
        "INSERT INTO [Transactions] (traRecipientName1, traIBAN, traBIC, traAmount, traCurrency, traPurpose1, "
        "traTransactionDate, traCreationDate, traTemplate, traOpenProcess, traAccountID, traCountryCode, traKind, "
        "traDirty) VALUES (");
    // The values follow the order of the column list. Each gets a trailing comma, which is why the
    // last column, traDirty, is added after the loop. Orders with i divisible by 3 are not open
    // and accounts go round by 1 + i % 4, so account 2 has the open orders where i % 12 is 1 or 5:
    // 16667 of the 100,000.
    for (const QString& value :
         {SQLString(QStringLiteral("Empfänger ") + n), SQLString(QStringLiteral("DE89370400440532013000")),
          SQLString(QStringLiteral("COBADEFFXXX")), SQLFloat(amount.toDouble()), SQLString(QStringLiteral("EUR")),
          SQLString(QStringLiteral("Rechnung ") + n), SQLDate(QDate(2024, 1, 1).addDays(i % 365)),
          SQLDate(QDate(2023, 12, 1)), QStringLiteral("0"), SQLBoolean(i % 3 != 0), QString::number(1 + i % kAccounts),
          QStringLiteral("1"), QStringLiteral("2")}) {
      text += value;
      text += QStringLiteral(", ");
    }
    text += QStringLiteral("0)");
    command.SetCommandText(text);
    command.Execute();
  }
  // The commit lies inside the timed part, so the insert figure includes making the rows
  // permanent.
  transaction.Commit();
}

std::vector<OpenOrder> listOpenOrders(TVantoConnection* db, int account) {
  std::vector<OpenOrder> orders;
  TVantoDataSet dataSet(db);
  dataSet.SetSQLText(QStringLiteral("SELECT traID, traRecipientName1, traIBAN, traAmount, traTransactionDate "
                                    "FROM [Transactions] WHERE traAccountID = %1 AND traOpenProcess <> 0 "
                                    "ORDER BY traID")
                         .arg(account));
  dataSet.Open();
  for (; !dataSet.Eof(); dataSet.Next()) {
    // The braces fill OpenOrder by position: the SELECT list, the field indexes and the struct's
    // members must change together.
    orders.push_back({dataSet.Fields(0).AsInteger(), dataSet.Fields(1).AsString(), dataSet.Fields(2).AsString(),
                      dataSet.Fields(3).AsCurrency(), dataSet.Fields(4).AsDateTime()});
  }
  return orders;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  TDatabaseOptions options;
  options.SetFilePath(dir.filePath(QStringLiteral("eu.mdb")));
  SetPrimaryDatabaseOptions(&options);
  TVantoConnection* db = GetPrimaryDatabase().GetConnection();
  // Orders name their account by number, 1 to 4, which relies on a new table numbering these rows
  // from 1.
  for (int i = 1; i <= kAccounts; ++i)
    ExecuteSQL(db, QStringLiteral("INSERT INTO [Accounts] (accName) VALUES (%1)")
                       .arg(SQLString(QStringLiteral("Konto %1").arg(i))));

  QElapsedTimer timer;
  timer.start();
  insertOrders(db);
  const double insertMs = milliseconds(timer);

  std::vector<double> countMs, listMs, bothMs;
  int count = 0;
  size_t listed = 0;
  for (int run = 0; run < 7; ++run) {
    timer.restart();
    count =
        GetRecordCount(db, QStringLiteral("Transactions"), QStringLiteral("traAccountID = 2 AND traOpenProcess <> 0"));
    countMs.push_back(milliseconds(timer));
    timer.restart();
    // The returned list is a temporary that is gone at the end of this line, so freeing it is
    // timed too.
    listed = listOpenOrders(db, 2).size();
    listMs.push_back(milliseconds(timer));
    // Added up per round, because the median of sums differs from the sum of medians: counts 1, 2,
    // 9 with lists 9, 1, 2 give 10, not 4.
    bothMs.push_back(countMs.back() + listMs.back());
  }
  const auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  std::printf("inserted %d orders in one transaction: %.0f ms (goal < 2000 ms)\n", kOrders, insertMs);
  std::printf(
      "open orders of one account: count %d in %.1f ms, list %zu rows in %.1f ms; together %.1f ms "
      "(median of 7; goal < 100 ms)\n",
      count, median(countMs), listed, median(listMs), median(bothMs));
  FreePrimaryDatabase();
  SetPrimaryDatabaseOptions(nullptr);
  // Compares the unrounded times: 2000.3 ms prints as 2000 and still misses the goal.
  const bool ok = insertMs < 2000 && median(bothMs) < 100 && count == int(listed);
  return ok ? 0 : 1;
}

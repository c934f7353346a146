// Saving speed of the transactions workspace, offscreen: one order saved with
// 10,000 open orders of the account in the sidebar, from the Save action to
// the next paint, the refilled list included.
// Goal: under 200 ms.
//
//   cmake --build build --target bench_workspacesave && QT_QPA_PLATFORM=offscreen build/benchmarks/bench_workspacesave

#include "app/DataMod.h"
#include "app/entry/BaseTraFrame.h"
#include "app/pages/ActionList.h"
#include "app/workspace/TransactionManagerU.h"
#include "common/controls/VantoListBox.h"
#include "core/data/AccountInfo.h"
#include "core/data/TransactionInfo.h"
#include "core/database/DbConnection.h"
#include "core/database/DbUtils.h"
#include "core/options/GOptions.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kOrders = 10000;
constexpr int kRounds = 9;

double milliseconds(const QElapsedTimer& timer) { return timer.nsecsElapsed() / 1e6; }

// The command text is set once and only the parameters change per row. All rows go in under one
// transaction that ends with a single Commit.
void insertOpenOrders(TVantoConnection* db, int accountId) {
  TVantoTransaction transaction(*db);
  TVantoCommand command(db);
  command.SetCommandText(QStringLiteral(
      "INSERT INTO Transactions (traRecipientName1, traIBAN, traBIC, traAmount, traCurrency, traPurpose1, "
      "traTransactionDate, traCreationDate, traTemplate, traOpenProcess, traAccountID, traCountryCode, traKind, "
      "traDirty) VALUES (?, 'DE89370400440532013000', 'COBADEFFXXX', ?, 'EUR', ?, '2024-01-02', '2024-01-02', 0, 1, "
      "?, 1, 2, ?)"));
  for (int i = 0; i < kOrders; ++i) {
    const QString n = QString::number(i);
    // The values follow the order of the question marks. Amounts climb by 37 cents and wrap: i =
    // 9999 gives 369963 % 250000 + 100 = 120063 cents. Every tenth row gets traDirty 1, so 1,000
    // rows do.
    command.SetParameters({QStringLiteral("Empfänger ") + n, Currency::fromCents(100 + (i * 37) % 250000).toDouble(),
                           QStringLiteral("Rechnung ") + n, accountId, i % 10 == 0 ? 1 : 0});
    command.Execute();
  }
  transaction.Commit();
}

}  // namespace

int main(int argc, char** argv) {
  // Settings and every other file of the program go to a temporary home.
  QTemporaryDir home;
  // Set before QApplication and the options exist, so that paths looked up later from these
  // variables lead to the temporary folder.
  for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
    qputenv(name, home.path().toLocal8Bit());
  QApplication app(argc, argv);
  TDataMod dataMod;
  GetGlobalOptions();
  TDatabaseOptions options;
  options.SetFilePath(home.filePath(QStringLiteral("eu.mdb")));
  // The file path must be in place before GetPrimaryDatabase is first asked for a connection.
  SetPrimaryDatabaseOptions(&options);
  TVantoConnection* db = GetPrimaryDatabase().GetConnection();
  int accountId = 0;
  {
    TAccountData account;
    account.SetName(QStringLiteral("Konto"));
    account.Save();
    accountId = account.ID();
  }
  insertOpenOrders(db, accountId);
  CurrentAccount().Load(accountId);

  std::vector<double> saves;
  int rows = 0;
  {
    // The inner block destroys the workspace before the current account and the database are freed
    // below.
    TTransactionMgr workspace;
    workspace.resize(1100, 700);
    workspace.show();
    workspace.ShowFrame();
    // A first paint outside the clock keeps one-time rendering costs out of round 0.
    workspace.grab();
    QAction* save = workspace.findChild<QAction*>(QStringLiteral("SaveCurrentTransactionAction"));
    for (int round = 0; round < kRounds; ++round) {
      // Each round needs a new text and the modified mark, so that there is something to save.
      workspace.Transaction().traPurpose2 = QStringLiteral("Runde %1").arg(round);
      workspace.Transaction().SetModified(true);
      workspace.LoadData();
      // A disabled QAction ignores trigger(), so the enabled state is refreshed first, still
      // outside the measured time.
      workspace.Actions()->UpdateActions();
      QElapsedTimer timer;
      timer.start();
      save->trigger();
      // No event loop runs here; grab() renders the widget at once, which puts the paint inside
      // the measured time.
      workspace.grab();
      saves.push_back(milliseconds(timer));
    }
    // Counted from the list itself, so the report shows what the sidebar really held.
    rows = workspace.findChild<TVantoListBox*>(QStringLiteral("TransactionsList"))->count();
    workspace.hide();
  }
  std::sort(saves.begin(), saves.end());
  // With nine sorted times this is index 4, the middle one.
  const double median = saves[saves.size() / 2];
  std::printf("saving one order with %d open orders in the sidebar: median %.0f ms, slowest %.0f ms of %d "
              "(goal < 200 ms)\n",
              rows, median, saves.back(), kRounds);
  FreeCurrentAccount();
  FreePrimaryDatabase();
  // The address handed over earlier belongs to a local variable, so it is withdrawn before main
  // returns.
  SetPrimaryDatabaseOptions(nullptr);
  // The median alone decides the exit status; one slow round does not fail the run.
  return median < 200 ? 0 : 1;
}

// Start-up time of the real program: 10,000 open SEPA orders of the current
// account, the program started seven times with the transactions workspace
// as the initial page, then seven times with the accounts page. Each run
// ends after the main window's first paint (ZAHLORA_STARTUP_PROBE), writing
// its phase times to standard error; the benchmark takes the time from the
// process's start to that line and reports the median and the phases of the
// median run. Goal: under 1 s with the workspace.
//
//   cmake --build build --target bench_startup zahlora && build/benchmarks/bench_startup

#include "core/data/AccountInfo.h"
#include "core/data/TransactionType.h"
#include "core/database/DbConnection.h"
#include "core/database/DbUtils.h"
#include "core/options/GOptions.h"
#include "platform/ProgramInfo.h"
#include "support/IsolatedHome.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kOrders = 10000;
constexpr int kRuns = 7;

void isolateHome(const QString& root) {
  IsolateHome(root);
  qputenv("TMPDIR", (root + QStringLiteral("/tmp")).toLocal8Bit());
  QDir().mkpath(root + QStringLiteral("/tmp"));
}

// The account "Haupt" with its open SEPA orders, as the current account.
void seed() {
  TVantoConnection* db = GetPrimaryDatabase().GetConnection();
  TAccountData account;
  account.SetName(QStringLiteral("Haupt"));
  account.Save();
  TVantoTransaction transaction(*db);
  TVantoCommand command(db);
  command.SetCommandText(QStringLiteral(
      "INSERT INTO Transactions (traRecipientName1, traIBAN, traBIC, traAmount, traCurrency, traPurpose1, "
      "traTransactionDate, traCreationDate, traTemplate, traOpenProcess, traAccountID, traCountryCode, traKind, "
      "traDirty) VALUES (?, 'DE89370400440532013000', 'COBADEFFXXX', ?, 'EUR', ?, ?, ?, 0, 1, ?, 1, ?, 0)"));
  const QString day = QDate(2026, 12, 1).toString(Qt::ISODate);
  for (int i = 0; i < kOrders; ++i) {
    const QString n = QString::number(i);
    command.SetParameters({QStringLiteral("Empfänger ") + n, Currency::fromCents(100 + (i * 37) % 250000).toDouble(),
                           QStringLiteral("Rechnung ") + n, day, day, account.ID(), int(traSepa)});
    command.Execute();
  }
  transaction.Commit();
  GetGlobalOptions().SetLastAccount(account.ID());
}

void setInitialFrame(int frame) {
  GetGlobalOptions().SetInitialFrame(frame);
  FreeGlobalOptions();  // saves
}

struct Run {
  double ms = 0;
  QString phases;
};

Run startOnce() {
  QProcess program;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("ZAHLORA_STARTUP_PROBE"), QStringLiteral("1"));
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  program.setProcessEnvironment(environment);
  program.setReadChannel(QProcess::StandardError);
  QElapsedTimer timer;
  timer.start();
  program.start(QStringLiteral(ZAHLORA_EXECUTABLE), {});
  Run run;
  QByteArray error;
  for (;;) {
    const bool more = program.waitForReadyRead(30000);
    error += program.readAllStandardError();
    const qsizetype at = error.indexOf("startup probe: ");
    const qsizetype end = at >= 0 ? error.indexOf('\n', at) : -1;
    if (end > at) {
      run.ms = timer.nsecsElapsed() / 1e6;
      run.phases = QString::fromLocal8Bit(error.mid(at, end - at));
      break;
    }
    if (!more || timer.elapsed() > 60000) break;
  }
  if (!program.waitForFinished(30000)) program.kill();
  if (run.phases.isEmpty()) {
    std::fprintf(stderr, "no probe line; status %d, standard error:\n%s\n", program.exitCode(), error.constData());
  }
  return run;
}

void measure(const char* title) {
  std::vector<Run> runs;
  for (int i = 0; i < kRuns; ++i) runs.push_back(startOnce());
  std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.ms < b.ms; });
  const Run& median = runs[runs.size() / 2];
  std::printf("%s: median %.0f ms (fastest %.0f, slowest %.0f)\n  %s\n", title, median.ms, runs.front().ms,
              runs.back().ms, median.phases.toLocal8Bit().constData());
}

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir root;
  isolateHome(root.path());
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setApplicationName(platform::applicationTitle());
  QApplication::setOrganizationName(platform::programVersionInfo().companyName);
  GetGlobalOptions();
  seed();
  setInitialFrame(1);
  FreeCurrentAccount();
  FinalizeDbConnection();
  measure("workspace (InitialFrame 1)");
  setInitialFrame(0);
  measure("accounts page (InitialFrame 0)");
  return 0;
}

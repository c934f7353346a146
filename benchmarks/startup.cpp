// Start-up time of the real program: 10,000 open SEPA orders of the current
// account, the program started seven times with the transactions workspace
// as the initial page, then seven times with the accounts page. Each run
// ends after the main window's first paint (ZAHLORA_STARTUP_PROBE), writing
// its phase times to standard error; the benchmark takes the time from the
// process's start to that line and reports the median and the phases of the
// median run. Beside it the floor: this benchmark started again as a bare
// window of the same libraries (process start, library loading, one paint),
// and the ratio. Goal: under 0.4 s with the workspace. "--orders N" seeds N
// open orders instead, "--processed M" adds M processed ones before them
// (990000 for the scale check: a million orders, ten thousand open).
// Last, the open orders written by "/WRITESEPA folder", the whole process
// from its start to its end (median of three, the orders opened again after
// each), beside the floor of writing and syncing the file it wrote. Goal:
// within five times the floor.
//
//   cmake --build build --target bench_startup zahlora && build/benchmarks/bench_startup

#include "core/data/AccountInfo.h"
#include "core/data/TransactionType.h"
#include "core/database/DbConnection.h"
#include "core/database/DbUtils.h"
#include "core/options/GOptions.h"
#include "platform/ProgramInfo.h"
#include "support/IsolatedHome.h"

#include "BenchFloor.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

int orderCount = 10000;
int processedCount = 0;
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
  // A sender a SEPA file can be written for.
  account.SetClientName1(QStringLiteral("Müller & Söhne GmbH"));
  account.SetAddress2(QStringLiteral("40212 Düsseldorf"));
  account.SetAccountNo(QStringLiteral("0532013000"));
  account.SetBankNo(QStringLiteral("37040044"));
  account.SetBIC(QStringLiteral("COBADEFFXXX"));
  account.SetCurrency(QStringLiteral("EUR"));
  account.Save();
  TVantoTransaction transaction(*db);
  TVantoCommand command(db);
  command.SetCommandText(QStringLiteral(
      "INSERT INTO Transactions (traRecipientName1, traIBAN, traBIC, traAmount, traCurrency, traPurpose1, "
      "traTransactionDate, traCreationDate, traTemplate, traOpenProcess, traOpenProcessDate, traAccountID, "
      "traCountryCode, traKind, traDirty) VALUES (?, 'DE89370400440532013000', 'COBADEFFXXX', ?, 'EUR', ?, ?, ?, 0, "
      "?, ?, ?, 1, ?, 0)"));
  const QString day = QDate(2026, 12, 1).toString(Qt::ISODate);
  // The processed ones first, as a long history leaves them.
  for (int i = 0; i < processedCount + orderCount; ++i) {
    const QString n = QString::number(i);
    const bool open = i >= processedCount;
    command.SetParameters({QStringLiteral("Empfänger ") + n, Currency::fromCents(100 + (i * 37) % 250000).toDouble(),
                           QStringLiteral("Rechnung ") + n, day, day, open ? 1 : 0, open ? QVariant() : QVariant(day),
                           account.ID(), int(traSepa)});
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

Run startOnce(const QString& program, const QStringList& arguments) {
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("ZAHLORA_STARTUP_PROBE"), QStringLiteral("1"));
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  process.setProcessEnvironment(environment);
  process.setReadChannel(QProcess::StandardError);
  QElapsedTimer timer;
  timer.start();
  process.start(program, arguments);
  Run run;
  QByteArray error;
  for (;;) {
    const bool more = process.waitForReadyRead(30000);
    error += process.readAllStandardError();
    const qsizetype at = error.indexOf("startup probe: ");
    const qsizetype end = at >= 0 ? error.indexOf('\n', at) : -1;
    if (end > at) {
      run.ms = timer.nsecsElapsed() / 1e6;
      run.phases = QString::fromLocal8Bit(error.mid(at, end - at));
      break;
    }
    if (!more || timer.elapsed() > 60000) break;
  }
  if (!process.waitForFinished(30000)) process.kill();
  if (run.phases.isEmpty()) {
    std::fprintf(stderr, "no probe line; status %d, standard error:\n%s\n", process.exitCode(), error.constData());
  }
  return run;
}

Run medianRun(const QString& program, const QStringList& arguments) {
  std::vector<Run> runs;
  for (int i = 0; i < kRuns; ++i) runs.push_back(startOnce(program, arguments));
  std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.ms < b.ms; });
  Run median = runs[runs.size() / 2];
  median.phases = QStringLiteral("(fastest %1, slowest %2)\n  ")
                      .arg(runs.front().ms, 0, 'f', 0)
                      .arg(runs.back().ms, 0, 'f', 0) +
                  median.phases;
  return median;
}

void measure(const char* title, double floor) {
  const Run median = medianRun(QStringLiteral(ZAHLORA_EXECUTABLE), {});
  std::printf("%s: median %.0f ms %s; floor %.0f ms, ratio %.1f\n", title, median.ms,
              median.phases.toLocal8Bit().constData(), floor, median.ms / floor);
}

// The floor: a window of the same libraries, painted once.
int bareWindow(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.resize(1000, 700);
  window.show();
  window.grab();
  std::fprintf(stderr, "startup probe: bare window\n");
  return 0;
}

// The open orders written into a new folder by the program's command line,
// then opened again; the process's time and the file it wrote (left there).
double writeSepaOnce(const QString& folder, QString& file) {
  QDir(folder).removeRecursively();
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  process.setProcessEnvironment(environment);
  QElapsedTimer timer;
  timer.start();
  process.start(QStringLiteral(ZAHLORA_EXECUTABLE), {QStringLiteral("/WRITESEPA"), folder});
  const bool finished = process.waitForFinished(600000);
  const double ms = timer.nsecsElapsed() / 1e6;
  const QStringList written = QDir(folder).entryList(QDir::Files);
  file = written.isEmpty() ? QString() : QDir(folder).filePath(written.first());
  if (!finished || process.exitCode() != 0 || file.isEmpty()) {
    std::fprintf(stderr, "/WRITESEPA failed (status %d): %s%s\n", process.exitCode(),
                 process.readAllStandardOutput().constData(), process.readAllStandardError().constData());
    return -1;
  }
  ExecuteSQL(GetPrimaryDatabase().GetConnection(),
             QStringLiteral("UPDATE Transactions SET traOpenProcess = 1, traOpenProcessDate = NULL WHERE traID > %1")
                 .arg(processedCount));
  FinalizeDbConnection();
  return ms;
}

void measureWriteSepa(const QString& root) {
  const QString folder = root + QStringLiteral("/written");
  std::vector<double> times;
  QString file;
  for (int run = 0; run < 3; ++run) {
    const double ms = writeSepaOnce(folder, file);
    if (ms < 0) return;
    times.push_back(ms);
  }
  const double floor = bench::floorMsOf(file, 3);
  const double median = bench::median(times);
  std::printf("/WRITESEPA of %d open orders, the whole process: median %.0f ms; floor %.0f ms (write+fsync of the "
              "file's %.1f MB), ratio %.1f (goal <= 5)\n",
              orderCount, median, floor, QFileInfo(file).size() / 1048576.0, median / floor);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && qstrcmp(argv[1], "--bare-window") == 0) return bareWindow(argc, argv);
  for (int i = 1; i + 1 < argc; ++i)
    if (qstrcmp(argv[i], "--orders") == 0) orderCount = QByteArray(argv[i + 1]).toInt();
    else if (qstrcmp(argv[i], "--processed") == 0) processedCount = QByteArray(argv[i + 1]).toInt();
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
  const double floor = medianRun(QApplication::applicationFilePath(), {QStringLiteral("--bare-window")}).ms;
  std::printf("%d open orders, %d processed\n", orderCount, processedCount);
  measure("workspace (InitialFrame 1)", floor);
  setInitialFrame(0);
  measure("accounts page (InitialFrame 0)", floor);
  measureWriteSepa(root.path());
  return 0;
}

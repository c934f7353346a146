// Import speed: rows of a CSV file (100,000, or the number --rows gives:
// name, IBAN in groups of four, amount with a decimal comma, date, purpose)
// imported as SEPA orders with the stored choices, without the wizard:
// reading, converting, validating and storing every order, end to end, into
// a new database each run. The figure is the median of --runs imports (3
// unless given) and stands beside its floor: writing and syncing the
// database's bytes in the same folder. Goal: 100,000 rows within 0.8 s on an
// 8-core machine; peak memory within the database's size plus 50 MB, and the
// time per row the same at 1,000,000 rows. The file is read on a thread of
// its own, its rows are converted on one worker thread per processor but one,
// and the import's thread stores them in the file's order.
//
//   cmake --build build --target bench_import && build/benchmarks/bench_import [--rows N] [--runs N]

#include "core/data/TransactionInfo.h"
#include "core/database/DbConnection.h"
#include "core/database/DbUtils.h"
#include "core/import/VantoDataSetImport.h"
#include "platform/ProgramInfo.h"
#include "platform/Registry.h"

#include "BenchFloor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

constexpr int kDefaultRows = 100000;

// Valid German IBANs, written in groups of four as people type them.
QString groupedIban(int i) {
  const QString bban = QStringLiteral("37040044") + QStringLiteral("%1").arg(i, 10, 10, QLatin1Char('0'));
  // Check digits of DE + BBAN: 98 - (BBAN + "131400") mod 97.
  int remainder = 0;
  for (const QChar c : bban + QStringLiteral("131400")) remainder = (remainder * 10 + c.digitValue()) % 97;
  const QString iban = QStringLiteral("DE%1").arg(98 - remainder, 2, 10, QLatin1Char('0')) + bban;
  QString grouped;
  for (int p = 0; p < iban.size(); p += 4) grouped += (p ? QStringLiteral(" ") : QString()) + iban.mid(p, 4);
  return grouped;
}

void writeCsv(const QString& path, int rows) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return;
  QByteArray text = "Empfänger;IBAN;Betrag;Datum;Verwendungszweck\n";
  for (int i = 0; i < rows; ++i) {
    text += QStringLiteral("Empfänger %1;%2;%3,%4;%5.%6.2024;Rechnung %1\n")
                .arg(i)
                .arg(groupedIban(i))
                .arg(1 + i % 5000)
                .arg(i % 100, 2, 10, QLatin1Char('0'))
                .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                .toUtf8();
  }
  file.write(text);
}

void storeChoices(const QString& csv) {
  const QString key = platform::programRegistryKey() + QStringLiteral("\\SepaOptions\\Import");
  platform::RegistryBatch batch;
  const auto dword = [&](const char* name, int value) {
    batch.setValue(key, QLatin1String(name), platform::RegValue::dword(quint32(value)));
  };
  dword("IgnoreLines", 1);
  dword("Delimiter", 0);
  batch.setValue(key, QStringLiteral("Path"), platform::RegValue::string(csv));
  // Name, IBAN, amount, date, purpose.
  dword("Col0", 1);
  dword("Col5", 2);
  dword("Col7", 3);
  dword("Col12", 4);
  dword("Col8", 5);
  platform::Registry::apply(platform::RegRoot::CurrentUser, batch);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  const int rows = bench::intArgument(argc, argv, "--rows", kDefaultRows);
  const int runs = std::max(1, bench::intArgument(argc, argv, "--runs", 3));
  QTemporaryDir dir;
  platform::Registry::setRootDirectories(dir.filePath(QStringLiteral("hkcu")), dir.filePath(QStringLiteral("hklm")));
  const QString csv = dir.filePath(QStringLiteral("orders.csv"));
  writeCsv(csv, rows);
  storeChoices(csv);

  std::vector<double> times, cpuTimes;
  qint64 peak = 0;
  bool ok = true;
  int stored = 0, valid = 0;
  QString database;
  for (int run = 0; run < runs; ++run) {
    // Each run into a database of its own.
    database = dir.filePath(QStringLiteral("eu%1.mdb").arg(run));
    TDatabaseOptions options;
    options.SetFilePath(database);
    SetPrimaryDatabaseOptions(&options);
    TVantoConnection* db = GetPrimaryDatabase().GetConnection();
    ExecuteSQL(db, QStringLiteral("INSERT INTO [Accounts] (accName) VALUES ('Konto')"));
    const int account = QueryInteger(db, QStringLiteral("SELECT MIN(accID) FROM Accounts"), 0);

    bench::resetPeak();
    const qint64 before = bench::statusBytes("VmRSS");
    QElapsedTimer timer;
    const double cpuStart = bench::cpuMilliseconds();
    timer.start();
    TTransactionData runner;
    runner.SetAccountID(account);
    const TImportResult result = runner.ImportDialog(traSepa, QString(), true);
    times.push_back(timer.nsecsElapsed() / 1e6);
    // The processor time as well: on a shared machine the wall clock also counts the waiting.
    cpuTimes.push_back(bench::cpuMilliseconds() - cpuStart);
    peak = std::max(peak, bench::statusBytes("VmHWM") - before);

    stored = GetRecordCount(db, QStringLiteral("Transactions"), QString());
    valid = GetRecordCount(db, QStringLiteral("Transactions"), QStringLiteral("traDirty = 0"));
    ok = ok && result == TImportResult::Done && stored == rows;
    FreePrimaryDatabase();
    SetPrimaryDatabaseOptions(nullptr);
  }
  const double ms = bench::median(times);
  const qint64 size = QFileInfo(database).size();
  const double floorMs = bench::floorMsOf(database, runs);
  const qint64 allowed = size + 50LL * 1024 * 1024;
  std::printf("imported %d CSV rows as SEPA orders on %u processors: %.0f ms end to end (median of %d; processor time %.0f ms; "
              "%.2f us per row), floor %.0f ms (write+fsync of the database's %.1f MB), %.1fx the floor; %d "
              "orders stored, %d of them valid (goal < 800 ms for 100,000 rows); peak memory +%.1f MB (goal < "
              "%.1f MB)\n",
              rows, std::thread::hardware_concurrency(), ms, int(times.size()), bench::median(cpuTimes), ms * 1000.0 / rows, floorMs,
              size / 1048576.0, floorMs > 0 ? ms / floorMs : 0, stored, valid, peak / 1048576.0,
              allowed / 1048576.0);
  platform::Registry::setRootDirectories({}, {});
  return ok && ms * kDefaultRows / rows < 800 && peak < allowed ? 0 : 1;
}

// Compaction at database open: the program database with 100,000 orders
// compacted as every open does it (check, backup, VACUUM INTO, rename), five
// times; the median with its steps. Beside it the floor: writing and syncing
// the file's bytes once in the same folder, and the ratio. "--orders N" takes
// N orders (1000000 for the scale check).
//
//   cmake --build build --target bench_compaction && build/benchmarks/bench_compaction

#include "core/database/DbConnection.h"
#include "core/database/DbUtils.h"
#include "core/database/VantoDBUtils.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Fills a fresh database in a temporary folder, closes it, then compacts that same file again and
// again while a hook splits the time into steps. Later rounds therefore start from a file already
// compacted once. The floor is measured last, so it writes as many bytes as the compacted file
// holds. orderCount has to be set from the arguments before fillDatabase reads it, and the exit
// code does not depend on the figures.
int orderCount = 100000;
// Odd, so that medianOf finds a true middle: five values give index 5 / 2 = 2, the third smallest.
constexpr int kRepeats = 5;

double elapsedMs(const QElapsedTimer& timer) { return timer.nsecsElapsed() / 1e6; }

// Sorts its own copy, which leaves the caller's list in run order. The list must not be empty, as
// even index 0 would not exist then.
double medianOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void fillDatabase(const QString& file) {
  TDatabaseOptions options;
  options.SetFilePath(file);
  SetPrimaryDatabaseOptions(&options);
  TVantoConnection* db = GetPrimaryDatabase().GetConnection();
  ExecuteSQL(db, QStringLiteral("INSERT INTO Accounts (accName) VALUES ('Konto')"));
  {
    // The inner block ends the command and the transaction before FreePrimaryDatabase takes away
    // the connection they use.
    TVantoTransaction transaction(*db);
    TVantoCommand command(db);
    command.SetCommandText(QStringLiteral(
        "INSERT INTO Transactions (traRecipientName1, traIBAN, traBIC, traAmount, traCurrency, traPurpose1, "
        "traTransactionDate, traCreationDate, traTemplate, traOpenProcess, traAccountID, traCountryCode, traKind, "
        "traDirty) VALUES (?, 'DE89370400440532013000', 'COBADEFFXXX', ?, 'EUR', ?, '2024-01-01', '2024-01-01', 0, 1, "
        "1, 1, 2, 0)"));
    for (int i = 0; i < orderCount; ++i) {
      const QString n = QString::number(i);
      // Amounts run from 1.00 to 2500.99: order 6757 gives 250009 % 250000 = 9, so 109 cents.
      command.SetParameters({QStringLiteral("Empfänger ") + n, Currency::fromCents(100 + (i * 37) % 250000).toDouble(),
                             QStringLiteral("Rechnung ") + n});
      command.Execute();
    }
    transaction.Commit();
  }
  FreePrimaryDatabase();
  // The options are a local passed by address, so the pointer is cleared before they go out of
  // scope.
  SetPrimaryDatabaseOptions(nullptr);
}

// Writing the same number of bytes into a new file beside it, synced.
double floorMs(const QString& file) {
  const QByteArray bytes(QFileInfo(file).size(), 'x');
  const QString target = file + QStringLiteral(".floor");
  std::vector<double> runs;
  for (int run = 0; run < kRepeats; ++run) {
    QElapsedTimer timer;
    timer.start();
    const int fd = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    qint64 done = 0;
    while (fd >= 0 && done < bytes.size()) {
      // A write may take fewer bytes than asked; the loop goes on from where it stopped until the
      // whole size is done.
      const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
      if (n <= 0) break;
      done += n;
    }
    if (fd >= 0) {
      ::fsync(fd);
      ::close(fd);
    }
    // Read before the file is removed, so that deleting it does not count towards the floor.
    runs.push_back(elapsedMs(timer));
    QFile::remove(target);
  }
  return medianOf(runs);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList arguments = QCoreApplication::arguments();
  if (const qsizetype at = arguments.indexOf(QStringLiteral("--orders")); at >= 0 && at + 1 < arguments.size())
    orderCount = arguments.at(at + 1).toInt();
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("eu.mdb"));
  fillDatabase(file);

  std::vector<double> totals, backups, copies, renames;
  for (int run = 0; run < kRepeats; ++run) {
    QElapsedTimer timer;
    QElapsedTimer step;
    double backup = 0, copy = 0, rename = 0;
    // Each call measures the time since the previous one: steps reached at 40, 100 and 101 ms give
    // 40, 60 and 1. The lambda refers to this round's locals, so it is set anew in each round; a
    // step that is not reached stays 0.
    TMDBUtils::SetCompactStepHook([&](TMDBUtils::CompactStep reached) {
      const double ms = elapsedMs(step);
      step.restart();
      switch (reached) {
        case TMDBUtils::CompactStep::BackupWritten: backup = ms; break;
        case TMDBUtils::CompactStep::CompactedCopyWritten: copy = ms; break;
        case TMDBUtils::CompactStep::Replaced: rename = ms; break;
      }
    });
    timer.start();
    step.start();
    TMDBUtils::CompactMDBFile(file, true, QString());
    totals.push_back(elapsedMs(timer));
    backups.push_back(backup);
    copies.push_back(copy);
    renames.push_back(rename);
  }
  // The last lambda still refers to variables of the finished round, so it must not stay
  // installed.
  TMDBUtils::SetCompactStepHook(nullptr);
  const double floor = floorMs(file);
  const double total = medianOf(totals);
  std::printf("compaction of %d orders (%.0f MB): median %.0f ms; check and backup %.0f ms, compacted copy %.0f ms, "
              "rename %.1f ms; floor %.0f ms, ratio %.1f\n",
              orderCount, double(QFileInfo(file).size()) / 1048576.0, total, medianOf(backups), medianOf(copies),
              medianOf(renames), floor, total / floor);
  return 0;
}

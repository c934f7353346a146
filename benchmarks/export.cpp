// Payment-file export speed: open orders of one account (100,000, or the
// number --orders gives), exported end to end from the program database to a
// DTAUS, a DTAZV and a SEPA file (read the orders, check, build, write; no
// cover sheets). Each figure is the median of --runs exports (3 unless given),
// beside the first of them, which also pays for the memory and threads the
// process had not used yet, and beside its floor: writing and syncing the
// same bytes in the same folder. Goals: DTAUS and DTAZV within twice the
// floor, SEPA within three times; peak memory of each export within the
// file's size plus 50 MB, at 100,000 orders as at 1,000,000, where the time
// per order stays as it is.
//
//   cmake --build build --target bench_export && build/benchmarks/bench_export [DTAUS|DTAZV|SEPA] [--orders N] [--runs N]

#include "common/controls/ProgressIndicator.h"
#include "core/data/AccountInfo.h"
#include "core/data/OrderClaim.h"
#include "core/data/TransactionInfo.h"
#include "core/database/DbConnection.h"
#include "core/database/DbUtils.h"
#include "core/iban/IbanBicLib.h"
#include "core/options/GOptions.h"

#include "BenchFloor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kDefaultOrders = 100000;

int addSender() {
  TAccountData account;
  account.SetName(QStringLiteral("Hauptkonto"));
  account.SetClientName1(QStringLiteral("Müller & Söhne GmbH"));
  account.SetAddress1(QStringLiteral("Königsallee 12"));
  account.SetAddress2(QStringLiteral("40212 Düsseldorf"));
  account.SetAccountNo(QStringLiteral("0532013000"));
  account.SetBankNo(QStringLiteral("37040044"));
  account.SetBIC(QStringLiteral("COBADEFFXXX"));
  account.SetCurrency(QStringLiteral("EUR"));
  account.Save();
  return account.ID();
}

// `orders` open orders of the kind, inserted as the bench_database benchmark does.
QStringList insertOrders(TVantoConnection* db, int account, TTransactionType kind, int orders) {
  const QString iban = kind == traEuStd ? QStringLiteral("FR1420041010050500013M02606")
                                        : GenerateIBAN(QStringLiteral("DE"), QStringLiteral("37040044"),
                                                       QStringLiteral("0532013000"), QString());
  const QString bic = kind == traDTA ? QStringLiteral("///37040044") : QStringLiteral("COBADEFFXXX");
  const int country = kind == traEuStd ? 2 : 1;
  TVantoTransaction transaction(*db);
  TVantoCommand command(db);
  for (int i = 0; i < orders; ++i) {
    const QString n = QString::number(i);
    QString text = QStringLiteral(
        "INSERT INTO [Transactions] (traKind, traExtendedType, traRecipientName1, traAddress2, traIBAN, traBIC, "
        "traAmount, traCurrency, traPurpose1, traTransactionDate, traCreationDate, traTemplate, traOpenProcess, "
        "traAccountID, traCountryCode, traDirty) VALUES (");
    for (const QString& value :
         {QString::number(int(kind)), SQLString(QStringLiteral("51000")), SQLString(QStringLiteral("Empfänger ") + n),
          SQLString(QStringLiteral("Paris")), SQLString(iban), SQLString(bic),
          SQLFloat(Currency::fromCents(100 + (i * 37) % 250000).toDouble()), SQLString(QStringLiteral("EUR")),
          SQLString(QStringLiteral("Rechnung ") + n + QStringLiteral(" vom 01.03.2024, Kunde 4711")),
          SQLDate(QDate(2024, 3, 20)), SQLDate(QDate(2024, 3, 1)), QStringLiteral("0"), QStringLiteral("1"),
          QString::number(account), QString::number(country)}) {
      text += value;
      text += QStringLiteral(", ");
    }
    text += QStringLiteral("0)");
    command.SetCommandText(text);
    command.Execute();
  }
  transaction.Commit();
  TTransactionData context;
  context.SetAccountID(account);
  return context.GetOpenTransactions(kind).split(QLatin1Char(','));
}

struct Format {
  const char* name;
  TTransactionType kind;
  double goalRatio;  // of the floor
  bool (TTransactionData::*write)(const QString&, QStringList&, QString&, int);
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  QTemporaryDir dir;
  // The program's settings (the DTAZV file number) and banking files stay in here.
  qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toLocal8Bit());
  qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toLocal8Bit());
  GetGlobalOptions().Database()->SetFilePath(dir.filePath(QStringLiteral("eu.mdb")));
  SetProgressIndicatorFactory([] { return std::make_unique<NullProgressIndicator>(); });
  TVantoConnection* db = GetPrimaryDatabase().GetConnection();
  const int account = addSender();

  const Format formats[] = {
      {"DTAUS", traDTA, 2, &TTransactionData::WriteDTAFile},
      {"DTAZV", traEuStd, 2, &TTransactionData::WriteDTAZVFile},
      {"SEPA", traSepa, 3, &TTransactionData::WriteSepaFile},
  };
  bool ok = true;
  // A first argument that is no option names the one format to run (for a profiler).
  const QString only = argc > 1 && argv[1][0] != '-' ? QString::fromLocal8Bit(argv[1]) : QString();
  const int orders = bench::intArgument(argc, argv, "--orders", kDefaultOrders);
  const int runs = std::max(1, bench::intArgument(argc, argv, "--runs", 3));
  for (const Format& format : formats) {
    if (!only.isEmpty() && only.compare(QLatin1String(format.name), Qt::CaseInsensitive) != 0) continue;
    const QStringList ids = insertOrders(db, account, format.kind, orders);
    const QString file = dir.filePath(QString::fromLatin1(format.name) + QStringLiteral(".out"));
    std::vector<double> times, cpuTimes, systemTimes, ownThreadTimes;
    qint64 peak = 0;
    bool written = true;
    QString message;
    for (int run = 0; run < runs && written; ++run) {
      QFile::remove(file);
      QStringList listed = ids;
      // As the program exports: under the claim, the file recorded before it
      // takes its name (the orders are not marked, so the next run finds the
      // file gone and drops the record).
      TOrderClaim claim;
      TTransactionData context;
      context.SetAccountID(account);
      context.SetPaymentFileRecorder(claim.Recorder());
      bench::resetPeak();
      const qint64 before = bench::statusBytes("VmRSS");
      QElapsedTimer timer;
      const double cpuBefore = bench::cpuMilliseconds();
      const double ownThreadBefore = bench::threadCpuMilliseconds();
      const bench::ProcessorSplit splitBefore = bench::processorSplit();
      timer.start();
      written = (context.*format.write)(file, listed, message, 0);
      times.push_back(timer.nsecsElapsed() / 1e6);
      cpuTimes.push_back(bench::cpuMilliseconds() - cpuBefore);
      ownThreadTimes.push_back(bench::threadCpuMilliseconds() - ownThreadBefore);
      systemTimes.push_back(bench::processorSplit().systemMs - splitBefore.systemMs);
      peak = std::max(peak, bench::statusBytes("VmHWM") - before);
      written = written && listed.size() == ids.size();
    }
    const double ms = bench::median(times);
    const qint64 size = QFileInfo(file).size();
    const double floorMs = bench::floorMsOf(file, runs);
    const double ratio = floorMs > 0 ? ms / floorMs : 0;
    const qint64 allowed = size + 50LL * 1024 * 1024;
    std::printf(
        "%-5s %d orders: %.0f ms (median of %d, the first %.0f ms; processor time %.0f ms, %.0f ms of it in the "
        "kernel, %.0f ms in the exporting thread; %.2f us per order), floor %.0f ms "
        "(write+fsync of the file's %.1f MB), %.1fx the floor (goal <= %.0fx); peak memory +%.1f MB "
        "(goal < %.1f MB)%s\n",
        format.name, int(ids.size()), ms, int(times.size()), times.front(), bench::median(cpuTimes),
        bench::median(systemTimes), bench::median(ownThreadTimes), ms * 1000.0 / ids.size(),
        floorMs, size / 1048576.0, ratio, format.goalRatio, peak / 1048576.0, allowed / 1048576.0,
        written ? "" : " FAILED");
    if (!written) std::printf("  %s\n", qPrintable(message));
    // Where the time goes: the one pass that reads the orders, alone.
    const double readBefore = bench::cpuMilliseconds();
    qint64 readRows = 0;
    TTransactionData::ForEachTransaction(ids, [&](TTransactionData&) { ++readRows; });
    std::printf("      reading the %lld orders alone: processor time %.0f ms\n", readRows,
                bench::cpuMilliseconds() - readBefore);
    QFile::remove(file);
    ok = ok && written && ids.size() == orders && ratio <= format.goalRatio && peak < allowed;
  }
  SetProgressIndicatorFactory(nullptr);
  FreePrimaryDatabase();
  FreeGlobalOptions();
  return ok ? 0 : 1;
}

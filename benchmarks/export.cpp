// Payment-file export speed: 100,000 open orders of one account, exported end
// to end from the program database to a DTAUS, a DTAZV and a SEPA file (read
// the orders, check, build, write; no cover sheets).
// Goals on an 8-core machine: DTAUS under 0.5 s, DTAZV under 0.7 s, SEPA under
// 1.5 s; peak memory of each export within the file's size plus 50 MB.
//
//   cmake --build build --target bench_export && build/benchmarks/bench_export [DTAUS|DTAZV|SEPA]

#include "common/controls/ProgressIndicator.h"
#include "core/data/AccountInfo.h"
#include "core/data/TransactionInfo.h"
#include "core/database/DbConnection.h"
#include "core/database/DbUtils.h"
#include "core/iban/IbanBicLib.h"
#include "core/options/GOptions.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>

namespace {

constexpr int kOrders = 100000;

// A line "<key>: <n> kB" of /proc/self/status, in bytes.
qint64 statusBytes(const char* key) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  const QByteArray prefix = QByteArray(key) + ':';
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith(prefix)) return line.mid(prefix.size()).trimmed().split(' ').front().toLongLong() * 1024;
  }
  return -1;
}

// Processor time of the process; on a busy machine it tells what the wall
// clock cannot.
double cpuMilliseconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Starts a new peak of the resident set (Linux 4.0 and later).
void resetPeak() {
  QFile clear(QStringLiteral("/proc/self/clear_refs"));
  if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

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

// kOrders open orders of the kind, inserted as the bench_database benchmark does.
QStringList insertOrders(TVantoConnection* db, int account, TTransactionType kind) {
  const QString iban = kind == traEuStd ? QStringLiteral("FR1420041010050500013M02606")
                                        : GenerateIBAN(QStringLiteral("DE"), QStringLiteral("37040044"),
                                                       QStringLiteral("0532013000"), QString());
  const QString bic = kind == traDTA ? QStringLiteral("///37040044") : QStringLiteral("COBADEFFXXX");
  const int country = kind == traEuStd ? 2 : 1;
  QStringList ids;
  ids.reserve(kOrders);
  TVantoTransaction transaction(*db);
  TVantoCommand command(db);
  for (int i = 0; i < kOrders; ++i) {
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
  double goalMs;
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
      {"DTAUS", traDTA, 500, &TTransactionData::WriteDTAFile},
      {"DTAZV", traEuStd, 700, &TTransactionData::WriteDTAZVFile},
      {"SEPA", traSepa, 1500, &TTransactionData::WriteSepaFile},
  };
  bool ok = true;
  // An argument names the one format to run (for a profiler).
  const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
  for (const Format& format : formats) {
    if (!only.isEmpty() && only.compare(QLatin1String(format.name), Qt::CaseInsensitive) != 0) continue;
    QStringList ids = insertOrders(db, account, format.kind);
    const QString file = dir.filePath(QString::fromLatin1(format.name) + QStringLiteral(".out"));
    TTransactionData context;
    context.SetAccountID(account);
    QString message;
    resetPeak();
    const qint64 before = statusBytes("VmRSS");
    QElapsedTimer timer;
    const double cpuBefore = cpuMilliseconds();
    timer.start();
    const bool written = (context.*format.write)(file, ids, message, 0);
    const double ms = timer.nsecsElapsed() / 1e6;
    const double cpuMs = cpuMilliseconds() - cpuBefore;
    const qint64 peak = statusBytes("VmHWM") - before;
    const qint64 size = QFileInfo(file).size();
    const qint64 allowed = size + 50LL * 1024 * 1024;
    std::printf(
        "%-5s %d orders: %.0f ms (goal < %.0f ms; processor time %.0f ms), file %.1f MB, peak memory +%.1f MB "
        "(goal < %.1f MB)%s\n",
        format.name, int(ids.size()), ms, format.goalMs, cpuMs, size / 1048576.0, peak / 1048576.0,
                allowed / 1048576.0, written ? "" : " FAILED");
    if (!written) std::printf("  %s\n", qPrintable(message));
    // Where the time goes: the one pass that reads the orders, alone.
    const double readBefore = cpuMilliseconds();
    qint64 readRows = 0;
    TTransactionData::ForEachTransaction(ids, [&](TTransactionData&) { ++readRows; });
    std::printf("      reading the %lld orders alone: processor time %.0f ms\n", readRows,
                cpuMilliseconds() - readBefore);
    ok = ok && written && ids.size() == kOrders && ms < format.goalMs && peak < allowed;
  }
  SetProgressIndicatorFactory(nullptr);
  FreePrimaryDatabase();
  FreeGlobalOptions();
  return ok ? 0 : 1;
}

// Writes 100,000 payments to a DTAUS file and to a DTAZV file and prints the
// time of each writer run (Start to Finish, file written) and the peak memory
// of the process. Goal: under 0.5 s each, memory proportional to the file.
//
//   cmake --build build --target bench_paymentfiles && build/benchmarks/bench_paymentfiles

#include "core/paymentfiles/VantoDTA.h"
#include "core/paymentfiles/VantoDTAZV.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>

namespace {

constexpr int kPayments = 100000;

long peakKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void report(const char* name, qint64 ms, qint64 finishMs, const QString& file, long peakBefore) {
  const double mib = QFileInfo(file).size() / (1024.0 * 1024.0);
  std::printf("%-6s %d payments: %5lld ms (of which Finish, writing and syncing the file: %lld ms), file %.1f MiB, "
              "peak memory %.1f MiB (+%.1f MiB)\n",
              name, kPayments, static_cast<long long>(ms), static_cast<long long>(finishMs), mib, peakKiB() / 1024.0,
              (peakKiB() - peakBefore) / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  const QStringList purposes{QStringLiteral("Rechnung 2024-%1 vom 01.03."), QStringLiteral("Kunde Müller, Straße 5")};

  {
    const long before = peakKiB();
    QElapsedTimer timer;
    timer.start();
    TVantoDTA dta;
    dta.setPath(dir.path());
    dta.setValidateData(false);
    dta.setAuftraggeberName(QStringLiteral("Zahlora Bench GmbH"));
    dta.setAuftraggeberBLZ(37040044);
    dta.setAuftraggeberKontoNr(532013000);
    dta.Start();
    for (int i = 0; i < kPayments; ++i) {
      QStringList lines{purposes[0].arg(i), purposes[1]};
      dta.Buchung(QStringLiteral("Empfänger Nummer %1").arg(i), 1000000 + i, 50010517,
                  Currency::fromCents(100 + i % 100000), lines);
    }
    const qint64 booked = timer.elapsed();
    dta.Finish();
    report("DTAUS", timer.elapsed(), timer.elapsed() - booked, dir.filePath(dta.FileName()), before);
  }
  {
    const long before = peakKiB();
    QElapsedTimer timer;
    timer.start();
    TVantoDTAZV zv;
    zv.setPath(dir.path());
    zv.setValidateData(false);
    zv.setAuftraggeberName(QStringLiteral("Zahlora Bench GmbH"));
    zv.setAuftraggeberOrt(QStringLiteral("50667 Köln"));
    zv.setAuftraggeberBLZ(37040044);
    zv.setAuftraggeberKontoNr(532013000);
    zv.setZahlungsArtSchluessel(13);
    zv.Start(1);
    const QDate date = QDate::currentDate().addDays(2);
    for (int i = 0; i < kPayments; ++i) {
      QStringList lines{purposes[0].arg(i), purposes[1]};
      zv.Buchung(QStringLiteral("BNPAFRPPXXX"), QStringLiteral("FR1420041010050500013M02606"),
                 QStringLiteral("Société Nr. %1").arg(i), QString(), QStringLiteral("12 Rue de Rivoli"),
                 QStringLiteral("75001 Paris"), QStringLiteral("FR"), Currency::fromRaw(10000 + 37 * i), lines, date,
                 QString(), QString(), QStringLiteral("EUR"));
    }
    const qint64 booked = timer.elapsed();
    zv.Finish();
    report("DTAZV", timer.elapsed(), timer.elapsed() - booked, dir.filePath(zv.FileName()), before);
  }
  return 0;
}

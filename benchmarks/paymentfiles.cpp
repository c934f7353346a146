// Writes 100,000 payments with two purpose lines each to a DTAUS file and to a
// DTAZV file, Start to Finish (the file written and synced), several rounds,
// and prints each round's time, the best and the peak memory of the process.
// Goals on an 8-core machine: DTAUS under 0.15 s, DTAZV under 0.3 s. Compare
// with the time the disk needs for the bytes alone, in the same folder:
//   dd if=/dev/zero of=FOLDER/floor bs=1M count=73 conv=fsync
//
//   cmake --build build --target bench_paymentfiles && build/benchmarks/bench_paymentfiles [FOLDER] [ROUNDS]

#include "core/paymentfiles/VantoDTA.h"
#include "core/paymentfiles/VantoDTAZV.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kPayments = 100000;

long peakKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// What the caller hands over per payment, made before the clock starts.
struct Payments {
  QStringList names;
  std::vector<QStringList> purposes;

  explicit Payments(const QString& nameTemplate) {
    names.reserve(kPayments);
    purposes.reserve(kPayments);
    for (int i = 0; i < kPayments; ++i) {
      names << nameTemplate.arg(i);
      purposes.push_back({QStringLiteral("Rechnung 2024-%1 vom 01.03.").arg(i), QStringLiteral("Kunde Müller, Straße 5")});
    }
  }
};

// Runs `write` (Start to Finish) `rounds` times and prints each time and the best.
void measure(const char* name, int rounds, const QString& file, const std::function<void()>& write) {
  std::vector<qint64> ms;
  for (int round = 0; round < rounds; ++round) {
    QFile::remove(file);
    QElapsedTimer timer;
    timer.start();
    write();
    ms.push_back(timer.nsecsElapsed() / 1000);
  }
  std::printf("%-6s %d payments, file %.1f MiB, rounds (ms):", name, kPayments,
              QFileInfo(file).size() / (1024.0 * 1024.0));
  for (qint64 us : ms) std::printf(" %.1f", us / 1000.0);
  std::printf("; best %.1f ms; peak memory %.1f MiB\n", *std::min_element(ms.begin(), ms.end()) / 1000.0,
              peakKiB() / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir temporary;
  const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path();
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

  const Payments dtaus(QStringLiteral("Empfänger Nummer %1"));
  const Payments dtazv(QStringLiteral("Société Nr. %1"));
  const QDate date = QDate::currentDate().addDays(2);

  measure("DTAUS", rounds, QDir(folder).filePath(QStringLiteral("DTAUS0.TXT")), [&] {
    TVantoDTA dta;
    dta.setPath(folder);
    dta.setValidateData(false);
    dta.setAuftraggeberName(QStringLiteral("Zahlora Bench GmbH"));
    dta.setAuftraggeberBLZ(37040044);
    dta.setAuftraggeberKontoNr(532013000);
    dta.setExpectedPayments(kPayments);
    dta.Start();
    for (int i = 0; i < kPayments; ++i) {
      QStringList lines = dtaus.purposes[size_t(i)];
      dta.Buchung(dtaus.names[i], 1000000 + i, 50010517, Currency::fromCents(100 + i % 100000), lines);
    }
    dta.Finish();
  });

  measure("DTAZV", rounds, QDir(folder).filePath(QStringLiteral("DTAZV")), [&] {
    TVantoDTAZV zv;
    zv.setPath(folder);
    zv.setValidateData(false);
    zv.setAuftraggeberName(QStringLiteral("Zahlora Bench GmbH"));
    zv.setAuftraggeberOrt(QStringLiteral("50667 Köln"));
    zv.setAuftraggeberBLZ(37040044);
    zv.setAuftraggeberKontoNr(532013000);
    zv.setZahlungsArtSchluessel(13);
    zv.setExpectedPayments(kPayments);
    zv.Start(1);
    const QString bic = QStringLiteral("BNPAFRPPXXX");
    const QString iban = QStringLiteral("FR1420041010050500013M02606");
    const QString street = QStringLiteral("12 Rue de Rivoli");
    const QString city = QStringLiteral("75001 Paris");
    const QString country = QStringLiteral("FR");
    const QString euro = QStringLiteral("EUR");
    for (int i = 0; i < kPayments; ++i) {
      QStringList lines = dtazv.purposes[size_t(i)];
      zv.Buchung(bic, iban, dtazv.names[i], QString(), street, city, country, Currency::fromRaw(10000 + 37 * i), lines,
                 date, QString(), QString(), euro);
    }
    zv.Finish();
  });
  return 0;
}

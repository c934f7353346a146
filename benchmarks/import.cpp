// Import speed: 100,000 rows of a CSV file (name, IBAN in groups of four,
// amount with a decimal comma, date, purpose) imported as SEPA orders with
// the stored choices, without the wizard: reading, converting, validating
// and storing every order, end to end. Goal: under 1.5 s on an 8-core machine.
//
//   cmake --build build --target bench_import && build/benchmarks/bench_import

#include "core/data/TransactionInfo.h"
#include "core/database/DbConnection.h"
#include "core/database/DbUtils.h"
#include "core/import/VantoDataSetImport.h"
#include "platform/ProgramInfo.h"
#include "platform/Registry.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>

namespace {

constexpr int kRows = 100000;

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

void writeCsv(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return;
  QByteArray text = "Empfänger;IBAN;Betrag;Datum;Verwendungszweck\n";
  for (int i = 0; i < kRows; ++i) {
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
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  QTemporaryDir dir;
  platform::Registry::setRootDirectories(dir.filePath(QStringLiteral("hkcu")), dir.filePath(QStringLiteral("hklm")));
  TDatabaseOptions options;
  options.SetFilePath(dir.filePath(QStringLiteral("eu.mdb")));
  SetPrimaryDatabaseOptions(&options);
  TVantoConnection* db = GetPrimaryDatabase().GetConnection();
  ExecuteSQL(db, QStringLiteral("INSERT INTO [Accounts] (accName) VALUES ('Konto')"));
  const int account = QueryInteger(db, QStringLiteral("SELECT MIN(accID) FROM Accounts"), 0);

  const QString csv = dir.filePath(QStringLiteral("orders.csv"));
  writeCsv(csv);
  storeChoices(csv);

  QElapsedTimer timer;
  const std::clock_t cpuStart = std::clock();
  timer.start();
  TTransactionData runner;
  runner.SetAccountID(account);
  const TImportResult result = runner.ImportDialog(traSepa, QString(), true);
  const double ms = timer.nsecsElapsed() / 1e6;
  // The processor time as well: on a shared machine the wall clock also counts the waiting.
  const double cpuMs = double(std::clock() - cpuStart) * 1000.0 / CLOCKS_PER_SEC;

  const int stored = GetRecordCount(db, QStringLiteral("Transactions"), QString());
  const int valid = GetRecordCount(db, QStringLiteral("Transactions"), QStringLiteral("traDirty = 0"));
  std::printf("imported %d CSV rows as SEPA orders: %.0f ms end to end (%.0f ms processor time); %d orders "
              "stored, %d of them valid (goal < 1500 ms)\n",
              kRows, ms, cpuMs, stored, valid);
  FreePrimaryDatabase();
  SetPrimaryDatabaseOptions(nullptr);
  platform::Registry::setRootDirectories({}, {});
  return result == TImportResult::Done && stored == kRows && ms < 1500 ? 0 : 1;
}

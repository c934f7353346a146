// Paying once across a kill: the real program writes its SEPA and EU standard
// files from the command line and is killed at moments spread over the whole
// run, and at the two moments between its file taking its name and the
// marking of its orders. After each kill one more run of the program: no
// order is in two files, every order of a file is processed, and every
// processed order is in a file.

#include "core/data/AccountInfo.h"
#include "core/data/CountryInfo.h"
#include "core/data/TransactionInfo.h"
#include "core/data/TransactionTestSupport.h"
#include "core/database/DatabaseTestSupport.h"
#include "core/database/DbConnection.h"
#include "core/database/DbUtils.h"
#include "core/options/GOptions.h"
#include "support/ChildProcess.h"
#include "support/IsolatedHome.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace {

// "kill-seed": an account "Main" as the last one used, and one processed
// SEPA and one processed EU standard order for the test to copy.
int seedKillTest(const QStringList&) {
  TGlobalOptions& options = GetGlobalOptions();
  TAccountData account;
  ordertest::FillSenderAccount(account, u"Main"_s);
  account.Save();
  const auto model = [&](TTransactionType kind) {
    TTransactionData order;
    order.traKind = kind;
    order.SetAccountID(account.ID());
    order.SetRecipientName1(u"Vorlage"_s);
    order.SetIBAN(kind == traSepa ? u"DE02120300000000202051"_s : u"FR1420041010050500013M02606"_s);
    order.traBIC = kind == traSepa ? u"BYLADEM1001"_s : u"BNPAFRPPXXX"_s;
    order.traAddress1 = u"1 Rue de Rivoli"_s;
    order.traAddress2 = u"75001 Paris"_s;
    if (kind == traEuStd) order.SetCountryCode(TCountryData::GetCountryIdByCode(u"FR"_s));
    order.traAmount = Currency::fromCents(1250);
    order.traTransactionDate = QDateTime(QDate::currentDate().addDays(3), QTime());
    order.traTemplate = false;
    order.SetFormatedPurposes(u"Rechnung 4711"_s, u"\r\n"_s);
    order.Save();
    TTransactionData().SetProcessed({QString::number(order.ID())});
  };
  model(traSepa);
  model(traEuStd);
  options.SetLastAccount(account.ID());
  FreeCurrentAccount();
  FinalizeDbConnection();
  FreeGlobalOptions();
  return 0;
}
ZAHLORA_TEST_CHILD("kill-seed", seedKillTest);

struct KillCase {
  const char* writeSwitch;
  TTransactionType kind;
  const char* fileName;
};

class ExportKill : public ::testing::TestWithParam<KillCase> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root.isValid());
    environment = IsolatedHomeEnvironment(root.path());
    const QString home = environment.value(u"HOME"_s);
    environment.insert(u"LANG"_s, u"de_DE.UTF-8"_s);
    environment.remove(u"LC_ALL"_s);
    for (const QString& name : {u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s}) environment.remove(name);

    QProcess seed;
    QProcessEnvironment seedEnvironment = environment;
    seedEnvironment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    seed.setProcessEnvironment(seedEnvironment);
    testsupport::startChild(seed, u"kill-seed"_s);
    ASSERT_TRUE(seed.waitForFinished(60000));
    ASSERT_EQ(seed.exitCode(), 0) << seed.readAllStandardError().toStdString();
    QDirIterator found(home, {u"eu.mdb"_s}, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                       QDirIterator::Subdirectories);
    ASSERT_TRUE(found.hasNext());
    database = found.next();
    const std::unique_ptr<TVantoConnection> connection = dbtest::openFile(database);
    modelId = QueryInteger(connection.get(),
                           u"SELECT traID FROM Transactions WHERE traKind = %1"_s.arg(int(GetParam().kind)), 0);
    ASSERT_GT(modelId, 0);
  }

  // `count` open copies of the model order, named "R<round> N1" and on.
  void addOpenOrders(int round, int count) {
    const std::unique_ptr<TVantoConnection> connection = dbtest::openFile(database);
    QSqlQuery columnsQuery(connection->Database());
    ASSERT_TRUE(columnsQuery.exec(u"SELECT name FROM pragma_table_info('Transactions')"_s));
    QStringList columns, values;
    while (columnsQuery.next()) {
      const QString name = columnsQuery.value(0).toString();
      if (name == u"traID"_s) continue;
      columns << name;
      if (name == u"traRecipientName1"_s)
        values << u"'R%1 N' || n.i"_s.arg(round);
      else if (name == u"traOpenProcess"_s)
        values << u"1"_s;
      else
        values << u"t."_s + name;
    }
    ASSERT_TRUE(ExecuteSQL(connection.get(),
                           u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                           u"INSERT INTO Transactions (%2) SELECT %3 FROM Transactions t, n WHERE t.traID = %4"_s
                               .arg(count)
                               .arg(columns.join(u", "_s), values.join(u", "_s))
                               .arg(modelId)));
  }

  QProcess* start(const QString& folder, const QString& killAt = QString()) {
    auto* process = new QProcess;
    QProcessEnvironment env = environment;
    if (!killAt.isEmpty()) env.insert(u"ZAHLORA_KILL_AT"_s, killAt);
    process->setProcessEnvironment(env);
    process->setProgram(killAt.isEmpty() ? u"" ZAHLORA_EXECUTABLE ""_s : u"" ZAHLORA_SCRIPTED_BANK_EXECUTABLE ""_s);
    process->setArguments({QString::fromLatin1(GetParam().writeSwitch), folder});
    process->start();
    EXPECT_TRUE(process->waitForStarted(10000));
    return process;
  }
  // Runs the program into `folder` to its end; its standard output.
  QString runToEnd(const QString& folder) {
    std::unique_ptr<QProcess> process(start(folder));
    EXPECT_TRUE(process->waitForFinished(60000)) << "the program did not end";
    return QString::fromUtf8(process->readAllStandardOutput() + process->readAllStandardError());
  }

  // Every order of round `round`: in exactly one file and processed, or in
  // no file and open. `files` maps each recipient to the files holding it.
  void expectPaidOnce(int round, int count) {
    QHash<QString, QStringList> files;
    static const QRegularExpression name(u"R(\\d+) N(\\d+)"_s, QRegularExpression::CaseInsensitiveOption);
    QDirIterator found(root.filePath(u"out"_s), {QString::fromLatin1(GetParam().fileName)}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (found.hasNext()) {
      const QString path = found.next();
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::ReadOnly));
      const QString content = QString::fromUtf8(file.readAll());
      for (auto it = name.globalMatch(content); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (match.captured(1).toInt() == round) files[u"R%1 N%2"_s.arg(match.captured(1), match.captured(2))] << path;
      }
    }
    const std::unique_ptr<TVantoConnection> connection = dbtest::openFile(database);
    QSqlQuery orders(connection->Database());
    ASSERT_TRUE(orders.exec(
        u"SELECT traRecipientName1, traOpenProcess FROM Transactions WHERE traRecipientName1 LIKE 'R%1 N%%'"_s.arg(
            round)));
    int seen = 0;
    while (orders.next()) {
      ++seen;
      const QString recipient = orders.value(0).toString();
      const bool open = orders.value(1).toInt() == 1;
      const QStringList in = files.value(recipient);
      EXPECT_LE(in.size(), 1) << "round " << round << ": " << recipient.toStdString() << " is in "
                              << in.join(u", "_s).toStdString();
      EXPECT_EQ(open, in.isEmpty()) << "round " << round << ": " << recipient.toStdString()
                                    << (open ? " is open and in a file" : " is processed and in no file");
    }
    EXPECT_EQ(seen, count);
  }

  QTemporaryDir root;
  QProcessEnvironment environment;
  QString database;
  int modelId = 0;
};

TEST_P(ExportKill, AKilledExportAndOneMoreRunPayEveryOrderOnce) {
  constexpr int kOrders = 150;
  std::mt19937 random(20261214);
  std::chrono::microseconds span{0};
  int round = 0;
  const auto folder = [&](const char* run) { return root.filePath(u"out/r%1%2"_s.arg(round).arg(QLatin1String(run))); };

  // The first runs go to their end and tell how long a run takes.
  for (; round < 2; ++round) {
    addOpenOrders(round, kOrders);
    const auto started = std::chrono::steady_clock::now();
    runToEnd(folder("a"));
    span = std::max(span, std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                                 started));
    expectPaidOnce(round, kOrders);
  }
  // Killed between the file's record and its rename, and between the rename
  // and the marking.
  for (const QString& moment : {u"recorded"_s, u"in-place"_s}) {
    addOpenOrders(round, kOrders);
    std::unique_ptr<QProcess> killed(start(folder("a"), moment));
    ASSERT_TRUE(killed->waitForFinished(60000));
    EXPECT_EQ(killed->exitStatus(), QProcess::CrashExit) << moment.toStdString();
    const QString said = runToEnd(folder("b"));
    if (moment == u"in-place"_s) {
      EXPECT_TRUE(said.contains(u"interrupted after it had written the payment file"_s)) << said.toStdString();
    }
    expectPaidOnce(round, kOrders);
    ++round;
  }
  // Killed at moments spread over the whole run.
  for (int kills = 0; kills < 50; ++kills, ++round) {
    addOpenOrders(round, kOrders);
    std::unique_ptr<QProcess> killed(start(folder("a")));
    std::this_thread::sleep_for(std::uniform_int_distribution<std::int64_t>(0, span.count())(random) *
                                std::chrono::microseconds(1));
    killed->kill();
    ASSERT_TRUE(killed->waitForFinished(60000));
    runToEnd(folder("b"));
    expectPaidOnce(round, kOrders);
    if (HasFailure()) break;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, ExportKill,
                         ::testing::Values(KillCase{"/WRITESEPA", traSepa, "Sepa.xml"},
                                           KillCase{"/WRITEDTAZV", traEuStd, "DTAZV.TXT"}),
                         [](const ::testing::TestParamInfo<KillCase>& test) {
                           return test.param.kind == traSepa ? std::string("Sepa") : std::string("DtaZv");
                         });

}  // namespace

// Paying once: exports that run at the same time (two processes on one
// home, two threads of one process) never write an order twice, a stale
// list exports nothing already processed, and an overwrite killed at any
// moment leaves the complete old or new file under the real name, with its
// leftovers dealt with by the next export.

#include "core/data/TransactionTestSupport.h"

#include "common/controls/ProgressIndicator.h"
#include "core/data/OrderClaim.h"
#include "core/data/PaymentFileLeftovers.h"
#include "core/paymentfiles/VantoDTA.h"
#include "platform/AtomicFile.h"
#include "support/ChildProcess.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSqlRecord>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <random>
#include <thread>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

QByteArray readBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString labelOf(const QString&) { return u"ZAHL0042"_s; }

// The recipients written into a DTAUS file: "PREFIX Nn" upper-cased.
QSet<QString> recipientsIn(const QByteArray& file) {
  QSet<QString> names;
  static const QRegularExpression name(u"([A-Z]+\\d+ N\\d+)"_s);
  for (auto it = name.globalMatch(QString::fromLatin1(file)); it.hasNext();) names.insert(it.next().captured(1));
  return names;
}

// A DTAUS file as the export writes it whole: A record first, E record last.
bool isCompleteDtaus(const QByteArray& file) {
  return file.size() >= 256 && file.size() % 128 == 0 && file.startsWith("0128A") &&
         file.right(128).startsWith("0128E");
}

// The steps of an export that marks what it wrote, as the workspace and the
// command line run them: 0 written and marked, 1 nothing written, 2 written
// but not marked, 3 refused for another export.
int claimedExport(int account, const QString& file, const QStringList& ids, bool replace) {
  TOrderClaim claim;
  if (!claim.Held()) return 3;
  RemovePaymentFileLeftovers(file);
  TTransactionData orders;
  orders.SetAccountID(account);
  orders.SetReplaceExistingFile(replace);
  orders.SetPaymentFileRecorder(claim.Recorder());
  QStringList written = ids;
  QString message;
  if (!orders.WriteDTAFile(file, written, message, 0)) return 1;
  return claim.MarkProcessed(orders, written) ? 0 : 2;
}

void useDatabase(TDatabaseOptions& options, const QString& file) {
  // Opened as it is: the file is in use by the test, nothing to compact or locate.
  options.SetConnectionString(dbtest::jetConnectionString(file));
  SetPrimaryDatabaseOptions(&options);
  SetProgressIndicatorFactory([] { return std::make_unique<NullProgressIndicator>(); });
  TVantoBaseDTA::SetVolumeLabelSource(&labelOf);
  GetPrimaryDatabase();
}

void leaveDatabase() {
  FreePrimaryDatabase();
  SetPrimaryDatabaseOptions(nullptr);
  SetProgressIndicatorFactory(nullptr);
  TVantoBaseDTA::SetVolumeLabelSource(nullptr);
}

bool readLine(FILE* in, const char* expected) {
  char line[64] = {};
  return std::fgets(line, sizeof line, in) && std::string(line) == std::string(expected) + "\n";
}

// Child "claim-export DATABASE ACCOUNT FILE IDS": says "ready" once the
// database is open, waits for "go", then exports the listed orders.
int exportWhenTold(const QStringList& args) {
  if (args.size() != 4) return 20;
  TDatabaseOptions options;
  useDatabase(options, args[0]);
  std::printf("ready\n");
  std::fflush(stdout);
  int result = 21;
  if (readLine(stdin, "go")) result = claimedExport(args[1].toInt(), args[2], args[3].split(u','), false);
  leaveDatabase();
  return result;
}
ZAHLORA_TEST_CHILD("claim-export", exportWhenTold);

// Child "overwrite-server DATABASE ACCOUNT FILE": for every "go" forks an
// export of all open orders that replaces FILE ("pid N", and "ready" from
// the export once its database is open); for "reap" waits for it ("done S").
// Forking is cheap, so a hundred killed exports take seconds; the server
// itself never opens the database, so no connection crosses a fork.
int overwriteServer(const QStringList& args) {
  if (args.size() != 3) return 20;
  char line[64] = {};
  pid_t pid = -1;
  while (std::fgets(line, sizeof line, stdin)) {
    const std::string command(line);
    if (command == "go\n") {
      std::fflush(stdout);
      pid = ::fork();
      if (pid == 0) {
        TDatabaseOptions options;
        useDatabase(options, args[0]);
        TTransactionData orders;
        orders.SetAccountID(args[1].toInt());
        const QStringList open = orders.GetOpenTransactions(traDTA).split(u',', Qt::SkipEmptyParts);
        std::printf("ready\n");
        std::fflush(stdout);
        ::_exit(claimedExport(args[1].toInt(), args[2], open, true));
      }
      std::printf("pid %d\n", int(pid));
      std::fflush(stdout);
    } else if (command == "reap\n") {
      int status = 0;
      ::waitpid(pid, &status, 0);
      std::printf("done %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status));
      std::fflush(stdout);
    } else {
      break;
    }
  }
  return 0;
}
ZAHLORA_TEST_CHILD("overwrite-server", overwriteServer);

// Reads lines of a child until one starts with `prefix`; empty when it ended
// first. Other lines are kept in `others`.
QString awaitLine(QProcess& child, const QString& prefix, QStringList* others = nullptr) {
  for (;;) {
    if (others) {
      for (qsizetype i = 0; i < others->size(); ++i)
        if (others->at(i).startsWith(prefix)) return others->takeAt(i);
    }
    while (child.canReadLine()) {
      const QString line = QString::fromUtf8(child.readLine()).trimmed();
      if (line.startsWith(prefix)) return line;
      if (others) others->append(line);
    }
    if (!child.waitForReadyRead(60000)) return {};
  }
}

class OrderClaimTest : public ordertest::TransactionTest {
 protected:
  void SetUp() override {
    TransactionTest::SetUp();
    SetProgressIndicatorFactory([] { return std::make_unique<NullProgressIndicator>(); });
    TVantoBaseDTA::SetVolumeLabelSource(&labelOf);
    out = path(u"out"_s);
    QDir().mkpath(out);
    TAccountData sender;
    sender.SetName(u"Inland"_s);
    sender.SetClientName1(u"Absender GmbH"_s);
    sender.SetAccountNo(u"532013000"_s);
    sender.SetBankNo(u"37040044"_s);
    sender.Save();
    account = sender.ID();
    TTransactionData model;
    model.traKind = traDTA;
    model.SetAccountID(account);
    model.SetRecipientName1(u"Vorlage"_s);
    model.SetBankNo(u"50010517"_s);
    model.SetIBAN(GenerateIBAN(u"DE"_s, u"50010517"_s, u"1234567890"_s, QString()));
    model.traAmount = Currency::fromUnits(10);
    model.traTemplate = false;
    model.SetFormatedPurposes(u"Rechnung"_s, u"\r\n"_s);
    model.Save();
    modelId = model.ID();
    ASSERT_EQ(TTransactionData().SetProcessed({QString::number(modelId)}), 1);
  }
  void TearDown() override {
    SetProgressIndicatorFactory(nullptr);
    TVantoBaseDTA::SetVolumeLabelSource(nullptr);
    TransactionTest::TearDown();
  }

  // `count` open copies of the model order named "PREFIX N1" to "PREFIX Ncount".
  void addOpenOrders(const QString& prefix, int count) {
    const QSqlRecord record = db->Database().record(u"Transactions"_s);
    QStringList columns, values;
    for (int i = 0; i < record.count(); ++i) {
      const QString name = record.fieldName(i);
      if (name == u"traID"_s) continue;
      columns << name;
      if (name == u"traRecipientName1"_s)
        values << u"'%1 N' || n.i"_s.arg(prefix);
      else if (name == u"traOpenProcess"_s)
        values << u"1"_s;
      else if (name == u"traOpenProcessDate"_s)
        values << u"NULL"_s;
      else
        values << u"t."_s + name;
    }
    ASSERT_TRUE(ExecuteSQL(db, u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                               u"INSERT INTO Transactions (%2) SELECT %3 FROM Transactions t, n WHERE t.traID = %4"_s
                                   .arg(count)
                                   .arg(columns.join(u", "_s), values.join(u", "_s))
                                   .arg(modelId)));
  }
  QStringList openIds() {
    TTransactionData orders;
    orders.SetAccountID(account);
    return orders.GetOpenTransactions(traDTA).split(u',', Qt::SkipEmptyParts);
  }
  // The names of the account's processed orders, upper-cased as the file writes them.
  QSet<QString> processedNames() {
    QSet<QString> names;
    for (const QString& name :
         SelectAsStrings(db, u"traRecipientName1"_s, u"Transactions"_s,
                         u"traOpenProcess = 0 AND traID <> %1"_s.arg(modelId)))
      names.insert(name.toUpper());
    return names;
  }

  QString out;
  int account = 0;
  int modelId = 0;
};

TEST_F(OrderClaimTest, TwoProcessesExportingTheSameOrdersWriteEachOnce) {
  const QString database = path(u"eu.mdb"_s);
  // Every other round the second process reaches the file through a link
  // in another folder: the claim belongs to the file, not to the path.
  QDir().mkpath(path(u"elsewhere"_s));
  const QString link = path(u"elsewhere/eu.mdb"_s);
  ASSERT_TRUE(QFile::link(database, link));
  for (int round = 0; round < 20; ++round) {
    const QString prefix = u"R%1"_s.arg(round);
    addOpenOrders(prefix, 300);
    const QStringList ids = openIds();
    ASSERT_EQ(ids.size(), 300);
    QProcess first, second;
    const QString fileA = out + u"/A%1.TXT"_s.arg(round), fileB = out + u"/B%1.TXT"_s.arg(round);
    testsupport::startChild(first, u"claim-export"_s, {database, QString::number(account), fileA, ids.join(u',')});
    testsupport::startChild(second, u"claim-export"_s,
                            {round % 2 ? link : database, QString::number(account), fileB, ids.join(u',')});
    ASSERT_EQ(awaitLine(first, u"ready"_s), u"ready"_s);
    ASSERT_EQ(awaitLine(second, u"ready"_s), u"ready"_s);
    first.write("go\n");
    second.write("go\n");
    ASSERT_TRUE(first.waitForFinished(120000) && second.waitForFinished(120000));
    // One wrote and marked; the other found nothing open or gave up plainly.
    const std::set<int> codes{first.exitCode(), second.exitCode()};
    EXPECT_TRUE(codes == std::set<int>({0, 1}) || codes == std::set<int>({0, 3})) << "round " << round;

    const QSet<QString> a = recipientsIn(readBytes(fileA)), b = recipientsIn(readBytes(fileB));
    EXPECT_FALSE(a.intersects(b)) << "round " << round;
    EXPECT_EQ(a.size() + b.size(), 300) << "round " << round;
    EXPECT_TRUE(openIds().isEmpty()) << "round " << round;
  }

  // A stale list of orders that are processed by now exports nothing.
  addOpenOrders(u"S0"_s, 1);
  const QStringList fresh = openIds();
  QStringList stale{fresh.front(), QString::number(modelId + 1), QString::number(modelId + 2)};
  TTransactionData orders;
  orders.SetAccountID(account);
  QString message;
  ASSERT_TRUE(orders.WriteDTAFile(out + u"/STALE.TXT"_s, stale, message, 0)) << message.toStdString();
  EXPECT_EQ(stale, fresh);
  EXPECT_EQ(recipientsIn(readBytes(out + u"/STALE.TXT"_s)), QSet<QString>{u"S0 N1"_s});
  EXPECT_TRUE(message.contains(u"\r\n\"R0 N1\" (ID %1): already processed\r\n\"R0 N2\" (ID %2): already processed"_s
                                   .arg(modelId + 1)
                                   .arg(modelId + 2)))
      << message.toStdString();
}

TEST_F(OrderClaimTest, TwoThreadsClaimingTheSameOrdersTakeEachOnce) {
  const QString database = path(u"eu.mdb"_s);
  // Each thread works on a connection of its own, as a connection belongs to
  // the thread that opened it: the claim, the orders still open, a file of
  // them, and the mark of exactly those.
  const auto exportOnce = [&](const QStringList& ids, const QString& file) {
    const std::unique_ptr<TVantoConnection> connection = dbtest::openFile(database);
    TOrderClaim claim(*connection, TOrderClaim::kWaitMs);
    if (!claim.Held()) return;
    TVantoDataSet open(connection.get());
    open.SetSQLText(u"SELECT traID, traRecipientName1 FROM Transactions WHERE traOpenProcess = 1 AND traID IN "
                    u"(SELECT value FROM json_each(?)) ORDER BY traID"_s);
    open.AddParameter(u"[%1]"_s.arg(ids.join(u',')));
    open.Open();
    QStringList taken, names;
    for (; !open.Eof(); open.Next()) {
      taken << open.Fields(0).AsString();
      names << open.Fields(1).AsString().toUpper();
    }
    if (taken.isEmpty()) return;
    ASSERT_EQ(platform::writeFileAtomically(file, names.join(u'\n').toLatin1()), 0);
    TVantoCommand mark(connection.get());
    mark.SetCommandText(u"UPDATE Transactions SET traOpenProcess = 0 WHERE traOpenProcess = 1 AND traID IN "
                        u"(SELECT value FROM json_each(?))"_s);
    mark.AddParameter(u"[%1]"_s.arg(taken.join(u',')));
    EXPECT_EQ(mark.Execute(), taken.size());
  };
  for (int round = 0; round < 20; ++round) {
    addOpenOrders(u"T%1"_s.arg(round), 300);
    const QStringList ids = openIds();
    const QString fileA = out + u"/TA%1"_s.arg(round), fileB = out + u"/TB%1"_s.arg(round);
    std::thread first(exportOnce, ids, fileA);
    std::thread second(exportOnce, ids, fileB);
    first.join();
    second.join();
    const QSet<QString> a = recipientsIn(readBytes(fileA)), b = recipientsIn(readBytes(fileB));
    EXPECT_FALSE(a.intersects(b)) << "round " << round;
    EXPECT_EQ(a.size() + b.size(), 300) << "round " << round;
    EXPECT_TRUE(openIds().isEmpty()) << "round " << round;
  }
}

TEST_F(OrderClaimTest, AnOverwriteKilledAtAnyMomentLosesNoFileAndNoOrder) {
  const QString target = out + u"/DTAUS0.TXT"_s;
  QProcess server;
  testsupport::startChild(server, u"overwrite-server"_s, {path(u"eu.mdb"_s), QString::number(account), target});
  std::mt19937 random(20261213);
  QSet<QString> seen;  // every recipient that stood in a complete file under the real name
  std::chrono::microseconds span{0};
  for (int round = 0; round < 100; ++round) {
    addOpenOrders(u"K%1"_s.arg(round), 3);
    const QByteArray before = readBytes(target);
    server.write("go\n");
    // The server's "pid" and the export's "ready" come in either order.
    QStringList lines;
    const QString pid = awaitLine(server, u"pid "_s, &lines);
    ASSERT_FALSE(pid.isEmpty()) << "round " << round;
    ASSERT_EQ(awaitLine(server, u"ready"_s, &lines), u"ready"_s) << "round " << round;
    const auto started = std::chrono::steady_clock::now();
    // The first rounds run to their end and tell how long an export takes;
    // later ones are killed at a random moment within that time.
    if (round >= 3) {
      std::this_thread::sleep_for(std::uniform_int_distribution<std::int64_t>(0, span.count())(random) *
                                  std::chrono::microseconds(1));
      ::kill(pid.mid(4).toInt(), SIGKILL);
    }
    server.write("reap\n");
    const QString done = awaitLine(server, u"done "_s);
    ASSERT_FALSE(done.isEmpty()) << "round " << round;
    if (round < 3) {
      ASSERT_EQ(done, u"done 0"_s) << "round " << round;
      const auto took = std::chrono::steady_clock::now() - started;
      span = std::max(span, std::chrono::duration_cast<std::chrono::microseconds>(took));
    }

    const QByteArray now = readBytes(target);
    if (round > 0 || !now.isEmpty()) {
      EXPECT_TRUE(now == before || isCompleteDtaus(now)) << "round " << round << ": " << now.size() << " bytes";
    }
    seen += recipientsIn(now);

    // The next export settles what the killed one recorded, deals with the
    // leftovers and writes what is still open; a killed export whose file
    // took its name left nothing open.
    if (const QStringList open = openIds(); !open.isEmpty()) {
      const int code = claimedExport(account, target, open, true);
      ASSERT_TRUE(code == 0 || (code == 1 && openIds().isEmpty())) << "round " << round << ": " << code;
    }
    seen += recipientsIn(readBytes(target));
    EXPECT_TRUE(processedNames().contains(recipientsIn(readBytes(target))))
        << "round " << round << ": an order of the file under the real name is still open";
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{u"DTAUS0.TXT"_s})
        << "round " << round;
  }
  server.closeWriteChannel();
  ASSERT_TRUE(server.waitForFinished(60000));
  EXPECT_TRUE(openIds().isEmpty());
  const QSet<QString> processed = processedNames();
  EXPECT_EQ(processed.size(), 300);
  EXPECT_TRUE(seen.contains(processed)) << "an order was marked processed without standing in a complete file";
}

TEST_F(OrderClaimTest, LeftoverCleanUpRemovesOnlyTheWritersOwnTemporaries) {
  const QString target = out + u"/Sepa.xml"_s;
  const auto write = [](const QString& file, const QByteArray& bytes) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  };
  struct Entry {
    QString name;
    bool removed;
  } entries[] = {
      {u".Sepa.xml.zahlora-a1B2c3.tmp"_s, true},   // a killed export's temporary
      {u".Sepa.xml.zahlora-Xy7Qz9.tmp"_s, true},
      {u"Sepa.xml"_s, false},                      // the file itself
      {u".Sepa.xml.backup"_s, false},              // the user's own look-alikes
      {u".Sepa.xml.v2old1"_s, false},
      {u".Sepa.xml.backup.old"_s, false},
      {u".Sepa.xml.a1b2c3.old"_s, false},
      {u".Sepa.xml.zahlora-a1b2c.tmp"_s, false},   // five characters
      {u".Sepa.xml.zahlora-a1b2c3.tmp.old"_s, false},
      {u".Sepa.xml.zahlora-a1-2c3.tmp"_s, false},
      {u".Other.xml.zahlora-a1b2c3.tmp"_s, false},  // another file's temporary
  };
  QStringList expected;
  for (const Entry& entry : entries) {
    write(out + u"/"_s + entry.name, "content");
    if (!entry.removed) expected << entry.name;
  }
  RemovePaymentFileLeftovers(target);
  expected.sort();
  EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name), expected);
  EXPECT_EQ(readBytes(target), "content") << "the file itself is never put back or replaced";

  // The writer's own temporary matches the pattern the clean-up looks for.
  platform::AtomicFile file(out + u"/DTAZV.TXT"_s);
  ASSERT_EQ(file.open(), 0);
  const QStringList temporaries = QDir(out).entryList({u".DTAZV.TXT*"_s}, QDir::Files | QDir::Hidden);
  ASSERT_EQ(temporaries.size(), 1);
  EXPECT_TRUE(platform::AtomicFile::isTemporaryOf(temporaries.front(), u"DTAZV.TXT"_s)) << temporaries.front().toStdString();
  RemovePaymentFileLeftovers(out + u"/DTAZV.TXT"_s);
  EXPECT_TRUE(QDir(out).entryList({u".DTAZV.TXT*"_s}, QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(OrderClaimTest, TheNextClaimSettlesWhatAKilledExportRecorded) {
  const TPaymentFileJournal journal(path(u"eu.mdb-export-journal"_s));
  const auto statusOf = [](const QString& file) {
    struct stat st {};
    ::stat(QFile::encodeName(file).constData(), &st);
    return st;
  };
  const auto writeFile = [](const QString& file, const QByteArray& bytes) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
  };
  enum class Then { InPlace, Missing, Replaced, Changed };
  const struct {
    const char* what;
    Then then;
    bool marked;
  } cases[] = {
      {"renamed into place, killed before the marking", Then::InPlace, true},
      {"killed before the rename", Then::Missing, false},
      {"another file under the name since", Then::Replaced, false},
      {"the same file, changed since", Then::Changed, false},
  };
  int round = 0;
  for (const auto& c : cases) {
    const QString prefix = u"J%1"_s.arg(round++);
    addOpenOrders(prefix, 2);
    const QStringList ids = openIds();
    const QString file = out + u"/"_s + prefix + u".TXT"_s;
    writeFile(file, "a whole payment file");
    TPaymentFileRecord record;
    record.file = file;
    record.device = statusOf(file).st_dev;
    record.inode = statusOf(file).st_ino;
    record.size = statusOf(file).st_size;
    record.ids = ids;
    ASSERT_EQ(journal.Write(record), 0);
    switch (c.then) {
      case Then::InPlace: break;
      case Then::Missing: QFile::remove(file); break;
      case Then::Replaced:
        QFile::remove(file);
        writeFile(file + u".new"_s, "the user's own file");
        QFile::rename(file + u".new"_s, file);
        break;
      case Then::Changed: writeFile(file, "edited"); break;
    }

    TOrderClaim claim;
    ASSERT_TRUE(claim.Held()) << c.what << ": " << claim.Refusal().toStdString();
    EXPECT_FALSE(QFile::exists(journal.Path())) << c.what;
    EXPECT_EQ(openIds().isEmpty(), c.marked) << c.what;
    if (c.marked) {
      EXPECT_TRUE(claim.Settled().contains(file)) << claim.Settled().toStdString();
      EXPECT_TRUE(claim.Settled().contains(ids.join(u", "_s))) << claim.Settled().toStdString();
    } else {
      EXPECT_EQ(claim.Settled(), QString()) << c.what;
      TTransactionData().SetProcessed(ids);
    }
  }

  // The message of a large export names the first of its orders and counts the rest.
  {
    addOpenOrders(u"J8"_s, 25);
    const QStringList ids = openIds();
    const QString file = out + u"/J8.TXT"_s;
    writeFile(file, "a large payment file");
    ASSERT_EQ(journal.Write({file, statusOf(file).st_dev, statusOf(file).st_ino, statusOf(file).st_size, ids}), 0);
    TOrderClaim claim;
    EXPECT_TRUE(openIds().isEmpty());
    EXPECT_TRUE(claim.Settled().contains(u"Its 25 transactions are now marked as processed (IDs "_s +
                                         ids.first(20).join(u", "_s) + u" and 5 more)."_s))
        << claim.Settled().toStdString();
  }

  // A record that cannot be read stops every export until someone looks.
  writeFile(journal.Path(), "{not a record");
  {
    TOrderClaim claim;
    EXPECT_FALSE(claim.Held());
    EXPECT_TRUE(claim.Refusal().contains(journal.Path())) << claim.Refusal().toStdString();
  }
  EXPECT_TRUE(QFile::exists(journal.Path()));
  QFile::remove(journal.Path());

  // An export that runs to its end leaves no record behind.
  addOpenOrders(u"J9"_s, 2);
  ASSERT_EQ(claimedExport(account, out + u"/J9.TXT"_s, openIds(), false), 0);
  EXPECT_FALSE(QFile::exists(journal.Path()));
  EXPECT_TRUE(openIds().isEmpty());
}

TEST_F(OrderClaimTest, SetProcessedChangesOnlyOpenOrdersAndCountsThem) {
  addOpenOrders(u"P0"_s, 3);
  const QStringList ids = openIds();
  TTransactionData orders;
  ASSERT_EQ(orders.SetProcessed({ids[0]}, QDateTime(QDate(2010, 6, 1), QTime(8, 0))), 1);
  EXPECT_EQ(orders.SetProcessed(ids), 2) << "the first was processed already";
  EXPECT_EQ(orders.SetProcessed(ids), 0);
  EXPECT_EQ(count(u"traID = %1 AND traOpenProcessDate = '2010-06-01'"_s.arg(ids[0])), 1) << "its date is kept";
}

}  // namespace

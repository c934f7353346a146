// The command line of the real program, run as another process in a home of
// its own: the database and settings are seeded by a child of this test
// executable through the program's own classes, and read back the same way.

#include "core/banking/HBCIBanking.h"
#include "core/data/AccountInfo.h"
#include "core/data/CountryInfo.h"
#include "core/data/TransactionInfo.h"
#include "core/data/TransactionTestSupport.h"
#include "core/database/DbConnection.h"
#include "core/database/DbUtils.h"
#include "core/options/GOptions.h"
#include "platform/ProgramInfo.h"
#include "platform/Registry.h"
#include "platform/banking/BACDTAZVFile.h"
#include "support/ChildProcess.h"
#include "support/IsolatedHome.h"
#include "support/ScriptedBankScript.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The empty u"" in front turns the joined literals into one UTF-16 string, so ZAHLORA_SHARED_DIR
// has to be a macro that expands to a plain string literal. The executables below are spelled the
// same way.
const QString kSchema = u"" ZAHLORA_SHARED_DIR "/reference/sepa/pain.001.001.09.xsd"_s;

QString text(const QByteArray& bytes) { return QString::fromUtf8(bytes); }

// A file that cannot be opened gives the same empty array as an empty file, so a caller that needs
// to know the file was there must check for something in the content.
QByteArray readBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Makes the missing parent folders and replaces what the file held. ASSERT_TRUE needs a function
// that returns void, and on failure it leaves only this function: the caller goes on, with the
// test already marked as failed.
void writeText(const QString& path, const QString& content) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
  file.write(content.toUtf8());
}

// ---------------------------------------------------------------- the child's side

int saveSepa(int account, const QString& name, const QString& iban, const QString& bic, std::int64_t cents) {
  TTransactionData order;
  order.traKind = traSepa;
  order.SetAccountID(account);
  order.SetRecipientName1(name);
  order.SetIBAN(iban);
  order.traBIC = bic;
  // Amounts are passed in whole cents so that no rounding can creep in: 1250 stands for 12.50.
  order.traAmount = Currency::fromCents(cents);
  order.traTemplate = false;
  order.SetFormatedPurposes(u"Rechnung "_s + name, u"\r\n"_s);
  order.Save();
  return order.ID();
}

int saveEuStd(int account, const QString& name, const QString& iban, const QString& bic, const QString& country,
              std::int64_t cents) {
  TTransactionData order;
  order.traKind = traEuStd;
  order.SetAccountID(account);
  order.traBIC = bic;
  order.SetIBAN(iban);
  order.SetRecipientName1(name);
  order.traAddress1 = u"1 Rue de Rivoli"_s;
  order.traAddress2 = u"75001 Paris"_s;
  // The order keeps the program's own country id, so the two-letter code is looked up first.
  order.SetCountryCode(TCountryData::GetCountryIdByCode(country));
  order.traAmount = Currency::fromCents(cents);
  order.traCurrency = u"EUR"_s;
  // Counted from today, so the execution date is in the future whenever the tests run. The null
  // QTime makes Qt use midnight.
  order.traTransactionDate = QDateTime(QDate::currentDate().addDays(3), QTime());
  order.traTemplate = false;
  order.SetFormatedPurposes(u"Rechnung "_s + name, u"\r\n"_s);
  order.Save();
  return order.ID();
}

// An onlineType of 1 is used for the account that talks to the bank, 0 for the one that must be
// refused as not set up for online banking. The returned ID is what ties the seeded orders to
// their account.
int saveAccount(const QString& name, int onlineType) {
  TAccountData account;
  ordertest::FillSenderAccount(account, name);
  account.SetStoredOnlineID(u"kunde1"_s);
  account.SetOnlineType(onlineType);
  account.Save();
  return account.ID();
}

// Import choices as the wizard stores them: semicolons, one title line,
// name, IBAN, BIC and amount in columns 1 to 4.
void storeImportChoices(const QString& group, const QString& path, int currencyField) {
  const QString key = platform::programRegistryKey() + u"\\"_s + group + u"\\Import"_s;
  // The values are collected in one batch and reach the registry with the single apply call at the
  // end.
  platform::RegistryBatch batch;
  const auto number = [&](const QString& name, int value) {
    batch.setValue(key, name, platform::RegValue::dword(quint32(value)));
  };
  number(u"CustomDB"_s, 0);
  number(u"IgnoreLines"_s, 1);
  number(u"Delimiter"_s, 0);
  batch.setValue(key, u"Path"_s, platform::RegValue::string(path));
  // The number after "Col" is the field of the order and the value is the CSV column, counted from
  // 1. Col0=1 takes the name from the first column and Col7=4 the amount from the fourth, as in
  // the CSV that SetUp writes.
  number(u"Col0"_s, 1);
  number(u"Col5"_s, 2);
  number(u"Col6"_s, 3);
  number(u"Col7"_s, 4);
  // The CSV has no currency column, so a fixed "EUR" is stored for the field that needs one: 8
  // gives the value "Edit8" for the EU standard import. A negative number stores nothing, as for
  // SEPA.
  if (currencyField >= 0) batch.setValue(key, u"Edit%1"_s.arg(currencyField), platform::RegValue::string(u"EUR"_s));
  platform::Registry::apply(platform::RegRoot::CurrentUser, batch);
}

// "seed SCRIPT CSV": two accounts ("Main" online, "Offline"), two open SEPA
// and two open EU standard orders of Main, Main's banking contact
// synchronised with the scripted bank, Main the last account, the
// workspace the last page, the import choices of both kinds pointing at CSV.
int seed(const QStringList& args) {
  TGlobalOptions& options = GetGlobalOptions();
  // The installed setup is kept except for its connection, which is replaced by the scripted bank.
  // This has to come before the contact is synchronised below, since that dialog runs over this
  // connection.
  SetHBCIBanking([&] {
    THBCIBankingSetup setup = THBCIBankingSetup::Installed();
    setup.connection = testsupport::LoadScriptedBank(args.value(0));
    return std::make_unique<THBCIBanking>(setup);
  }());
  const int main = saveAccount(u"Main"_s, 1);
  saveAccount(u"Offline"_s, 0);
  saveSepa(main, u"Erika Mustermann"_s, u"DE02120300000000202051"_s, u"BYLADEM1001"_s, 1250);
  saveSepa(main, u"Hans Meier"_s, u"DE02500105170137075030"_s, u"INGDDEFFXXX"_s, 10000);
  // The cents matter to the payment file test: 1234.50 here and 10.00 in the next order give the
  // 1234 + 10 whole units it expects in the sum.
  saveEuStd(main, u"Société Française"_s, u"FR1420041010050500013M02606"_s, u"BNPAFRPPXXX"_s, u"FR"_s, 123450);
  saveEuStd(main, u"Boulangerie Dupont"_s, u"FR7630006000011234567890189"_s, u"AGRIFRPPXXX"_s, u"FR"_s, 1000);
  TAccountData account;
  account.Load(main);
  // Later runs send orders through this contact, so a missing contact or a failed synchronisation
  // ends the child with 1, and SetUp stops the test there.
  const THBCIBanking::ContactPtr contact = account.GetHBCIContact().Contact();
  if (!contact || contact->Synchronize() != 0) {
    std::fprintf(stderr, "the banking contact could not be set up\n");
    return 1;
  }
  storeImportChoices(u"SepaOptions"_s, args.value(1), -1);
  storeImportChoices(u"DtaZVOptions"_s, args.value(1), 8);
  // Runs without an account switch work on the last account, so Main must be stored here. The
  // initial frame is seeded as 1 because the tests expect 0 after a run: the difference shows that
  // the program itself changed it.
  options.SetLastAccount(main);
  options.SetInitialFrame(1);
  options.SepaOptions()->SetExpandedPath(args.value(2));
  // The globals are released by hand before the child returns, the users of the database before
  // its connection and the options last. The other two children end with the same last two calls.
  FreeCurrentAccount();
  SetHBCIBanking(nullptr);
  FinalizeDbConnection();
  FreeGlobalOptions();
  return 0;
}

// "inspect": one line per account "NAME sepa=OPEN/PROCESSED dtazv=OPEN/PROCESSED",
// then "LastAccount=NAME InitialFrame=N", then Main's open orders
// "recipient (amount currency)|...".
int inspect(const QStringList&) {
  TGlobalOptions& options = GetGlobalOptions();
  TAccountData account;
  // The "-" stays when no account has the stored ID, so a lost last account shows up in the
  // printed line instead of passing for a real name.
  QString lastAccount = u"-"_s;
  for (const QString& name : account.GetNameList()) {
    account.Load(name);
    if (account.ID() == options.LastAccount()) lastAccount = name;
    TTransactionData orders;
    orders.SetAccountID(account.ID());
    // Processed orders come as a comma-separated list, so they are counted by splitting it.
    // SkipEmptyParts is needed because splitting an empty string would otherwise give one part: ""
    // counts as 0, "3,4" as 2.
    const auto counts = [&](TTransactionType kind) {
      return u"%1/%2"_s.arg(orders.GetOpenTransactionCount(kind))
          .arg(orders.GetProcessedTransactions(kind).split(u',', Qt::SkipEmptyParts).size());
    };
    std::printf("%s sepa=%s dtazv=%s\n", qPrintable(name), qPrintable(counts(traSepa)), qPrintable(counts(traEuStd)));
  }
  std::printf("LastAccount=%s InitialFrame=%d\n", qPrintable(lastAccount), options.InitialFrame());
  account.Load(u"Main"_s);
  TTransactionData orders;
  orders.SetAccountID(account.ID());
  QStringList open = orders.GetNameList();
  // Each entry is the shown text, "=" and a remainder; only the text before the first "=" is kept,
  // since the tests compare recipients and amounts.
  for (QString& entry : open) entry = entry.section(u'=', 0, 0);
  // With no open orders this prints an empty line, which state() drops, so value(3) is then an
  // empty string rather than a line of its own.
  std::printf("%s\n", qPrintable(open.join(u'|')));
  FinalizeDbConnection();
  FreeGlobalOptions();
  return 0;
}

// "sql STATEMENT": runs the statement on the program database.
int sql(const QStringList& args) {
  // The result is not needed here; the call sets up the options that are released at the end, as
  // in the other children.
  GetGlobalOptions();
  const bool done = ExecuteSQL(GetPrimaryDatabase().GetConnection(), args.value(0));
  FinalizeDbConnection();
  FreeGlobalOptions();
  return done ? 0 : 1;
}

// These names are what startChild is given in the fixture below; both places must be changed
// together.
ZAHLORA_TEST_CHILD("cmdline-seed", seed);
ZAHLORA_TEST_CHILD("cmdline-sql", sql);
ZAHLORA_TEST_CHILD("cmdline-inspect", inspect);

// ---------------------------------------------------------------- the test's side

struct Outcome {
  // Stays -1 when the program could not be started, had to be killed or crashed. The tests expect
  // 0 or 1, so such a run cannot pass for a normal end.
  int status = -1;
  QString out;
  QString err;
};

// Each test gets a new home, seeded once. Within a test the runs share that home and its database,
// so their order matters: later expectations count on what earlier runs wrote, imported or
// selected.
class CommandLineProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root.isValid());
    environment = IsolatedHomeEnvironment(root.path());
    home = environment.value(u"HOME"_s);
    // A temporary folder inside the root belongs to this test alone, so whatever is found there
    // later was left by the processes it started.
    QDir().mkpath(root.filePath(u"tmp"_s));
    environment.insert(u"TMPDIR"_s, root.filePath(u"tmp"_s));
    // LC_ALL would override LANG, and LANGUAGE would choose the message translations, so both are
    // removed. Otherwise the expected English texts would depend on the machine, and the runs with
    // a German LANG would have no effect.
    environment.insert(u"LANG"_s, u"C.UTF-8"_s);
    environment.remove(u"LC_ALL"_s);
    environment.remove(u"LANGUAGE"_s);
    // No display at all: the program picks the offscreen platform itself.
    for (const QString& name : {u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s}) environment.remove(name);

    script = root.filePath(u"bank.json"_s);
    received = root.filePath(u"received.txt"_s);
    csv = root.filePath(u"import/orders.csv"_s);
    exportFolder = root.filePath(u"export"_s);
    // The paths above must be set by now, because the script names the record file, and the script
    // must exist before the child starts, because the seed loads the bank from it.
    writeBankScript(u"pin123"_s);
    writeText(csv, u"Name;IBAN;BIC;Betrag\n"
                   u"Anna Schmidt;DE02120300000000202051;BYLADEM1001;12,50\n"
                   u"Bernd Wagner;DE02500105170137075030;INGDDEFFXXX;7,00\n"_s);
    QProcess child;
    // The platform goes into a copy: the child needs one named, while the shared environment has
    // to stay without it for the runs of the real program.
    QProcessEnvironment childEnvironment = environment;
    childEnvironment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    child.setProcessEnvironment(childEnvironment);
    // The order is fixed by seed(): bank script, CSV for both import kinds, export folder of the
    // settings.
    testsupport::startChild(child, u"cmdline-seed"_s, {script, csv, exportFolder});
    ASSERT_TRUE(child.waitForFinished(60000));
    ASSERT_EQ(child.exitCode(), 0);
  }

  // Replaces the whole script, so a new PIN or a held dialog applies to the processes started
  // afterwards. With holdAtBegin the bank waits at the start of the dialog, until the test closes
  // the program's standard input.
  void writeBankScript(const QString& pin, bool holdAtBegin = false) {
    const QJsonObject returnDone{{u"returns"_s, QJsonArray{QJsonArray{u"0020"_s, u"Auftrag ausgeführt."_s}}}};
    // A copy of the plain answer with the balance added; the answers to the two payment orders
    // below are still the plain one.
    QJsonObject balance = returnDone;
    // The amount is written with one decimal on purpose: "12,5" has to come out as "12,50" in the
    // balance test.
    balance.insert(u"balance"_s, QJsonObject{{u"debitCredit"_s, u"C"_s}, {u"value"_s, u"12,5"_s}});
    // The account has to agree with itself: its IBAN is made of the bank code 37040044 and the
    // account number filled up to 0532013000.
    const QJsonObject bank{
        {u"pin"_s, pin},
        {u"holdAtBegin"_s, holdAtBegin},
        {u"record"_s, received},
        {u"bankParameters"_s,
         QJsonArray{QJsonObject{{u"code"_s, u"HICCMS"_s}, {u"version"_s, 4}},
                    QJsonObject{{u"code"_s, u"HIAUBS"_s}, {u"version"_s, 4}},
                    QJsonObject{{u"code"_s, u"HISALS"_s}, {u"version"_s, 5}}}},
        {u"accounts"_s, QJsonArray{QJsonObject{{u"accountNumber"_s, u"532013000"_s},
                                               {u"bankCode"_s, u"37040044"_s},
                                               {u"iban"_s, u"DE89370400440532013000"_s},
                                               {u"bic"_s, u"COBADEFFXXX"_s},
                                               {u"holderName"_s, u"Müller Handel GmbH"_s},
                                               {u"accountType"_s, u"Girokonto"_s}}}},
        {u"answers"_s, QJsonObject{{u"HKCCM"_s, returnDone}, {u"HKAUB"_s, returnDone}, {u"HKSAL"_s, balance}}}};
    writeText(script, text(QJsonDocument(bank).toJson()));
  }

  Outcome run(const QString& program, const QStringList& arguments, const QProcessEnvironment& env,
              const QString& folder = QString()) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProgram(program);
    process.setArguments(arguments);
    // Without a folder the program starts in the root, which is why "import/orders.csv" works as a
    // relative path in the import test.
    process.setWorkingDirectory(folder.isEmpty() ? root.path() : folder);
    process.start();
    Outcome outcome;
    // ADD_FAILURE is used because an ASSERT cannot leave a function that returns a value. The
    // process is killed and waited for first, so that none outlives the test, and the outcome
    // keeps its status of -1.
    if (!process.waitForStarted(10000) || !process.waitForFinished(60000)) {
      process.kill();
      process.waitForFinished(10000);
      ADD_FAILURE() << "the program did not end: " << arguments.join(u' ').toStdString();
      return outcome;
    }
    // For a crashed process exitCode() means nothing, so it is replaced by -1.
    outcome.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    outcome.out = text(process.readAllStandardOutput());
    outcome.err = text(process.readAllStandardError());
    return outcome;
  }
  // A given language changes only the copy of the environment for this one run.
  Outcome zahlora(const QStringList& arguments, const QString& folder = QString(), const QString& lang = QString()) {
    QProcessEnvironment env = environment;
    if (!lang.isEmpty()) env.insert(u"LANG"_s, lang);
    return run(u"" ZAHLORA_EXECUTABLE ""_s, arguments, env, folder);
  }
  Outcome scriptedBank(const QStringList& arguments, const QString& lang = u"C.UTF-8"_s) {
    return run(u"" ZAHLORA_SCRIPTED_BANK_EXECUTABLE ""_s, arguments, scriptedBankEnvironment(lang));
  }

  // The bank executable finds its script through this variable. It is separate from scriptedBank()
  // because the PIN test starts the process itself.
  QProcessEnvironment scriptedBankEnvironment(const QString& lang = u"C.UTF-8"_s) const {
    QProcessEnvironment env = environment;
    env.insert(u"ZAHLORA_SCRIPTED_BANK"_s, script);
    env.insert(u"LANG"_s, lang);
    return env;
  }

  // A new process reads everything anew, so the answer is what was stored and not what some object
  // still holds. With the two seeded accounts the lines are: 0 Main, 1 Offline, 2 the last account
  // and frame, 3 Main's open orders.
  QStringList state() {
    QProcess child;
    QProcessEnvironment childEnvironment = environment;
    childEnvironment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    child.setProcessEnvironment(childEnvironment);
    testsupport::startChild(child, u"cmdline-inspect"_s);
    EXPECT_TRUE(child.waitForFinished(60000));
    return text(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
  }

  // Changes the database behind the program's back, between two runs, to bring about failures that
  // no switch could cause.
  void runSql(const QString& statement) {
    QProcess child;
    QProcessEnvironment childEnvironment = environment;
    childEnvironment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    child.setProcessEnvironment(childEnvironment);
    testsupport::startChild(child, u"cmdline-sql"_s, {statement});
    EXPECT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitCode(), 0) << statement.toStdString();
  }

  // Hidden entries are included, since a left-over file may begin with a dot; without
  // NoDotAndDotDot the list would never be empty.
  QStringList temporaryEntries() {
    return QDir(root.filePath(u"tmp"_s)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
  }

  // Deletes the folder and everything in it when the fixture is destroyed.
  QTemporaryDir root;
  QString home;
  QProcessEnvironment environment;
  QString script;
  // Named in the script as the bank's record, in which the test looks up the segments that were
  // sent.
  QString received;
  QString csv;
  QString exportFolder;
};

// An empty string stands for a valid file, so comparing the result with QString() prints the
// messages of xmllint when the check fails. An xmllint that cannot be started also gives a text,
// so a missing tool fails the test instead of skipping the check.
QString schemaErrors(const QString& path) {
  QProcess xmllint;
  xmllint.start(u"xmllint"_s, {u"--noout"_s, u"--schema"_s, kSchema, path});
  if (!xmllint.waitForFinished(60000)) return u"xmllint did not run"_s;
  if (xmllint.exitStatus() == QProcess::NormalExit && xmllint.exitCode() == 0) return {};
  return text(xmllint.readAllStandardError());
}

TEST_F(CommandLineProcess, WritesPaymentFilesWithoutADisplay) {
  const QString folder = root.filePath(u"out/new folder/sepa"_s);
  const QString file = folder + u"/Sepa.xml"_s;
  Outcome outcome = zahlora({u"/WRITESEPA"_s, folder});
  EXPECT_EQ(outcome.status, 0) << outcome.err.toStdString();
  EXPECT_TRUE(outcome.out.startsWith(u"Filename: "_s + file + u"\nDate: "_s)) << outcome.out.toStdString();
  EXPECT_TRUE(outcome.out.contains(u"\nNumber of transcations : 2\n"_s)) << outcome.out.toStdString();
  EXPECT_TRUE(outcome.out.endsWith(u"\n"_s) && !outcome.out.contains(u'\r'));
  EXPECT_EQ(schemaErrors(file), QString());
  // The two SEPA orders have moved from open to processed, the EU standard orders are untouched,
  // and the frame has gone from the seeded 1 to 0.
  EXPECT_EQ(state().mid(0, 3), (QStringList{u"Main sepa=0/2 dtazv=2/0"_s, u"Offline sepa=0/0 dtazv=0/0"_s,
                                  u"LastAccount=Main InitialFrame=0"_s}));

  // The file is never replaced.
  outcome = zahlora({u"-writesepa"_s, folder});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, u"-ERR A file with the name \"%1\" already exists\n"_s.arg(file));

  // No value: the export folder of the settings; a relative one: in the
  // current folder. A file already there tells which folder was meant.
  writeText(exportFolder + u"/Sepa.xml"_s, u"old"_s);
  writeText(root.filePath(u"work/relative/Sepa.xml"_s), u"old"_s);
  // Main has no open SEPA orders left by now, yet the answer is about the existing file, so these
  // runs can tell the folder without new orders. "-NOGUI" is a known switch and must not be taken
  // as the folder name.
  outcome = zahlora({u"/WRITESEPA"_s, u"-NOGUI"_s});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, u"-ERR A file with the name \"%1/Sepa.xml\" already exists\n"_s.arg(exportFolder));
  outcome = zahlora({u"/WRITESEPA"_s, u"relative"_s}, root.filePath(u"work"_s));
  EXPECT_EQ(outcome.out,
            u"-ERR A file with the name \"%1/Sepa.xml\" already exists\n"_s.arg(root.filePath(u"work/relative"_s)));

  // A folder that cannot be made leaves the switch undone, and says so,
  // also after an account was selected.
  writeText(root.filePath(u"blocker"_s), u"a file"_s);
  // "blocker" is a plain file, so no folder can be made below it, whatever rights the user running
  // the test has.
  const QString cannotBeMade = u"-ERR The folder %1 could not be created.\n"_s.arg(root.filePath(u"blocker/sub"_s));
  outcome = zahlora({u"/WRITEDTAZV"_s, root.filePath(u"blocker/sub"_s)});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, cannotBeMade);
  outcome = zahlora({u"/WRITEDTAZV"_s, root.filePath(u"blocker/sub"_s), u"/ACCOUNT"_s, u"Main"_s});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, cannotBeMade);
  EXPECT_EQ(state().value(0), u"Main sepa=0/2 dtazv=2/0"_s);

  // Written, but the orders cannot be marked processed: a failure that
  // names the file, then the report.
  runSql(u"CREATE TRIGGER keep_open BEFORE UPDATE ON Transactions BEGIN SELECT RAISE(ABORT, 'refused'); END"_s);
  const QString dtazvFolder = root.filePath(u"dtazv"_s);
  // The trigger aborts every UPDATE of Transactions. Reading the orders still works, so the file
  // is written and only the marking afterwards fails.
  outcome = zahlora({u"/WRITEDTAZV"_s, dtazvFolder});
  EXPECT_EQ(outcome.status, 1) << outcome.err.toStdString();
  EXPECT_TRUE(outcome.out.startsWith(u"-ERR The transactions were saved to \"%1/DTAZV.TXT\", but they could not be "
                                     u"marked as processed.\nThey are still listed as open transactions: make sure "
                                     u"they are not paid twice.\n"_s.arg(dtazvFolder)))
      << outcome.out.toStdString();
  // The counts are those from before the run: the file exists, but no order was marked.
  EXPECT_EQ(state().value(0), u"Main sepa=0/2 dtazv=2/0"_s);
  runSql(u"DROP TRIGGER keep_open"_s);
  const auto dtazv = platform::banking::CreateBACDTAZVFile();
  ASSERT_NO_THROW(dtazv->Load(dtazvFolder + u"/DTAZV.TXT"_s));
  const QByteArray data = dtazv->Data();
  // A first block of 256 bytes, 768 bytes for each of the two orders and a last block of 256
  // bytes, 2048 in all. The last block therefore starts at byte 1792. The size is asserted because
  // the checks below read at fixed positions.
  ASSERT_EQ(data.size(), 256 + 2 * 768 + 256);
  const QByteArray z = data.mid(256 + 2 * 768);
  // Only whole units are summed, each amount without its cents: 1234.50 and 10.00 give 1244.
  EXPECT_EQ(z.mid(5, 15).toLongLong(), 1234 + 10) << "sum of whole units";
  EXPECT_EQ(z.mid(20, 15).toLongLong(), 2) << "orders";
  EXPECT_TRUE(data.contains("MUELLER HANDEL GMBH") && data.contains("BOULANGERIE DUPONT")) << data.constData();
}

TEST_F(CommandLineProcess, SelectsAccountsAndImportsWithTheStoredChoices) {
  struct Case {
    QStringList arguments;
    int status;
    QString out;
    QString lastAccount;
  };
  // The cases build on each other, as each starts with the last account the one before it left. An
  // account that is not found stops the rest of the plan and leaves the selection as it was; a
  // switch without a name changes nothing and is no failure.
  const Case cases[] = {
      {{u"/ACCOUNT"_s, u"offline"_s}, 0, u""_s, u"LastAccount=Offline InitialFrame=0"_s},
      {{u"/account"_s, u"Nobody"_s, u"/ACCOUNTBALANCE"_s, u"/IMPORTSEPA"_s},
       1,
       u"-ERR Account \"Nobody\" was not found.\n-ERR The switch /ACCOUNTBALANCE was not carried out.\n"
       u"-ERR The switch /IMPORTSEPA was not carried out.\n"_s,
       u"LastAccount=Offline InitialFrame=0"_s},
      {{u"/ACCOUNT"_s}, 0, u""_s, u"LastAccount=Offline InitialFrame=0"_s},
      {{u"/ACCOUNT"_s, u"Offline"_s, u"/KONTO"_s, u"MAIN"_s}, 0, u""_s, u"LastAccount=Main InitialFrame=0"_s},
      {{u"/SETTINGS"_s}, 1, u"-ERR /SETTINGS needs a visible window.\n"_s, u"LastAccount=Main InitialFrame=0"_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.join(u' ').toStdString());
    const Outcome outcome = zahlora(c.arguments);
    EXPECT_EQ(outcome.status, c.status) << outcome.err.toStdString();
    EXPECT_EQ(outcome.out, c.out);
    EXPECT_EQ(state().value(2), c.lastAccount);
  }

  // Amounts are read as a German user writes them.
  const QString german = u"de_DE.UTF-8"_s;
  // The CSV has amounts with a decimal comma, "12,50" and "7,00", so the import needs the German
  // locale.
  Outcome outcome = zahlora({u"/IMPORTSEPA"_s, csv}, QString(), german);
  EXPECT_EQ(outcome.status, 0) << outcome.err.toStdString();
  EXPECT_EQ(outcome.out, u"2 transactions imported.\n"_s);
  outcome = zahlora({u"/IMPORTDTAZV"_s, u"import/orders.csv"_s}, QString(), german);
  EXPECT_EQ(outcome.out, u"2 transactions imported.\n"_s) << outcome.err.toStdString();
  // No value: the source of the last import of that kind.
  outcome = zahlora({u"/IMPORTSEPA"_s}, QString(), german);
  EXPECT_EQ(outcome.out, u"2 transactions imported.\n"_s) << outcome.err.toStdString();
  const QStringList imported = state();
  // Two seeded orders and two SEPA imports of two rows each make 6; two seeded orders and one
  // import make 4.
  EXPECT_EQ(imported.value(0), u"Main sepa=6/0 dtazv=4/0"_s);
  // Names from the stored columns, the title line left out.
  EXPECT_EQ(imported.value(3).count(u"ANNA SCHMIDT (12.50 EUR)"_s), 3) << imported.value(3).toStdString();
  // The list holds both kinds of order, so each CSV row appears three times, once for each import.
  // The point in the amount comes from the inspecting child, which runs under C.UTF-8.
  EXPECT_EQ(imported.value(3).count(u"BERND WAGNER (7.00 EUR)"_s), 3);
  EXPECT_FALSE(imported.value(3).contains(u"NAME ("_s));

  // A missing file: nothing carried out, and no window to show.
  const QString missing = u"-ERR The file %1 does not exist.\n"_s.arg(root.filePath(u"missing.csv"_s));
  outcome = zahlora({u"/IMPORTSEPA"_s, root.filePath(u"missing.csv"_s)});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, missing);
  EXPECT_TRUE(outcome.err.contains(u"no command-line switch was carried out"_s)) << outcome.err.toStdString();
  // After an account was selected the run ends, with the failure.
  outcome = zahlora({u"/ACCOUNT"_s, u"Offline"_s, u"/IMPORTSEPA"_s, root.filePath(u"missing.csv"_s)});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, missing);
  EXPECT_EQ(state().value(2), u"LastAccount=Offline InitialFrame=0"_s);
  // Without any switch there is nothing to carry out either, and the missing display gives the
  // same message and status.
  outcome = zahlora({});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_TRUE(outcome.err.contains(u"no command-line switch was carried out"_s)) << outcome.err.toStdString();
  QProcessEnvironment withDisplay = environment;
  withDisplay.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
  // Here a platform is named, unlike in the other runs. The write switch is not the first
  // argument, so the whole line is ignored, the account switch included.
  outcome = run(u"" ZAHLORA_EXECUTABLE ""_s, {u"-NOGUI"_s, u"/ACCOUNT"_s, u"Main"_s, u"/WRITESEPA"_s}, withDisplay);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, u"-ERR The switch /WRITESEPA is carried out only as the first argument.\n"_s);
  // An exception of the import reaches the crash reporter and the result.
  writeText(root.filePath(u"orders.xyz"_s), u"x"_s);
  outcome = zahlora({u"/IMPORTSEPA"_s, root.filePath(u"orders.xyz"_s)});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, u"-ERR Unknown file extension .XYZ of file %1\n"_s.arg(root.filePath(u"orders.xyz"_s)));
  EXPECT_TRUE(outcome.err.contains(u"The application has encountered a problem."_s));
  // The question of "uninstall" is declined: nothing is removed.
  outcome = zahlora({u"-uninstall"_s});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_TRUE(outcome.err.contains(u"-> [No]"_s)) << outcome.err.toStdString();
  EXPECT_EQ(state().value(0), u"Main sepa=6/0 dtazv=4/0"_s);
}

TEST_F(CommandLineProcess, OnlineBankingGoesThroughTheScriptedBank) {
  Outcome outcome = scriptedBank({u"/ACCOUNTBALANCE"_s, u"pin123"_s}, u"de_DE.UTF-8"_s);
  EXPECT_EQ(outcome.status, 0) << outcome.err.toStdString();
  EXPECT_EQ(outcome.out, u"12,50\n"_s);
  // The PIN keeps its case.
  const QString refused = u"-ERR Authentication failed\n9931 PIN falsch.\n"_s;
  // The script expects "pin123", so the refusal shows that the upper-case value reached the bank
  // unchanged.
  outcome = scriptedBank({u"/KONTOSTAND"_s, u"PIN123"_s});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, refused);
  // Without a PIN nobody can be asked for one.
  outcome = scriptedBank({u"/ACCOUNTBALANCE"_s});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, u"-ERR The dialog was aborted\n"_s);

  // Refused: the orders stay open and no payment file is left.
  outcome = scriptedBank({u"/WRITEDTAZVHBCI"_s, u"PIN123"_s});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, refused);
  EXPECT_EQ(state().value(0), u"Main sepa=2/0 dtazv=2/0"_s);
  EXPECT_EQ(temporaryEntries(), QStringList());

  // These sends can only succeed because the refused one above left the orders open.
  outcome = scriptedBank({u"/WRITESEPAHBCI"_s, u"pin123"_s});
  EXPECT_EQ(outcome.status, 0) << outcome.err.toStdString();
  EXPECT_EQ(outcome.out, u"Auftrag ausgeführt.\n"_s);
  outcome = scriptedBank({u"/WRITEDTAZVHBCI"_s, u"pin123"_s});
  EXPECT_EQ(outcome.status, 0) << outcome.err.toStdString();
  EXPECT_EQ(state().value(0), u"Main sepa=0/2 dtazv=0/2"_s);
  EXPECT_EQ(temporaryEntries(), QStringList());
  // One segment for each kind of dialog: HKCCM for the SEPA orders, HKAUB for the EU standard
  // orders, HKSAL for the balance.
  const QString record = text(readBytes(received));
  EXPECT_TRUE(record.contains(u"HKCCM"_s) && record.contains(u"HKAUB"_s) && record.contains(u"HKSAL"_s));
  // Compared without case, so that neither the accepted "pin123" nor the refused "PIN123" may
  // appear.
  EXPECT_FALSE(record.contains(u"pin123"_s, Qt::CaseInsensitive));

  // An account that is not online.
  outcome = scriptedBank({u"/ACCOUNT"_s, u"Offline"_s, u"/ACCOUNTBALANCE"_s, u"pin123"_s});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, u"-ERR The account \"Offline\" is not set up for online banking.\n"_s);
}

// The program itself reaches no bank: every online switch, with a PIN or
// without, ends at once with the one sentence; the orders stay open and no
// payment file is made.
TEST_F(CommandLineProcess, TheProgramItselfSaysOnlineBankingIsNotAvailableForEveryOnlineSwitch) {
  QProcessEnvironment env = environment;
  env.insert(u"ZAHLORA_SCRIPTED_BANK"_s, script);  // means nothing to the program itself
  const QString expected =
      u"-ERR Online banking is not available: no bank server can be reached from this program (no banking "
      u"transport is installed).\n"_s;
  // No run changes the stored orders, so all six can share one home, and the state is checked once
  // after them.
  for (const QString& onlineSwitch : {u"/ACCOUNTBALANCE"_s, u"/WRITESEPAHBCI"_s, u"/WRITEDTAZVHBCI"_s}) {
    for (const QStringList& pin : {QStringList{u"pin123"_s}, QStringList()}) {
      SCOPED_TRACE((onlineSwitch + u" "_s + pin.join(u' ')).toStdString());
      // The write switches count only as the first argument.
      const Outcome outcome = run(u"" ZAHLORA_EXECUTABLE ""_s, QStringList{onlineSwitch} + pin, env);
      EXPECT_EQ(outcome.status, 1);
      EXPECT_EQ(outcome.out, expected);
      // Even without a PIN on the command line nobody is asked for one: the missing transport is
      // reported first.
      EXPECT_FALSE(outcome.err.contains(u"PIN"_s)) << outcome.err.toStdString();
    }
  }
  EXPECT_EQ(state().value(0), u"Main sepa=2/0 dtazv=2/0"_s);
  EXPECT_EQ(temporaryEntries(), QStringList());
}

// Every file under `folder` whose bytes hold `needle`.
QStringList filesHolding(const QString& folder, const QByteArray& needle) {
  QStringList found;
  // Hidden is needed because the settings and data lie below .config and .local, which the
  // iterator would otherwise pass over.
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    if (readBytes(path).contains(needle)) found << path;
  }
  return found;
}

TEST_F(CommandLineProcess, APinOnTheCommandLineIsBlankedOnceReadAndNeverReported) {
  const QString pin = u"4711-SECRET"_s;
  writeBankScript(pin, true);
  // run() waits for the end of the program, but here its command line has to be read while it is
  // still running, so the process is driven by hand.
  QProcess program;
  program.setProcessEnvironment(scriptedBankEnvironment());
  program.setWorkingDirectory(root.path());
  program.start(u"" ZAHLORA_SCRIPTED_BANK_EXECUTABLE ""_s, {u"/WRITESEPAHBCI"_s, pin});
  ASSERT_TRUE(program.waitForStarted(10000));
  // The bank holds the dialog: the program has read its arguments long before.
  program.setReadChannel(QProcess::StandardError);
  // waitForReadyRead() watches only the current read channel, hence the switch to standard error
  // above. The text is gathered in err because the message may arrive in several pieces.
  QByteArray err;
  while (!err.contains("holds the dialog") && program.waitForReadyRead(60000)) err += program.readAllStandardError();
  // Read before the dialog is released: once the program has ended, its entry under /proc can no
  // longer be read.
  const QByteArray commandLine = readBytes(u"/proc/%1/cmdline"_s.arg(program.processId()));
  // Closing standard input lets the held dialog go on, so the program can finish.
  program.closeWriteChannel();
  ASSERT_TRUE(program.waitForFinished(60000));
  // Checked only after the program has ended, so that a failure does not leave it waiting for its
  // input.
  ASSERT_TRUE(err.contains("holds the dialog")) << err.toStdString();
  // Linux lists the arguments each followed by a zero byte. The PIN is overwritten with blanks in
  // place and keeps its length: 11 characters become 11 blanks.
  EXPECT_EQ(commandLine, QByteArray(ZAHLORA_SCRIPTED_BANK_EXECUTABLE) + '\0' + "/WRITESEPAHBCI" + '\0' +
                             QByteArray(pin.size(), ' ') + '\0');
  // The PIN read before it was blanked is the one the bank got.
  EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
  EXPECT_EQ(text(program.readAllStandardOutput()), u"Auftrag ausgeführt.\n"_s);

  // A crash report of a run with the PIN on its command line, with the debug
  // log on: the PIN is "***" in the report and nowhere in the home folder.
  writeBankScript(pin);
  const QString unknownFile = root.filePath(u"orders.xyz"_s);
  writeText(unknownFile, u"x"_s);
  // Of the two operations only the import is carried out, as it comes first in the parser's fixed
  // order. Its unknown file extension causes the crash report while the PIN is still on the
  // command line.
  const Outcome outcome = scriptedBank({u"/WRITESEPAHBCI"_s, pin, u"/IMPORTSEPA"_s, unknownFile, u"-DEBUGLOG"_s});
  EXPECT_TRUE(outcome.err.contains(u"The application has encountered a problem."_s)) << outcome.err.toStdString();
  EXPECT_FALSE(outcome.err.contains(pin) || outcome.out.contains(pin));
  // The whole command line is searched for, with "***" in place of the PIN, so that exactly one
  // file matches and the other arguments are shown to be intact.
  const QStringList reports = filesHolding(home, "/WRITESEPAHBCI *** /IMPORTSEPA " + unknownFile.toUtf8() + " -DEBUGLOG");
  EXPECT_EQ(reports.size(), 1) << reports.join(u' ').toStdString();
  // Covers every file in the home folder, including the debug log that this run was told to write.
  EXPECT_EQ(filesHolding(home, pin.toUtf8()), QStringList());
}

// The files of a user's data under a umask that leaves them readable to
// others: each is for its owner only, and so is each folder made for them.
class PrivateFilesProcess : public CommandLineProcess, public ::testing::WithParamInterface<mode_t> {
 protected:
  // The umask is inherited by child processes, so it must be set before the base class starts the
  // seeding child; otherwise the database and settings would be made under the umask of the test
  // run.
  void SetUp() override {
    previousUmask = ::umask(GetParam());
    CommandLineProcess::SetUp();
  }
  // The umask belongs to the whole test process, so it is put back for the tests that follow.
  // GoogleTest calls TearDown even when SetUp has failed.
  void TearDown() override { ::umask(previousUmask); }

  mode_t previousUmask = 0;
};

// lstat looks at the entry itself and does not follow a link. The mask drops the file type but
// keeps the special bits, so a set one would fail the comparison. A missing file gives 0, which is
// neither 0600 nor 0700 and so fails as well.
mode_t permissionsOf(const QString& path) {
  struct stat st {};
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST_P(PrivateFilesProcess, DataFilesAreTheOwnersAlone) {
  const QString pin = u"pin123"_s;
  // Debug log and dumps (a send with the debug log on), a crash report (an
  // import that fails), a settings backup and the database written anew.
  writeText(root.filePath(u"orders.xyz"_s), u"x"_s);
  Outcome outcome = scriptedBank({u"/WRITESEPAHBCI"_s, pin, u"-DEBUGLOG"_s});
  EXPECT_EQ(outcome.status, 0) << outcome.out.toStdString() << outcome.err.toStdString();
  outcome = scriptedBank({u"/IMPORTSEPA"_s, root.filePath(u"orders.xyz"_s)});
  EXPECT_TRUE(outcome.err.contains(u"The application has encountered a problem."_s)) << outcome.err.toStdString();
  // A damaged registry file is kept aside.
  const QString registry = home + u"/.config/Vanto Software/registry.xml"_s;
  ASSERT_TRUE(QFileInfo::exists(registry));
  // Overwriting keeps the permissions of the existing file; only the content is damaged.
  writeText(registry, u"<damaged"_s);
  // The outcome is not checked, since the stored choices are in the damaged file. The run is there
  // to make the program read the registry and set the copy aside.
  zahlora({u"/IMPORTSEPA"_s, csv});  // reads the stored import choices

  struct Expected {
    const char* what;
    QString path;
  };
  const QString desktop = home + u"/Desktop/"_s;
  const Expected expected[] = {
      {"registry", registry},
      {"registry copy", registry + u".corrupt"_s},
      {"contact store", home + u"/.local/share/Vanto Software/Zahlora/banking/contacts.xml"_s},
      {"debug dump", desktop + u"HKCCMsegment.txt"_s},
      {"debug dump", desktop + u"SentSegment.txt"_s},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.what);
    EXPECT_EQ(permissionsOf(e.path), 0600u) << e.path.toStdString();
  }
  // Whatever the program made in its folders.
  QStringList files;
  QStringList folders;
  const QString debugLogEnd = u"-DebugLogFile.txt"_s;
  QDirIterator it(home, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    // The home may also hold entries that others made, so only known places and names are checked.
    // "/Vanto Software" has no slash at its end so that the folder itself matches too, not only
    // what is in it.
    const bool ours =
        path.contains(u"/Vanto Software"_s) || path.endsWith(debugLogEnd) || path.endsWith(u"/eu.mdb"_s);
    // Lock files are left out of the check.
    if (!ours || path.endsWith(u".lock"_s)) continue;
    (it.fileInfo().isDir() ? folders : files) << path;
    // A folder needs the execute bit to be entered, so its owner gets 0700 where a file has 0600.
    const mode_t wanted = it.fileInfo().isDir() ? 0700 : 0600;
    EXPECT_EQ(permissionsOf(path), wanted) << path.toStdString();
  }
  const auto holds = [&](const QString& end) {
    return std::any_of(files.begin(), files.end(), [&](const QString& f) { return f.endsWith(end); });
  };
  // The loop above passes when it finds nothing, so these checks make sure that each kind of file
  // was really there to be looked at.
  EXPECT_TRUE(holds(u".elf"_s)) << files.join(u'\n').toStdString();
  EXPECT_TRUE(holds(u"/eu.mdb"_s)) << files.join(u'\n').toStdString();
  EXPECT_TRUE(holds(u"Zahlora.config"_s)) << files.join(u'\n').toStdString();
  EXPECT_TRUE(holds(debugLogEnd)) << files.join(u'\n').toStdString();
  // The paths expected above alone make four: the folder below .config, and below .local/share the
  // folder, its program folder and "banking".
  EXPECT_GE(folders.size(), 4) << folders.join(u'\n').toStdString();
}

// With 022 a file created in the ordinary way would be 0644 and with 002 even 0664, folders 0755
// and 0775. The modes checked above therefore cannot come from the umask; the program has to set
// them.
INSTANTIATE_TEST_SUITE_P(Umasks, PrivateFilesProcess, ::testing::Values(mode_t(022), mode_t(002)));

}  // namespace

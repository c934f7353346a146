// The workspace's export and send actions, run against a temporary program
// database, a scripted user (open-orders dialog, message boxes) and a
// scripted bank.

#include "app/workspace/TransactionExportFlow.h"

#include "app/DataMod.h"
#include "app/dialogs/OpenTransactionsDlg.h"
#include "app/grids/TransactionTableModel.h"
#include "common/controls/ModalRunner.h"
#include "common/controls/ProgressIndicator.h"
#include "common/support/Exceptions.h"
#include "core/data/CountryInfo.h"
#include "core/data/PaymentFileJournal.h"
#include "core/data/TransactionTestSupport.h"
#include "core/options/GOptions.h"
#include "core/paymentfiles/VantoDTA.h"
#include "platform/DriveType.h"
#include "platform/MailHandOver.h"
#include "platform/MountTable.h"
#include "platform/PrintService.h"
#include "platform/Prompter.h"
#include "platform/banking/BankConnection.h"
#include "platform/banking/BACDialog.h"
#include "support/ScriptedPinPrompter.h"
#include "ui_OpenTransactionsDlg.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <functional>

#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;
using platform::PromptButton;
using platform::PromptIcon;

namespace {

// done() gives this number to its second return segment, which ties that reply to the order and
// not to the message as a whole.
constexpr int kOrder = platform::banking::BACDialog::kOrderSegmentNumber;

// A file that can't be opened reads as empty, so tests that need to know whether a file exists
// look at entries() or QFile::exists() as well.
QByteArray readBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the parent folders first, so callers can name paths in folders that don't exist yet. A
// failed ASSERT_TRUE leaves this helper only; the calling test goes on.
void writeBytes(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  f.write(bytes);
}

// Hidden entries are included so that a leftover temporary file with a leading dot is noticed. The
// result is sorted by name, which lets tests compare it with a literal list. A folder that doesn't
// exist gives an empty list, just like an empty one.
QStringList entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QString labelOf(const QString&) { return u"ZAHL0042"_s; }

// Breaks off an export while it reads the orders, as a failing database would.
class RaisingIndicator final : public IProgressIndicator {
 public:
  int GetMax() const override { return 0; }
  void SetMax(int) override {}
  void SetCaption(const QString&) override {}
  void StepIt() override { throw Exception(u"The connection to the database was lost."_s); }
  void StepBy(int) override {}
  void Show() override {}
  void Close() override {}
  bool IsCancelled() const override { return false; }
};

// Counts the calls the export flow makes to its host and answers the save question with
// storeAnswer. Tests that loop over cases assign a new FakeHost to reset the counters and the
// answer together.
class FakeHost final : public ITransactionExportHost {
 public:
  bool StoreEditedOrder() override {
    ++stored;
    return storeAnswer;
  }
  void RefreshAfterExport() override { ++refreshed; }
  QWidget* DialogParent() override { return nullptr; }

  bool storeAnswer = true;
  int stored = 0;
  int refreshed = 0;
};

// The bank's reply to an order it accepts. Its second text, "Auftrag ausgeführt.", is what the
// tests later look for in the message shown to the user.
testsupport::ScriptedBankConnection::Answer done() {
  return {{testsupport::returnSegment(u"HIRMG"_s, 0, {{u"0010"_s, u"Nachricht entgegengenommen."_s, QString()}}),
           testsupport::returnSegment(u"HIRMS"_s, kOrder, {{u"0020"_s, u"Auftrag ausgeführt."_s, QString()}})},
          {},
          {}};
}

// One online sender account fit for every kind, its synchronised banking
// contact, export folders and the temporary folder under the test folder.
class ExportFlowTest : public ordertest::TransactionTest {
 protected:
  void SetUp() override {
    // The global options are shared by the whole process. They are freed here and again in
    // TearDown, so the folders and report counts set below don't reach another test.
    FreeGlobalOptions();
    TGlobalOptions& settings = GetGlobalOptions();
    QFile::remove(settings.FileName());
    settings.ZipFile()->SetEnabled(false);
    TransactionTest::SetUp();
    THBCIBankingSetup setup = banking.setup();
    // The PIN comes from a scripted prompter, so a send can run to its end without a user.
    setup.pinPrompter = std::make_shared<testsupport::ScriptedPinPrompter>(u"12345"_s);
    SetHBCIBanking(std::make_unique<THBCIBanking>(setup));

    exportFolder = path(u"export"_s);
    // The three file kinds share one export folder, so a single look at it shows what any action
    // wrote. With the report count at 0 no cover sheets are asked for; the cover sheet test raises
    // it for one kind.
    for (TExportFileOptions* options : std::initializer_list<TExportFileOptions*>{
             settings.DtaZVOptions(), settings.SepaOptions(), settings.DtaOptions()}) {
      options->SetExpandedPath(exportFolder);
      options->SetNumberReports(0);
    }
    tempFolder = path(u"tmp"_s);
    useTempFolder(tempFolder);
    platform::PrintService::setPdfOutput(path(u"cover.pdf"_s));
    TVantoBaseDTA::SetVolumeLabelSource(&labelOf);
    SetProgressIndicatorFactory([] { return std::make_unique<NullProgressIndicator>(); });
    // Stands in for running a dialog modally. The listed IDs are noted before onDialog acts, so
    // they show what the flow offered and not what a test changed afterwards. Any other dialog
    // fails the test and is rejected, where a real one would wait for a user.
    controls::SetModalRunner([this](QDialog& dialog) {
      auto* dlg = qobject_cast<TOpenTransactionsDlg*>(&dialog);
      if (!dlg) {
        ADD_FAILURE() << "unexpected dialog " << dialog.metaObject()->className();
        return int(QDialog::Rejected);
      }
      TOpenTransactionsDlg& open = *dlg;
      listed.clear();
      for (int row = 0; row < open.Model().rowCount(); ++row) listed << int(open.Model().Id(row));
      if (onDialog) onDialog(open);
      return dialogAnswer;
    });

    sender = addSender();
    otherAccount = addAccount(u"Zweitkonto"_s);
    // The process-wide current account is replaced by the sender. It decides whose orders are
    // listed: those of otherAccount must not appear.
    FreeCurrentAccount();
    CurrentAccount().Load(sender);
    // Needs the banking object and the sender account, so it comes last.
    synchroniseContact();
  }
  void TearDown() override {
    FreeCurrentAccount();
    // The runner captures this fixture, so it has to be removed before the fixture is destroyed.
    // The hooks below are process-wide as well and would otherwise act on later tests.
    controls::SetModalRunner({});
    SetProgressIndicatorFactory(nullptr);
    TVantoBaseDTA::SetVolumeLabelSource(nullptr);
    platform::PrintService::setPdfOutput(QString());
    platform::MountTable::installForTests({});
    platform::SetSysfsRootForTests(QString());
    qputenv("TMPDIR", previousTemp);
    TransactionTest::TearDown();
    FreeGlobalOptions();
  }

  // Qt takes its temporary path from TMPDIR on Unix, so changing the variable moves the temporary
  // files of later runs. The folder is created first because setting the variable alone doesn't
  // create it.
  void useTempFolder(const QString& folder) {
    QDir().mkpath(folder);
    qputenv("TMPDIR", QFile::encodeName(folder));
  }

  // The account number, bank code and currency equal those of the account record in
  // synchroniseContact(), and the stored online ID equals the contact's UserID. A change here
  // needs the same change there.
  int addSender() {
    TAccountData account;
    account.SetName(u"Firma"_s);
    account.SetClientName1(u"Müller & Söhne GmbH"_s);
    account.SetAddress1(u"Königsallee 12"_s);
    account.SetAddress2(u"40212 Düsseldorf"_s);
    account.SetAccountNo(u"0532013000"_s);
    account.SetBankNo(u"22222222"_s);
    account.SetCurrency(u"EUR"_s);
    account.SetStateID(5);
    account.SetCompanyID(4711);
    account.SetOnlineType(1);
    account.SetStoredOnlineID(u"kunde1"_s);
    account.Save();
    return account.ID();
  }

  // The bank offers the SEPA, DTAZV and domestic transfers for the sender's account.
  void synchroniseContact() {
    // Synchronisation and sending use separate replies of the scripted bank. Its general answer
    // first supplies the parameters and the account record; the per-order answers are set after
    // that, for the orders HKCCM, HKAUB and HKSUB that the send actions produce.
    const QString id = banking.addContact({{"Contact", "Firma"}, {"BankCode", "22222222"}, {"UserID", "kunde1"}})->ID();
    platform::banking::AccountRecord record;
    record.accountNumber = u"0532013000"_s;
    record.countryCode = u"280"_s;
    record.bankCode = u"22222222"_s;
    record.currency = u"EUR"_s;
    record.holderName = u"Müller & Söhne GmbH"_s;
    record.ibanBicAvailable = true;
    // Derived from the same bank code and account number as the record, so the IBAN and the
    // national account data agree.
    record.iban = GenerateIBAN(u"DE"_s, u"22222222"_s, u"0532013000"_s, QString());
    record.bic = u"TESTDEFF222"_s;
    QList<platform::banking::BankParameter> parameters;
    for (const char* name : {"HICCMS", "HIAUBS", "HISUBS"})
      parameters.append({5, platform::banking::BACSegment(QString::fromLatin1(name), 5)});
    banking.bank->answer = {parameters, {record}};
    const auto contacts = GetHBCIBanking().CreateContactStore();
    // The store is searched by ID because the contact was added through the test's banking helper,
    // while Synchronize() has to be called on the store's own item.
    for (int i = 0; i < contacts->Count(); ++i) {
      if (contacts->Item(i)->ID() == id) {
        ASSERT_EQ(contacts->Item(i)->Synchronize(), 0);
      }
    }
    for (const char* code : {"HKCCM", "HKAUB", "HKSUB"}) banking.bank->answers[QString::fromLatin1(code)] = done();
  }

  // An account of 0 stands for the sender, so only tests about foreign orders pass one. The amount
  // is given in cents: 12345 is 123.45 EUR.
  int addSepa(const QString& name, int account = 0) {
    TTransactionData order;
    order.traKind = traSepa;
    order.SetAccountID(account ? account : sender);
    order.SetRecipientName1(name);
    order.SetIBAN(ibanOfKnownBank(u"1234"_s));
    order.traBIC = u"TESTDEFF222"_s;
    order.traAmount = Currency::fromCents(12345);
    order.traCurrency = u"EUR"_s;
    order.traTemplate = false;
    order.SetFormatedPurposes(u"Rechnung 17"_s, u"\r\n"_s);
    order.Save();
    return order.ID();
  }

  // Creates an open domestic order over 99.99. The IBAN is generated from the same bank code that
  // is set on its own, so the two agree.
  int addDomestic(const QString& name) {
    TTransactionData order;
    order.traKind = traDTA;
    order.SetAccountID(sender);
    order.SetRecipientName1(name);
    order.SetBankNo(u"22222222"_s);
    order.SetIBAN(GenerateIBAN(u"DE"_s, u"22222222"_s, u"987654"_s, QString()));
    order.traAmount = Currency::fromCents(9999);
    order.traExtendedType = u"51000"_s;
    order.traTemplate = false;
    order.SetFormatedPurposes(u"Miete Mai"_s, u"\r\n"_s);
    order.Save();
    return order.ID();
  }

  // Creates an open order to a French account. Unlike the other two helpers it also fills in the
  // recipient's address, country and transaction date.
  int addEuStd(const QString& name) {
    TTransactionData order;
    order.traKind = traEuStd;
    order.SetAccountID(sender);
    order.traBIC = u"BNPAFRPPXXX"_s;
    order.SetIBAN(u"FR1420041010050500013M02606"_s);
    order.SetRecipientName1(name);
    order.traAddress1 = u"12 Rue de Rivoli"_s;
    order.traAddress2 = u"75001 Paris"_s;
    order.SetCountryCode(TCountryData::GetCountryIdByCode(u"FR"_s));
    order.traAmount = Currency::fromCents(213);
    order.traTransactionDate = QDateTime(QDate(2010, 6, 20), QTime());
    order.traCurrency = u"EUR"_s;
    order.traTemplate = false;
    order.SetFormatedPurposes(u"Rechnung 2010-017"_s, u"\r\n"_s);
    order.Save();
    return order.ID();
  }

  // Asks the database and not an order object, so it sees what the export really stored. The count
  // is 1 while the order is open and 0 once it is processed; an ID that doesn't exist gives false
  // too.
  bool isOpen(int id) { return count(u"traOpenProcess = 1 AND traID = "_s + QString::number(id)) == 1; }

  // Each run gets its own flow object, so nothing held in the flow can pass from one case to the
  // next. What does carry over is in the database, the folders and the host.
  void run(TExportActionKind kind) { TTransactionExportFlow(host).Run(kind); }

  // Turns a complaint of the scripted prompter into a test failure that carries its text.
  static platform::ScriptedPrompter::FailureReporter reporter() {
    return [](const QString& m) { ADD_FAILURE() << m.toStdString(); };
  }

  TDataMod dataMod;
  FakeHost host;
  QString exportFolder;
  QString tempFolder;
  // Read when the fixture is constructed, before SetUp() redirects TMPDIR, so TearDown() can put
  // the old value back.
  QByteArray previousTemp = qgetenv("TMPDIR");
  int sender = 0;
  int otherAccount = 0;
  int dialogAnswer = QDialog::Accepted;
  // Runs while the open-orders dialog counts as shown. Tests use it to change the selection, or to
  // change the database between listing and writing.
  std::function<void(TOpenTransactionsDlg&)> onDialog;
  QList<int> listed;  // the rows the open-orders dialog showed, by ID
};

TEST_F(ExportFlowTest, TheConfirmedOrdersOfTheKindAreWrittenAndMarkedProcessed) {
  const int first = addSepa(u"Erster"_s);
  const int second = addSepa(u"Zweiter"_s);
  addDomestic(u"Inland"_s);
  addSepa(u"Anderes Konto"_s, otherAccount);
  // The user takes the second order only.
  onDialog = [&](TOpenTransactionsDlg& dialog) {
    // The dialog opens with its rows selected, so the selection has to be cleared before the one
    // row is chosen. Otherwise both orders would be exported.
    dialog.ui().dbg_offene->clearSelection();
    dialog.ui().dbg_offene->selectionModel()->select(dialog.Model().index(dialog.Model().RowOf(second), 0),
                                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
  };
  platform::ScriptedPrompter prompter(reporter());
  prompter.expect(u"Number of transcations : 1"_s, PromptButton::Ok);
  run(TExportActionKind::SaveSepaFile);

  // Four orders exist, but the domestic one has another kind and the last one another account,
  // which leaves two in the list.
  EXPECT_EQ(listed, (QList<int>{first, second}));
  EXPECT_TRUE(isOpen(first));
  EXPECT_FALSE(isOpen(second));
  EXPECT_EQ(prompter.asked().value(0).icon, PromptIcon::Information);
  EXPECT_EQ(entries(exportFolder), QStringList{u"Sepa.xml"_s});
  EXPECT_TRUE(readBytes(exportFolder + u"/Sepa.xml"_s).contains("<Nm>Zweiter</Nm>"));
  EXPECT_EQ(host.refreshed, 1);
}

TEST_F(ExportFlowTest, EachActionTakesItsKindToItsFileMailOrBankOrder) {
  platform::FakeMailHandOver mail;
  platform::ScopedMailHandOver scope(mail);
  using K = TExportActionKind;
  // An empty file means that nothing may stay in the export folder, and an empty bankOrder that
  // the bank may receive nothing. The mail actions leave their file in the export folder too.
  struct Case {
    K kind;
    TTransactionType orderKind;
    QString file;  // left in the export folder
    bool mailed;
    QString bankOrder;
  };
  const Case cases[] = {
      {K::SaveDtaZvFile, traEuStd, u"DTAZV.TXT"_s, false, {}},
      {K::SaveSepaFile, traSepa, u"Sepa.xml"_s, false, {}},
      {K::SaveDtaFile, traDTA, u"DTAUS0.TXT"_s, false, {}},
      {K::MailDtaZvFile, traEuStd, u"DTAZV.TXT"_s, true, {}},
      {K::MailDtaFile, traDTA, u"DTAUS0.TXT"_s, true, {}},
      {K::SendDtaZvHbci, traEuStd, {}, false, u"HKAUB"_s},
      {K::SendSepaHbci, traSepa, {}, false, u"HKCCM"_s},
      {K::SendDtaHbci, traDTA, {}, false, u"HKSUB"_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ExportActionInfo(c.kind).objectName.toStdString());
    // The mail and bank fakes live for the whole loop, so each case clears what the one before it
    // left.
    mail.sent.clear();
    banking.bank->received.clear();
    // Each case exports its order successfully, so only the new order of its kind is open in the
    // next one.
    const int id = c.orderKind == traEuStd ? addEuStd(u"Société Française"_s)
                   : c.orderKind == traDTA ? addDomestic(u"Vermieter"_s)
                                           : addSepa(u"Empfänger"_s);
    platform::ScriptedPrompter prompter(reporter());
    prompter.expect(QString(), PromptButton::Ok);
    run(c.kind);
    EXPECT_EQ(prompter.asked().value(0).icon, PromptIcon::Information)
        << prompter.asked().value(0).describe().toStdString();
    EXPECT_FALSE(isOpen(id));
    EXPECT_EQ(entries(exportFolder), c.file.isEmpty() ? QStringList() : QStringList{c.file});
    EXPECT_EQ(mail.sent.size(), c.mailed ? 1u : 0u);
    QStringList received;
    for (const auto& segment : banking.bank->received) received << segment.Code();
    EXPECT_EQ(received, c.bankOrder.isEmpty() ? QStringList() : QStringList{c.bankOrder});
    // Holds for the bank cases as well: a payment file made for sending must be gone once the run
    // is over.
    EXPECT_TRUE(entries(tempFolder).isEmpty());
    // Two cases write DTAZV.TXT and two DTAUS0.TXT. Without this the second of each pair would
    // meet an existing file and ask an overwrite question that isn't scripted.
    QDir(exportFolder).removeRecursively();
  }
}

TEST_F(ExportFlowTest, CancelInTheSaveQuestionOrTheDialogEndsTheActionWithoutWriting) {
  // One order is enough for the four cases because none of them processes it.
  const int id = addSepa(u"Empfänger"_s);
  struct Case {
    const char* name;
    bool store;
    int dialog;
    TExportActionKind kind;
  };
  const Case cases[] = {
      {"save question, file", false, QDialog::Accepted, TExportActionKind::SaveSepaFile},
      {"save question, bank", false, QDialog::Accepted, TExportActionKind::SendSepaHbci},
      {"dialog, file", true, QDialog::Rejected, TExportActionKind::SaveSepaFile},
      {"dialog, bank", true, QDialog::Rejected, TExportActionKind::SendSepaHbci},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host = FakeHost();
    host.storeAnswer = c.store;
    dialogAnswer = c.dialog;
    // No order has the ID -1. The value survives only if the dialog never ran, which is expected
    // exactly when the save question was cancelled.
    listed = {-1};
    // No answer is scripted, since a cancelled action is expected to end without a message.
    platform::ScriptedPrompter prompter(reporter());
    run(c.kind);
    EXPECT_EQ(host.stored, 1);
    EXPECT_EQ(listed == QList<int>{-1}, !c.store) << "the dialog comes after the save question";
    EXPECT_EQ(host.refreshed, 0);
    EXPECT_TRUE(isOpen(id));
    EXPECT_TRUE(entries(exportFolder).isEmpty());
    EXPECT_TRUE(entries(tempFolder).isEmpty());
    EXPECT_TRUE(banking.bank->received.isEmpty());
  }
}

TEST_F(ExportFlowTest, TheOverwriteQuestionKeepsTheOldFileUntilTheNewOneIsWritten) {
  const QString target = exportFolder + u"/DTAUS0.TXT"_s;
  // No comes first and leaves its order open, so the Yes round exports two orders, the old one and
  // its own. The checks look at the round's own order only.
  for (const PromptButton answer : {PromptButton::No, PromptButton::Yes}) {
    SCOPED_TRACE(answer == PromptButton::Yes ? "Yes" : "No");
    host = FakeHost();
    const int id = addDomestic(u"Vermieter"_s);
    writeBytes(target, "the file of yesterday's orders");
    platform::ScriptedPrompter prompter(reporter());
    // The text contains the full target path, so the question must name the file that is really at
    // stake.
    prompter.expect(u"The file "_s + target + u" already exists.\r\nDo you wish to overwrite this file?"_s, answer);
    // A refused overwrite ends the action without a message, so only Yes is followed by a success
    // box.
    if (answer == PromptButton::Yes) prompter.expect(u"Dateiname: DTAUS0.TXT"_s, PromptButton::Ok);
    run(TExportActionKind::SaveDtaFile);

    // The old file may be moved aside while the new one is written, but after either answer the
    // folder holds just the one name.
    EXPECT_EQ(entries(exportFolder), QStringList{u"DTAUS0.TXT"_s}) << "nothing set aside stays";
    if (answer == PromptButton::No) {
      EXPECT_EQ(readBytes(target), "the file of yesterday's orders");
      EXPECT_TRUE(isOpen(id));
      EXPECT_EQ(host.refreshed, 0);
    } else {
      EXPECT_TRUE(readBytes(target).startsWith("0128AGK")) << readBytes(target).left(20).constData();
      EXPECT_FALSE(isOpen(id));
      EXPECT_EQ(host.refreshed, 1);
    }
    QFile::remove(target);
  }
}

TEST_F(ExportFlowTest, OrdersAnotherExportTookWhileTheDialogWasOpenAreLeftOutAndNamed) {
  const int taken = addDomestic(u"Vermieter"_s);
  const int left = addDomestic(u"Stadtwerke"_s);
  // Another export marks the first order while the list is still shown.
  onDialog = [&](TOpenTransactionsDlg&) { ASSERT_EQ(TTransactionData().SetProcessed({QString::number(taken)}), 1); };
  const QString target = exportFolder + u"/DTAUS0.TXT"_s;
  platform::ScriptedPrompter prompter(reporter());
  prompter.expect(u"These transactions were left out of the file:\r\n\"Vermieter\" (ID %1): already processed"_s.arg(taken),
                  PromptButton::Ok);
  run(TExportActionKind::SaveDtaFile);
  // The names are searched for in capitals because this file format writes them that way, although
  // the orders hold "Stadtwerke" and "Vermieter".
  const QByteArray file = readBytes(target);
  EXPECT_TRUE(file.contains("STADTWERKE"));
  EXPECT_FALSE(file.contains("VERMIETER"));
  EXPECT_FALSE(isOpen(left));
}

TEST_F(ExportFlowTest, AnExportKilledAfterItsFileTookItsNameIsSettledAndTold) {
  const QString target = exportFolder + u"/DTAUS0.TXT"_s;
  const int paid = addDomestic(u"Vermieter"_s);
  // What an export killed before its marking left: the file under its name,
  // the record of it, and another file's temporary.
  writeBytes(target, "the file of yesterday's orders");
  struct stat file {};
  // The journal identifies the payment file by device, inode and size as well as by path. They are
  // read after the file was written, so the record matches the file that is there.
  ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &file), 0);
  // The record lists the orders the file contains. With it, the next export can mark them as
  // processed although the run that wrote the file never got that far.
  ASSERT_EQ(TPaymentFileJournal(path(u"eu.mdb-export-journal"_s))
                .Write({target, file.st_dev, file.st_ino, qint64(file.st_size), {QString::number(paid)}}),
            0);
  writeBytes(exportFolder + u"/.DTAUS0.TXT.zahlora-Q7xZ2k.tmp"_s, "half of a new fi");
  // Resembles the temporary file above but lacks its naming pattern. The clean-up must remove the
  // one and leave the other, as the last check shows.
  writeBytes(exportFolder + u"/.DTAUS0.TXT.backup"_s, "the user's own copy");
  // Added after the journal was written and not named in it, so settling the old export must leave
  // this order open.
  const int open = addDomestic(u"Hausmeister"_s);
  platform::ScriptedPrompter prompter(reporter());
  prompter.expect(u"interrupted after it had written the payment file \""_s + target +
                      u"\". Its transaction is now marked as processed (ID %1)"_s.arg(paid),
                  PromptButton::Ok);
  // The interrupted export is settled before the new one starts. Answering No here then ends the
  // new export, which keeps the file and the second order as they were.
  prompter.expect(u"already exists.\r\nDo you wish to overwrite this file?"_s, PromptButton::No);
  run(TExportActionKind::SaveDtaFile);
  EXPECT_FALSE(isOpen(paid));
  EXPECT_TRUE(isOpen(open));
  EXPECT_EQ(readBytes(target), "the file of yesterday's orders");
  EXPECT_EQ(entries(exportFolder), (QStringList{u".DTAUS0.TXT.backup"_s, u"DTAUS0.TXT"_s}));
}

TEST_F(ExportFlowTest, AWriteThatFailsOrRaisesAfterYesPutsTheOldFileBackByteForByte) {
  const QString target = exportFolder + u"/DTAZV.TXT"_s;
  // The length is given because the first byte is a zero, at which a plain conversion would stop.
  // The 20 bytes are the 19 written in the literal and its closing zero. Zero, 0xff and line-end
  // bytes would reveal a restore that treats the file as text.
  const QByteArray old("\x00\x01 the old file \xff\r\n", 20);
  const int id = addEuStd(u"Société Française"_s);
  // spoil causes the failure and mend undoes it, so the next case and the checks start from a
  // sound state. raises tells whether the failure leaves Run() as an exception or arrives as a
  // warning.
  struct Case {
    const char* name;
    std::function<void()> spoil;
    std::function<void()> mend;
    bool raises;
  };
  const Case cases[] = {
      {"refused", [&] { ASSERT_TRUE(ExecuteSQL(db, u"UPDATE Accounts SET accClientName1 = ''"_s)); },
       [&] { ASSERT_TRUE(ExecuteSQL(db, u"UPDATE Accounts SET accClientName1 = 'Müller & Söhne GmbH'"_s)); }, false},
      {"raises", [] { SetProgressIndicatorFactory([] { return std::make_unique<RaisingIndicator>(); }); },
       [] { SetProgressIndicatorFactory([] { return std::make_unique<NullProgressIndicator>(); }); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host = FakeHost();
    writeBytes(target, old);
    // Spoiling from inside the dialog lets the listing succeed and makes the failure strike later,
    // when the file is written.
    onDialog = [&](TOpenTransactionsDlg&) { c.spoil(); };
    platform::ScriptedPrompter prompter(reporter());
    prompter.expect(u"already exists"_s, PromptButton::Yes);
    if (c.raises) {
      // The exception passes through Run() to the caller, and the old file still has to be back
      // afterwards.
      EXPECT_THROW(run(TExportActionKind::SaveDtaZvFile), Exception);
    } else {
      prompter.expect(kTextClientNameEmpty, PromptButton::Ok);
      run(TExportActionKind::SaveDtaZvFile);
      // Index 1 is the second box: the overwrite question comes first, the refusal after it.
      EXPECT_EQ(prompter.asked().value(1).icon, PromptIcon::Warning);
    }
    c.mend();
    EXPECT_EQ(readBytes(target), old);
    EXPECT_EQ(entries(exportFolder), QStringList{u"DTAZV.TXT"_s});
    EXPECT_TRUE(isOpen(id));
  }
}

TEST_F(ExportFlowTest, OrdersThatCannotBeMarkedProcessedAreReportedStillOpenAfterTheSuccess) {
  const int id = addSepa(u"Empfänger"_s);
  // The trigger makes the database refuse to change the open flag, while reading orders and
  // writing the file still work. This isolates a failure in the very last step.
  ASSERT_TRUE(ExecuteSQL(db,
                         u"CREATE TRIGGER refuse BEFORE UPDATE OF traOpenProcess ON Transactions "
                         u"BEGIN SELECT RAISE(ABORT, 'locked'); END"_s));
  const QString target = exportFolder + u"/Sepa.xml"_s;
  platform::ScriptedPrompter prompter(reporter());
  // The success is told first because the file exists. The warning that follows tells the user
  // that the order is still open and would be offered again.
  prompter.expect(u"Filename: "_s + target, PromptButton::Ok);
  prompter.expect(u"\""_s + target + u"\", but they could not be marked as processed."_s, PromptButton::Ok);
  run(TExportActionKind::SaveSepaFile);
  EXPECT_TRUE(QFile::exists(target));
  EXPECT_TRUE(isOpen(id));
  EXPECT_EQ(prompter.asked().value(1).icon, PromptIcon::Warning);
}

TEST_F(ExportFlowTest, CoverSheetsFollowTheSettingForFilesAndAreNeverPrintedForTheBank) {
  // Set for this one kind only; 2 is the number of pages the PDF must have further down.
  GetGlobalOptions().DtaZVOptions()->SetNumberReports(2);
  const QString pdf = path(u"cover.pdf"_s);
  {
    addEuStd(u"Société Française"_s);
    platform::ScriptedPrompter prompter(reporter());
    prompter.expect(u"DTAZV.TXT"_s, PromptButton::Ok);
    run(TExportActionKind::SaveDtaZvFile);
    QProcess info;
    info.start(u"pdfinfo"_s, {pdf});
    // pdfinfo is an external program. If it isn't installed, the process doesn't start and the
    // test stops here.
    ASSERT_TRUE(info.waitForFinished(30000));
    const QRegularExpressionMatch pages =
        QRegularExpression(u"^Pages:\\s+(\\d+)$"_s, QRegularExpression::MultilineOption)
            .match(QString::fromUtf8(info.readAllStandardOutput()));
    EXPECT_EQ(pages.captured(1), u"2"_s);
    // Removed so that the last check can tell: a PDF that exists then could only come from the
    // send.
    QFile::remove(pdf);
  }
  const int id = addEuStd(u"Société Française"_s);
  platform::ScriptedPrompter prompter(reporter());
  prompter.expect(u"Auftrag ausgeführt."_s, PromptButton::Ok);
  run(TExportActionKind::SendDtaZvHbci);
  EXPECT_FALSE(isOpen(id));
  EXPECT_FALSE(QFile::exists(pdf));
}

TEST_F(ExportFlowTest, ARemovableExportFolderWithContentIsOfferedForEmptyingFirst) {
  const QString stick = path(u"stick"_s);
  const QString folder = stick + u"/Export"_s;
  // The stick is /dev/sdb1 of a disk marked removable.
  const QString sysfs = path(u"sys"_s);
  const QString disk = sysfs + u"/devices/pci0000:00/usb1/block/sdb"_s;
  QDir().mkpath(disk + u"/sdb1"_s);
  writeBytes(disk + u"/removable"_s, "1\n");
  writeBytes(disk + u"/sdb1/partition"_s, "1\n");
  QDir().mkpath(sysfs + u"/dev/block"_s);
  // Device numbers tie the pieces together. The mount table gives 8:17 for the stick, and the link
  // dev/block/8:17 leads to the folder sdb1. Its parent sdb holds the file removable with the
  // value 1.
  ASSERT_TRUE(QFile::link(disk + u"/sdb1"_s, sysfs + u"/dev/block/8:17"_s));
  // The folder must exist before the mount table is built, because canonicalFilePath() returns an
  // empty string for a path that doesn't exist.
  QDir().mkpath(stick);
  platform::SetSysfsRootForTests(sysfs);
  platform::MountTable::installForTests("22 1 0:1 / / rw - ext4 /dev/sda1 rw\n33 22 8:17 / " +
                                        QFile::encodeName(QFileInfo(stick).canonicalFilePath()) +
                                        " rw - vfat /dev/sdb1 rw\n");
  // Checks the setup before the flow relies on it. The Export folder itself hasn't been created
  // yet, so the type is found from the path above it.
  ASSERT_EQ(platform::GetDriveType(folder), platform::DRIVE_REMOVABLE);
  GetGlobalOptions().SepaOptions()->SetExpandedPath(folder);

  const QString question = u"The target directoy is not empty.\r\nDo you wish to delete all files and folders?"_s;
  // left is the folder's content after the run. Capitals sort before small letters, so alt.txt
  // comes last.
  struct Case {
    const char* name;
    TExportActionKind kind;
    PromptButton answer;
    QStringList left;
  };
  const Case cases[] = {
      {"Yes", TExportActionKind::SaveSepaFile, PromptButton::Yes, {u"Sepa.xml"_s}},
      {"No", TExportActionKind::SaveSepaFile, PromptButton::No, {u"Ordner"_s, u"Sepa.xml"_s, u"alt.txt"_s}},
      // The temporary folder is never offered for emptying.
      {"bank", TExportActionKind::SendSepaHbci, PromptButton::Ok, {u"Ordner"_s, u"Sepa.xml"_s, u"alt.txt"_s}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(folder).removeRecursively();
    writeBytes(folder + u"/alt.txt"_s, "from another program");
    writeBytes(folder + u"/Ordner/innen.txt"_s, "inside");
    writeBytes(folder + u"/Sepa.xml"_s, "last week's file");
    // For the bank case the temporary folder is the filled folder on the stick. The send thus
    // works in a removable folder with content and still must neither ask nor delete anything.
    useTempFolder(c.kind == TExportActionKind::SendSepaHbci ? folder : tempFolder);
    const int id = addSepa(u"Empfänger"_s);
    platform::ScriptedPrompter prompter(reporter());
    if (c.kind == TExportActionKind::SaveSepaFile) {
      prompter.expect(question, c.answer);
      // Emptying the folder also removes the old Sepa.xml, so the overwrite question follows only
      // after a No.
      if (c.answer == PromptButton::No) prompter.expect(u"already exists"_s, PromptButton::Yes);
      // The count is 1 in both file cases because each run processes its order before the next one
      // is added.
      prompter.expect(u"Number of transcations : 1"_s, PromptButton::Ok);
    } else {
      prompter.expect(u"Auftrag ausgeführt."_s, PromptButton::Ok);
    }
    run(c.kind);
    EXPECT_EQ(entries(folder), c.left);
    EXPECT_FALSE(isOpen(id));
  }
  useTempFolder(tempFolder);
}

TEST_F(ExportFlowTest, SendingLeavesNoPaymentFileAndMarksOnlyWhatTheBankTook) {
  // script prepares one outcome at the bank or in the writer. processed is true only for the
  // accepted order; after a failure the order stays open and can be sent again.
  struct Case {
    const char* name;
    std::function<void(testsupport::ScriptedBankConnection&)> script;
    QString message;  // "": the action raises
    PromptIcon icon;
    bool processed;
  };
  const Case cases[] = {
      {"accepted", [](testsupport::ScriptedBankConnection&) {}, u"Auftrag ausgeführt."_s, PromptIcon::Information,
       true},
      {"refused", [](auto& bank) { bank.raiseAtBegin = u"PIN gesperrt"_s; }, u"Authentication failed\r\nPIN gesperrt"_s,
       PromptIcon::Warning, false},
      {"bank raises", [](auto& bank) { bank.answers[u"HKCCM"_s].raise = u"Leitung unterbrochen"_s; },
       u"Leitung unterbrochen"_s, PromptIcon::Warning, false},
      {"writer raises", [](auto&) { SetProgressIndicatorFactory([] { return std::make_unique<RaisingIndicator>(); }); },
       QString(), PromptIcon::None, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host = FakeHost();
    // Orders of failed cases stay open and are sent again by later ones. The refused case sends 1
    // order, the next one 2 and the last has 3 in its list. Each case checks only the order it
    // added.
    const int id = addSepa(u"Empfänger"_s);
    // A file of a run that ended before its clean-up is no obstacle.
    writeBytes(tempFolder + u"/Sepa.xml"_s, "stale");
    testsupport::ScriptedBankConnection& bank = *banking.bank;
    bank.received.clear();
    // The scripted bank keeps its settings between cases, so the refusal and the order's answer
    // are reset before script runs. After it, they would wipe out what the case prepared.
    bank.raiseAtBegin.clear();
    bank.answers[u"HKCCM"_s] = done();
    c.script(bank);
    platform::ScriptedPrompter prompter(reporter());
    if (c.message.isEmpty()) {
      EXPECT_THROW(run(TExportActionKind::SendSepaHbci), Exception);
      // The raising indicator was installed for the whole process and has to be replaced before
      // another export runs.
      SetProgressIndicatorFactory([] { return std::make_unique<NullProgressIndicator>(); });
    } else {
      prompter.expect(c.message, PromptButton::Ok);
      run(TExportActionKind::SendSepaHbci);
      EXPECT_EQ(prompter.asked().value(0).icon, c.icon);
      // The host is refreshed even after a refused send, unlike an export that the user cancels.
      EXPECT_EQ(host.refreshed, 1);
    }
    EXPECT_EQ(!isOpen(id), c.processed);
    // The stale file has the name of a payment file. It must survive with its content, so the send
    // may neither overwrite it nor take it for its own when cleaning up.
    EXPECT_EQ(entries(tempFolder), QStringList{u"Sepa.xml"_s}) << "only the stale file";
    EXPECT_EQ(readBytes(tempFolder + u"/Sepa.xml"_s), "stale");
    EXPECT_TRUE(entries(exportFolder).isEmpty());
    QFile::remove(tempFolder + u"/Sepa.xml"_s);
  }
}

// The production connection reaches no bank: each send says so at once,
// before the orders are listed and before a PIN is asked for; the orders stay open.
TEST_F(ExportFlowTest, WithoutABankServerEachSendSaysSoAtOnceAndLeavesTheOrdersOpen) {
  // Only the connection is exchanged; contacts and account stay those that SetUp() synchronised.
  // The send therefore fails for want of a bank and not for want of a contact.
  THBCIBankingSetup setup = banking.setup(std::make_shared<platform::banking::NoBankConnection>());
  // Kept in a variable of its own so that the test can later read how often a PIN was asked for.
  const auto pins = std::make_shared<testsupport::ScriptedPinPrompter>(u"12345"_s);
  setup.pinPrompter = pins;
  SetHBCIBanking(std::make_unique<THBCIBanking>(setup));
  using K = TExportActionKind;
  const std::pair<K, TTransactionType> cases[] = {
      {K::SendDtaZvHbci, traEuStd}, {K::SendSepaHbci, traSepa}, {K::SendDtaHbci, traDTA}};
  int listings = 0;
  // Counts how often the orders are listed; it must still be 0 after the three sends.
  onDialog = [&](TOpenTransactionsDlg&) { ++listings; };
  for (const auto& [kind, orderKind] : cases) {
    SCOPED_TRACE(ExportActionInfo(kind).objectName.toStdString());
    const int id = orderKind == traEuStd ? addEuStd(u"Société Française"_s)
                   : orderKind == traDTA ? addDomestic(u"Vermieter"_s)
                                         : addSepa(u"Empfänger"_s);
    platform::ScriptedPrompter prompter(reporter());
    prompter.expect(platform::banking::NoBankConnection::kNoDialogReason, PromptButton::Ok);
    run(kind);
    // Nothing pending and exactly one box asked: the reason is shown once and no second message
    // follows it.
    EXPECT_EQ(prompter.pending(), 0);
    EXPECT_EQ(prompter.asked().size(), 1);
    EXPECT_EQ(prompter.asked().value(0).icon, PromptIcon::Warning);
    EXPECT_TRUE(isOpen(id));
  }
  EXPECT_EQ(listings, 0);
  EXPECT_EQ(pins->asked, 0);
  EXPECT_TRUE(banking.bank->received.isEmpty());
  EXPECT_TRUE(entries(tempFolder).isEmpty());
}

TEST_F(ExportFlowTest, UntickingOneBoxOfFourExportsTheOtherThree) {
  const QStringList names{u"Anna"_s, u"Bernd"_s, u"Clara"_s, u"Dieter"_s};
  QList<int> ids;
  for (const QString& name : names) ids << addSepa(name);
  // Shows the real dialog and clicks in it, so the path from the mouse to the selection is tested,
  // not just the selection model.
  onDialog = [&](TOpenTransactionsDlg& dialog) {
    dialog.resize(900, 420);
    dialog.show();
    // The grid has to be laid out on screen before visualRect() can give the place of a cell.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTableView* grid = dialog.ui().dbg_offene;
    // The IDs are joined with commas, so 3 commas mean that all four orders start out ticked.
    ASSERT_EQ(dialog.GetSelectedIDs().count(u','), 3);
    // Column 1 holds the tick box. The row is looked up by ID, so the click hits Bernd's order
    // whatever the sorting of the list.
    const QRect box = grid->visualRect(dialog.Model().index(dialog.Model().RowOf(ids[1]), 1));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, box.center());
  };
  platform::ScriptedPrompter prompter(reporter());
  prompter.expect(u"Number of transcations : 3"_s, PromptButton::Ok);
  run(TExportActionKind::SaveSepaFile);

  const QByteArray file = readBytes(exportFolder + u"/Sepa.xml"_s);
  // Index 1 is the unticked order: it stays open and is missing from the file. For the indexes 0,
  // 2 and 3 both results are the reverse.
  for (int i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i].toStdString());
    EXPECT_EQ(isOpen(ids[i]), i == 1);
    EXPECT_EQ(file.contains("<Nm>" + names[i].toUtf8() + "</Nm>"), i != 1);
  }
}

}  // namespace

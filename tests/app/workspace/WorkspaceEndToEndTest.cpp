// A user's day in the transactions workspace: orders of every kind typed
// into the entry frames and saved, each kind written to its payment file
// through the toolbar's actions and the open-orders dialog, the orders then
// found in the history and no longer in the sidebar.

#include "app/DataMod.h"
#include "app/dialogs/OpenTransactionsDlg.h"
#include "app/dialogs/TransactionHistoryDialog.h"
#include "app/entry/DTAFrame.h"
#include "app/entry/DTAusFrame.h"
#include "app/entry/SepaFrame.h"
#include "app/grids/TransactionTableModel.h"
#include "app/workspace/WorkspaceTestSupport.h"
#include "common/controls/ProgressIndicator.h"
#include "core/data/TransactionTestSupport.h"
#include "core/options/GOptions.h"
#include "core/paymentfiles/VantoDTA.h"
#include "platform/PrintService.h"
#include "platform/Prompter.h"
#include "platform/Registry.h"
#include "support/FileBytes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>

#include "ui_OpenTransactionsDlg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace Qt::Literals::StringLiterals;
using controlstest::pressKey;
using controlstest::ScopedModalRunner;
using platform::PromptButton;
using platform::PromptIcon;

namespace {

// SetUp() sets the program's clock to this day at 10:30, and the history check at the end of the
// test compares the key date of the exported orders with it.
const QDate kToday(2024, 3, 15);

QString goldenPath(const QString& name) { return QStringLiteral(ZAHLORA_TEST_DATA_DIR "/golden/workspace/") + name; }

using testsupport::readFileBytes;

// Handed to TVantoBaseDTA as its volume label source in SetUp() and taken back in TearDown(), so
// the label does not depend on the disk the test runs on. The path argument is ignored.
QString fixedVolumeLabel(const QString&) { return u"ZAHL0042"_s; }

// A SEPA message's ID ends in the writing process's ID and a running
// number; only its time stamp is the same in every run.
QByteArray withoutProcessPartOfMessageId(QByteArray xml) {
  // Group 2 keeps the 17 digits of the time stamp, the next two parts are dropped, and group 3
  // keeps an optional last part. The text 20240315103000000-1A2B-3 becomes
  // 20240315103000000-PID-N, and with a further -1 at its end it becomes
  // 20240315103000000-PID-N-1.
  static const QRegularExpression messageId(u"<(MsgId|PmtInfId)>(\\d{17})-[0-9A-Z]+-[0-9A-Z]+(-[0-9A-Z]+)?</"_s);
  return QString::fromUtf8(xml).replace(messageId, u"<\\1>\\2-PID-N\\3</"_s).toUtf8();
}

// The sender holds one account fit for every kind of file; the program's
// settings, registry and export folder live in the test's folder, "today"
// and the DTAZV file number are fixed.
class WorkspaceEndToEndTest : public ordertest::TransactionTest, protected workspacetest::WorkspaceDriver {
 protected:
  void SetUp() override {
    // The settings come first: made later, they would point the program
    // database at their own options.
    FreeGlobalOptions();
    TGlobalOptions& settings = GetGlobalOptions();
    QFile::remove(settings.FileName());
    settings.ZipFile()->SetEnabled(false);
    // The single DTAZV export of the test moves this number on by one, which is why the test
    // expects 42 at its end.
    settings.DtaZVOptions()->SetIncrementalID(41);
    TransactionTest::SetUp();
    clock.clock().set(QDateTime(kToday, QTime(10, 30)));
    platform::Registry::setRootDirectories(path(u"hkcu"_s), path(u"hklm"_s));
    exportFolder = path(u"export"_s);
    // The list names the base type so that the three option pointers fit into one loop.
    for (TExportFileOptions* options : std::initializer_list<TExportFileOptions*>{
             settings.DtaZVOptions(), settings.SepaOptions(), settings.DtaOptions()}) {
      options->SetExpandedPath(exportFolder);
      options->SetNumberReports(0);
    }
    // The PDF goes beside the export folder, not into it, because the test later expects exactly
    // three files in that folder.
    platform::PrintService::setPdfOutput(path(u"cover.pdf"_s));
    TVantoBaseDTA::SetVolumeLabelSource(&fixedVolumeLabel);
    SetProgressIndicatorFactory([] { return std::make_unique<NullProgressIndicator>(); });
    settings.SetLastNewTranasctionType(traSepa);
    settings.Design()->SetShowTransactionSidebar(true);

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
    account.Save();
    // The ID is taken after Save() has stored the account. The current account is then dropped and
    // loaded by this ID, so the workspace works with the stored record and not with the local
    // object.
    sender = account.ID();
    FreeCurrentAccount();
    CurrentAccount().Load(sender);
  }
  void TearDown() override {
    // The workspace goes first, while the account, the database and the options it works with
    // still exist. The hooks reset below belong to the whole process and would otherwise reach
    // into the next test.
    ws.reset();
    FreeCurrentAccount();
    SetProgressIndicatorFactory(nullptr);
    TVantoBaseDTA::SetVolumeLabelSource(nullptr);
    platform::PrintService::setPdfOutput(QString());
    platform::Registry::setRootDirectories({}, {});
    TransactionTest::TearDown();
    FreeGlobalOptions();
  }

  // Picks the entry of a drop-down list by typing its first letters.
  void choose(const char* name, const QString& typed) {
    QWidget* box = get(name);
    box->setFocus();
    controlstest::typeText(box, typed);
  }
  // Moves the execution date on by days with the arrow key.
  void laterBy(int days) {
    auto* picker = get<QDateEdit>("dtp_termin");
    picker->setFocus();
    // The arrow key steps the section the cursor is in, so without this line Up could change the
    // month or the year instead of the day.
    picker->setCurrentSection(QDateTimeEdit::DaySection);
    for (int i = 0; i < days; ++i) pressKey(picker, Qt::Key_Up);
  }
  void newOrder(const char* action) {
    // The parameter hides the driver's method of the same name, hence the explicit this. The
    // assertion below leaves only this helper when it fails; the test itself goes on.
    this->action(QLatin1String(action))->trigger();
    ASSERT_FALSE(ws->Transaction().HasID());
  }
  // Saves through the action and returns the ID the order got. It checks with EXPECT because the
  // ASSERT macros cannot be used in a function that returns a value.
  int save() {
    action(u"SaveCurrentTransactionAction"_s)->trigger();
    EXPECT_FALSE(ws->Transaction().Modified());
    return ws->Transaction().ID();
  }

  // Compares with the golden file (rewritten with ZAHLORA_UPDATE_GOLDEN=1).
  void expectGolden(const QByteArray& written, const QString& name) {
    if (qEnvironmentVariableIsSet("ZAHLORA_UPDATE_GOLDEN")) {
      QDir().mkpath(QFileInfo(goldenPath(name)).absolutePath());
      // The file is closed at the end of this block, so the comparison below reads back the
      // complete golden file. In update mode it therefore compares the output with itself.
      QFile golden(goldenPath(name));
      ASSERT_TRUE(golden.open(QIODevice::WriteOnly));
      golden.write(written);
    }
    EXPECT_EQ(written, readFileBytes(goldenPath(name))) << name.toStdString();
  }

  TDataMod dataMod;
  // A message passed to this callback fails the running test, so a box nobody announced with
  // expect() does not go unnoticed.
  platform::ScriptedPrompter prompter{[](const QString& m) { ADD_FAILURE() << m.toStdString(); }};
  QString exportFolder;
  int sender = 0;
};

TEST_F(WorkspaceEndToEndTest, OrdersTypedIntoTheFramesAreExportedToTheirFilesAndMovedToTheHistory) {
  show();

  newOrder("NewEuStdTransactionAction");
  ASSERT_TRUE(qobject_cast<TDtAusZv*>(ws->EntryFrame()));
  type("edt_empName", u"Boulangerie Dupont & Fils"_s);
  type("edt_empstrasse", u"12 Rue de Rivoli"_s);
  type("edt_emport", u"75001 Paris"_s);
  choose("edt_empland", u"Frankreich"_s);
  type("edt_empIBAN", u"FR14 2004 1010 0505 0001 3M02 606"_s);
  type("edt_empBIC", u"BNPAFRPP"_s);
  get<TVantoValidationEdit>("edt_betrag")->SelectAll();  // as a click into the field does
  type("edt_betrag", u"1234,56"_s);
  laterBy(5);
  type("PurposesMemo", u"Rechnung 2024-017 Brötchen März"_s);
  // The four IDs rise in the order of saving. The comparisons with sorted ID lists further down
  // depend on that, for example credit before debit.
  const int euStd = save();

  newOrder("NewSepaTransactionAction");
  ASSERT_TRUE(qobject_cast<TSepaTransactionFrame*>(ws->EntryFrame()));
  type("edt_empName", u"Jörg Größer"_s);
  type("edt_empIBAN", ibanOfKnownBank(u"5678"_s));
  type("edt_empBIC", u"TESTDEFF222"_s);
  get<TVantoValidationEdit>("edt_betrag")->SelectAll();
  type("edt_betrag", u"99,99"_s);
  type("PurposesMemo", u"Abo April, Kd. 17/4"_s);
  const int sepa = save();

  newOrder("NewDTATransactionAction");
  ASSERT_TRUE(qobject_cast<TDTAOrder*>(ws->EntryFrame()));
  type("edt_empname", u"Straßenbau GmbH"_s);
  type("edt_empkto", u"12345"_s);
  type("edt_empblz", u"22222222"_s);
  get<TVantoValidationEdit>("edt_betrag")->SelectAll();
  type("edt_betrag", u"1500,5"_s);
  type("PurposesMemo", u"Abschlag Hofeinfahrt"_s);
  const int credit = save();

  newOrder("NewDTATransactionAction");
  choose("lab_h1_cb", u"d"_s);  // "debit order from"
  type("edt_empname", u"Sportverein Grün-Weiß"_s);
  type("edt_empkto", u"4455667788"_s);
  type("edt_empblz", u"22222222"_s);
  get<TVantoValidationEdit>("edt_betrag")->SelectAll();
  type("edt_betrag", u"45"_s);
  type("PurposesMemo", u"Beitrag 2024"_s);
  const int debit = save();

  // The rows are sorted by name, not by time of entry. The foreign and the SEPA order have their
  // names transcribed (Größer becomes GROESSER, the ampersand a plus sign), while the two domestic
  // ones are put in capitals but keep Ü and ß.
  EXPECT_EQ(shownRows().join(u" | "_s).toStdString(),
            "BOULANGERIE DUPONT + FILS (1234,56 EUR) | JOERG GROESSER (99,99 EUR) | "
            "SPORTVEREIN GRÜN-WEIß (45,00 EUR) | STRAßENBAU GMBH (1500,50 EUR)");
  EXPECT_EQ(count(u"traOpenProcess = 1 AND traDirty = 0"_s), 4) << "all four are open and valid";

  // Each kind through its action; the user takes every open order of it.
  QList<qint64> listed;
  // The runner looks this function up whenever a dialog opens, so assigning another one later
  // changes the answers without a second runner. It must be set before the first export is
  // triggered.
  std::function<int(QDialog&)> onDialog;
  ScopedModalRunner runner([&](QDialog& dialog) { return onDialog(dialog); });
  onDialog = [&](QDialog& dialog) {
    auto* open = qobject_cast<TOpenTransactionsDlg*>(&dialog);
    EXPECT_TRUE(open) << dialog.metaObject()->className();
    // The lambda returns a value, so a wrong dialog cannot be stopped by an ASSERT; it is turned
    // down here before the null pointer is used.
    if (!open) return int(QDialog::Rejected);
    open->ui().SelectAllTransactions->click();
    listed.clear();
    for (const QString& id : open->GetSelectedIDs().split(u',', Qt::SkipEmptyParts)) listed << id.toLongLong();
    // The dialog gives the IDs in its own order, so they are sorted to be comparable with the
    // expected lists.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed.size(), open->Model().rowCount()) << "every listed order selected";
    const TTransactionTableModel& rows = open->Model();
    for (int row = 0; row < rows.rowCount(); ++row) {
      if (rows.Kind(row) == traDTA) {
        EXPECT_EQ(rows.Text(row, rows.ColumnOf(u"traBIC"_s)), u"22222222"_s) << "the bank code typed";
      }
    }
    // Just the domestic export lists two orders, so the picture is taken once.
    if (listed.size() > 1) controlstest::saveScreenshot(open, u"WorkspaceEndToEnd_OpenDomesticOrders"_s);
    open->ui().btn_offenebuchok->click();
    return dialog.result();
  };
  const struct {
    const char* action;
    QString file;
    QList<qint64> orders;
    QString reported;  // in the success box
  } exports[] = {
      {"SaveAsDtaZvFileAction", u"DTAZV.TXT"_s, {euStd}, u"DTAZV.TXT"_s},
      {"SaveSepaFileAction", u"Sepa.xml"_s, {sepa}, u"Number of transcations : 1"_s},
      {"SaveAsDTAFileAction", u"DTAUS0.TXT"_s, {credit, debit}, u"Dateiname: DTAUS0.TXT"_s},
  };
  for (const auto& e : exports) {
    SCOPED_TRACE(e.action);
    // The enabled state is brought up to date by an update pass, so one is run before the state is
    // read, here and again after the export.
    runUpdates();
    QAction* exportAction = action(QLatin1String(e.action));
    ASSERT_TRUE(exportAction->isEnabled());
    // The answer must be queued before the trigger, because the success box appears while
    // trigger() is still running.
    prompter.expect(e.reported, PromptButton::Ok);
    // The runner counts over the whole test, so the check below looks at the difference: exactly
    // one dialog per export.
    const int before = runner.runs;
    exportAction->trigger();
    EXPECT_EQ(runner.runs, before + 1);
    EXPECT_EQ(listed, e.orders);
    EXPECT_EQ(prompter.pending(), 0);
    EXPECT_EQ(prompter.asked().last().icon, PromptIcon::Information);
    runUpdates();
    EXPECT_FALSE(exportAction->isEnabled()) << "no open order of the kind is left";

    QByteArray written = readFileBytes(exportFolder + u'/' + e.file);
    if (e.file.endsWith(u".xml"_s)) {
      // The schema check reads the file as the program wrote it, before the message IDs are masked
      // for the golden comparison. It needs xmllint on the path; if it cannot be started,
      // waitForFinished() returns false and the test stops.
      QProcess lint;
      lint.start(u"xmllint"_s, {u"--noout"_s, u"--schema"_s,
                                QStringLiteral(ZAHLORA_SHARED_DIR "/reference/sepa/pain.001.001.09.xsd"),
                                exportFolder + u'/' + e.file});
      ASSERT_TRUE(lint.waitForFinished(30000));
      EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().constData();
      written = withoutProcessPartOfMessageId(written);
    }
    expectGolden(written, e.file);
  }
  // The names come sorted, and hidden files are included, so a temporary file left behind by an
  // export would show up as an extra entry.
  EXPECT_EQ(QDir(exportFolder).entryList(QDir::Files | QDir::Hidden),
            (QStringList{u"DTAUS0.TXT"_s, u"DTAZV.TXT"_s, u"Sepa.xml"_s}));
  EXPECT_EQ(GetGlobalOptions().DtaZVOptions()->IncrementalID(), 42);

  EXPECT_EQ(list()->count(), 0) << shownRows().join(u", "_s).toStdString();
  EXPECT_FALSE(ws->Transaction().HasID());

  // The history lists the four as processed today.
  QList<qint64> history;
  // Replaces the export handler. It gathers the IDs and leaves the dialog with Rejected, so
  // nothing in the history is changed.
  onDialog = [&](QDialog& dialog) {
    auto* form = qobject_cast<TTransactionHistoryForm*>(&dialog);
    EXPECT_TRUE(form) << dialog.metaObject()->className();
    if (!form) return int(QDialog::Rejected);
    const TTransactionTableModel& model = form->Model();
    for (int row = 0; row < model.rowCount(); ++row) {
      history << model.Id(row);
      EXPECT_EQ(model.KeyDate(row).date(), kToday) << model.Id(row);
    }
    std::sort(history.begin(), history.end());
    controlstest::saveScreenshot(form, u"WorkspaceEndToEnd_History"_s);
    return int(QDialog::Rejected);
  };
  action(u"ShowTransactionHistory"_s)->trigger();
  EXPECT_EQ(history, (QList<qint64>{euStd, sepa, credit, debit}));
}

}  // namespace

/*
 * Drives the transactions workspace against an SQLite database of the test and checks what it
 * shows, stores, asks and prints. The tests put orders into the database, open the page with
 * show(), act through actions, keys, typed text or PostData(), and then read the current order,
 * the sidebar rows or a count of table rows. Questions are answered by a scripted prompter whose
 * replies must be queued before the step that raises them, and modal dialogs by the callback of a
 * ScopedModalRunner. The enabled state of actions follows an update pass, so runUpdates() comes
 * before a look at it. Current account, global options, printer hooks and registry folders are
 * shared by the process, which is why the fixture and scope guards set them back.
 */
#include "app/DataMod.h"
#include "app/dialogs/TransactionHistoryDialog.h"
#include "app/entry/BaseTraFrame.h"
#include "app/entry/DTAFrame.h"
#include "app/entry/DTAusFrame.h"
#include "app/entry/SepaFrame.h"
#include "app/grids/TransactionTableModel.h"
#include "app/pages/ActionList.h"
#include "app/workspace/TransactionExportFlow.h"
#include "app/workspace/TransactionManagerU.h"
#include "app/workspace/WorkspaceTestSupport.h"
#include "common/controls/ControlsTestSupport.h"
#include "common/controls/VantoListBox.h"
#include "common/controls/VantoPathEdit.h"
#include "common/controls/VantoValidationEdit.h"
#include "core/data/TransactionTestSupport.h"
#include "core/database/DbUtils.h"
#include "core/import/VantoDataSetImportForm.h"
#include "core/options/GOptions.h"
#include "platform/PrintService.h"
#include "platform/Prompter.h"
#include "platform/Registry.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSqlDriver>
#include <QStatusTipEvent>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QToolTip>

#include <sqlite3.h>

#include "ui_TransactionHistoryDialog.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using controlstest::pressKey;
using controlstest::saveScreenshot;
using controlstest::ScopedModalRunner;
using platform::PromptButton;
using platform::PromptReply;
using platform::ScriptedPrompter;

namespace {

// An EC card swiped through the keyboard-wedge reader: bank code 37040044,
// account 0532013000.
const QString kCard = QStringLiteral("\u00F6" "67260100053201300012=2812_`015937040044=0532013000=9999_\r");
// Made up of the bank code and the account number on the card: DE, the check digits 89, then
// 37040044 and 0532013000.
const QString kCardIban = QStringLiteral("DE89370400440532013000");
// Carries a name and an amount besides the bank details, so recognising it replaces the recipient
// and sets 123456 cents. One test also sends it under an unknown data kind to show that it is then
// left alone.
const QString kPastedDetails = QStringLiteral(
    "Kontoinhaber: Beispiel GmbH\r\nIBAN: DE06123456780000000005\r\nBIC: TESTDEFFXXX\r\nBetrag: 1234,56 EUR\r\n");

// The statements a connection runs, seen by SQLite itself.
class StatementRecorder {
 public:
  // Qt's driver handle is a variant that holds the sqlite3 pointer, so constData() points to that
  // pointer and one dereference yields it. This is valid for the SQLite driver alone. The
  // connection must be open and must outlive the recorder.
  explicit StatementRecorder(TVantoConnection* connection) {
    const QVariant handle = connection->Database().driver()->handle();
    handle_ = *static_cast<sqlite3* const*>(handle.constData());
    // SQLite keeps one trace callback per connection, so this replaces an earlier one, and a
    // second recorder on the same connection would silence the first. Statements of other
    // connections are not seen.
    sqlite3_trace_v2(handle_, SQLITE_TRACE_STMT, &StatementRecorder::trace, this);
  }
  // An empty mask and a null callback switch the tracing off; otherwise SQLite would go on calling
  // back with the address of a destroyed object.
  ~StatementRecorder() { sqlite3_trace_v2(handle_, 0, nullptr, nullptr); }
  // SQLite knows the recorder by its address, so a copy would receive nothing and its destructor
  // would end the original's tracing.
  StatementRecorder(const StatementRecorder&) = delete;
  StatementRecorder& operator=(const StatementRecorder&) = delete;

  // Picks the statements that count rows, in whatever case they are written. The update passes are
  // measured by their number.
  QStringList counting() const { return statements.filter(QStringLiteral("COUNT("), Qt::CaseInsensitive); }
  QStringList statements;

 private:
  // For a statement event the last argument is the SQL text and the context is the pointer given
  // at registration. The text is copied into a QString because SQLite owns the buffer.
  static int trace(unsigned, void* context, void*, void* sql) {
    static_cast<StatementRecorder*>(context)->statements << QString::fromUtf8(static_cast<const char*>(sql));
    return 0;
  }
  sqlite3* handle_ = nullptr;
};

// Gives each test a fresh database with one account, loaded as the current one, and settings with
// known values. The workspace itself is not made here but by show(), so a test can first store the
// orders it wants to see listed.
class WorkspaceTest : public ordertest::TransactionTest, protected workspacetest::WorkspaceDriver {
 protected:
  void SetUp() override {
    GetGlobalOptions();  // before the database options of the fixture replace its own
    TransactionTest::SetUp();
    // The current account is shared by the process; it is dropped and loaded again so that it
    // comes from this test's database.
    FreeCurrentAccount();
    CurrentAccount().Load(accountId);
    // Tests change these settings, so each one starts from the same values. The SEPA kind decides
    // which frame an empty workspace opens with, and the width of 220 is what the sidebar test
    // expects to find again.
    GetGlobalOptions().SetLastNewTranasctionType(traSepa);
    GetGlobalOptions().Design()->SetShowTransactionSidebar(true);
    GetGlobalOptions().Design()->SetTransactionSidebarSize(220);
  }
  void TearDown() override {
    // The workspace is destroyed before the account and the database it works with.
    ws.reset();
    FreeCurrentAccount();
    TransactionTest::TearDown();
  }

  // An open order (not a template) of the account.
  int add(TTransactionType kind, const QString& name, std::int64_t cents = 1000, bool dirty = false,
          int account = 0) {
    TTransactionData order;
    order.traKind = kind;
    // An account of 0 stands for the fixture's own account.
    order.SetAccountID(account ? account : accountId);
    order.SetRecipientName1(name);
    order.traAmount = Currency::fromCents(cents);
    order.traTemplate = false;
    // A usable IBAN and, by default, an amount of 10.00 make the order valid, so tests that need
    // an invalid one ask for it with dirty.
    order.SetIBAN(ibanOfKnownBank());
    order.Save();
    // The flag is written straight into the table after Save(), so an order with good data can
    // still appear as invalid.
    if (dirty) {
      EXPECT_TRUE(ExecuteSQL(db, QStringLiteral("UPDATE Transactions SET traDirty = 1 WHERE traID = ") +
                                     QString::number(order.ID())));
    }
    return order.ID();
  }

  // Gives the object names in menu order, without separators. An entry that opens a submenu is
  // named by that submenu, because the names the tests know are those of the menus.
  QStringList actionNames(const QList<QAction*>& actions) {
    QStringList names;
    for (QAction* a : actions)
      if (!a->isSeparator()) names << (a->menu() ? a->menu()->objectName() : a->objectName());
    return names;
  }
  // Asks the workspace anew on every call, so the checks after a row change or a new order see the
  // order that is current then.
  TTransactionData& order() { return ws->Transaction(); }

  TDataMod dataMod;
  // Passes on as a test failure what the prompter reports to it, so a test has to announce the
  // questions it causes.
  ScriptedPrompter prompter{[](const QString& m) { ADD_FAILURE() << m.toStdString(); }};
};

// The status-bar texts the workspace sends up to its window.
class StatusTipRecorder : public QObject {
 public:
  // The filter sees the events that arrive at the page itself. It is installed after show(), so
  // texts from the opening are not in the list.
  explicit StatusTipRecorder(QWidget* page) { page->installEventFilter(this); }
  QStringList tips;

 protected:
  // Returning false lets the event travel on, so recording does not alter how the page handles it.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::StatusTip) tips << static_cast<QStatusTipEvent*>(event)->tip();
    return false;
  }
};

// Runs the pdftotext tool, whose last argument, a dash, sends the text to standard output. If the
// PDF was not written, the result is empty and the checks for printed text fail.
QString pdfText(const QString& pdf) {
  QProcess text;
  text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
  EXPECT_TRUE(text.waitForFinished());
  return QString::fromUtf8(text.readAllStandardOutput());
}

// ---------------------------------------------------------------- opening and the frames

TEST_F(WorkspaceTest, AnAccountWithoutOpenOrdersShowsANewSepaOrder) {
  // An order of another account must neither be listed nor opened, so the page behaves as if there
  // were no orders.
  add(traSepa, QStringLiteral("Other account"), 1000, false, addAccount(QStringLiteral("Neben")));
  show();
  EXPECT_TRUE(qobject_cast<TSepaTransactionFrame*>(ws->EntryFrame()));
  EXPECT_FALSE(order().HasID());
  EXPECT_EQ(order().traAccountID, accountId);
  EXPECT_EQ(list()->count(), 0);
  // Takes the fields of the frame over into the order before its kind is read. A new order can
  // still be traUnknown until then, as the test with the account change shows.
  ws->SaveData();
  EXPECT_EQ(order().traKind, traSepa);
  EXPECT_EQ(get<QToolButton>("NewTransactionToolbarButton")->defaultAction()->objectName(),
            QStringLiteral("NewSepaTransactionAction"));
}

TEST_F(WorkspaceTest, EachKindIsShownInItsFrameAndTheToolbarFollowsIt) {
  // The names are in alphabetical order, so the rows 0, 1 and 2 of the table below match the order
  // of creation. The SEPA order is marked invalid to show that such an order opens like the
  // others.
  const int euStd = add(traEuStd, QStringLiteral("Anton"));
  const int sepa = add(traSepa, QStringLiteral("Berta"), 2500, true);
  const int dta = add(traDTA, QStringLiteral("Cäsar"));
  show();
  EXPECT_EQ(shownRows(), (QStringList{QStringLiteral("Anton (10,00 EUR)"), QStringLiteral("Berta (25,00 EUR)"),
                                      QStringLiteral("Cäsar (10,00 EUR)")}))
      << "sorted by name, amounts in the locale's notation";
  const struct {
    int row, id;
    const char* frame;
    const char* saveToFile;
    const char* send;
    const char* import;
  } cases[] = {
      {0, euStd, "TDtAusZv", "SaveAsDtaZvFileAction", "SendDtaZvPerHBCIAction", "ImportTransactionsAction"},
      {1, sepa, "TSepaTransactionFrame", "SaveSepaFileAction", "SendSepaTranasactionPerHBCIAction",
       "ImportSepaTransactions"},
      {2, dta, "TDTAOrder", "SaveAsDTAFileAction", "SendDTAPerHBCIAction", "ImportDTATransactionsAction"},
  };
  for (const auto& c : cases) {
    list()->setFocus();
    list()->setCurrentRow(c.row);
    // The row was set by code and not by a click, so the click handler is called by hand to load
    // the order.
    ws->TransactionsListClick();
    EXPECT_EQ(order().ID(), c.id);
    ASSERT_TRUE(ws->EntryFrame());
    EXPECT_STREQ(ws->EntryFrame()->metaObject()->className(), c.frame);
    EXPECT_EQ(ws->EntryFrame()->parentWidget(), get("MainPanel"));
    // Searches the whole page and not just the panel, so a former frame that was merely hidden
    // would be counted too.
    EXPECT_EQ(ws->findChildren<TBaseTransactionFrame*>().size(), 1) << "the former frame is gone";
    EXPECT_EQ(get<QToolButton>("SaveToFileToolButton")->defaultAction()->objectName(), QLatin1String(c.saveToFile));
    EXPECT_EQ(get<QToolButton>("SendPerHBCIToolButton")->defaultAction()->objectName(), QLatin1String(c.send));
    EXPECT_EQ(get<QToolButton>("ImportToolbutton")->defaultAction()->objectName(), QLatin1String(c.import));
    saveScreenshot(ws.get(), QStringLiteral("Workspace_") + QLatin1String(c.frame));
  }
}

TEST_F(WorkspaceTest, InvalidOrdersAreDrawnOnRedRowsDarkRedWhenSelected) {
  add(traSepa, QStringLiteral("Anton"), 1000, true);
  add(traSepa, QStringLiteral("Berta"));
  add(traSepa, QStringLiteral("Cäsar"), 1000, true);
  show();
  // The first row is selected on opening; the dark red expected for row 0 depends on it.
  ASSERT_EQ(list()->currentRow(), 0);
  EXPECT_GE(list()->visualItemRect(list()->item(0)).height(), list()->fontMetrics().height())
      << "rows follow the font";
  const QImage picture = list()->viewport()->grab().toImage();
  const auto colourOf = [&](int row) {
    // Takes a pixel three from the right edge at half height, where these short names do not
    // reach, so it shows the row's background and not a letter.
    const QRect rect = list()->visualItemRect(list()->item(row));
    return QColor(picture.pixel(rect.right() - 3, rect.center().y()));
  };
  EXPECT_EQ(colourOf(0), QColor(212, 46, 46)) << "selected";
  EXPECT_NE(colourOf(1), QColor(255, 0, 0));
  EXPECT_EQ(colourOf(2), QColor(255, 0, 0));
}

// ---------------------------------------------------------------- new, save, list click

TEST_F(WorkspaceTest, NewOrderCarriesPurposeAmountAndDateOnlyWithKeep) {
  // Both rounds use the same database, so the orders are deleted at the end of each. The action
  // below also stores DTA as the last kind, which is why the setting goes back to SEPA at the
  // start of a round.
  for (const bool keep : {true, false}) {
    SCOPED_TRACE(keep ? "keep" : "no keep");
    GetGlobalOptions().SetLastNewTranasctionType(traSepa);
    const int id = add(traSepa, QStringLiteral("Quelle"));
    show();
    ASSERT_EQ(order().ID(), id);
    for (int n = 1; n <= 4; ++n) order().SetPurposeLine(n, QStringLiteral("Zeile %1").arg(n));
    order().traAmount = Currency::fromCents(12345);
    order().traTransactionDate = QDateTime(QDate(2010, 7, 1), QTime(0, 0));
    order().Save();
    // The order was changed behind the frame, so the frame is filled again. Otherwise it would
    // still hold the old purpose, amount and date when the new order is started.
    ws->LoadData();
    // Whether the data is kept is a state of the frame being left, so it must be set before the
    // action replaces that frame.
    ws->EntryFrame()->SetKeepData(keep);

    action(QStringLiteral("NewDTATransactionAction"))->trigger();

    EXPECT_TRUE(qobject_cast<TDTAOrder*>(ws->EntryFrame()));
    EXPECT_FALSE(order().HasID());
    EXPECT_EQ(order().traKind, traDTA);
    EXPECT_EQ(order().traAccountID, accountId);
    // The purpose lines come back in capitals: Zeile 1 was set and ZEILE 1 is expected. Without
    // keep the lines are empty.
    EXPECT_EQ(order().GetPurposeLine(1), keep ? QStringLiteral("ZEILE 1") : QString());
    EXPECT_EQ(order().GetPurposeLine(4), keep ? QStringLiteral("ZEILE 4") : QString());
    EXPECT_EQ(order().traAmount, keep ? Currency::fromCents(12345) : Currency());
    EXPECT_EQ(order().traTransactionDate.date(), keep ? QDate(2010, 7, 1) : QDate(2010, 6, 15));
    EXPECT_EQ(get<QToolButton>("NewTransactionToolbarButton")->defaultAction()->objectName(),
              QStringLiteral("NewDTATransactionAction"));
    EXPECT_EQ(GetGlobalOptions().LastNewTranasctionType(), traDTA);
    EXPECT_EQ(list()->currentRow(), -1) << "the new order has no row yet";
    ExecuteSQL(db, QStringLiteral("DELETE FROM Transactions"));
  }
}

TEST_F(WorkspaceTest, ChangingRowsAsksToSaveAndCancelKeepsTheOrderAndItsRow) {
  const int first = add(traSepa, QStringLiteral("Anton"));
  const int second = add(traSepa, QStringLiteral("Berta"));
  show();
  ASSERT_EQ(order().ID(), first);
  // The text is added behind the name already there, so Anton becomes ANTONX, as the last check of
  // this test shows.
  type("edt_empName", QStringLiteral("X"));
  EXPECT_TRUE(order().Modified());
  runUpdates();
  EXPECT_TRUE(action(QStringLiteral("SaveCurrentTransactionAction"))->isEnabled());

  // The keyboard moves the selection as a click does.
  prompter.expect(QStringLiteral("Save changes?"), PromptButton::Cancel);
  list()->setFocus();
  // The list moves its selection before the question is answered, so after Cancel the workspace
  // has to put the row back to the one that belongs to the order.
  pressKey(list(), Qt::Key_Down);
  EXPECT_EQ(order().ID(), first);
  EXPECT_EQ(list()->currentRow(), 0);
  EXPECT_TRUE(order().Modified());

  // The same key again, now with Yes: the order is saved first and the next one loaded afterwards.
  // The list is refreshed on the way without losing the new row.
  prompter.expect(QStringLiteral("Save changes?"), PromptButton::Yes);
  pressKey(list(), Qt::Key_Down);
  EXPECT_EQ(order().ID(), second);
  EXPECT_EQ(list()->currentRow(), 1);
  EXPECT_EQ(shownRows().first(), QStringLiteral("ANTONX (10,00 EUR)")) << "the saved name shows in the list";
}

TEST_F(WorkspaceTest, NavigationMovesThroughTheListAndIsEnabledByThePosition) {
  // Creation order and name order agree, so ids[n] is the order in row n. The middle one is of
  // another kind, so that moving also has to change the frame.
  const int ids[] = {add(traSepa, QStringLiteral("A")), add(traDTA, QStringLiteral("B")),
                     add(traSepa, QStringLiteral("C"))};
  show();
  // Gives one digit for each of First, Previous, Next and Last, 1 meaning enabled. On the first of
  // three rows that is 0011, in the middle 1111 and on the last row 1100.
  const auto enabled = [&] {
    runUpdates();
    QString flags;
    for (const char* name : {"FirstTransactionAction", "PreviousTransactionAction", "NextTransactionAction",
                             "LastTransactionAction"})
      flags += action(QLatin1String(name))->isEnabled() ? u'1' : u'0';
    return flags;
  };
  EXPECT_EQ(enabled(), QStringLiteral("0011"));
  action(QStringLiteral("NextTransactionAction"))->trigger();
  EXPECT_EQ(order().ID(), ids[1]);
  EXPECT_TRUE(qobject_cast<TDTAOrder*>(ws->EntryFrame()));
  EXPECT_EQ(enabled(), QStringLiteral("1111"));
  action(QStringLiteral("LastTransactionAction"))->trigger();
  EXPECT_EQ(order().ID(), ids[2]);
  EXPECT_EQ(enabled(), QStringLiteral("1100"));
  action(QStringLiteral("FirstTransactionAction"))->trigger();
  EXPECT_EQ(order().ID(), ids[0]);
}

TEST_F(WorkspaceTest, SavingStoresTheOrderAndListsIt) {
  show();
  type("edt_empName", QStringLiteral("Neu"));
  // The order has neither an IBAN nor an amount. Saving stores and lists it all the same, with
  // 0,00 EUR; that such an order is marked as invalid is checked in the next test.
  action(QStringLiteral("SaveCurrentTransactionAction"))->trigger();
  EXPECT_TRUE(order().HasID());
  EXPECT_FALSE(order().Modified());
  EXPECT_EQ(shownRows(), QStringList{QStringLiteral("NEU (0,00 EUR)")});
  EXPECT_EQ(list()->currentRow(), 0);
  runUpdates();
  EXPECT_FALSE(action(QStringLiteral("SaveCurrentTransactionAction"))->isEnabled());
}

TEST_F(WorkspaceTest, AnOrderSavedInvalidSaysWhyInTheStatusBarAndInTheToolTipOfItsRow) {
  add(traSepa, QStringLiteral("Berta"));
  show();
  StatusTipRecorder status(ws.get());
  action(QStringLiteral("NewSepaTransactionAction"))->trigger();
  type("edt_empName", QStringLiteral("Neu"));
  action(QStringLiteral("SaveCurrentTransactionAction"))->trigger();

  ASSERT_TRUE(order().HasID()) << "stored as before";
  ASSERT_EQ(shownRows(), (QStringList{QStringLiteral("Berta (10,00 EUR)"), QStringLiteral("NEU (0,00 EUR)")}));
  // The row carries the invalid mark under Qt::UserRole. The list sorts by name, so the new order
  // is in row 1, below Berta.
  EXPECT_TRUE(list()->item(1)->data(Qt::UserRole).toBool()) << "drawn red";
  ASSERT_FALSE(status.tips.isEmpty());
  const QString said = status.tips.last();
  EXPECT_TRUE(said.startsWith(QStringLiteral("The transaction was saved, but it is not valid: ")))
      << said.toStdString();
  // An order can fail for several reasons at once, and the message has to name them all, here the
  // missing IBAN and the amount below the minimum.
  for (const QString& reason : {kTextIbanNotSet, kTextAmountMinimum})
    EXPECT_TRUE(said.contains(reason)) << said.toStdString();

  // Sends the tool tip event directly to the viewport at the middle of the row, so the test needs
  // neither a real mouse nor the usual waiting time.
  const auto hover = [&](int row) {
    const QPoint at = list()->visualItemRect(list()->item(row)).center();
    QHelpEvent help(QEvent::ToolTip, at, list()->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list()->viewport(), &help);
  };
  hover(0);
  EXPECT_FALSE(QToolTip::isVisible()) << "a valid order's row has no tip";
  hover(1);
  EXPECT_TRUE(QToolTip::isVisible());
  // The tip holds one reason per line, so splitting it allows each reason to be compared as a
  // whole line.
  const QStringList tip = QToolTip::text().split(QLatin1Char('\n'));
  for (const QString& reason : {kTextIbanNotSet, kTextAmountMinimum})
    EXPECT_TRUE(tip.contains(reason)) << QToolTip::text().toStdString();
  // Qt shows a tool tip in a private window class, so the window can be found only by its class
  // name.
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window->inherits("QTipLabel") && window->isVisible())
      saveScreenshot(window, QStringLiteral("Workspace-InvalidRowTip"));
  QToolTip::hideText();

  // Put right and saved again, it says nothing more.
  order().SetIBAN(ibanOfKnownBank());
  order().traAmount = Currency::fromCents(1000);
  // Puts the corrected values into the frame. Without this, saving would take the old empty fields
  // from the frame and overwrite the IBAN and the amount again.
  ws->LoadData();
  // Values set in code do not count as an edit, and the Save action is enabled only for a modified
  // order. The mark is set after LoadData() and before the update pass.
  order().SetModified(true);
  runUpdates();
  action(QStringLiteral("SaveCurrentTransactionAction"))->trigger();
  EXPECT_FALSE(list()->item(1)->data(Qt::UserRole).toBool());
  // A valid save sends an empty text, which clears the earlier complaint from the status bar.
  EXPECT_EQ(status.tips.last(), QString());
}

TEST_F(WorkspaceTest, AnAmountThatIsNoAmountStopsEveryWayOfStoringTheOrder) {
  const int first = add(traSepa, QStringLiteral("Anton"));
  add(traSepa, QStringLiteral("Berta"));
  show();
  ASSERT_EQ(order().ID(), first);
  auto* amount = get<TVantoValidationEdit>("edt_betrag");
  amount->SelectAll();
  type("edt_betrag", QStringLiteral("12.50"));  // no German amount, never 1250 or 0
  runUpdates();
  // The same refusal is queued before each of the four steps that would store the order: Save,
  // moving to another row, starting a new order and leaving the page.
  const QString refusal = QStringLiteral("\"12.50\" is not an amount");
  prompter.expect(refusal, PromptButton::Ok);
  action(QStringLiteral("SaveCurrentTransactionAction"))->trigger();
  prompter.expect(refusal, PromptButton::Ok);
  list()->setFocus();
  pressKey(list(), Qt::Key_Down);
  EXPECT_EQ(list()->currentRow(), 0);
  prompter.expect(refusal, PromptButton::Ok);
  action(QStringLiteral("NewSepaTransactionAction"))->trigger();
  prompter.expect(refusal, PromptButton::Ok);
  // The page reports that it cannot be left, so its caller has to stay on it. No question about
  // saving comes first, since the amount could not be stored anyway.
  EXPECT_FALSE(ws->HideFrame());
  EXPECT_EQ(prompter.pending(), 0);

  EXPECT_EQ(order().ID(), first);
  EXPECT_EQ(amount->Text(), QStringLiteral("12.50")) << "the field keeps the text";
  EXPECT_TRUE(amount->Edit()->hasFocus());
  // Reads the order anew from the database, so the check does not depend on what the workspace
  // holds in memory. The amount is still the 10.00 it was created with.
  TTransactionData stored;
  stored.Load(first);
  EXPECT_EQ(stored.traAmount, Currency::fromCents(1000));

  amount->SelectAll();
  // The dot groups thousands and the comma starts the decimals, so this is 1234.50, stored as
  // 123450 cents. After saving, the field shows 1234,50 without the dot.
  type("edt_betrag", QStringLiteral("1.234,5"));
  runUpdates();
  action(QStringLiteral("SaveCurrentTransactionAction"))->trigger();
  stored.Load(first);
  EXPECT_EQ(stored.traAmount, Currency::fromCents(123450));
  EXPECT_EQ(amount->Text(), QStringLiteral("1234,50"));
  EXPECT_TRUE(shownRows().first().endsWith(QStringLiteral(" (1234,50 EUR)"))) << shownRows().first().toStdString();
}

// ---------------------------------------------------------------- deleting

TEST_F(WorkspaceTest, DeleteAllDeletesTheOpenOrdersOnlyOnYes) {
  // The page is opened anew for each answer with two open orders and a processed one. Cancel and
  // No leave both open orders in place, and the processed one survives even a Yes.
  for (const PromptButton answer : {PromptButton::Cancel, PromptButton::No, PromptButton::Yes}) {
    SCOPED_TRACE(int(answer));
    ExecuteSQL(db, QStringLiteral("DELETE FROM Transactions"));
    add(traSepa, QStringLiteral("Anton"));
    add(traDTA, QStringLiteral("Berta"));
    const int processed = add(traSepa, QStringLiteral("Erledigt"));
    // SetProcessed() works on the list of IDs it is given and not on the object, so an empty
    // temporary is enough to call it.
    ASSERT_TRUE(TTransactionData().SetProcessed({QString::number(processed)}));
    show();
    prompter.expect(kTextDeleteAllOpenTransactions, answer);
    action(QStringLiteral("DeleteAllOpenTransactionsAction"))->trigger();
    const bool deleted = answer == PromptButton::Yes;
    EXPECT_EQ(count(QStringLiteral("traOpenProcess = 1")), deleted ? 0 : 2);
    EXPECT_EQ(count(QStringLiteral("traOpenProcess = 0")), 1);
    EXPECT_EQ(list()->count(), deleted ? 0 : 2);
    if (deleted) {
      EXPECT_FALSE(order().HasID());
      // With no open order left, the page falls back to a new order in the frame of the last kind,
      // which SetUp() set to SEPA.
      EXPECT_TRUE(qobject_cast<TSepaTransactionFrame*>(ws->EntryFrame()));
    }
  }
}

TEST_F(WorkspaceTest, DeletingTheOrderShowsTheFirstOfTheRest) {
  const int first = add(traSepa, QStringLiteral("Anton"));
  const int second = add(traDTA, QStringLiteral("Berta"));
  show();
  // No must leave the order untouched; the same action is then repeated with Yes.
  prompter.expect(QStringLiteral("Do you really want to delete?"), PromptButton::No);
  action(QStringLiteral("DeleteCurrentTransactionAction"))->trigger();
  EXPECT_EQ(order().ID(), first);
  prompter.expect(QStringLiteral("Do you really want to delete?"), PromptButton::Yes);
  action(QStringLiteral("DeleteCurrentTransactionAction"))->trigger();
  EXPECT_EQ(count(QStringLiteral("traID = ") + QString::number(first)), 0);
  // The remaining order is of another kind, so the page has to change the frame as well as the
  // order.
  EXPECT_EQ(order().ID(), second);
  EXPECT_EQ(shownRows(), QStringList{QStringLiteral("Berta (10,00 EUR)")});
  EXPECT_TRUE(qobject_cast<TDTAOrder*>(ws->EntryFrame()));
}

// ---------------------------------------------------------------- an order changed in another window or program

TEST_F(WorkspaceTest, AnOrderPaidMeanwhileStaysPaidWhicheverWayTheWindowSavesItsChanges) {
  // A second connection to the same database plays the part of another window or program. The
  // workspace is not told about what it writes.
  TVantoConnection other(db->ConnectionString());
  other.Open();
  // Save goes straight to the conflict message, while the other ways first ask whether to save.
  // Only the ways that stay on the page reload the list, so only for them is the remaining order
  // checked.
  const struct {
    const char* way;
    bool asksToSaveFirst;
    std::function<void()> save;
    bool showsTheRest;  // the sidebar and the frame move on to the open orders
  } ways[] = {
      {"the Save action", false, [&] { action(QStringLiteral("SaveCurrentTransactionAction"))->trigger(); }, true},
      {"moving to the next order", true,
       [&] {
         list()->setFocus();
         pressKey(list(), Qt::Key_Down);
       },
       true},
      {"an export storing the order first", true, [&] { EXPECT_TRUE(ws->StoreEditedOrder()); }, false},
      {"leaving the page", true, [&] { EXPECT_TRUE(ws->HideFrame()); }, false},
  };
  for (const auto& w : ways) {
    SCOPED_TRACE(w.way);
    ExecuteSQL(db, QStringLiteral("DELETE FROM Transactions"));
    const int paid = add(traSepa, QStringLiteral("Anton"));
    const int open = add(traSepa, QStringLiteral("Berta"));
    show();
    ASSERT_EQ(order().ID(), paid);
    // A command-line export writes it into a payment file and marks it.
    ASSERT_TRUE(ExecuteSQL(&other, QStringLiteral("UPDATE Transactions SET traOpenProcess = 0, traOpenProcessDate = "
                                                  "'2010-06-15' WHERE traID = %1")
                                       .arg(paid)));
    // The frame still shows the order as it was loaded. Typing 500 makes it a modified order based
    // on a row that has changed since.
    get<TVantoValidationEdit>("edt_betrag")->SelectAll();
    type("edt_betrag", QStringLiteral("500"));

    if (w.asksToSaveFirst) prompter.expect(QStringLiteral("Save changes?"), PromptButton::Yes);
    prompter.expect(QStringLiteral("This transaction was written to a payment file in the meantime (processed on "
                                   "15.06.2010)"),
                    PromptReply::custom(1));  // discard
    w.save();
    // Stops the test if a question did not come, because the checks below make sense only after
    // both answers were given.
    ASSERT_EQ(prompter.pending(), 0);
    EXPECT_EQ(prompter.asked().last().icon, platform::PromptIcon::Warning);
    // The stored row must keep its processed state, its date and the amount of 10. Had the window
    // written its own copy, the payment would be open again with 500 and would be exported a
    // second time.
    EXPECT_EQ(count(QStringLiteral("traID = %1 AND traOpenProcess = 0 AND traOpenProcessDate = '2010-06-15' AND "
                                   "traAmount = 10")
                        .arg(paid)),
              1)
        << "the history keeps the payment as it was made";
    EXPECT_EQ(count(QStringLiteral("traOpenProcess = 1")), 1) << "the next export finds only the other order";
    if (w.showsTheRest) {
      EXPECT_EQ(order().ID(), open);
      EXPECT_EQ(shownRows(), QStringList{QStringLiteral("Berta (10,00 EUR)")});
      EXPECT_EQ(get<TVantoValidationEdit>("edt_betrag")->Text(), QStringLiteral("10,00"));
    }
    // Closes the page before the next round deletes the orders under it.
    ws.reset();
  }
}

TEST_F(WorkspaceTest, ChangesToAnOrderPaidMeanwhileCanBeSavedAsANewOrder) {
  const int paid = add(traSepa, QStringLiteral("Anton"));
  show();
  TVantoConnection other(db->ConnectionString());
  other.Open();
  ASSERT_TRUE(
      ExecuteSQL(&other, QStringLiteral("UPDATE Transactions SET traOpenProcess = 0 WHERE traID = %1").arg(paid)));
  // The edit replaces the whole amount, so the new order is expected with 500 while the paid one
  // keeps 10.
  get<TVantoValidationEdit>("edt_betrag")->SelectAll();
  type("edt_betrag", QStringLiteral("500"));

  prompter.expect(QStringLiteral("Do you want to save them as a new transaction, or discard them?"),
                  PromptReply::custom(0));
  action(QStringLiteral("SaveCurrentTransactionAction"))->trigger();
  // The paid order stays as it was, and the changes become a second, open order with its own ID.
  // The sidebar therefore lists one row, the new order, and selects it.
  EXPECT_EQ(count(QStringLiteral("traID = %1 AND traOpenProcess = 0 AND traAmount = 10").arg(paid)), 1);
  EXPECT_NE(order().ID(), paid);
  EXPECT_EQ(count(QStringLiteral("traID = %1 AND traOpenProcess = 1 AND traAmount = 500").arg(order().ID())), 1);
  EXPECT_EQ(shownRows(), QStringList{QStringLiteral("ANTON (500,00 EUR)")});
  EXPECT_EQ(list()->currentRow(), 0);
  EXPECT_FALSE(order().Modified());
}

TEST_F(WorkspaceTest, DeletingAnOrderChangedMeanwhileDeletesNothingAndSaysWhy) {
  TVantoConnection other(db->ConnectionString());
  other.Open();
  // Each case is a statement run behind the back of the workspace, with the message it must lead
  // to. An order that was merely changed stays on the page; one that was paid or deleted gives way
  // to the next open order.
  const struct {
    const char* what;
    const char* statement;  // %1: the shown order's ID
    QString told;
    bool staysShown;
  } cases[] = {
      {"written to a payment file",
       "UPDATE Transactions SET traOpenProcess = 0, traOpenProcessDate = '2010-06-15' WHERE traID = %1",
       QStringLiteral("This transaction was written to a payment file in the meantime (processed on 15.06.2010), in "
                      "another window or program.\r\n\r\nThe transaction was not deleted."),
       false},
      {"changed", "UPDATE Transactions SET traAmount = 20 WHERE traID = %1",
       kTextOrderChangedMeanwhile + QStringLiteral("\r\n\r\nThe transaction was not deleted."), true},
      {"deleted", "DELETE FROM Transactions WHERE traID = %1", kTextOrderDeletedMeanwhile, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ExecuteSQL(db, QStringLiteral("DELETE FROM Transactions"));
    const int shown = add(traSepa, QStringLiteral("Anton"));
    const int rest = add(traSepa, QStringLiteral("Berta"));
    show();
    ASSERT_TRUE(ExecuteSQL(&other, QString::fromLatin1(c.statement).arg(shown)));
    // Counted after the foreign change, so in the third case the row already deleted there is not
    // mistaken for one deleted by the workspace.
    const int rows = count(QStringLiteral("1 = 1"));

    // The replies are used in this order: first the usual question, then the message that nothing
    // was deleted. The conflict is thus noticed only after the user has confirmed.
    prompter.expect(QStringLiteral("Do you really want to delete?"), PromptButton::Yes)
        .expect(c.told, PromptButton::Ok);
    action(QStringLiteral("DeleteCurrentTransactionAction"))->trigger();
    EXPECT_EQ(prompter.pending(), 0);
    // Compares the full text, whereas other expectations in these tests name just a part of the
    // message.
    EXPECT_EQ(prompter.asked().last().content, c.told);
    EXPECT_EQ(prompter.asked().last().icon, platform::PromptIcon::Warning);
    EXPECT_EQ(count(QStringLiteral("1 = 1")), rows) << "nothing deleted";
    if (c.staysShown) {
      EXPECT_EQ(order().ID(), shown);
      // The page has loaded the row again and shows the 20 written by the other connection, so the
      // user sees what a second attempt would delete.
      EXPECT_EQ(get<TVantoValidationEdit>("edt_betrag")->Text(), QStringLiteral("20,00")) << "as stored now";
    } else {
      EXPECT_EQ(order().ID(), rest);
      EXPECT_EQ(shownRows(), QStringList{QStringLiteral("Berta (10,00 EUR)")});
    }
    ws.reset();
  }
}

// ---------------------------------------------------------------- discount and templates

TEST_F(WorkspaceTest, DiscountGoesIntoTheFirstEmptyOfLinesOneToThreeElseLineFour) {
  const struct {
    int filled;
    int discountLine;
  } cases[] = {{0, 1}, {2, 3}, {3, 4}, {4, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filled);
    ExecuteSQL(db, QStringLiteral("DELETE FROM Transactions"));
    const int id = add(traSepa, QStringLiteral("Anton"), 10000);
    {
      // The lines are written through a separate object before the page opens, so the workspace
      // reads them from the database like any stored order.
      TTransactionData stored;
      stored.Load(id);
      for (int n = 1; n <= c.filled; ++n) stored.SetPurposeLine(n, QStringLiteral("Zweck %1").arg(n));
      stored.Save();
    }
    show();
    ScopedModalRunner runner([](QDialog& dialog) {
      auto* percentage = dialog.findChild<QLineEdit*>(QStringLiteral("edt_skproz"));
      EXPECT_TRUE(percentage);
      // Three percent of 100.00 is 3.00, which leaves 97.00, the 9700 cents expected below. The
      // purpose line names both the rate and the deducted sum.
      if (percentage) percentage->setText(QStringLiteral("3"));
      dialog.findChild<QPushButton*>(QStringLiteral("btn_skontook"))->click();
      return dialog.result();
    });
    action(QStringLiteral("DiscountCalcAction"))->trigger();
    EXPECT_EQ(runner.runs, 1);
    EXPECT_EQ(order().traAmount, Currency::fromCents(9700));
    for (int n = 1; n <= 4; ++n) {
      // The discount line is tested first, because with four lines filled it is also within the
      // filled range and its own text is the one to expect.
      const QString expected = n == c.discountLine  ? QStringLiteral("-3% DISCOUNT (3,00 EUR)")
                               : n <= c.filled      ? QStringLiteral("ZWECK %1").arg(n)
                                                    : QString();
      EXPECT_EQ(order().GetPurposeLine(n), expected) << n;
    }
    EXPECT_TRUE(order().Modified()) << "the discount is offered for saving";
  }
}

TEST_F(WorkspaceTest, ATemplateStartsANewOrderOfTheCurrentKind) {
  const int templateId = addOrder(traSepa, QStringLiteral("Vorlage"), 4200);
  // Takes the order made by the helper out of the open ones, so the page does not open with it and
  // it is of use only as a template.
  ExecuteSQL(db, QStringLiteral("UPDATE Transactions SET traOpenProcess = 0 WHERE traID = ") +
                     QString::number(templateId));
  show();
  action(QStringLiteral("NewDTATransactionAction"))->trigger();
  runUpdates();
  ASSERT_TRUE(action(QStringLiteral("TemplateDialogAction"))->isEnabled());
  ScopedModalRunner runner([](QDialog& dialog) {
    // Confirms the dialog without choosing a row, so it relies on the single template being
    // selected on opening.
    dialog.findChild<QPushButton*>(QStringLiteral("btn_vorlgok"))->click();
    return dialog.result();
  });
  action(QStringLiteral("TemplateDialogAction"))->trigger();
  EXPECT_EQ(runner.runs, 1);
  EXPECT_FALSE(order().HasID());
  EXPECT_EQ(order().traRecipientName1, QStringLiteral("Vorlage"));
  EXPECT_EQ(order().traAmount, Currency::fromCents(4200));
  // The template was stored as a SEPA order, but the new order stays domestic: a template provides
  // the data and the current order the kind.
  EXPECT_EQ(order().traKind, traDTA);
  EXPECT_TRUE(order().Modified());
  EXPECT_TRUE(qobject_cast<TDTAOrder*>(ws->EntryFrame()));
}

TEST_F(WorkspaceTest, ATemplateOnANewOrderThatIsNotSavedKeepsTheKind) {
  const int templateId = addOrder(traSepa, QStringLiteral("Vorlage"), 4200);
  ExecuteSQL(db, QStringLiteral("UPDATE Transactions SET traOpenProcess = 0 WHERE traID = ") +
                     QString::number(templateId));
  show();
  action(QStringLiteral("NewEuStdTransactionAction"))->trigger();
  // Makes the new order a modified one, so choosing a template leads to the question about saving.
  type("edt_empName", QStringLiteral("Getippt"));
  ScopedModalRunner runner([](QDialog& dialog) {
    dialog.findChild<QPushButton*>(QStringLiteral("btn_vorlgok"))->click();
    return dialog.result();
  });
  // With No the typed name is dropped and the template loaded. The kind must still be that of the
  // discarded order, not that of the template or of the setting.
  prompter.expect(QStringLiteral("Save changes?"), PromptButton::No);
  action(QStringLiteral("TemplateDialogAction"))->trigger();
  EXPECT_EQ(order().traRecipientName1, QStringLiteral("Vorlage"));
  EXPECT_EQ(order().traKind, traEuStd);
  EXPECT_TRUE(qobject_cast<TDtAusZv*>(ws->EntryFrame()));
}

// ---------------------------------------------------------------- card and clipboard

TEST_F(WorkspaceTest, AnEcCardStartsAnOrderForItsAccount) {
  const struct {
    const char* label;
    bool sameIbanStored;
    PromptButton answer;  // to the question whether to load the stored order
    TTransactionType kind;
    QString expectedName;
  } cases[] = {
      {"no order with the IBAN, domestic", false, PromptButton::Ok, traDTA, QString()},
      {"stored order, Yes, domestic", true, PromptButton::Yes, traDTA, QStringLiteral("Gespeichert")},
      {"stored order, No, SEPA", true, PromptButton::No, traSepa, QString()},
      {"stored order, Escape, SEPA", true, PromptButton::Cancel, traSepa, QString()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ExecuteSQL(db, QStringLiteral("DELETE FROM Transactions"));
    // Stores an order with the card's IBAN, so the page has something to offer. Without it no
    // question is expected, and an unexpected one would fail the test.
    if (c.sameIbanStored) {
      TTransactionData stored;
      stored.traKind = traSepa;
      stored.SetAccountID(accountId);
      stored.SetRecipientName1(QStringLiteral("Gespeichert"));
      stored.traTemplate = false;
      stored.SetIBAN(kCardIban);
      stored.traAmount = Currency::fromCents(777);
      stored.Save();
    }
    show();
    GetGlobalOptions().SetLastNewTranasctionType(c.kind);
    action(c.kind == traDTA ? QStringLiteral("NewDTATransactionAction") : QStringLiteral("NewSepaTransactionAction"))
        ->trigger();
    if (c.kind == traDTA) {
      // Makes the new order a debit, a state other than the default, so the check further down
      // shows that the card does not reset it. LoadData() brings it into the frame.
      order().SetExtendedType(xtraDebit);
      ws->LoadData();
    }
    if (c.sameIbanStored) prompter.expect(kTextLoadFromSameIban, c.answer);
    ws->PostData(cDataKindEC, kCard);

    // Even after Yes the current order has no ID. The stored order serves as a pattern for a new
    // one and is not itself opened for editing.
    EXPECT_FALSE(order().HasID());
    EXPECT_EQ(order().traKind, c.kind);
    EXPECT_EQ(order().traAccountID, accountId);
    EXPECT_EQ(order().traIBAN, kCardIban);
    EXPECT_EQ(order().traRecipientName1, c.expectedName);
    EXPECT_TRUE(order().Modified());
    if (c.kind == traDTA) {
      // For a domestic order the parts of the IBAN must also be found as bank code and account
      // number, the latter with its leading zero.
      EXPECT_EQ(order().GetBankNo(), QStringLiteral("37040044"));
      EXPECT_EQ(order().GetAccountNo(), QStringLiteral("0532013000"));
      EXPECT_EQ(order().GetExtendedType(), xtraDebit);
    }
  }
}

TEST_F(WorkspaceTest, AnEcCardAsksToSaveFirstAndCancelIgnoresIt) {
  show();
  type("edt_empName", QStringLiteral("Getippt"));
  prompter.expect(QStringLiteral("Save changes?"), PromptButton::Cancel);
  ws->PostData(cDataKindEC, kCard);
  // Cancel stops the card but not the typing: the name has been taken over into the order, in
  // capitals, and no IBAN was set.
  EXPECT_EQ(order().traRecipientName1, QStringLiteral("GETIPPT"));
  EXPECT_TRUE(order().traIBAN.isEmpty());

  // Another card than an EC card is ignored without a question.
  ws->PostData(cDataKindEC, QStringLiteral("\u00F6" "5726010005320130001_`015937040044=0532013000_\r"));
  EXPECT_TRUE(order().traIBAN.isEmpty());
}

TEST_F(WorkspaceTest, AnEcCardOnAChangedOrderKeepsItsKindWhateverTheSaveAnswer) {
  // Together with stored or new and the three answers this gives 18 rounds. The name field is
  // listed for each kind because the domestic frame spells it differently.
  const struct {
    TTransactionType kind;
    const char* newAction;
    const char* nameEdit;
    const char* frame;
  } kinds[] = {
      {traEuStd, "NewEuStdTransactionAction", "edt_empName", "TDtAusZv"},
      {traSepa, "NewSepaTransactionAction", "edt_empName", "TSepaTransactionFrame"},
      {traDTA, "NewDTATransactionAction", "edt_empname", "TDTAOrder"},
  };
  for (const auto& k : kinds) {
    for (const bool stored : {false, true}) {
      for (const PromptButton answer : {PromptButton::Yes, PromptButton::No, PromptButton::Cancel}) {
        SCOPED_TRACE(QStringLiteral("%1, %2, answer %3")
                         .arg(QLatin1String(k.frame), stored ? QStringLiteral("stored") : QStringLiteral("new"))
                         .arg(int(answer))
                         .toStdString());
        ExecuteSQL(db, QStringLiteral("DELETE FROM Transactions"));
        if (stored) add(k.kind, QStringLiteral("Alt"));
        show();
        // A stored order is opened by show() in its own frame, so only the round with a new order
        // has to pick the kind by its action.
        if (!stored) action(QLatin1String(k.newAction))->trigger();
        ASSERT_EQ(order().traKind, k.kind);
        if (k.kind == traDTA) {
          order().SetExtendedType(xtraDebit);
          ws->LoadData();
        }
        // On a stored order the text follows the name already there and gives ALTGETIPPT, on a new
        // one just GETIPPT. The checks below therefore look at the end of the name.
        type(k.nameEdit, QStringLiteral("Getippt"));
        ASSERT_TRUE(order().Modified());
        prompter.expect(QStringLiteral("Save changes?"), answer);
        ws->PostData(cDataKindEC, kCard);

        EXPECT_STREQ(ws->EntryFrame()->metaObject()->className(), k.frame);
        EXPECT_EQ(order().traKind, k.kind);
        if (k.kind == traDTA) {
          EXPECT_EQ(order().GetExtendedType(), xtraDebit);
        }
        // Yes stores the edited order before the card starts the next one. After No or Cancel the
        // typed name must not have reached the database.
        EXPECT_EQ(count(QStringLiteral("traRecipientName1 LIKE '%GETIPPT'")), answer == PromptButton::Yes ? 1 : 0);
        if (answer == PromptButton::Cancel) {
          EXPECT_TRUE(order().traRecipientName1.endsWith(QStringLiteral("GETIPPT")));
          // Compared with the card's IBAN and not with an empty one, because a stored order
          // already has an IBAN of its own.
          EXPECT_NE(order().traIBAN, kCardIban);
        } else {
          EXPECT_FALSE(order().HasID());
          EXPECT_EQ(order().traIBAN, kCardIban);
          // The order started by the card has the bank details but none of the text of the order
          // before it, whether that was saved or discarded.
          EXPECT_TRUE(order().traRecipientName1.isEmpty());
        }
      }
    }
  }
}

TEST_F(WorkspaceTest, PastedBankDetailsFillTheOrderOnceAndKeepWhatWasTyped) {
  show();
  type("edt_empName", QStringLiteral("Getippt"));
  // Text without bank details still makes the page take the fields of the frame into the order,
  // which is why the typed name is found there in capitals.
  ws->PostData(cDataKindClipboard, QStringLiteral("nothing to see here"));
  EXPECT_EQ(order().traRecipientName1, QStringLiteral("GETIPPT")) << "stored, not parsed into";
  EXPECT_TRUE(order().traIBAN.isEmpty());

  // This text names an IBAN and a BIC but no recipient, so the typed name has to stay.
  ws->PostData(cDataKindClipboard, QStringLiteral("IBAN: DE06123456780000000005\r\nBIC: TESTDEFFXXX\r\n"));
  EXPECT_EQ(order().traRecipientName1, QStringLiteral("GETIPPT"));
  EXPECT_EQ(order().traIBAN, QStringLiteral("DE06123456780000000005"));
  EXPECT_TRUE(order().Modified());

  // The same text at the next activation is not parsed again.
  type("edt_empName", QStringLiteral("2"));
  ws->PostData(cDataKindClipboard, QStringLiteral("IBAN: DE06123456780000000005\r\nBIC: TESTDEFFXXX\r\n"));
  // The 2 was typed into the frame, and SaveData() takes it into the order. Had the repeated text
  // started a new order or filled it again, the name would not be GETIPPT2.
  ws->SaveData();
  EXPECT_EQ(order().traRecipientName1, QStringLiteral("GETIPPT2"));

  // A different text is read again, and as it has a recipient of its own, that one replaces the
  // typed name.
  ws->PostData(cDataKindClipboard, kPastedDetails);
  EXPECT_EQ(order().traRecipientName1, QStringLiteral("BEISPIEL GMBH"));
  EXPECT_EQ(order().traAmount, Currency::fromCents(123456));
}

TEST_F(WorkspaceTest, UnrecognisedPasteOnAnUnchangedOrderChangesNothing) {
  const int id = add(traSepa, QStringLiteral("Anton"));
  show();
  // An amount alone is not enough to count as bank details. The second call has complete details
  // but a data kind the page does not know. Neither raises a question or marks the order as
  // modified.
  ws->PostData(cDataKindClipboard, QStringLiteral("Betrag: 50 EUR"));
  ws->PostData(QStringLiteral("OTHER-DATA"), kPastedDetails);
  EXPECT_EQ(order().ID(), id);
  EXPECT_FALSE(order().Modified());
  // The name was stored as Anton and is now in capitals, because the frame's text was taken into
  // the order; that alone does not count as a change.
  EXPECT_EQ(order().traRecipientName1, QStringLiteral("ANTON"));
}

TEST_F(WorkspaceTest, AnOrderOpenedAgainInTheHistoryReturnsToTheSidebar) {
  add(traSepa, QStringLiteral("Offen"));
  const int processed = add(traSepa, QStringLiteral("Erledigt"));
  // An order of a second account, which must appear neither in the history opened here nor in the
  // sidebar afterwards.
  add(traSepa, QStringLiteral("Anderes Konto"), 1000, false, addAccount(QStringLiteral("Neben")));
  ASSERT_TRUE(TTransactionData().SetProcessed({QString::number(processed)}));
  show();
  ScopedModalRunner runner([](QDialog& dialog) {
    auto* history = qobject_cast<TTransactionHistoryForm*>(&dialog);
    EXPECT_TRUE(history);
    if (!history) return int(QDialog::Rejected);
    EXPECT_EQ(history->Model().rowCount(), 1) << "the account's processed orders";
    // The action works on the selected row, so a row has to be selected before it is triggered.
    history->ui().dbg_history->selectRow(0);
    history->ReOpenTransactionAction->trigger();
    return int(QDialog::Accepted);
  });
  action(QStringLiteral("ShowTransactionHistory"))->trigger();
  EXPECT_EQ(runner.runs, 1);
  // The reopened order is back without a restart of the page and is sorted in by name, ahead of
  // the one that was open all the time.
  EXPECT_EQ(shownRows(), (QStringList{QStringLiteral("Erledigt (10,00 EUR)"), QStringLiteral("Offen (10,00 EUR)")}));
}

// ---------------------------------------------------------------- page protocol

TEST_F(WorkspaceTest, ReturningAfterAnAccountChangeShowsANewOrderOfTheNewAccount) {
  add(traDTA, QStringLiteral("Erstes Konto"));
  const int other = addAccount(QStringLiteral("Zweites"));
  add(traSepa, QStringLiteral("Zweites Konto"), 1000, false, other);
  show();
  ASSERT_TRUE(qobject_cast<TDTAOrder*>(ws->EntryFrame()));
  ASSERT_TRUE(ws->HideFrame());
  // The account changes while the page is hidden, and ShowFrame() has to notice it. The page
  // leaves the old account's order and starts a new one, although the new account has an open
  // order in its list.
  CurrentAccount().Load(other);
  ws->ShowFrame();
  EXPECT_FALSE(order().HasID());
  EXPECT_EQ(order().traAccountID, other);
  // Nothing has been taken from the frame yet, so the order has no kind, even though the SEPA
  // frame is already on display.
  EXPECT_EQ(order().traKind, traUnknown);
  EXPECT_TRUE(qobject_cast<TSepaTransactionFrame*>(ws->EntryFrame()));
  EXPECT_EQ(shownRows(), QStringList{QStringLiteral("Zweites Konto (10,00 EUR)")});
}

TEST_F(WorkspaceTest, ReturningListsWhatChangedMeanwhileHereOrInAnotherConnection) {
  add(traSepa, QStringLiteral("Anna"));
  add(traSepa, QStringLiteral("Bert"));
  show();
  const QStringList before = shownRows();
  ASSERT_EQ(before.size(), 2);
  // Nothing changed: the same list.
  ASSERT_TRUE(ws->HideFrame());
  ws->ShowFrame();
  EXPECT_EQ(shownRows(), before);
  // Changed through the program's connection.
  ASSERT_TRUE(ws->HideFrame());
  add(traSepa, QStringLiteral("Carl"));
  ws->ShowFrame();
  EXPECT_EQ(shownRows().size(), 3);
  // Changed by another connection to the file (another process, the command line).
  ASSERT_TRUE(ws->HideFrame());
  {
    // Opens the same database file through a connection of its own, which is closed at the end of
    // the block before the page is shown again. The page must notice the deletion although its own
    // connection did not make it.
    auto other = dbtest::openFile(path(QStringLiteral("eu.mdb")));
    ASSERT_TRUE(ExecuteSQL(other.get(), QStringLiteral("DELETE FROM Transactions WHERE traRecipientName1 = 'Bert'")));
  }
  ws->ShowFrame();
  EXPECT_EQ(shownRows().size(), 2);
  EXPECT_FALSE(shownRows().join(QLatin1Char(' ')).contains(QStringLiteral("Bert"), Qt::CaseInsensitive));
}

TEST_F(WorkspaceTest, HidingAsksForAModifiedOrderAndSuspendsTheActions) {
  show();
  type("edt_empName", QStringLiteral("Neu"));
  prompter.expect(QStringLiteral("Save changes?"), PromptButton::Cancel);
  // After Cancel the page stays in use, so its actions must keep working. They are suspended only
  // once the page has really been left, and resume with ShowFrame().
  EXPECT_FALSE(ws->HideFrame());
  EXPECT_FALSE(ws->Actions()->Suspended());
  prompter.expect(QStringLiteral("Save changes?"), PromptButton::Yes);
  EXPECT_TRUE(ws->HideFrame());
  EXPECT_TRUE(ws->Actions()->Suspended());
  EXPECT_EQ(count(QStringLiteral("traRecipientName1 = 'NEU'")), 1);
  ws->ShowFrame();
  EXPECT_FALSE(ws->Actions()->Suspended());
}

TEST_F(WorkspaceTest, TheSidebarToggleIsKeptInTheSettings) {
  show();
  QAction* item = ws->ShowTransactionListItem();
  EXPECT_TRUE(item->isChecked());
  item->trigger();
  // Checked with isHidden(), which tells whether the panel itself was hidden, whatever the state
  // of the window around it.
  EXPECT_TRUE(get("pnl_offene")->isHidden());
  EXPECT_FALSE(GetGlobalOptions().Design()->ShowTransactionSidebar());
  ASSERT_TRUE(ws->HideFrame());
  // Leaving the page must not store the size of a panel that is not on display, or the sidebar
  // would come back with a useless width.
  EXPECT_EQ(GetGlobalOptions().Design()->TransactionSidebarSize(), 220) << "a hidden sidebar keeps its width";
  ws->ShowFrame();
  EXPECT_TRUE(get("pnl_offene")->isHidden());
  item->trigger();
  EXPECT_FALSE(get("pnl_offene")->isHidden());
  EXPECT_TRUE(GetGlobalOptions().Design()->ShowTransactionSidebar());
}

// ---------------------------------------------------------------- print

TEST_F(WorkspaceTest, PrintListPrintsTheOpenOrdersOrThoseOfTheChosenDay) {
  add(traSepa, QStringLiteral("Offen Eins"));
  const int processed = add(traSepa, QStringLiteral("Erledigt Zwei"));
  // The order is marked as processed on 14 June 2010, and that day is what the print dialog then
  // offers as an entry.
  ASSERT_TRUE(
      TTransactionData().SetProcessed({QString::number(processed)}, QDateTime(QDate(2010, 6, 14), QTime(0, 0))));
  show();
  const QTemporaryDir folder;
  // The program's list template as the user's.
  TPrintReportOptions& report = *GetGlobalOptions().ReportOptions();
  const QString formerDirectory = report.ReportDirectory();
  report.SetReportDirectory(folder.path());
  // The report folder belongs to the global options, so it goes back to its former value even if
  // an assertion leaves the test early.
  const auto restoreDirectory = qScopeGuard([&] { report.SetReportDirectory(formerDirectory); });
  ASSERT_TRUE(QFile::copy(QStringLiteral(ZAHLORA_TEST_DATA_DIR "/../../resources/reports/TransactionList.fr3"),
                          report.GetUserTemplate(TPrintReportOptions::ptTransactionList)));
  // The dialog lists one entry for the open orders and one for a day with processed orders. With
  // no entry chosen the open orders are printed, as in the first case.
  const struct {
    QString entry;
    const char* printed;
    const char* notPrinted;
  } cases[] = {
      {QStringLiteral("All Open Transactions"), "Offen Eins", "Erledigt Zwei"},
      {QStringLiteral("14.06.2010"), "Erledigt Zwei", "Offen Eins"},
      {QString(), "Offen Eins", "Erledigt Zwei"},  // no entry chosen
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry.toStdString());
    const QString pdf = folder.filePath(QStringLiteral("list.pdf"));
    // All rounds write to the same path, so the former file is removed. Otherwise a round that
    // printed nothing would be judged by the PDF of the round before.
    QFile::remove(pdf);
    platform::PrintService::setPdfOutput(pdf);
    const auto restore = qScopeGuard([] { platform::PrintService::setPdfOutput(QString()); });
    ScopedModalRunner runner([&](QDialog& dialog) {
      auto* entries = dialog.findChild<QListWidget*>(QStringLiteral("lsb_listdruck"));
      if (c.entry.isEmpty()) {
        entries->clearSelection();
      } else {
        const auto found = entries->findItems(c.entry, Qt::MatchExactly);
        EXPECT_EQ(found.size(), 1);
        if (!found.isEmpty()) entries->setCurrentItem(found.first());
      }
      dialog.findChild<QPushButton*>(QStringLiteral("btn_ldruckformok"))->click();
      return dialog.result();
    });
    action(QStringLiteral("PrintTransactionListAction"))->trigger();
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains(QLatin1String(c.printed))) << text.toStdString();
    EXPECT_FALSE(text.contains(QLatin1String(c.notPrinted))) << text.toStdString();
  }
}

// Without a printer the list goes into a PDF file the user names (the SEPA
// export folder and the report's name offered); a printer that fails is a
// warning naming it, never a crash report.
TEST_F(WorkspaceTest, PrintListWithoutAPrinterWritesThePdfFileAndAFailingPrinterWarns) {
  add(traSepa, QStringLiteral("Offen Eins"));
  show();
  // Installs a printer list without names and without a default printer, so the test behaves the
  // same on machines that do have printers.
  TPrinterList::Install({[] { return QStringList(); }, [] { return QString(); }});
  const QTemporaryDir folder;
  TPrintReportOptions& report = *GetGlobalOptions().ReportOptions();
  const QString formerDirectory = report.ReportDirectory();
  report.SetReportDirectory(folder.path());
  const auto restoreDirectory = qScopeGuard([&] { report.SetReportDirectory(formerDirectory); });
  ASSERT_TRUE(QFile::copy(QStringLiteral(ZAHLORA_TEST_DATA_DIR "/../../resources/reports/TransactionList.fr3"),
                          report.GetUserTemplate(TPrintReportOptions::ptTransactionList)));
  const QString chosen = folder.filePath(QStringLiteral("Liste Juni.pdf"));
  QStringList suggested;
  // Stands in for the file dialog: it notes the path the program proposes and answers with another
  // one, so both the proposal and the use of the answer can be checked.
  platform::PrintService::setPdfFileChooser([&](const QString& suggestion) {
    suggested << suggestion;
    return chosen;
  });
  // All three settings belong to the process and would otherwise send the output of later tests to
  // this folder or to a printer that does not exist.
  const auto restore = qScopeGuard([] {
    TPrinterList::Install({});
    platform::PrintService::setPdfFileChooser({});
    platform::PrintService::selectPrinter(QString());
  });
  // Confirms the dialog as it opens, so the preset entry is printed, which the text check below
  // expects to be the open orders.
  const auto chooseOpenOrders = [](QDialog& dialog) {
    dialog.findChild<QPushButton*>(QStringLiteral("btn_ldruckformok"))->click();
    return dialog.result();
  };
  {
    ScopedModalRunner runner(chooseOpenOrders);
    action(QStringLiteral("PrintTransactionListAction"))->trigger();
  }
  EXPECT_EQ(suggested,
            QStringList{QDir(GetGlobalOptions().SepaOptions()->GetExpandedPath()).filePath(QStringLiteral("TransactionList.pdf"))});
  EXPECT_TRUE(pdfText(chosen).contains(QStringLiteral("Offen Eins"))) << pdfText(chosen).toStdString();

  // With a printer chosen by name the PDF way no longer applies, and the print job has to fail
  // because there is no printer of that name.
  platform::PrintService::selectPrinter(QStringLiteral("zahlora-no-such-printer"));
  prompter.expect(QStringLiteral("could not be printed: The printer \"zahlora-no-such-printer\""), PromptButton::Ok);
  {
    ScopedModalRunner runner(chooseOpenOrders);
    action(QStringLiteral("PrintTransactionListAction"))->trigger();
  }
  EXPECT_EQ(prompter.pending(), 0);
  // value() gives a default prompt when the list is empty, so a warning that did not come fails
  // the check and does not crash the test.
  EXPECT_EQ(prompter.asked().value(0).icon, platform::PromptIcon::Warning);
}

// ---------------------------------------------------------------- enabling

TEST_F(WorkspaceTest, UpdatePassesCountOnlyAfterAChange) {
  add(traSepa, QStringLiteral("Anton"));
  show();
  // This pass fetches the counts for the first time. The recorder is attached afterwards, so it
  // sees only what repeated passes cause.
  runUpdates();
  StatementRecorder recorder(db);
  for (int pass = 0; pass < 3; ++pass) runUpdates();
  EXPECT_TRUE(recorder.counting().isEmpty()) << recorder.counting().join(u'\n').toStdString();

  type("edt_empName", QStringLiteral("X"));
  action(QStringLiteral("SaveCurrentTransactionAction"))->trigger();
  for (int pass = 0; pass < 3; ++pass) runUpdates();
  // Three passes after one save need a single counting statement: the first pass counts again and
  // the others use its result. More would mean a query at each idle pass.
  EXPECT_EQ(recorder.counting().size(), 1) << recorder.counting().join(u'\n').toStdString();

  // Another process's change shows at the next pass.
  TVantoConnection other(db->ConnectionString());
  other.Open();
  ASSERT_TRUE(ExecuteSQL(&other, QStringLiteral("UPDATE Transactions SET traOpenProcess = 0")));
  // The state is still the old one because no update pass has run since the foreign change. The
  // pass below has to notice that change and disable the action.
  EXPECT_TRUE(action(QStringLiteral("SaveSepaFileAction"))->isEnabled());
  runUpdates();
  EXPECT_FALSE(action(QStringLiteral("SaveSepaFileAction"))->isEnabled());
}

TEST_F(WorkspaceTest, ExportActionsNeedOpenOrdersOfTheirKindAndSendingAnOnlineAccount) {
  show();
  // Runs an update pass and then collects the enabled export actions in the order of the program's
  // table, so the expected lists below must keep that order.
  const auto enabledActions = [&] {
    runUpdates();
    QStringList names;
    int count = 0;
    // The function returns the first entry of a table and writes its length into count.
    const TExportActionInfo* infos = ExportActionInfos(count);
    for (int i = 0; i < count; ++i)
      if (action(infos[i].objectName)->isEnabled()) names << infos[i].objectName;
    return names;
  };
  EXPECT_EQ(enabledActions(), QStringList());
  add(traSepa, QStringLiteral("Anton"));
  EXPECT_EQ(enabledActions(), QStringList{QStringLiteral("SaveSepaFileAction")});
  add(traDTA, QStringLiteral("Berta"));
  add(traEuStd, QStringLiteral("Cäsar"));
  CurrentAccount().SetOnlineType(1);
  // With open orders of all three kinds and an online account every export is possible: three to a
  // file, three by HBCI and two by e-mail.
  EXPECT_EQ(enabledActions().size(), 8);
  CurrentAccount().SetOnlineType(0);
  // Without online access the three HBCI actions drop out and five remain, since writing files and
  // sending e-mail need only open orders of the kind.
  EXPECT_EQ(enabledActions(),
            (QStringList{QStringLiteral("SaveAsDtaZvFileAction"), QStringLiteral("SaveSepaFileAction"),
                         QStringLiteral("SaveAsDTAFileAction"), QStringLiteral("SendDtaZVasEmailAction"),
                         QStringLiteral("SendDTAasEmailAction")}));
  ws->HideFrame();
  EXPECT_EQ(enabledActions(), QStringList()) << "suspended while hidden";
}

TEST_F(WorkspaceTest, TheExportActionsSitInTheToolbarMenusAndTheDataMenu) {
  show();
  EXPECT_EQ(actionNames(get<QMenu>("SaveToFilePopup")->actions()),
            (QStringList{QStringLiteral("SaveAsDtaZvFileAction"), QStringLiteral("SaveSepaFileAction"),
                         QStringLiteral("SendDtaZVasEmailAction"), QStringLiteral("SaveAsDTAFileAction")}));
  // The order of the entries is checked along with their names, because the lists are compared as
  // a whole.
  EXPECT_EQ(actionNames(get<QMenu>("SendPerHBCIPopup")->actions()),
            (QStringList{QStringLiteral("SendDtaZvPerHBCIAction"), QStringLiteral("SendSepaTranasactionPerHBCIAction"),
                         QStringLiteral("SendDTAPerHBCIAction")}));
  const QList<QMenu*> menus = ws->GetMainMenu();
  ASSERT_EQ(menus.size(), 3);
  EXPECT_EQ(menus[0]->title(), QStringLiteral("Data"));
  EXPECT_EQ(menus[1]->title(), QStringLiteral("Transaction"));
  EXPECT_EQ(menus[2]->title(), QStringLiteral("Tools"));
  // The three kinds appear here under the names of their submenus, whose own entries are checked
  // by the table below.
  EXPECT_EQ(actionNames(menus[0]->actions()),
            (QStringList{QStringLiteral("ImportTransactionsAction"), QStringLiteral("ImportSepaTransactions"),
                         QStringLiteral("ImportDTATransactionsAction"), QStringLiteral("DTAZVMenu"),
                         QStringLiteral("SEPAMenu"), QStringLiteral("DTAMenu"),
                         QStringLiteral("PrintTransactionListAction")}));
  const struct {
    const char* menu;
    QStringList actions;
  } submenus[] = {
      {"DTAZVMenu",
       {QStringLiteral("NewEuStdTransactionAction"), QStringLiteral("SaveAsDtaZvFileAction"),
        QStringLiteral("SendDtaZvPerHBCIAction"), QStringLiteral("SendDtaZVasEmailAction")}},
      {"SEPAMenu",
       {QStringLiteral("NewSepaTransactionAction"), QStringLiteral("SaveSepaFileAction"),
        QStringLiteral("SendSepaTranasactionPerHBCIAction")}},
      {"DTAMenu",
       {QStringLiteral("NewDTATransactionAction"), QStringLiteral("SaveAsDTAFileAction"),
        QStringLiteral("SendDTAPerHBCIAction"), QStringLiteral("SendDTAasEmailAction")}},
  };
  for (const auto& s : submenus) EXPECT_EQ(actionNames(get<QMenu>(s.menu)->actions()), s.actions) << s.menu;
  int count = 0;
  const TExportActionInfo* infos = ExportActionInfos(count);
  for (int i = 0; i < count; ++i) {
    QAction* a = action(infos[i].objectName);
    // Caption and hint come from the same table that names the export actions, so a text changed
    // there must reach the menus and the toolbar.
    EXPECT_EQ(a->text(), infos[i].caption);
    EXPECT_EQ(a->toolTip(), infos[i].hint);
  }
  // In this mode a click on the button runs its default action, and only the arrow beside it opens
  // the menu.
  EXPECT_EQ(get<QToolButton>("SaveToFileToolButton")->popupMode(), QToolButton::MenuButtonPopup);
}

TEST_F(WorkspaceTest, AnImportLeavesOutTheCaptionLineAndSaysWhatItImportedAndRefused) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  // The wizard's choices go to a registry of this test alone.
  platform::Registry::setRootDirectories(folder.filePath(QStringLiteral("hkcu")), folder.filePath(QStringLiteral("hklm")));
  const auto restore = qScopeGuard([] { platform::Registry::setRootDirectories({}, {}); });
  const QString file = folder.filePath(QStringLiteral("orders.csv"));
  {
    // The inner block closes the file, so its contents are complete on disk before the wizard
    // reads it.
    QFile csv(file);
    ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
    // A caption line and three rows, of which the middle one has a word where the amount should
    // be. Two orders must be stored and one row refused.
    csv.write(QStringLiteral("Name;IBAN;Betrag\n"
                             "Anna Schmidt;DE02120300000000202051;12\n"
                             "Bernd Wagner;DE02500105170137075030;zwölf\n"
                             "Carla Weiß;DE02500105170137075030;7\n")
                  .toUtf8());
  }
  show();
  ScopedModalRunner runner([&](QDialog& dialog) {
    auto* form = dynamic_cast<TVantoDataSetImportForm*>(&dialog);
    if (!form) {
      ADD_FAILURE() << "unexpected dialog " << dialog.metaObject()->className();
      return int(QDialog::Rejected);
    }
    form->findChild<TVantoPathEdit*>(QStringLiteral("edt_filepath"))->SetPath(file);
    // No line ignored: the captions come from the first line.
    EXPECT_EQ(form->ColumnBoxes[0]->itemText(1), QStringLiteral("Name"));
    // Entry 1 is the first column of the file, so the indices 1, 2 and 3 stand for Name, IBAN and
    // Betrag. The boxes 0, 5 and 7 belong to the fields that take the recipient, the IBAN and the
    // amount.
    form->ColumnBoxes[0]->setCurrentIndex(1);
    form->ColumnBoxes[5]->setCurrentIndex(2);
    form->ColumnBoxes[7]->setCurrentIndex(3);
    form->btn_okClick();
    return form->result();
  });
  // The refusal of one row does not stop the import: the rows before and after it are stored, and
  // the box gives both numbers.
  prompter.expect(QStringLiteral("2 transactions imported, 1 rows refused:"), PromptButton::Ok);
  action(QStringLiteral("ImportSepaTransactions"))->trigger();
  ASSERT_EQ(prompter.pending(), 0);
  const platform::Prompt& summary = prompter.asked().back();
  // Rows are counted as lines of the file with the caption line as row 1, so Bernd in the third
  // line is row 3. The reason may be in either part of the message, hence the two are joined.
  EXPECT_TRUE((summary.instruction + summary.content).contains(QStringLiteral("Row 3: \"zwölf\" is not an amount.")))
      << (summary.instruction + summary.content).toStdString();
  EXPECT_EQ(count(QStringLiteral("traKind = 2")), 2);
  EXPECT_EQ(count(QStringLiteral("traRecipientName1 = 'NAME'")), 0) << "the caption line is no order";
  // The last row proves that the import went on after the refused one. The name is stored in
  // capitals with ß written as SS, and the amount in whole units.
  EXPECT_EQ(count(QStringLiteral("traRecipientName1 = 'CARLA WEISS' AND traAmount = 7")), 1);
  EXPECT_EQ(shownRows().size(), 2) << shownRows().join(QLatin1Char('|')).toStdString();
}

TEST_F(WorkspaceTest, AnExportActionRunsTheExportFlow) {
  add(traSepa, QStringLiteral("Anton"));
  show();
  // The flow's open-orders dialog is cancelled.
  QStringList dialogs;
  ScopedModalRunner runner([&](QDialog& dialog) {
    dialogs << QString::fromLatin1(dialog.metaObject()->className());
    // Rejecting the dialog ends the export before anything is written, so no message follows and
    // none is announced to the prompter.
    return int(QDialog::Rejected);
  });
  // Calls the method directly with the kind of export, so no update pass is needed to enable an
  // action first. Exactly one dialog, the list of open orders, may appear.
  ws->RunExportAction(TExportActionKind::SaveSepaFile);
  EXPECT_EQ(dialogs, QStringList{QStringLiteral("TOpenTransactionsDlg")});
}

}  // namespace

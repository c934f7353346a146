/*
 * Checks the window that lists processed payment orders, driving the real form against a test
 * database. The tests store orders through the inherited helpers, mark them processed on a chosen
 * day, load them and then work the search box, date pickers, selection and actions as a user
 * would. Results are read back from the grid model, the database, the clipboard or a printed PDF.
 * Orders must be stored before the list is loaded, and an answer must be queued in the prompter
 * before the action that asks for it, because an unexpected question fails the test.
 */
#include "app/dialogs/TransactionHistoryDialog.h"
#include "app/grids/TransactionTableModel.h"
#include "app/dialogs/DialogTestSupport.h"
#include "core/options/GOptions.h"
#include "support/LayoutFit.h"
#include "platform/PrintService.h"
#include "ui_TransactionHistoryDialog.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QProcess>
#include <QScrollBar>
#include <QScopeGuard>
#include <QTemporaryDir>

using platform::PromptButton;

namespace {

// Adds the history form to the order database of the base fixture. Rows come out ordered by
// processing day and, within one day, in the order they were added, so tests can address them by
// row number.
class HistoryDialogTest : public dialogtest::DialogTest {
 protected:
  // The base set-up has to come first, since the form is then handed the database connection db.
  // For the same reason the form is created here and not as a directly constructed member, which
  // would exist before any set-up ran.
  void SetUp() override {
    DialogTest::SetUp();
    dialog = std::make_unique<TTransactionHistoryForm>();  // in the German locale
    dialog->SetConnection(db);
  }
  // Adds an order processed on that day.
  int processed(Order values, const QDate& day = QDate(2010, 6, 1)) {
    // Two different dates are in play: the order keeps its own date, 15 June 2010 by default,
    // while day is when it was processed. The history sorts and filters by day. A failed assertion
    // inside process() is recorded but does not stop this method, so the id is returned either
    // way.
    const int id = add(values);
    process(id, day);
    return id;
  }
  // Loads by a comma-separated id list. The asker is never saved; it only carries the account
  // whose processed orders are wanted, and traUnknown lets SEPA and domestic orders into the same
  // list. The date range is set from the loaded orders before the filter is applied, so the
  // pickers already show the first and last processing day when the rows appear.
  void load() {
    TTransactionData asker;
    asker.SetAccountID(accountId);
    dialog->LoadTransactions(asker.GetProcessedTransactions(traUnknown));
    dialog->InitDateRange();
    dialog->ApplyFilter();
  }
  // Column 1 holds the recipient's name. Comparing the whole list checks the selection of rows and
  // their order at once.
  QStringList names() const {
    QStringList list;
    for (int row = 0; row < dialog->Model().rowCount(); ++row) list << dialog->Model().Text(row, 1);
    return list;
  }
  // Return runs the filter over the new text. The previous text is replaced, so consecutive
  // searches do not narrow each other.
  void search(const QString& text) {
    dialog->ui().edt_historysuch->setText(text);
    controlstest::pressKey(dialog->ui().edt_historysuch, Qt::Key_Return);
  }

  // As a member of the derived fixture it is destroyed before the base's own members, among them
  // the prompter, though after TearDown has run.
  std::unique_ptr<TTransactionHistoryForm> dialog;
};

// An order that is still open is no history, so the list stays empty and the actions that need
// rows are off. Resetting stays possible, and typing a text is enough to enable the filter action,
// without Return.
TEST_F(HistoryDialogTest, WithoutProcessedOrdersOnlySearchingIsPossible) {
  add({.name = QStringLiteral("Offen")});
  load();
  EXPECT_EQ(dialog->Model().rowCount(), 0);
  for (QAction* action : {dialog->DeleteAllTransactionsAction, dialog->ReOpenTransactionAction,
                          dialog->PrintListAction, dialog->CopyListToClipAction, dialog->DeleteSelectedAction})
    EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
  EXPECT_TRUE(dialog->ResetFilterAction->isEnabled());
  dialog->ui().edt_historysuch->setText(QStringLiteral("x"));
  EXPECT_TRUE(dialog->FilterDataAction->isEnabled());
  EXPECT_EQ(dialog->ui().dtp_von->Date(), QDate(2010, 6, 15));  // today
}

// Characters with a meaning in SQL must be taken as plain text. As a LIKE pattern "50%" would also
// find "500 Euro" and "a_b" would also find "axb"; an unescaped apostrophe would end the string.
// "müller" must find "MÜLLER", although SQLite's own LIKE folds only ASCII letters by default.
TEST_F(HistoryDialogTest, SearchMatchesTheTextLiterallyInNameIbanBicAndEveryPurposeLine) {
  processed({.name = QStringLiteral("O'Brien")});
  processed({.name = QStringLiteral("50% Rabatt")});
  processed({.name = QStringLiteral("500 Euro")});
  processed({.name = QStringLiteral("a_b")});
  processed({.name = QStringLiteral("axb")});
  processed({.name = QStringLiteral("MÜLLER")});
  processed({.name = QStringLiteral("Back\\slash")});
  processed({.name = QStringLiteral("Zeile vier"), .purpose4 = QStringLiteral("Rechnung 4711")});
  // The account number 55555 stands in the IBAN padded to ten digits, which is why the search
  // below for 0000055555 finds this order.
  processed({.name = QStringLiteral("Andere Bank"), .iban = ibanOfKnownBank(QStringLiteral("55555"))});
  // Contains an apostrophe too, but is open: it must be missing both from the nine rows and from
  // the search for "'".
  add({.name = QStringLiteral("O'Pen, offen")});
  load();
  ASSERT_EQ(dialog->Model().rowCount(), 9);

  const struct {
    QString text;
    QStringList found;
  } cases[] = {
      {QStringLiteral("'"), {QStringLiteral("O'Brien")}},
      {QStringLiteral("50%"), {QStringLiteral("50% Rabatt")}},
      {QStringLiteral("a_b"), {QStringLiteral("a_b")}},
      {QStringLiteral("\\"), {QStringLiteral("Back\\slash")}},
      {QStringLiteral("müller"), {QStringLiteral("MÜLLER")}},
      {QStringLiteral("4711"), {QStringLiteral("Zeile vier")}},
      {QStringLiteral("0000055555"), {QStringLiteral("Andere Bank")}},
  };
  // There is no reset between the cases. After "'" only O'Brien is left, yet "50%" must find its
  // order, so each search has to start from the whole list.
  for (const auto& c : cases) {
    search(c.text);
    EXPECT_EQ(names(), c.found) << c.text.toStdString();
  }
  dialog->ResetFilterAction->trigger();
  EXPECT_EQ(dialog->Model().rowCount(), 9);
  EXPECT_TRUE(dialog->ui().edt_historysuch->text().isEmpty());
}

// A domestic order is built by hand because add() always gives an order an IBAN. The nine-digit
// account number 532013000 is shown padded to ten digits as 0532013000, and the bank code takes
// the BIC's column.
TEST_F(HistoryDialogTest, ADomesticOrderShowsAndIsFoundByItsAccountNumberAndBankCode) {
  TTransactionData domestic;
  domestic.traKind = traDTA;
  domestic.SetAccountID(accountId);
  domestic.SetRecipientName1(QStringLiteral("Inland"));
  domestic.traAmount = Currency::fromCents(1500);
  domestic.SetAccountNo(QStringLiteral("532013000"));
  domestic.SetBankNo(QStringLiteral("37040044"));
  domestic.Save();
  process(domestic.ID(), QDate(2010, 6, 1));
  processed({.name = QStringLiteral("Ausland"), .iban = QStringLiteral("NL91ABNA0417164300")});
  load();
  ASSERT_EQ(names(), (QStringList{QStringLiteral("Inland"), QStringLiteral("Ausland")}));
  EXPECT_EQ(dialog->Model().Text(0, 2), QStringLiteral("0532013000"));
  EXPECT_EQ(dialog->Model().Text(0, 3), QStringLiteral("37040044"));
  EXPECT_EQ(dialog->Model().Text(1, 2), QStringLiteral("NL91ABNA0417164300")) << "a SEPA order keeps its IBAN";
  selectRows(dialog->ui().dbg_history, {0});
  EXPECT_TRUE(dialog->GetSelectionAsText().contains(QStringLiteral(
      "| Inland                              | 0532013000                         | 37040044    |")))
      << "the copied and printed list as the grid";
  // Both the number as entered and its padded form must find the order, and the foreign order must
  // not turn up for any of the three texts.
  for (const QString& text : {QStringLiteral("532013000"), QStringLiteral("0532013000"), QStringLiteral("37040044")}) {
    search(text);
    EXPECT_EQ(names(), QStringList{QStringLiteral("Inland")}) << text.toStdString();
  }
}

// Thirty rows with long names, a full purpose line and the amount 999,999,999.99 put the columns
// under strain. The window is checked at its minimum size and again at 1920 by 1080.
TEST_F(HistoryDialogTest, ShowsItsFieldsAndEveryColumnWholeFromItsSmallestSizeUp) {
  for (int i = 0; i < 30; ++i)
    processed({.name = QStringLiteral("Stadtwerke Musterstadt GmbH %1").arg(i),
               .cents = 99999999999,
               .purpose1 = QStringLiteral("RECHNUNG 2010-117 VOM 01.06.2010")});
  load();
  dialog->ui().edt_historysuch->setText(QStringLiteral("Stadtwerke Musterstadt"));
  // Applies the text and the date range together. All thirty orders match both, as they were all
  // processed on 1 June 2010, so the grid stays full for the measurement.
  dialog->ui().UseDateFilter->click();
  layoutfit::expectFieldsWholeAt(dialog.get(), layoutfit::minimumWindowSize(dialog.get()),
                                 QStringLiteral("Layout-History-Minimum"));
  EXPECT_EQ(dialog->ui().dbg_history->horizontalScrollBar()->maximum(), 0) << "every column without scrolling sideways";
  layoutfit::expectFieldsWholeAt(dialog.get(), QSize(1920, 1080), QStringLiteral("Layout-History-Large"));
}

// The list can be loaded from an id list or directly by account, and both ways must give the same
// rows. "Zweite" comes first although it was added later, because it was processed on 1 May and
// "Erste" on 1 June.
TEST_F(HistoryDialogTest, TheAccountsHistoryListsTheRowsOfItsIdListAndFiltersThem) {
  processed({.name = QStringLiteral("Erste")});
  processed({.name = QStringLiteral("Zweite")}, QDate(2010, 5, 1));
  add({.name = QStringLiteral("Offen")});
  const int foreign = processed({.name = QStringLiteral("Fremde")});
  // Moves the processed order to another account behind the model's back, so only its account
  // keeps it out of the list.
  ASSERT_TRUE(ExecuteSQL(db, QStringLiteral("UPDATE Transactions SET traAccountID = %1 WHERE traID = %2")
                                 .arg(addAccount(QStringLiteral("Andere")))
                                 .arg(foreign)));
  load();
  const QStringList byIds = names();
  EXPECT_EQ(byIds, (QStringList{QStringLiteral("Zweite"), QStringLiteral("Erste")}));
  dialog->LoadAccountTransactions(accountId);
  dialog->InitDateRange();
  dialog->ApplyFilter();
  EXPECT_EQ(names(), byIds);
  EXPECT_EQ(dialog->ui().dtp_von->Date(), QDate(2010, 5, 1));
  search(QStringLiteral("ERST"));
  EXPECT_EQ(names(), QStringList{QStringLiteral("Erste")});
  // Every order's name has an "e": the search keeps to the account's processed ones.
  search(QStringLiteral("e"));
  EXPECT_EQ(names(), byIds);
}

// A search chooses from the texts read with the list while the orders stay
// as they were; once they changed, through this connection or another, the
// query runs again.
TEST_F(HistoryDialogTest, ASearchListsWhatItsQueryListsAfterTheOrdersChanged) {
  const int old = processed({.name = QStringLiteral("Alt Mai")}, QDate(2010, 5, 3));
  processed({.name = QStringLiteral("Alt Juni")}, QDate(2010, 6, 3));
  processed({.name = QStringLiteral("Andere")}, QDate(2010, 6, 4));
  dialog->LoadAccountTransactions(accountId);
  dialog->InitDateRange();
  dialog->ApplyFilter();
  search(QStringLiteral("ALT"));
  EXPECT_EQ(names(), (QStringList{QStringLiteral("Alt Mai"), QStringLiteral("Alt Juni")}));
  dialog->ui().UseDateFilter->click();
  // Changing a picker filters at once, without Return. "Alt Mai" of 3 May falls out by date;
  // "Andere" of 4 June lies in the range but fails the text, which shows that both conditions hold
  // together.
  dialog->ui().dtp_von->SetDate(QDate(2010, 6, 1));
  EXPECT_EQ(names(), QStringList{QStringLiteral("Alt Juni")}) << "the text and the dates together";
  dialog->ui().UseDateFilter->click();

  // A second connection to the same database file makes the change, so the form's own connection
  // has executed nothing that would tell it about the new name.
  const std::unique_ptr<TVantoConnection> other = dbtest::openFile(path(QStringLiteral("eu.mdb")));
  ASSERT_TRUE(ExecuteSQL(other.get(), QStringLiteral("UPDATE Transactions SET traRecipientName1 = 'Neu' WHERE traID = ") +
                                          QString::number(old)));
  search(QStringLiteral("neu"));
  EXPECT_EQ(names(), QStringList{QStringLiteral("Neu")});
  // The renamed order must also stop matching its old name, so texts read before the update may
  // not be used here.
  search(QStringLiteral("alt"));
  EXPECT_EQ(names(), QStringList{QStringLiteral("Alt Juni")});

  // Resetting and searching again lets the form read the current texts, which the next update,
  // this time through the form's own connection, makes stale once more.
  dialog->ResetFilterAction->trigger();
  search(QStringLiteral("neu"));
  EXPECT_EQ(names(), QStringList{QStringLiteral("Neu")});
  ASSERT_TRUE(ExecuteSQL(db, QStringLiteral("UPDATE Transactions SET traRecipientName1 = 'Wieder' WHERE traID = ") +
                                 QString::number(old)));
  search(QStringLiteral("wieder"));
  EXPECT_EQ(names(), QStringList{QStringLiteral("Wieder")});
}

// Orders are marked processed at 14:30, yet a range from 1 June to 1 June has to contain the order
// of that day. The end date therefore covers its whole day and is not cut off at midnight.
TEST_F(HistoryDialogTest, TheDateFilterTakesWholeDaysAndAnEmptyPickerLeavesItsSideOpen) {
  processed({.name = QStringLiteral("Mai")}, QDate(2010, 5, 31));
  processed({.name = QStringLiteral("Juni 1")}, QDate(2010, 6, 1));
  processed({.name = QStringLiteral("Juni 2")}, QDate(2010, 6, 2));
  load();
  EXPECT_EQ(dialog->ui().dtp_von->Date(), QDate(2010, 5, 31));
  EXPECT_EQ(dialog->ui().dtp_bis->Date(), QDate(2010, 6, 2));
  EXPECT_EQ(names(), (QStringList{QStringLiteral("Mai"), QStringLiteral("Juni 1"), QStringLiteral("Juni 2")}));

  dialog->ui().UseDateFilter->click();
  EXPECT_TRUE(dialog->ui().dtp_von->isEnabled());
  dialog->ui().dtp_von->SetDate(QDate(2010, 6, 1));
  dialog->ui().dtp_bis->SetDate(QDate(2010, 6, 1));
  EXPECT_EQ(names(), QStringList{QStringLiteral("Juni 1")});
  dialog->resize(900, 300);
  controlstest::saveScreenshot(dialog.get(), QStringLiteral("TransactionHistoryForm"));

  // Without a start the range runs up to 1 June and takes in May again; once the end is cleared as
  // well, nothing limits the list and all three rows return.
  dialog->ui().dtp_von->Clear();
  EXPECT_EQ(names(), (QStringList{QStringLiteral("Mai"), QStringLiteral("Juni 1")}));
  dialog->ui().dtp_bis->Clear();
  EXPECT_EQ(dialog->Model().rowCount(), 3);
}

// The pickers choose from the whole list read once: the rows must be those
// the query gives, after a search, a deletion and for dates stored oddly.
TEST_F(HistoryDialogTest, TheDateRangeListsWhatItsQueryListsWhateverCameBefore) {
  processed({.name = QStringLiteral("Mai")}, QDate(2010, 5, 31));
  const int june = processed({.name = QStringLiteral("Juni 1")}, QDate(2010, 6, 1));
  processed({.name = QStringLiteral("Juni 2")}, QDate(2010, 6, 2));
  const int timed = processed({.name = QStringLiteral("Mit Zeit")});
  const int undated = processed({.name = QStringLiteral("Ohne Datum")});
  // One processing date gets a time of day and the other becomes NULL. The first must still count
  // as 2 June, and the second sorts before every dated order.
  ASSERT_TRUE(ExecuteSQL(db, QStringLiteral("UPDATE Transactions SET traOpenProcessDate = '2010-06-02 08:00:00' WHERE traID = ") +
                                 QString::number(timed)));
  ASSERT_TRUE(ExecuteSQL(db, QStringLiteral("UPDATE Transactions SET traOpenProcessDate = NULL WHERE traID = ") +
                                 QString::number(undated)));
  dialog->LoadAccountTransactions(accountId);
  dialog->InitDateRange();
  dialog->ApplyFilter();
  const QStringList all{QStringLiteral("Ohne Datum"), QStringLiteral("Mai"), QStringLiteral("Juni 1"),
                        QStringLiteral("Juni 2"), QStringLiteral("Mit Zeit")};
  ASSERT_EQ(names(), all);
  // Each picker filters by itself, so the first call briefly combines the new start with the old
  // end. Only the rows after both calls are compared.
  const auto range = [&](const QDate& from, const QDate& to) {
    dialog->ui().dtp_von->SetDate(from);
    dialog->ui().dtp_bis->SetDate(to);
  };

  search(QStringLiteral("Juni"));
  EXPECT_EQ(names(), (QStringList{QStringLiteral("Juni 1"), QStringLiteral("Juni 2")}));
  // Clearing the box does not count as a new search here; the click on the date filter applies the
  // empty text. "Mit Zeit", which the search had hidden, must then appear for 2 June, so the range
  // may not be taken from the search result.
  dialog->ui().edt_historysuch->clear();
  dialog->ui().UseDateFilter->click();
  range(QDate(2010, 6, 2), QDate(2010, 6, 2));
  EXPECT_EQ(names(), (QStringList{QStringLiteral("Juni 2"), QStringLiteral("Mit Zeit")}));
  range(QDate(2010, 5, 1), QDate(2010, 6, 1));
  EXPECT_EQ(names(), (QStringList{QStringLiteral("Mai"), QStringLiteral("Juni 1")}));
  // Opening the start does not bring in the undated order: as long as an end date is set, an order
  // without a date is outside the range.
  dialog->ui().dtp_von->Clear();
  EXPECT_EQ(names(), (QStringList{QStringLiteral("Mai"), QStringLiteral("Juni 1")}));

  // Row 1 of the filtered list is "Juni 1". Deleting must act on the visible row, not on row 1 of
  // the whole list, which would be "Mai".
  selectRows(dialog->ui().dbg_history, {1});
  prompter.expect(kTextDeleteRecord, PromptButton::Yes);
  dialog->DeleteSelectedAction->trigger();
  ASSERT_EQ(count(QStringLiteral("traID = ") + QString::number(june)), 0);
  EXPECT_EQ(names(), QStringList{QStringLiteral("Mai")});
  // Widening the range over the deleted order's day shows whether the list kept in memory has
  // dropped it too.
  range(QDate(2010, 5, 1), QDate(2010, 6, 30));
  EXPECT_EQ(names(), (QStringList{QStringLiteral("Mai"), QStringLiteral("Juni 2"), QStringLiteral("Mit Zeit")}));
  dialog->ui().UseDateFilter->click();
  EXPECT_EQ(names(), (QStringList{QStringLiteral("Ohne Datum"), QStringLiteral("Mai"), QStringLiteral("Juni 2"),
                                  QStringLiteral("Mit Zeit")}));
}

// Rows 2 and 0 are C and A, selected against their list order. Reopening moves exactly these two
// from the processed to the open orders, and with the selection gone the action is disabled again.
TEST_F(HistoryDialogTest, ReExecuteMakesTheSelectedOrdersOpenAgain) {
  const int a = processed({.name = QStringLiteral("A")});
  const int b = processed({.name = QStringLiteral("B")});
  const int c = processed({.name = QStringLiteral("C")});
  load();
  selectRows(dialog->ui().dbg_history, {2, 0});
  ASSERT_TRUE(dialog->ReOpenTransactionAction->isEnabled());
  dialog->ReOpenTransactionAction->trigger();
  EXPECT_EQ(names(), QStringList{QStringLiteral("B")});
  EXPECT_FALSE(dialog->ReOpenTransactionAction->isEnabled());
  TTransactionData asker;
  asker.SetAccountID(accountId);
  EXPECT_EQ(asker.GetOpenTransactions(traUnknown), ids({a, c}));
  EXPECT_EQ(asker.GetProcessedTransactions(traUnknown), ids({b}));
}

TEST_F(HistoryDialogTest, DeletingNeedsYes) {
  const int a = processed({.name = QStringLiteral("Anna")});
  const int b = processed({.name = QStringLiteral("Berta")});
  const int c = processed({.name = QStringLiteral("Carl")});
  const int open = add({.name = QStringLiteral("Offen")});
  load();

  // Escape and No delete nothing.
  prompter.expect(kTextDeleteAllTransactions, PromptButton::Cancel).expect(kTextDeleteAllTransactions, PromptButton::No);
  // The two triggers use up the queued answers in order, Cancel first and then No. All four
  // orders, the open one included, must still be there.
  dialog->DeleteAllTransactionsAction->trigger();
  dialog->DeleteAllTransactionsAction->trigger();
  EXPECT_EQ(count(QStringLiteral("1=1")), 4);

  // One current row: that one, asked as one record.
  dialog->ui().dbg_history->selectionModel()->setCurrentIndex(dialog->Model().index(1, 0), QItemSelectionModel::NoUpdate);
  prompter.expect(kTextDeleteRecord, PromptButton::Yes);
  dialog->DeleteSelectedAction->trigger();
  EXPECT_EQ(count(QStringLiteral("traID = ") + QString::number(b)), 0);
  EXPECT_EQ(names(), (QStringList{QStringLiteral("Anna"), QStringLiteral("Carl")}));

  // With two rows selected the question is a different one, and Cancel keeps both.
  selectRows(dialog->ui().dbg_history, {0, 1});
  prompter.expect(kTextDeleteSelectedRecords, PromptButton::Cancel);
  dialog->DeleteSelectedAction->trigger();
  EXPECT_EQ(dialog->Model().rowCount(), 2);

  // Delete All takes what the filter shows, nothing else.
  search(QStringLiteral("Anna"));
  prompter.expect(kTextDeleteAllTransactions, PromptButton::Yes);
  dialog->DeleteAllTransactionsAction->trigger();
  // Of the three ids two must remain: Carl, hidden by the search, and the open order, which was
  // never listed. The next line makes sure that the missing one is Anna.
  EXPECT_EQ(count(QStringLiteral("traID IN (") + ids({a, c, open}) + QLatin1Char(')')), 2);
  EXPECT_EQ(count(QStringLiteral("traID = ") + QString::number(a)), 0);
}

// Rows follow the order of selection, so 2, 0, 1 gives Carl, Anna and the long name, not the order
// of the dates. The 36-character name must be copied whole, and amounts are right-aligned with a
// decimal comma, no thousands separator and the order's own currency: 123456 cents become 1234,56
// EUR.
TEST_F(HistoryDialogTest, TheCopiedTableHasTheGermanHeaderAndRowsInSelectionOrder) {
  const QString longName = QStringLiteral("Sechsunddreißig Zeichen lange Firma!");
  ASSERT_EQ(longName.size(), 36);
  processed({.name = QStringLiteral("Anna"), .cents = 123456, .purpose1 = QStringLiteral("Miete")}, QDate(2010, 6, 3));
  processed({.name = longName, .cents = 50}, QDate(2010, 6, 4));
  processed({.name = QStringLiteral("Carl"), .cents = 100, .currency = QStringLiteral("CHF")}, QDate(2010, 6, 5));
  load();
  selectRows(dialog->ui().dbg_history, {2, 0, 1});
  dialog->CopyListToClipAction->trigger();
  // The IBAN column is 34 characters wide, so the shorter test IBAN is filled up with spaces.
  const QString iban = ibanOfKnownBank().leftJustified(34);
  const QString expected =
      QStringLiteral("| Datum    | Name                                | IBAN                               | BIC         | "
                     "Verwendungszweck                    | Betrag            |\r\n"
                     "+----------+-------------------------------------+------------------------------------+-------------"
                     "+-------------------------------------+-------------------+\r\n") +
      QStringLiteral("| 05.06.10 | Carl                                | ") + iban +
      QStringLiteral(" | TESTDEFF222 |                                     |          1,00 CHF |\r\n") +
      QStringLiteral("| 03.06.10 | Anna                                | ") + iban +
      QStringLiteral(" | TESTDEFF222 | Miete                               |       1234,56 EUR |\r\n") +
      QStringLiteral("| 04.06.10 | ") + longName + QStringLiteral(" | ") + iban +
      QStringLiteral(" | TESTDEFF222 |                                     |          0,50 EUR |\r\n");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), expected);
}

}  // namespace

TEST_F(HistoryDialogTest, PrintGivesTheTableOfTheSelectedRows) {
  QTemporaryDir folder;
  const QString pdf = folder.filePath(QStringLiteral("history.pdf"));
  platform::PrintService::setPdfOutput(pdf, QSizeF(210, 277));
  // The PDF target is static state of the print service. The guard resets it even when an
  // assertion leaves the test early, so later tests do not print into this folder.
  const auto restore = qScopeGuard([] { platform::PrintService::setPdfOutput(QString()); });
  processed({.name = QStringLiteral("Anna"), .cents = 123456});
  processed({.name = QStringLiteral("Berta")});
  load();
  // Both orders have the same processing day, so row 1 is Berta, the later one. Anna must not be
  // printed.
  selectRows(dialog->ui().dbg_history, {1});
  dialog->PrintListAction->trigger();
  QProcess text;
  // Needs the pdftotext program on the path. The final "-" sends the text to standard output, and
  // -layout keeps the columns so that whole table cells can be compared.
  text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
  ASSERT_TRUE(text.waitForFinished());
  const QString printed = QString::fromUtf8(text.readAllStandardOutput());
  EXPECT_TRUE(printed.contains(QStringLiteral("| Datum    | Name"))) << printed.toStdString();
  EXPECT_TRUE(printed.contains(QStringLiteral("| 01.06.10 | Berta"))) << printed.toStdString();
  EXPECT_FALSE(printed.contains(QStringLiteral("Anna")));
}

// Without a printer the history goes into the PDF file the user names; a
// printer that fails is a warning, never a crash report.
TEST_F(HistoryDialogTest, PrintWithoutAPrinterWritesThePdfFileAndAFailingPrinterWarns) {
  QTemporaryDir folder;
  const QString pdf = folder.filePath(QStringLiteral("Verlauf.pdf"));
  // The installed functions report an empty printer list and an empty default name, which leaves
  // the PDF file as the only way out.
  TPrinterList::Install({[] { return QStringList(); }, [] { return QString(); }});
  QStringList suggested;
  platform::PrintService::setPdfFileChooser([&](const QString& suggestion) {
    suggested << suggestion;
    return pdf;
  });
  // Declared after pdf and suggested, so it runs before they are destroyed. That matters because
  // the chooser refers to both, and it must be removed while they still exist.
  const auto restore = qScopeGuard([] {
    TPrinterList::Install({});
    platform::PrintService::setPdfFileChooser({});
    platform::PrintService::selectPrinter(QString());
  });
  processed({.name = QStringLiteral("Berta")});
  load();
  selectRows(dialog->ui().dbg_history, {0});
  dialog->PrintListAction->trigger();
  // The user is asked for a file exactly once, and this first print raises no message, since none
  // has been queued.
  ASSERT_EQ(suggested.size(), 1);
  EXPECT_TRUE(suggested.first().endsWith(QStringLiteral("/TransactionHistory.pdf"))) << suggested.first().toStdString();
  QProcess text;
  text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
  ASSERT_TRUE(text.waitForFinished());
  EXPECT_TRUE(QString::fromUtf8(text.readAllStandardOutput()).contains(QStringLiteral("Berta")));

  platform::PrintService::selectPrinter(QStringLiteral("zahlora-no-such-printer"));
  prompter.expect(QStringLiteral("The list could not be printed: The printer \"zahlora-no-such-printer\""),
                  PromptButton::Ok);
  dialog->PrintListAction->trigger();
  // Nothing pending means the queued message really was shown; without this check a silent failure
  // to print would go unnoticed.
  EXPECT_EQ(prompter.pending(), 0);
  EXPECT_EQ(prompter.asked().value(0).icon, platform::PromptIcon::Warning);
}

/*
 * Tests the dialog that lists open payment orders and hands back the IDs of the selected ones.
 * Orders are stored in the test database, and their IDs go as one comma-separated text to
 * LoadTransactions, which fills the grid and makes the first selection. The tests then change the
 * selection through the selection model, the mouse or the keyboard. GetSelectedIDs and the footer,
 * with the count in column 1 and the sum in column 7, must both follow each such change. The order
 * of the IDs matters as much as their number: it tells in which order rows were ticked.
 */
#include "app/dialogs/OpenTransactionsDlg.h"
#include "app/grids/TransactionTableModel.h"
#include "app/dialogs/DialogTestSupport.h"
#include "support/LayoutFit.h"
#include "ui_OpenTransactionsDlg.h"

#include <QScrollBar>

#include "app/DataMod.h"

#include <QTest>

namespace {

class OpenTransactionsDlgTest : public dialogtest::DialogTest {
 protected:
  // The order counts: the base class runs first so that its locale is in force when the dialog is
  // built, and the connection is set before a test can call LoadTransactions.
  void SetUp() override {
    DialogTest::SetUp();
    dialog = std::make_unique<TOpenTransactionsDlg>();  // in the German locale
    dialog->SetConnection(db);
  }
  QString selectedNow() const { return dialog->GetSelectedIDs(); }

  // Declared before the dialog because members are destroyed in reverse order: the data module is
  // still there while the dialog goes.
  TDataMod dataMod;
  std::unique_ptr<TOpenTransactionsDlg> dialog;
};

TEST_F(OpenTransactionsDlgTest, SelectsTheValidOrdersAndThoseDueUntilToday) {
  const int today = add({.name = QStringLiteral("Heute")});
  const int tomorrow = add({.name = QStringLiteral("Morgen"), .date = QDate(2010, 6, 16)});
  const int invalid = add({.name = QStringLiteral("Ungültig")});
  setDirty(invalid);
  const int zero = add({.name = QStringLiteral("Null"), .cents = 0});
  // Saving marks it invalid; a stored valid order of 0 is still red.
  ASSERT_TRUE(ExecuteSQL(db, QStringLiteral("UPDATE Transactions SET traDirty = 0 WHERE traID = ") + QString::number(zero)));
  // The dates 14 and 16 June 2010 lie on either side of the date that add gives by default, so one
  // order is overdue and one not yet due.
  const int past = add({.name = QStringLiteral("Gestern"), .date = QDate(2010, 6, 14)});

  dialog->LoadTransactions(ids({past, today, tomorrow, invalid, zero}));
  TTransactionTableModel& model = dialog->Model();
  ASSERT_EQ(model.rowCount(), 5);
  // The list was passed with past in front, yet past comes last here: the first selection does not
  // follow the order of the text passed in. Only the order marked invalid is left out.
  EXPECT_EQ(dialog->GetSelectedIDs(), ids({today, tomorrow, zero, past}));
  // Red: marked invalid or nothing to pay; an order of 0 is still selected.
  for (int row = 0; row < model.rowCount(); ++row) {
    const qint64 id = model.Id(row);
    EXPECT_EQ(model.index(row, 3).data(TTransactionTableModel::RedRowRole).toBool(), id == invalid || id == zero)
        << model.Text(row, 3).toStdString();
  }
  EXPECT_EQ(dialog->ui().dbg_offeneFooter->Text(1), QStringLiteral("4"));
  // The order of 0 counts as selected but adds nothing, so the sum is that of today, tomorrow and
  // past at the default amount: 3 x 10,00 € = 30,00 €.
  EXPECT_EQ(dialog->ui().dbg_offeneFooter->Text(7), QStringLiteral("30,00 €"));
  EXPECT_EQ(dialog->ui().dbg_offeneFooter->Text(2), QStringLiteral("Transactions"));

  dialog->SelectAllDueUntilToday();
  EXPECT_EQ(dialog->GetSelectedIDs(), ids({today, zero, past}));

  dialog->resize(900, 420);
  // NoUpdate moves the current row without touching the selection. The info panel must therefore
  // fill from the current row, even for an order that is not selected.
  dialog->ui().dbg_offene->selectionModel()->setCurrentIndex(model.index(model.RowOf(invalid), 0),
                                                            QItemSelectionModel::NoUpdate);
  EXPECT_FALSE(dialog->ui().TransactionInfoPanel->toPlainText().isEmpty());
  controlstest::saveScreenshot(dialog.get(), QStringLiteral("OpenTransactionsDlg"));

  dialog->ui().dbg_offene->clearSelection();
  EXPECT_EQ(dialog->GetSelectedIDs(), QString());
  EXPECT_EQ(dialog->ui().dbg_offeneFooter->Text(1), QStringLiteral("0"));
}

TEST_F(OpenTransactionsDlgTest, SelectedIdsComeInTheOrderTheRowsWereSelectedIn) {
  const int a = add({.name = QStringLiteral("A")});
  const int b = add({.name = QStringLiteral("B")});
  const int c = add({.name = QStringLiteral("C")});
  dialog->LoadTransactions(ids({a, b, c}));
  dialog->ui().dbg_offene->clearSelection();
  // Rows 2, 0 and 1 hold c, a and b. The result must keep this order instead of going by row
  // number.
  selectRows(dialog->ui().dbg_offene, {2, 0, 1});
  EXPECT_EQ(dialog->GetSelectedIDs(), ids({c, a, b}));
  // Taking one away and selecting it again puts it last.
  dialog->ui().dbg_offene->selectionModel()->select(dialog->Model().index(2, 0),
                                                   QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
  selectRows(dialog->ui().dbg_offene, {2});
  EXPECT_EQ(dialog->GetSelectedIDs(), ids({a, b, c}));
}

TEST_F(OpenTransactionsDlgTest, ACheckBoxTicksOrUnticksItsRowAloneAsSpaceDoesForTheCurrentRow) {
  const int a = add({.name = QStringLiteral("A"), .cents = 1000});
  const int b = add({.name = QStringLiteral("B"), .cents = 2000});
  const int c = add({.name = QStringLiteral("C"), .cents = 3000});
  const int d = add({.name = QStringLiteral("D"), .cents = 4000});
  dialog->LoadTransactions(ids({a, b, c, d}));
  dialog->resize(900, 420);
  dialog->show();
  // The clicks below are aimed at cell positions, which are dependable only once the window is on
  // screen and laid out.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
  QTableView* grid = dialog->ui().dbg_offene;
  const TTransactionTableModel& model = dialog->Model();
  // Goes by ID and looks the row up at each call, so the tests need not know where the grid puts
  // an order.
  const auto cellCentre = [&](qint64 id, int column) {
    return grid->visualRect(model.index(model.RowOf(id), column)).center();
  };
  const auto footer = [&] {
    return dialog->ui().dbg_offeneFooter->Text(1) + QLatin1Char('|') + dialog->ui().dbg_offeneFooter->Text(7);
  };
  const auto currentId = [&] { return model.Id(grid->currentIndex().row()); };
  ASSERT_EQ(dialog->GetSelectedIDs(), ids({a, b, c, d}));

  // Column 1 holds the check box. Unticking c takes its 30,00 € off the 100,00 € of all four
  // orders, which leaves 3 orders and 70,00 €.
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellCentre(c, 1));
  EXPECT_EQ(dialog->GetSelectedIDs(), ids({a, b, d}));
  EXPECT_EQ(footer(), QStringLiteral("3|70,00 €"));
  EXPECT_EQ(currentId(), c) << "the info panel tells about the order clicked";
  controlstest::saveScreenshot(dialog.get(), QStringLiteral("OpenTransactionsDlg-unticked"));
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellCentre(c, 1));
  EXPECT_EQ(dialog->GetSelectedIDs(), ids({a, b, d, c})) << "ticked again, it comes last";
  EXPECT_EQ(footer(), QStringLiteral("4|100,00 €"));
  // A double click is two clicks on the box; the other rows stay as they
  // were. The events as a window system delivers them: press, release,
  // double click, release.
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellCentre(a, 1));
  // The click before has unticked a, giving b, d, c. The double click event must count as a second
  // click and tick it again, so a ends up last.
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cellCentre(a, 1));
  QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, cellCentre(a, 1));
  EXPECT_EQ(dialog->GetSelectedIDs(), ids({b, d, c, a}));

  // Space on the current row, with or without Ctrl, and never the OK button.
  grid->setFocus();
  grid->selectionModel()->setCurrentIndex(model.index(model.RowOf(b), 3), QItemSelectionModel::NoUpdate);
  QTest::keyClick(grid, Qt::Key_Space);
  EXPECT_EQ(dialog->GetSelectedIDs(), ids({d, c, a}));
  QTest::keyClick(grid, Qt::Key_Space, Qt::ControlModifier);
  EXPECT_EQ(dialog->GetSelectedIDs(), ids({d, c, a, b}));
  // Had Space reached the OK button, the dialog would have closed.
  EXPECT_TRUE(dialog->isVisible());

  // A click on a row elsewhere selects that row only, as before.
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellCentre(b, 3));
  EXPECT_EQ(dialog->GetSelectedIDs(), ids({b}));
  EXPECT_EQ(footer(), QStringLiteral("1|20,00 €"));
  // After the plain click has cut the selection down to b, the box adds d without dropping b. A
  // Ctrl click outside the box column adds its row in the same way.
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellCentre(d, 1));
  EXPECT_EQ(dialog->GetSelectedIDs(), ids({b, d}));
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier, cellCentre(a, 5));
  EXPECT_EQ(dialog->GetSelectedIDs(), ids({b, d, a}));
}

TEST_F(OpenTransactionsDlgTest, AnEmptyListLeavesTheGridEmptyAndOkReturnsNothing) {
  dialog->LoadTransactions(QString());
  EXPECT_EQ(dialog->Model().rowCount(), 0);
  EXPECT_EQ(dialog->GetSelectedIDs(), QString());
  // Text that is not a plain list of IDs must end in an exception instead of a changed query.
  EXPECT_THROW(dialog->LoadTransactions(QStringLiteral("1,2) OR (1=1")), EDatabaseError);
}

TEST_F(OpenTransactionsDlgTest, DomesticOrdersShowAccountNumberAndBankCode) {
  // The account number comes back padded to ten digits: 987654 is shown as 0000987654, and the
  // 12345 typed below as 0000012345.
  const int domestic = add({.name = QStringLiteral("Inland"), .kind = traDTA, .iban = ibanOfKnownBank(QStringLiteral("987654"))});
  const int sepa = add({.name = QStringLiteral("SEPA")});
  // Typed into the domestic frame: account number first, then the bank code,
  // which only the BIC column carries.
  TTransactionData typed;
  typed.traKind = traDTA;
  typed.SetAccountID(accountId);
  typed.SetRecipientName1(QStringLiteral("Getippt"));
  typed.traAmount = Currency::fromCents(100);
  typed.traTemplate = false;
  typed.SetAccountNo(QStringLiteral("12345"));
  typed.SetBankNo(QStringLiteral("22222222"));
  // The dialog is handed nothing but the ID, so the order has to be in the database first.
  typed.Save();
  dialog->LoadTransactions(ids({domestic, sepa, typed.ID()}));
  const TTransactionTableModel& model = dialog->Model();
  EXPECT_EQ(model.Text(model.RowOf(domestic), 4), QStringLiteral("0000987654"));
  EXPECT_EQ(model.Text(model.RowOf(domestic), 5), QStringLiteral("22222222"));
  EXPECT_EQ(model.Text(model.RowOf(typed.ID()), 4), QStringLiteral("0000012345"));
  EXPECT_EQ(model.Text(model.RowOf(typed.ID()), 5), QStringLiteral("22222222"));
  EXPECT_EQ(model.Text(model.RowOf(sepa), 4), ibanOfKnownBank());
}

TEST_F(OpenTransactionsDlgTest, ShowsEveryColumnAmountIncludedWithoutScrollingSidewaysFromItsSmallestSizeUp) {
  // Long names and purposes and an amount of 999.999.999,99 € in each of the 30 rows press hard on
  // the column widths.
  QList<int> orders;
  for (int i = 0; i < 30; ++i)
    orders << add({.name = QStringLiteral("Stadtwerke Musterstadt GmbH %1").arg(i),
                   .cents = 99999999999,
                   .purpose1 = QStringLiteral("RECHNUNG 2010-117 VOM 01.06.2010")});
  QStringList list;
  for (const int id : orders) list << QString::number(id);
  dialog->LoadTransactions(list.join(QLatin1Char(',')));
  layoutfit::expectFieldsWholeAt(dialog.get(), layoutfit::minimumWindowSize(dialog.get()),
                                 QStringLiteral("Layout-OpenTransactions-Minimum"));
  // A maximum of 0 means that there is nothing to scroll to: the columns together fit into the
  // viewport.
  EXPECT_EQ(dialog->ui().dbg_offene->horizontalScrollBar()->maximum(), 0);
  layoutfit::expectFieldsWholeAt(dialog.get(), QSize(1920, 1080), QStringLiteral("Layout-OpenTransactions-Large"));
}

}  // namespace

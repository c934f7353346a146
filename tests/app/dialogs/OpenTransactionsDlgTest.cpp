#include "app/dialogs/OpenTransactionsDlg.h"
#include "app/grids/TransactionTableModel.h"
#include "app/dialogs/DialogTestSupport.h"
#include "ui_OpenTransactionsDlg.h"

#include "app/DataMod.h"

namespace {

class OpenTransactionsDlgTest : public dialogtest::DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    dialog = std::make_unique<TOpenTransactionsDlg>();  // in the German locale
    dialog->SetConnection(db);
  }
  QString selectedNow() const { return dialog->GetSelectedIDs(); }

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
  const int past = add({.name = QStringLiteral("Gestern"), .date = QDate(2010, 6, 14)});

  dialog->LoadTransactions(ids({past, today, tomorrow, invalid, zero}));
  TTransactionTableModel& model = dialog->Model();
  ASSERT_EQ(model.rowCount(), 5);
  EXPECT_EQ(dialog->GetSelectedIDs(), ids({today, tomorrow, zero, past}));
  // Red: marked invalid or nothing to pay; an order of 0 is still selected.
  for (int row = 0; row < model.rowCount(); ++row) {
    const qint64 id = model.Id(row);
    EXPECT_EQ(model.index(row, 3).data(TTransactionTableModel::RedRowRole).toBool(), id == invalid || id == zero)
        << model.Text(row, 3).toStdString();
  }
  EXPECT_EQ(dialog->ui().dbg_offeneFooter->Text(1), QStringLiteral("4"));
  EXPECT_EQ(dialog->ui().dbg_offeneFooter->Text(7), QStringLiteral("30,00 €"));
  EXPECT_EQ(dialog->ui().dbg_offeneFooter->Text(2), QStringLiteral("Transactions"));

  dialog->SelectAllDueUntilToday();
  EXPECT_EQ(dialog->GetSelectedIDs(), ids({today, zero, past}));

  dialog->resize(900, 420);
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
  selectRows(dialog->ui().dbg_offene, {2, 0, 1});
  EXPECT_EQ(dialog->GetSelectedIDs(), ids({c, a, b}));
  // Taking one away and selecting it again puts it last.
  dialog->ui().dbg_offene->selectionModel()->select(dialog->Model().index(2, 0),
                                                   QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
  selectRows(dialog->ui().dbg_offene, {2});
  EXPECT_EQ(dialog->GetSelectedIDs(), ids({a, b, c}));
}

TEST_F(OpenTransactionsDlgTest, AnEmptyListLeavesTheGridEmptyAndOkReturnsNothing) {
  dialog->LoadTransactions(QString());
  EXPECT_EQ(dialog->Model().rowCount(), 0);
  EXPECT_EQ(dialog->GetSelectedIDs(), QString());
  EXPECT_THROW(dialog->LoadTransactions(QStringLiteral("1,2) OR (1=1")), EDatabaseError);
}

TEST_F(OpenTransactionsDlgTest, DomesticOrdersShowAccountNumberAndBankCode) {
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
  typed.Save();
  dialog->LoadTransactions(ids({domestic, sepa, typed.ID()}));
  const TTransactionTableModel& model = dialog->Model();
  EXPECT_EQ(model.Text(model.RowOf(domestic), 4), QStringLiteral("0000987654"));
  EXPECT_EQ(model.Text(model.RowOf(domestic), 5), QStringLiteral("22222222"));
  EXPECT_EQ(model.Text(model.RowOf(typed.ID()), 4), QStringLiteral("0000012345"));
  EXPECT_EQ(model.Text(model.RowOf(typed.ID()), 5), QStringLiteral("22222222"));
  EXPECT_EQ(model.Text(model.RowOf(sepa), 4), ibanOfKnownBank());
}

}  // namespace

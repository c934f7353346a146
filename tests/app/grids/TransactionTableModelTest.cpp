/*
 * Checks a table model that knows its row count, IDs and amounts at once but reads the texts page
 * by page when asked. The page counter shows which accesses cause a read, so the order of the
 * calls in that test matters. A separate test covers how amounts are written under a German
 * locale.
 */
#include "app/grids/TransactionTableModel.h"
#include "app/dialogs/DialogTestSupport.h"

#include <QTableView>

namespace {

TEST(TransactionTableModelText, AmountsHaveTwoDecimalsAndNoLeadingZero) {
  // The default locale holds for the whole process, so it is set back at the end; other tests
  // would otherwise format with a comma.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  const struct {
    std::int64_t cents;
    const char* text;
  } cases[] = {{50, ",50"}, {-50, "-,50"}, {0, ",00"}, {123456, "1234,56"}, {-100000000, "-1000000,00"}};
  for (const auto& c : cases)
    EXPECT_EQ(TTransactionTableModel::AmountText(Currency::fromCents(c.cents)), QString::fromUtf8(c.text)) << c.cents;
  // Raw values carry four decimals: 12345 is 1.2345 and shows as 1,23.
  EXPECT_EQ(TTransactionTableModel::AmountText(Currency::fromRaw(12345)), QStringLiteral("1,23"));
  QLocale::setDefault(QLocale::c());
}

class TransactionTableModelTest : public dialogtest::DialogTest {};

TEST_F(TransactionTableModelTest, CountsEveryRowAtOnceAndReadsTextsInPagesOnDemand) {
  // Three full pages and a last one of seven rows, so first and last row lie on different pages.
  constexpr int kOrders = 3 * TTransactionTableModel::kPageSize + 7;
  QList<qint64> all;
  {
    TVantoTransaction transaction(*db);
    for (int i = 0; i < kOrders; ++i) all << add({.name = QStringLiteral("Nr %1").arg(i, 4, 10, QLatin1Char('0'))});
    transaction.Commit();
  }
  TTransactionTableModel model({{QStringLiteral("Name"), QStringLiteral("traRecipientName1")},
                                {QStringLiteral("Amount"), QStringLiteral("traAmount"), TTransactionColumn::ckAmount}});
  model.SetConnection(db);
  // Newest first: the order comes from the query, IDs bound as one array.
  model.SetQuery(QStringLiteral("traID IN (SELECT value FROM json_each(?))"), {TTransactionTableModel::IdArray(all)},
                 QStringLiteral("traID DESC"));
  EXPECT_EQ(model.rowCount(), kOrders);
  EXPECT_EQ(model.PageReads(), 0);
  EXPECT_EQ(model.Id(0), all.last());
  EXPECT_EQ(model.Amount(kOrders - 1), Currency::fromCents(1000));

  // Newest first puts the first order added into the last row. The last two rows share a page,
  // hence one read; row 0 needs a second.
  EXPECT_EQ(model.Text(kOrders - 1, 0), QStringLiteral("Nr 0000"));
  EXPECT_EQ(model.Text(kOrders - 2, 0), QStringLiteral("Nr 0001"));
  EXPECT_EQ(model.PageReads(), 1);
  EXPECT_EQ(model.Text(0, 0), QStringLiteral("Nr %1").arg(kOrders - 1, 4, 10, QLatin1Char('0')));
  EXPECT_EQ(model.PageReads(), 2);

  // A row deleted after the count shows empty, the others stay readable.
  ASSERT_TRUE(ExecuteSQL(db, QStringLiteral("DELETE FROM Transactions WHERE traID = ") + QString::number(model.Id(300))));
  EXPECT_EQ(model.Text(300, 0), QString());
  EXPECT_EQ(model.Text(301, 0).isEmpty(), false);

  // A view shows only what fits: a few pages at most.
  QTableView view;
  view.setModel(&model);
  view.resize(400, 300);
  view.grab();
  // The counter runs on from the earlier reads, so the limit covers them as well as what the view
  // asked for.
  EXPECT_LE(model.PageReads(), 4);
}

}  // namespace

/*
 * Checks what an order object answers about the orders of its account, and how marking and
 * deleting change those answers. The fixture's own order is never saved; it carries the account ID
 * for the questions, while addOrder supplies the rows. IDs are compared as comma-separated text,
 * so the right orders in the wrong sequence fail as well.
 */
#include "core/data/TransactionTestSupport.h"

#include "core/database/DbComponents.h"

using ordertest::TransactionTest;

namespace {

QString ids(std::initializer_list<int> values) {
  QStringList list;
  for (const int v : values) list << QString::number(v);
  return list.join(QLatin1Char(','));
}

class TransactionQueriesTest : public TransactionTest {
 protected:
  void SetUp() override {
    // Goes first, since the account ID copied next belongs to the base fixture.
    TransactionTest::SetUp();
    order.SetAccountID(accountId);
  }
  TTransactionData order;  // asks about the orders of the account
};

TEST_F(TransactionQueriesTest, AnAccountWithoutOrdersHasEmptyAnswers) {
  // An order in another account, so that a query that ignores the account gives itself away.
  addOrder(traSepa, QStringLiteral("Anderes Konto"), 1000, addAccount(QStringLiteral("Zweites")));
  EXPECT_TRUE(order.GetNameList().isEmpty());
  EXPECT_TRUE(order.GetTemplatesList().isEmpty());
  EXPECT_EQ(order.GetOpenTransactions(traUnknown), QString());
  EXPECT_EQ(order.GetProcessedTransactions(traSepa), QString());
  EXPECT_EQ(order.GetOpenTransactionCount(traSepa), 0);
  EXPECT_EQ(order.GetTemplateCount(), 0);
  EXPECT_EQ(order.GetProcessedTransactionDates(traUnknown), QString());
}

TEST_F(TransactionQueriesTest, ProcessingMovesOrdersFromOpenToProcessedOfThatDay) {
  const int a = addOrder(traSepa, QStringLiteral("A"));
  const int b = addOrder(traDTA, QStringLiteral("B"));
  const int c = addOrder(traSepa, QStringLiteral("C"));
  const int d = addOrder(traUnknown, QStringLiteral("D"));
  const int e = addOrder(traSepa, QStringLiteral("E"));
  EXPECT_EQ(order.GetOpenTransactions(traUnknown), ids({a, b, c, d, e}));
  EXPECT_EQ(order.GetOpenTransactions(traSepa), ids({a, c, e}));
  EXPECT_EQ(order.GetOpenTransactionList(traSepa).join(QLatin1Char(',')), ids({a, c, e}));
  EXPECT_EQ(order.GetOpenTransactionCount(traSepa), 3);
  EXPECT_EQ(order.GetOpenTransactionCount(traUnknown), 1);  // only orders stored with kind 0

  // Without a date the orders count as processed today, 15 June 2010.
  ASSERT_TRUE(order.SetProcessed({QString::number(c), QString::number(e)}));
  ASSERT_TRUE(order.SetProcessed({QString::number(a)}, QDateTime(QDate(2009, 12, 31), QTime(23, 0))));
  EXPECT_EQ(order.GetOpenTransactions(traSepa), QString());
  EXPECT_TRUE(order.GetOpenTransactionList(traSepa).isEmpty());
  // Sorted by ID, not by processing day: a comes first although its day is the oldest.
  EXPECT_EQ(order.GetProcessedTransactions(traSepa), ids({a, c, e}));
  EXPECT_EQ(order.GetOpenTransactions(traUnknown), ids({b, d}));
  // Newest day first, and each day once although c and e share one.
  EXPECT_EQ(order.GetProcessedTransactionDates(traSepa), QStringLiteral("15.06.2010,31.12.2009"));
  EXPECT_EQ(order.GetProcessedTransactionDates(traDTA), QString());
  // An order saved while open carries its saving day as processing date too, so the day alone does
  // not decide: B and D must stay out.
  std::unique_ptr<TVantoDataSet> today = order.GetProcessedTransactionsByDate(QDate(2010, 6, 15));
  QStringList found;
  for (; !today->Eof(); today->Next())
    found << today->FieldByName(QStringLiteral("traRecipientName1")).AsString() + QLatin1Char('@') +
                 today->FieldByName(QStringLiteral("accName")).AsString();
  EXPECT_EQ(found, (QStringList{QStringLiteral("C@Haupt"), QStringLiteral("E@Haupt")}));
  // An invalid date asks for the open orders instead; b is the first of them.
  std::unique_ptr<TVantoDataSet> open = order.GetProcessedTransactionsByDate(QDate());
  EXPECT_EQ(open->FieldByName(QStringLiteral("traID")).AsInteger(), b);
}

TEST_F(TransactionQueriesTest, OnlyListsOfWholeNumbersAreMarkedAndFailuresAreReported) {
  const int a = addOrder(traSepa, QStringLiteral("A"));
  EXPECT_FALSE(order.SetProcessed({}));
  // One entry that is not a whole number refuses the entire list, so a stays open as well, which
  // the count below confirms.
  EXPECT_FALSE(order.SetProcessed({QString::number(a), QStringLiteral("0) OR (1=1")}));
  EXPECT_FALSE(order.SetProcessed({QString::number(a), QStringLiteral("2.5")}));
  EXPECT_FALSE(order.SetProcessed({QString::number(a), QString()}));
  EXPECT_EQ(count(QStringLiteral("traOpenProcess = 1")), 1);

  // Makes each update of the table fail, to show that a database error comes back as false and
  // leaves the order open.
  ASSERT_TRUE(ExecuteSQL(db, QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON Transactions "
                                            "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
  EXPECT_FALSE(order.SetProcessed({QString::number(a)}));
  EXPECT_EQ(order.GetOpenTransactions(traUnknown), QString::number(a));
}

TEST_F(TransactionQueriesTest, ListTextsNameRecipientAmountAndId) {
  const int meier = addOrder(traSepa, QStringLiteral("meier"), 1250);
  const int adam = addOrder(traDTA, QStringLiteral("Adam"), 100000, 0, false);
  // Sorted by name: Adam comes first despite the higher ID. The ID follows the equals sign, and
  // 100000 cents appear as 1000,00.
  EXPECT_EQ(order.GetNameList(), (QStringList{QStringLiteral("Adam (1000,00 EUR)=") + QString::number(adam),
                                              QStringLiteral("meier (12,50 EUR)=") + QString::number(meier)}));
  TTransactionData stored;
  stored.Load(meier);
  stored.traPurpose1 = QStringLiteral("Miete");
  stored.Save();
  EXPECT_EQ(order.GetTemplatesList(),
            QStringList{QStringLiteral("meier - TESTDEFF222 - ") + ibanOfKnownBank() +
                        QStringLiteral(" - 12,50 EUR - Miete=") + QString::number(meier)});
}

TEST_F(TransactionQueriesTest, TemplatesAndDeletionTouchOnlyWhatTheyName) {
  const int other = addAccount(QStringLiteral("Zweites"));
  const int a = addOrder(traSepa, QStringLiteral("A"));
  const int b = addOrder(traSepa, QStringLiteral("B"));
  const int c = addOrder(traDTA, QStringLiteral("C"));
  const int foreign = addOrder(traSepa, QStringLiteral("F"), 1000, other);
  ASSERT_TRUE(order.SetProcessed({QString::number(b)}));

  // Takes a out of the templates, from three to two, but leaves it among the open orders.
  order.DeleteTemplate(a);
  EXPECT_EQ(order.GetTemplateCount(), 2);
  EXPECT_EQ(order.GetOpenTransactions(traUnknown), ids({a, c}));
  EXPECT_EQ(order.GetNameList().size(), 2);

  // With true only open orders go, here a. The processed b, the domestic c and the other account's
  // order remain, which makes three.
  order.DeleteAllTransactions(traSepa, true);
  EXPECT_EQ(count(QStringLiteral("1=1 ORDER BY traID")), 3);
  EXPECT_EQ(order.GetOpenTransactions(traUnknown), ids({c}));
  EXPECT_EQ(order.GetProcessedTransactions(traUnknown), ids({b}));
  TTransactionData ofOther;
  ofOther.SetAccountID(other);
  EXPECT_EQ(ofOther.GetOpenTransactions(traUnknown), ids({foreign}));

  // Any account, any state; the stored IBAN has no blanks.
  EXPECT_EQ(order.GetIDforIBAN(ibanOfKnownBank()), b);
  // The search text is compared as given, so a blank in it finds nothing, and nothing found is 0.
  EXPECT_EQ(order.GetIDforIBAN(ibanOfKnownBank().insert(4, QLatin1Char(' '))), 0);
  // The two calls together empty this account, open orders first and then processed ones, so the
  // IBAN search now arrives at the other account's order.
  order.DeleteAllTransactions(traUnknown, true);
  order.DeleteAllTransactions(traUnknown, false);
  EXPECT_EQ(order.GetIDforIBAN(ibanOfKnownBank()), foreign);
}

}  // namespace

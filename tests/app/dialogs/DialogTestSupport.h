#pragma once
// The fixture of the workspace dialog tests: the order-test database with
// helpers for orders of a given date, state and text, and a prompter that
// fails on an unexpected question.

#include "common/controls/ControlsTestSupport.h"
#include "core/data/TransactionTestSupport.h"
#include "core/database/DbUtils.h"
#include "platform/Prompter.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>

namespace dialogtest {

class DialogTest : public ordertest::TransactionTest {
 protected:
  struct Order {
    QString name = QStringLiteral("Empfänger");
    std::int64_t cents = 1000;
    QDate date = QDate(2010, 6, 15);
    TTransactionType kind = traSepa;
    QString purpose1 = {};
    QString purpose4 = {};
    QString iban = {};
    QString currency = QStringLiteral("EUR");
  };

  int add(const Order& values) {
    TTransactionData order;
    order.traKind = values.kind;
    order.SetAccountID(accountId);
    order.SetRecipientName1(values.name);
    order.traAmount = Currency::fromCents(values.cents);
    order.traTemplate = false;
    order.traTransactionDate = QDateTime(values.date, QTime(0, 0));
    order.traPurpose1 = values.purpose1;
    order.traPurpose4 = values.purpose4;
    order.traCurrency = values.currency;
    order.SetIBAN(values.iban.isEmpty() ? ibanOfKnownBank() : values.iban);
    order.Save();
    return order.ID();
  }
  // Marks the order processed on that day.
  void process(int id, const QDate& day) {
    TTransactionData order;
    ASSERT_TRUE(order.SetProcessed({QString::number(id)}, QDateTime(day, QTime(14, 30))));
  }
  void setDirty(int id) {
    ASSERT_TRUE(ExecuteSQL(db, QStringLiteral("UPDATE Transactions SET traDirty = 1 WHERE traID = ") + QString::number(id)));
  }
  static QString ids(std::initializer_list<int> values) {
    QStringList list;
    for (const int v : values) list << QString::number(v);
    return list.join(QLatin1Char(','));
  }
  // Selects the rows one after the other, as ctrl-clicks do.
  static void selectRows(QAbstractItemView* view, std::initializer_list<int> rows) {
    for (const int row : rows)
      view->selectionModel()->select(view->model()->index(row, 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }

  platform::ScriptedPrompter prompter{[](const QString& m) { ADD_FAILURE() << m.toStdString(); }};
};

}  // namespace dialogtest

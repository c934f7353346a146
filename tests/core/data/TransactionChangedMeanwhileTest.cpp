/*
 * Loads an order, alters or deletes its row through a second connection to the same database, and
 * checks what the loaded object then does. Save and Delete answer a foreign change by throwing
 * EStaleRecord, while SaveOrAsk and PromptForSave turn the same conflict into a question whose
 * answer a scripted prompter supplies. The outside change has to come after Load, since the
 * conflict is the difference between the row as it was read and the row as it is now. Results are
 * read back with SQL as well as from the object, so stored and held state are both compared.
 */
#include "core/data/TransactionTestSupport.h"

#include "core/database/DbComponents.h"
#include "core/database/DbUtils.h"
#include "platform/Prompter.h"

#include <QStringList>

using ordertest::TransactionTest;
using platform::PromptButton;
using platform::PromptReply;
using platform::ScriptedPrompter;

namespace {

// An order read by one connection and changed by another one meanwhile, as
// another window or a command-line export does it.
class ChangedMeanwhileTest : public TransactionTest {
 protected:
  // The base class is set up first, because the second connection is built from the connection
  // string of the database it prepares.
  void SetUp() override {
    TransactionTest::SetUp();
    other = std::make_unique<TVantoConnection>(db->ConnectionString());
    other->Open();
  }
  // Taken down in reverse, so the second connection is gone before the base class clears away the
  // database it was open on.
  void TearDown() override {
    other.reset();
    TransactionTest::TearDown();
  }

  // ASSERT_TRUE may stand here because the function returns void. A failing statement leaves just
  // this helper: the test is marked as failed but runs on.
  void changeElsewhere(const QString& statement) {
    ASSERT_TRUE(ExecuteSQL(other.get(), statement)) << statement.toStdString();
  }
  void processElsewhere(int id) {
    changeElsewhere(QStringLiteral("UPDATE Transactions SET traOpenProcess = 0, traOpenProcessDate = "
                                   "'2010-06-14' WHERE traID = %1")
                        .arg(id));
  }
  // Every column of the row as the file holds it; empty when there is none.
  QString storedRow(int id) {
    TVantoDataSet row(db);
    row.SetSQLText(QStringLiteral("SELECT * FROM Transactions WHERE traID = %1").arg(id));
    row.Open();
    QStringList values;
    // Eof is tested before a field is read, so a deleted row gives an empty string. Comparing two
    // such results therefore also shows that no row was inserted again under the ID.
    for (int i = 0; !row.Eof() && i < row.FieldCount(); ++i)
      values << row.Fields(i).FieldName() + u'=' + row.Fields(i).Value().toString();
    return values.join(u'|');
  }

  std::unique_ptr<TVantoConnection> other;
};

TEST_F(ChangedMeanwhileTest, SaveAndDeleteChangeTheRowOnlyWhileItIsStillOpenAndAsItWasRead) {
  const struct {
    const char* what;
    const char* statement;  // %1: the order's ID; nullptr: nothing changed
  } cases[] = {
      {"written to a payment file",
       "UPDATE Transactions SET traOpenProcess = 0, traOpenProcessDate = '2010-06-14' WHERE traID = %1"},
      {"amount changed", "UPDATE Transactions SET traAmount = 99 WHERE traID = %1"},
      {"name changed in case only", "UPDATE Transactions SET traRecipientName1 = 'anton' WHERE traID = %1"},
      {"purpose cleared to NULL", "UPDATE Transactions SET traPurpose1 = NULL WHERE traID = %1"},
      {"deleted", "DELETE FROM Transactions WHERE traID = %1"},
      {"nothing", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int id = addOrder(traSepa, QStringLiteral("Anton"), 1000, 0, false);
    TTransactionData order;
    order.Load(id);
    if (c.statement) changeElsewhere(QString::fromLatin1(c.statement).arg(id));
    // Taken after the outside change, so the comparisons below prove that the other side's values
    // survive, not the values this order had read.
    const QString before = storedRow(id);

    order.traAmount = Currency::fromUnits(500);
    order.SetModified(true);
    if (!c.statement) {
      order.Save();
      // The loaded amount was 1000 hundredths, that is 10, and the first save made it 500. Unless
      // Save takes over the row it has just written as the new basis, this second save would see
      // 500 instead of 10 and refuse the order's own change.
      order.traAmount = Currency::fromUnits(600);
      order.Save();  // the second save finds the row as the first one left it
      EXPECT_EQ(count(QStringLiteral("traID = %1 AND traAmount = 600 AND traOpenProcess = 1").arg(id)), 1);
      order.Delete();
      EXPECT_EQ(count(QStringLiteral("traID = %1").arg(id)), 0);
      continue;
    }
    EXPECT_THROW(order.Save(), EStaleRecord);
    EXPECT_EQ(storedRow(id), before) << "nothing overwritten, no row made again";
    EXPECT_EQ(order.ID(), id);
    EXPECT_EQ(order.traAmount, Currency::fromUnits(500)) << "the changes are kept";
    EXPECT_TRUE(order.Modified());

    // Delete must refuse as well, although Save has already met the changed row: a failed save may
    // not adopt that row as the one that was read.
    EXPECT_THROW(order.Delete(), EStaleRecord);
    EXPECT_EQ(storedRow(id), before);
    EXPECT_EQ(order.ID(), id);
  }
}

TEST_F(ChangedMeanwhileTest, TheProgramsOwnChangesKeepTheOrderSavable) {
  const int id = addOrder(traSepa, QStringLiteral("Anton"));
  const int processedTemplate = addOrder(traSepa, QStringLiteral("Vorlage"), 7700);
  processElsewhere(processedTemplate);

  TTransactionData order;
  order.Load(id);
  // The templates dialog takes the shown order off the templates.
  order.DeleteTemplate(id);
  // The flag in the object is brought in line with the stored row. The save that follows must not
  // mistake the program's own template change for one made elsewhere.
  order.traTemplate = false;
  order.Save();
  EXPECT_EQ(count(QStringLiteral("traID = %1 AND traTemplate = 0").arg(id)), 1);

  // A template's values taken over into the shown order: its own row stays guarded.
  order.CopyFrom(processedTemplate, false);
  // CopyFrom brings in the values of a processed row, so the order is opened again before saving.
  // The amount 7700 hundredths then appears as 77 under the order's own ID, and the template's row
  // stays processed.
  order.ResetProcessed();
  order.Save();
  EXPECT_EQ(count(QStringLiteral("traID = %1 AND traAmount = 77 AND traOpenProcess = 1").arg(id)), 1);
  EXPECT_EQ(count(QStringLiteral("traID = %1 AND traOpenProcess = 0").arg(processedTemplate)), 1);
  processElsewhere(id);
  // The same calls as before, but now the order's own row was processed meanwhile. Copying other
  // values in must not renew what the order knows of its row, or this save would get through.
  order.CopyFrom(processedTemplate, false);
  order.ResetProcessed();
  EXPECT_THROW(order.Save(), EStaleRecord) << "a template never opens a paid order again";

  // A new order copied from a paid one is an order of its own.
  order.NewFrom(processedTemplate, false);
  order.Save();
  EXPECT_NE(order.ID(), processedTemplate);
  EXPECT_EQ(count(QStringLiteral("traID = %1 AND traOpenProcess = 1").arg(order.ID())), 1);

  // Read again after another window's change, the order saves as usual.
  const int edited = addOrder(traSepa, QStringLiteral("Berta"));
  TTransactionData shown;
  shown.Load(edited);
  changeElsewhere(QStringLiteral("UPDATE Transactions SET traAmount = 12 WHERE traID = %1").arg(edited));
  // Reload makes the changed row the new basis. The amount 12 in the final check shows that the
  // save kept the other window's value next to the new purpose.
  shown.Reload();
  shown.traPurpose1 = QStringLiteral("Rechnung 1");
  shown.Save();
  EXPECT_EQ(count(QStringLiteral("traID = %1 AND traAmount = 12 AND traPurpose1 = 'Rechnung 1'").arg(edited)), 1);
}

TEST_F(ChangedMeanwhileTest, AChangedRowAsksToSaveTheChangesAsANewOrderOrToDiscardThem) {
  const struct {
    const char* what;
    bool deleteRow;  // else: written to a payment file
    // The number in custom() is the position of the button: 0 saves as a new order, 1 discards the
    // changes, in the order the customButtons check below expects.
    PromptReply reply;
    TTransactionData::TSaveOutcome outcome;
  } cases[] = {
      {"save as new", false, PromptReply::custom(0), TTransactionData::TSaveOutcome::Saved},
      {"discard", false, PromptReply::custom(1), TTransactionData::TSaveOutcome::Discarded},
      {"escape", false, PromptReply::standard(PromptButton::Cancel), TTransactionData::TSaveOutcome::Cancelled},
      {"deleted, save as new", true, PromptReply::custom(0), TTransactionData::TSaveOutcome::Saved},
      {"deleted, discard", true, PromptReply::custom(1), TTransactionData::TSaveOutcome::Discarded},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int id = addOrder(traEuStd, QStringLiteral("Anton"), 1000, 0, false);
    TTransactionData order;
    order.Load(id);
    if (c.deleteRow) {
      changeElsewhere(QStringLiteral("DELETE FROM Transactions WHERE traID = %1").arg(id));
    } else {
      processElsewhere(id);
    }
    const QString before = storedRow(id);
    order.traAmount = Currency::fromUnits(500);
    order.SetModified(true);
    // Counted after the outside change, so a row deleted there is already missing from the number
    // that discarding and cancelling must leave as it is.
    const int orders = count(QStringLiteral("1 = 1"));

    ScriptedPrompter prompter([](const QString& m) { ADD_FAILURE() << m.toStdString(); });
    prompter.expect(c.deleteRow ? kTextOrderDeletedMeanwhile
                                : QStringLiteral("written to a payment file in the meantime (processed on 14.06.2010)"),
                    c.reply);
    EXPECT_EQ(order.SaveOrAsk(), c.outcome);
    // An ASSERT, because the next lines read the first entry of the list.
    ASSERT_EQ(prompter.asked().size(), 1);
    EXPECT_TRUE(prompter.asked()[0].content.contains(kTextChangesNotSaved));
    EXPECT_EQ(prompter.asked()[0].customButtons, (QStringList{kTextSaveAsNewTransaction, kTextDiscardChanges}));
    EXPECT_EQ(storedRow(id), before) << "the row read first is never overwritten";

    switch (c.outcome) {
      case TTransactionData::TSaveOutcome::Saved:
        EXPECT_NE(order.ID(), id);
        // The new row is open although the one read first may have been processed; the edited
        // amount 500 goes into it.
        EXPECT_EQ(count(QStringLiteral("traID = %1 AND traAmount = 500 AND traOpenProcess = 1 AND traKind = 1")
                            .arg(order.ID())),
                  1);
        EXPECT_FALSE(order.Modified());
        break;
      case TTransactionData::TSaveOutcome::Discarded:
        EXPECT_EQ(count(QStringLiteral("1 = 1")), orders);
        EXPECT_FALSE(order.Modified());
        // Discarding reads the row again: 1000 hundredths are 10 units. For a deleted row there is
        // nothing to read, which leaves a default amount.
        EXPECT_EQ(order.traAmount, c.deleteRow ? Currency() : Currency::fromUnits(10));
        if (c.deleteRow) {
          // Nothing left to show: a new empty order of the same account and kind.
          EXPECT_FALSE(order.HasID());
          EXPECT_EQ(order.traAccountID, accountId);
          EXPECT_EQ(order.traKind, traEuStd);
        } else {
          EXPECT_EQ(order.ID(), id);
          EXPECT_FALSE(order.traOpenProcess);
        }
        break;
      case TTransactionData::TSaveOutcome::Cancelled:
        EXPECT_EQ(count(QStringLiteral("1 = 1")), orders);
        EXPECT_EQ(order.ID(), id);
        EXPECT_EQ(order.traAmount, Currency::fromUnits(500));
        EXPECT_TRUE(order.Modified()) << "still to be saved";
        break;
    }
  }
}

TEST_F(ChangedMeanwhileTest, TheSaveQuestionLeadsToTheSameChoiceAndCancelStaysPut) {
  const int id = addOrder(traSepa, QStringLiteral("Anton"), 1000, 0, false);
  TTransactionData order;
  order.Load(id);
  changeElsewhere(QStringLiteral("UPDATE Transactions SET traAmount = 20 WHERE traID = %1").arg(id));
  order.traAmount = Currency::fromUnits(500);
  order.SetModified(true);

  ScriptedPrompter prompter([](const QString& m) { ADD_FAILURE() << m.toStdString(); });
  prompter.expect(QStringLiteral("Save changes?"), PromptButton::Yes)
      .expect(kTextOrderChangedMeanwhile, PromptButton::Cancel);
  // False tells the caller that the order is not settled. It stays modified, so the next call asks
  // the same two questions again.
  EXPECT_FALSE(order.PromptForSave());
  EXPECT_TRUE(order.Modified());
  prompter.expect(QStringLiteral("Save changes?"), PromptButton::Yes)
      .expect(kTextOrderChangedMeanwhile, PromptReply::custom(1));
  EXPECT_TRUE(order.PromptForSave());
  // The three amounts differ on purpose: 10 was loaded, 500 typed and 20 stored elsewhere, so 20
  // can only come from reading the row again.
  EXPECT_EQ(order.traAmount, Currency::fromUnits(20)) << "the other window's amount, read again";
  EXPECT_EQ(count(QStringLiteral("traID = %1 AND traAmount = 20").arg(id)), 1);
}

}  // namespace

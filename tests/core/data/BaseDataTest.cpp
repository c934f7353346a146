/*
 * Puts the TBaseData record class through its life cycle against a real database: saving, loading,
 * renaming, copying, deleting and the questions asked before data is lost. Two small record types
 * stand for the two kinds of table: TestAccount with unique names, TestOrder without. The tests
 * change a record in memory, call the base class, and then compare both the object and the stored
 * row, since the two can differ. Questions to the user are answered by a ScriptedPrompter or by
 * the name input box that the fixture replaces, so no test waits for input.
 */
#include "core/data/BaseData.h"

#include "core/database/DatabaseTestSupport.h"
#include "platform/Prompter.h"

#include <gtest/gtest.h>

using platform::PromptButton;
using platform::ScriptedPrompter;

namespace {

// A record of table Accounts with unique names and one column of its own.
class TestAccount : public TBaseData {
 public:
  // The base class finds the table, its key and its name column through these fields, so they have
  // to match the schema. defaultName_ is both the name an empty one turns into on saving and the
  // one New proposes.
  TestAccount() {
    tableName_ = QStringLiteral("Accounts");
    idFieldName_ = QStringLiteral("accID");
    nameFieldName_ = QStringLiteral("accName");
    defaultName_ = QStringLiteral("Account");
  }
  QString iban;
  // Marks the record as modified, which PromptForSave depends on; assigning iban directly would
  // leave the change unnoticed.
  void SetIban(const QString& value) {
    iban = value;
    SetModified(true);
  }
  // A subclass has to reset its own columns as well, or a load that finds no row would leave the
  // former IBAN in a record with ID -1.
  void Clear() override {
    iban.clear();
    TBaseData::Clear();
  }
  // Assigns iban directly because SetIban would mark a freshly loaded record as modified, and
  // PromptForSave would then ask without cause.
  void LoadFromDataSet(TVantoDataSet& dataSet) override {
    TBaseData::LoadFromDataSet(dataSet);
    iban = dataSet.FieldByName(QStringLiteral("accIBAN")).AsString();
  }
  // Lists only the extra column. With unique names the base class writes accName itself, after
  // making it unique.
  void GetFieldAssignments(QStringList& list) override { list.append(QStringLiteral("accIBAN = ") + SQLString(iban)); }
};

// An order: no unique names, the name column written by its own assignment.
class TestOrder : public TBaseData {
 public:
  TestOrder() {
    tableName_ = QStringLiteral("Transactions");
    idFieldName_ = QStringLiteral("traID");
    nameFieldName_ = QStringLiteral("traRecipientName1");
    defaultName_ = QStringLiteral("Transaction");
    // Turns off more than the numbering of duplicates: loading by name then throws, and the save
    // and delete questions leave the name out.
    uniqueName_ = false;
  }
  QString purpose;
  void GetFieldAssignments(QStringList& list) override {
    list.append(QStringLiteral("traRecipientName1 = ") + SQLString(Name()));
    list.append(QStringLiteral("traPurpose1 = ") + SQLString(purpose));
  }
};

// ADD_FAILURE records the prompter's complaint without ending the test, so the checks after it
// still run.
ScriptedPrompter::FailureReporter failTest() {
  return [](const QString& m) { ADD_FAILURE() << m.toStdString(); };
}

class BaseDataTest : public dbtest::PrimaryDatabaseTest {
 protected:
  void SetUp() override {
    PrimaryDatabaseTest::SetUp();
    db = openPrimary();
  }
  void TearDown() override {
    // The installed box captures this fixture, so it must be removed before the fixture is
    // destroyed.
    SetNameInputBox(nullptr);
    PrimaryDatabaseTest::TearDown();
  }
  int saved(const QString& name, const QString& iban = QString()) {
    TestAccount account;
    account.SetName(name);
    account.SetIban(iban);
    account.Save();
    return account.ID();
  }
  // Answers the name input box with `answer` (nothing: cancelled).
  void answerNameWith(std::optional<QString> answer) {
    // Holds the answer by value because the box is called after answerNameWith has returned.
    // Proposed names add up in proposals over the whole test.
    SetNameInputBox([answer, this](const QString& caption, const QString& prompt, const QString& proposed) {
      EXPECT_EQ(caption, QStringLiteral("Please enter name"));
      EXPECT_EQ(prompt, QStringLiteral("Please enter a name"));
      proposals.append(proposed);
      return answer;
    });
  }
  // Reads the column with plain SQL, so a test sees what was stored and not what a record object
  // remembers.
  QString storedName(int id) {
    return QueryString(db, QStringLiteral("SELECT accName FROM Accounts WHERE accID = %1").arg(id), QString());
  }

  TVantoConnection* db = nullptr;
  QStringList proposals;
};

TEST_F(BaseDataTest, SavingKeepsNamesUniqueWithinTheTable) {
  const int main = saved(QStringLiteral("Main"), QStringLiteral("DE1"));
  TestAccount second;
  second.SetName(QStringLiteral("main"));  // names compare without case
  second.Save();
  EXPECT_EQ(second.Name(), QStringLiteral("main_1"));
  EXPECT_EQ(storedName(second.ID()), QStringLiteral("main_1"));

  // Saving an existing record without renaming keeps its name.
  TestAccount first;
  first.Load(main);
  first.SetIban(QStringLiteral("DE2"));
  first.Save();
  EXPECT_EQ(first.Name(), QStringLiteral("Main"));
  EXPECT_EQ(storedName(main), QStringLiteral("Main"));
  EXPECT_FALSE(first.Modified());

  // An empty name becomes the default name.
  TestAccount unnamed;
  unnamed.Save();
  EXPECT_EQ(unnamed.Name(), QStringLiteral("Account"));
  TestAccount renamed;
  renamed.Load(main);
  renamed.SetName(QStringLiteral("Account"));
  // "Account" already belongs to the unnamed record, so this row gets "Account_1". Rename stores
  // the name but, unlike Save, leaves the record modified.
  renamed.Rename();
  EXPECT_EQ(storedName(main), QStringLiteral("Account_1"));
  EXPECT_TRUE(renamed.Modified());
  EXPECT_EQ(GetRecordCount(db, QStringLiteral("Accounts")), 3);
}

// Umlauts matter here: a comparison that folds only A to Z would treat "Müller" and "MÜLLER" as
// different names, miss the row on loading and store the second name without a suffix.
TEST_F(BaseDataTest, NamesCompareWithoutCaseForEveryLetter) {
  const int mueller = saved(QStringLiteral("Müller"));
  TestAccount byName;
  byName.Load(QStringLiteral("MÜLLER"));
  EXPECT_EQ(byName.ID(), mueller);
  EXPECT_EQ(byName.Name(), QStringLiteral("Müller"));

  TestAccount second;
  second.SetName(QStringLiteral("MÜLLER"));
  second.Save();
  EXPECT_EQ(storedName(second.ID()), QStringLiteral("MÜLLER_1"));
  EXPECT_EQ(GetRecordCount(db, QStringLiteral("Accounts"), QStringLiteral("accName = 'müller'")), 1);
}

TEST_F(BaseDataTest, LoadingMissingRowsLeavesAClearedRecord) {
  const int id = saved(QStringLiteral("Main"), QStringLiteral("DE1"));
  for (int missing : {0, -1, id + 100}) {
    TestAccount account;
    // Loads a real row first, so that the checks below prove old values are cleared and were not
    // just empty from the start.
    account.Load(id);
    bool changed = false;
    account.SetOnChange([&](TBaseData&) { changed = true; });
    EXPECT_TRUE(changed);  // fired when assigned
    account.Load(missing);
    EXPECT_EQ(account.ID(), -1) << missing;
    EXPECT_TRUE(account.Name().isEmpty());
    EXPECT_TRUE(account.iban.isEmpty());
    EXPECT_FALSE(account.Modified());
  }
  TestAccount byName;
  byName.Load(QStringLiteral("MAIN"));
  EXPECT_EQ(byName.ID(), id);
  EXPECT_EQ(byName.iban, QStringLiteral("DE1"));
  // The apostrophe has to be escaped in the search; unescaped it would end the SQL literal and
  // raise an error instead of finding nothing.
  byName.Load(QStringLiteral("O'Neil"));
  EXPECT_EQ(byName.ID(), -1);

  TestOrder order;
  EXPECT_THROW(order.Load(QStringLiteral("x")), EVantoException);
}

TEST_F(BaseDataTest, OrdersWithoutUniqueNamesWriteOnlyTheirOwnAssignments) {
  saved(QStringLiteral("Meier"));
  TestOrder order;
  order.SetName(QStringLiteral("Meier"));
  order.purpose = QStringLiteral("Rechnung 1");
  order.Save();
  TestOrder twin;
  twin.SetName(QStringLiteral("Meier"));
  twin.Save();
  EXPECT_EQ(twin.Name(), QStringLiteral("Meier"));
  // SelectAsStrings joins the columns of a row without a separator, so "Meier" and "Rechnung 1"
  // come back as "MeierRechnung 1". The twin has no purpose and keeps its name without a suffix,
  // although both an account and an order already use it.
  EXPECT_EQ(SelectAsStrings(db, QStringLiteral("traRecipientName1, traPurpose1"), QStringLiteral("Transactions")),
            (QStringList{QStringLiteral("MeierRechnung 1"), QStringLiteral("Meier")}));
}

TEST_F(BaseDataTest, AFailedSaveStoresNothingAndLeavesTheRecordUnsaved) {
  // Names a column the table lacks, so the database refuses the statement. The override may be
  // private, as the base class reaches it through the virtual call.
  class BrokenAccount : public TestAccount {
    void GetFieldAssignments(QStringList& list) override { list.append(QStringLiteral("noSuchColumn = 1")); }
  } account;
  account.SetName(QStringLiteral("Main"));
  EXPECT_THROW(account.Save(), EDatabaseError);
  EXPECT_EQ(account.ID(), -1);
  EXPECT_EQ(account.Name(), QStringLiteral("Main"));
  EXPECT_EQ(GetRecordCount(db, QStringLiteral("Accounts")), 0);
}

TEST_F(BaseDataTest, NewCopyAndDelete) {
  const int main = saved(QStringLiteral("Main"), QStringLiteral("DE1"));
  TestAccount account;
  account.Load(main);

  // Cancelling the name of a new record brings the former one back.
  answerNameWith(std::nullopt);
  account.New(true);
  EXPECT_EQ(account.ID(), main);
  EXPECT_EQ(account.iban, QStringLiteral("DE1"));
  EXPECT_EQ(proposals, QStringList{QStringLiteral("Account")});

  answerNameWith(QStringLiteral("Copy"));
  // Takes the IBAN from the main row but the name from the input box, and stores the result as a
  // row of its own, which is why it can be loaded by ID below.
  account.NewFrom(main, true);
  EXPECT_NE(account.ID(), main);
  EXPECT_EQ(account.Name(), QStringLiteral("Copy"));
  EXPECT_EQ(account.iban, QStringLiteral("DE1"));
  const int copy = account.ID();

  // CopyFrom takes the other row's values into this row, unsaved.
  TestAccount other;
  other.Load(copy);
  other.CopyFrom(main, false);
  EXPECT_EQ(other.ID(), copy);
  EXPECT_EQ(other.Name(), QStringLiteral("Main"));

  // Loading again drops the values that CopyFrom left unsaved, so the deletion starts from the
  // stored copy.
  other.Load(copy);
  other.Delete();
  EXPECT_EQ(other.ID(), -1);
  EXPECT_EQ(GetRecordCount(db, QStringLiteral("Accounts")), 1);
}

TEST_F(BaseDataTest, PromptForSaveAsksOnlyWhenModified) {
  const int main = saved(QStringLiteral("Main"), QStringLiteral("DE1"));
  // The cases share one row and depend on their order: Yes stores DE9, and the later two expect to
  // find it there. Cancel returns false and keeps the edited value in memory.
  struct Case {
    PromptButton answer;
    bool result;
    const char* storedIban;
    const char* ibanAfter;
  } const cases[] = {
      {PromptButton::Yes, true, "DE9", "DE9"},
      {PromptButton::No, true, "DE9", "DE9"},  // the stored value of the Yes case comes back
      {PromptButton::Cancel, false, "DE9", "XX"},
  };
  for (const Case& c : cases) {
    TestAccount account;
    account.Load(main);
    {
      ScriptedPrompter prompter(failTest());
      EXPECT_TRUE(account.PromptForSave());  // nothing changed: no question
    }
    account.SetIban(c.answer == PromptButton::Yes ? QStringLiteral("DE9") : QStringLiteral("XX"));
    ScriptedPrompter prompter(failTest());
    prompter.expect(QStringLiteral("Save changes made to \"Main\"?"), c.answer);
    EXPECT_EQ(account.PromptForSave(), c.result);
    EXPECT_EQ(account.iban, QString::fromLatin1(c.ibanAfter));
    TestAccount stored;
    stored.Load(main);
    EXPECT_EQ(stored.iban, QString::fromLatin1(c.storedIban));
  }

  // A new unnamed record asks for its name before saving; cancelling it saves nothing.
  TestAccount fresh;
  fresh.SetIban(QStringLiteral("DE5"));
  ScriptedPrompter prompter(failTest());
  prompter.expect(QStringLiteral("Save changes made to \"\"?"), PromptButton::Yes);
  answerNameWith(std::nullopt);
  // The answer to the save question was Yes, but the cancelled name box still makes the result
  // false.
  EXPECT_FALSE(fresh.PromptForSave());
  EXPECT_EQ(GetRecordCount(db, QStringLiteral("Accounts")), 1);

  TestOrder order;
  order.SetModified(true);
  prompter.expect(QStringLiteral("Save changes?"), PromptButton::Cancel);
  EXPECT_FALSE(order.PromptForSave());
}

TEST_F(BaseDataTest, PromptForDeleteNamesTheRecord) {
  const int main = saved(QStringLiteral("Main"));
  ScriptedPrompter prompter(failTest());
  TestAccount unsaved;
  prompter.expect(QStringLiteral("Do you really want to delete \"unsaved\"?"), PromptButton::Yes);
  EXPECT_TRUE(unsaved.PromptForDelete());

  TestAccount account;
  account.Load(main);
  prompter.expect(QStringLiteral("Do you really want to delete \"Main\"?"), PromptButton::No);
  EXPECT_FALSE(account.PromptForDelete());
  EXPECT_EQ(account.ID(), main);
  // PromptForDelete removes the row itself on Yes; no separate Delete call is needed for the count
  // to reach 0.
  prompter.expect(QStringLiteral("\"Main\""), PromptButton::Yes);
  EXPECT_TRUE(account.PromptForDelete());
  EXPECT_EQ(GetRecordCount(db, QStringLiteral("Accounts")), 0);

  TestOrder order;
  prompter.expect(QStringLiteral("Do you really want to delete?"), PromptButton::No);
  EXPECT_FALSE(order.PromptForDelete());
}

// Needs no stored row. The text holds only ID and name, each line ended by CR LF; a subclass
// column such as iban does not appear by itself.
TEST_F(BaseDataTest, GetDebugData) {
  TestAccount account;
  account.SetID(5);
  account.SetName(QStringLiteral("Main"));
  EXPECT_EQ(account.GetDebugData(), QStringLiteral("-- Data -- ID: 5\r\nName: Main\r\n"));
}

}  // namespace

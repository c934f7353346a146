/*
 * Runs bank dialogs from opening to ending against a scripted connection that records calls and
 * returns prepared answers or failures. A contact opens a dialog, BeginDialog makes it ready,
 * ExecuteSegment sends an order and returns the sorted response, and EndDialog closes it. The
 * tests follow the dialog's state along this path and check which calls reach the bank. The
 * scripted bank and PIN prompter are shared by the rows of a table, so each loop sets again what
 * its rows change.
 */
#include "platform/banking/BACDialog.h"

#include "platform/banking/BACContact.h"
#include "platform/banking/BankingError.h"
#include "platform/banking/ContactStore.h"
#include "support/ScriptedBankConnection.h"
#include "support/ScriptedPinPrompter.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace platform::banking;
using testsupport::balanceSegment;
using testsupport::returnSegment;
using testsupport::ScriptedBankConnection;
using testsupport::ScriptedPinPrompter;

constexpr int kOrder = BACDialog::kOrderSegmentNumber;

class BACDialogTest : public ::testing::Test {
 protected:
  // The store lives only for this call, so the returned contact has to work after its store is
  // gone. Each call gives a fresh contact, which keeps error text from one row out of the next.
  std::shared_ptr<BACContact> contact(const std::shared_ptr<BankConnection>& connection) {
    ContactStore store(std::make_shared<ContactStoreFile>(dir.filePath(QStringLiteral("contacts.xml"))), connection, {},
                       prompter);
    auto created = store.CreateContact();
    created->SetProperty(QStringLiteral("BankCode"), QStringLiteral("37040044"));
    created->SetProperty(QStringLiteral("UserID"), QStringLiteral("kunde"));
    return created;
  }

  // BeginDialog must come before ExecuteSegment, which throws on a dialog that is merely opened.
  std::shared_ptr<BACDialog> begunDialog() {
    auto dialog = contact(bank)->OpenDialog(QStringLiteral("12345"));
    dialog->BeginDialog(1, QStringLiteral("kunde"), 0);
    return dialog;
  }

  QTemporaryDir dir;
  // googletest builds a new fixture for each test, so scripts set here do not reach other tests,
  // but they do last from one table row to the next.
  std::shared_ptr<ScriptedBankConnection> bank = std::make_shared<ScriptedBankConnection>();
  std::shared_ptr<ScriptedPinPrompter> prompter = std::make_shared<ScriptedPinPrompter>();
};

TEST_F(BACDialogTest, OpeningAsksForThePinOnlyWhenADialogCanBeHad) {
  struct Case {
    const char* name;
    std::shared_ptr<BankConnection> connection;
    // nullopt stands for a user who cancels the prompt, which differs from typing an empty PIN.
    std::optional<QString> typedPin;
    bool opened;
    QString reason;
    int pinQuestions;
  };
  const auto unavailable = std::make_shared<ScriptedBankConnection>();
  unavailable->unavailable = QStringLiteral("Kein Netz");
  // The first two rows offer a PIN yet expect no question, because a user should not type one for
  // a connection that cannot give a dialog. The last two share the working bank and differ only in
  // what the prompter returns.
  const Case cases[] = {
      {"no bank server", std::make_shared<NoBankConnection>(), QStringLiteral("1234"), false,
       NoBankConnection::kNoDialogReason, 0},
      {"unavailable", unavailable, QStringLiteral("1234"), false, QStringLiteral("Kein Netz"), 0},
      {"cancelled", bank, std::nullopt, false, QString(), 1},
      {"typed", bank, QStringLiteral("1234"), true, QString(), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    prompter->pin = c.typedPin;
    // The counter adds up over the rows, so it has to start at zero for each of them.
    prompter->asked = 0;
    const auto opening = contact(c.connection);
    const auto dialog = opening->OpenDialogUI();
    EXPECT_EQ(bool(dialog), c.opened);
    // Both a refusal and a cancel give a null dialog; the error text tells them apart, because it
    // stays empty after a cancel.
    EXPECT_EQ(opening->LastErrorText(), c.reason);
    EXPECT_EQ(prompter->asked, c.pinQuestions);
    if (dialog) {
      EXPECT_EQ(dialog->State(), BACDialog::kOpened);
    }
  }
  // With the PIN passed in, a connection without dialogs still gives null rather than an
  // exception.
  EXPECT_FALSE(contact(std::make_shared<NoBankConnection>())->OpenDialog(QStringLiteral("1234")));
  // A failure raised while opening does not turn into a null dialog; it reaches the caller as
  // EBankingError.
  bank->raiseAtOpen = QStringLiteral("Leitung tot");
  EXPECT_THROW(contact(bank)->OpenDialog(QStringLiteral("1234")), EBankingError);
}

TEST_F(BACDialogTest, TheStateFollowsBeginExecuteAndEnd) {
  // Answers are looked up by the code of the order. An entry holds the segments the bank returns,
  // the extra segments sent along with the order, and a text that, if set, is raised instead of
  // answering.
  bank->answers[QStringLiteral("HKSAL")] = {{returnSegment(QStringLiteral("HIRMG"), 0, {{"0010", "ok", ""}})}, {}, {}};
  bank->answers[QStringLiteral("HKLOS")] = {{}, {}, QStringLiteral("Verbindung verloren")};
  struct Case {
    const char* name;
    QString raiseAtBegin;
    QString refuseBegin;
    QString order;
    int stateAfterExecute;
    bool answered;
  };
  // HKXXX has no scripted answer: the response is null, but the dialog stays begun. Only a raised
  // or refused call moves it to kFailed.
  const Case cases[] = {
      {"answered", {}, {}, QStringLiteral("HKSAL"), BACDialog::kBegun, true},
      {"no answer", {}, {}, QStringLiteral("HKXXX"), BACDialog::kBegun, false},
      {"line lost in execute", {}, {}, QStringLiteral("HKLOS"), BACDialog::kFailed, false},
      {"begin refused", {}, QStringLiteral("PIN falsch"), QStringLiteral("HKSAL"), BACDialog::kFailed, false},
      {"line lost at begin", QStringLiteral("weg"), {}, QStringLiteral("HKSAL"), BACDialog::kFailed, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bank->raiseAtBegin = c.raiseAtBegin;
    bank->refuseBegin = c.refuseBegin;
    // Both records on the shared bank are cleared, since the checks below expect the calls of this
    // row alone.
    bank->endCalls = 0;
    bank->begins.clear();
    const auto dialog = contact(bank)->OpenDialog(QStringLiteral("12345"));
    ASSERT_TRUE(dialog);
    const bool beginFails = !c.raiseAtBegin.isEmpty() || !c.refuseBegin.isEmpty();
    if (beginFails) {
      try {
        dialog->BeginDialog(1, QStringLiteral("kunde"), 0);
        ADD_FAILURE() << "no exception";
      } catch (const EBankingError& error) {
        // At most one of the two texts is set in a row, so joining them gives the one expected
        // message.
        EXPECT_EQ(error.Message(), c.raiseAtBegin + c.refuseBegin);
      }
    } else {
      dialog->BeginDialog(1, QStringLiteral("kunde"), 0);
      EXPECT_EQ(dialog->State(), BACDialog::kBegun);
    }
    // The call is recorded even when it fails, which shows that the failure came from the bank and
    // not from a check before it.
    EXPECT_EQ(bank->begins, (QList<ScriptedBankConnection::BeginCall>{{1, QStringLiteral("kunde"), 0}}));
    const auto segment = std::make_shared<BACSegment>(c.order, 5);
    std::shared_ptr<BACMessage> response;
    // After a failed begin the order itself is fine, but the dialog is in kFailed and must refuse
    // it.
    if (beginFails || c.order == QLatin1String("HKLOS")) {
      EXPECT_THROW(dialog->ExecuteSegment(segment), EBankingError);
    } else {
      response = dialog->ExecuteSegment(segment);
    }
    EXPECT_EQ(bool(response), c.answered);
    EXPECT_EQ(dialog->State(), c.stateAfterExecute);
    dialog->EndDialog();
    // The second call must do nothing: a begun dialog is ended at the bank once, not twice.
    dialog->EndDialog();
    // A failed dialog sends no end to the bank, and EndDialog leaves its state at kFailed without
    // throwing.
    EXPECT_EQ(bank->endCalls, c.stateAfterExecute == BACDialog::kBegun ? 1 : 0);
    EXPECT_EQ(dialog->State(), c.stateAfterExecute == BACDialog::kBegun ? BACDialog::kEnded : BACDialog::kFailed);
  }
}

TEST_F(BACDialogTest, ExecutingNeedsABegunDialogAndAFailedEndFails) {
  const auto dialog = contact(bank)->OpenDialog(QStringLiteral("12345"));
  EXPECT_THROW(dialog->ExecuteSegment(std::make_shared<BACSegment>(QStringLiteral("HKSAL"), 5)), EBankingError);
  // The refusal has to come before anything is sent, so the bank has received no segment.
  EXPECT_TRUE(bank->received.isEmpty());
  dialog->BeginDialog(1, QStringLiteral("kunde"), 0);
  // The refused second begin must leave the dialog begun. The next step relies on that, because
  // EndDialog on a failed dialog would return quietly instead of reaching the bank.
  EXPECT_THROW(dialog->BeginDialog(1, QStringLiteral("kunde"), 0), EBankingError);
  bank->raiseAtEnd = QStringLiteral("Ende gestört");
  EXPECT_THROW(dialog->EndDialog(), EBankingError);
  EXPECT_EQ(dialog->State(), BACDialog::kFailed);
}

// Segments are sorted by the number they refer to: 0 is the whole message, kOrder the order, and
// kOrder + 1 the first extra segment sent with it.
TEST_F(BACDialogTest, TheResponseSortsTheBanksSegments) {
  const BACSegment tan(QStringLiteral("HKTAN"), 6);
  struct Case {
    const char* name;
    QList<BACSegment> sentWithOrder;
    QList<BACSegment> answer;
    QString returnSegment;      // code of the message's return segment, "-" for none
    int transactions;
    QString transactionReturn;  // "-" for none
    QStringList data;
    QStringList items;          // "sent>answer"
  };
  // In the first row, reference 0 makes HIRMG the message's return segment, the first HIRMS goes
  // to the transaction, and the two HISAL become its data; the second HIRMS is not counted as
  // data. In the third row nothing refers to the order, so there is no transaction, and both
  // answers are paired with HKTAN. Reference 9 in the last row matches nothing sent.
  const Case cases[] = {
      {"order answered",
       {},
       {returnSegment(QStringLiteral("HIRMG"), 0, {{"0010", "a", ""}}),
        returnSegment(QStringLiteral("HIRMS"), kOrder, {{"0020", "b", ""}}), balanceSegment(kOrder, "C", "1,00"),
        balanceSegment(kOrder, "D", "2,00"), returnSegment(QStringLiteral("HIRMS"), kOrder, {{"3010", "c", ""}})},
       QStringLiteral("HIRMG"), 1, QStringLiteral("HIRMS"), {"HISAL", "HISAL"}, {}},
      {"data without return segment", {}, {balanceSegment(kOrder, "C", "1,00")}, QStringLiteral("-"), 1,
       QStringLiteral("-"), {"HISAL"}, {}},
      {"extra segment answered",
       {tan},
       {returnSegment(QStringLiteral("HIRMG"), 0, {}), returnSegment(QStringLiteral("HIRMS"), kOrder + 1, {}),
        BACSegment(QStringLiteral("HITAN"), 6, 0, kOrder + 1)},
       QStringLiteral("HIRMG"), 0, QStringLiteral("-"), {}, {"HKTAN>HIRMS", "HKTAN>HITAN"}},
      {"unknown reference", {}, {returnSegment(QStringLiteral("HIRMS"), 9, {})}, QStringLiteral("-"), 0,
       QStringLiteral("-"), {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bank->answers[QStringLiteral("HKSAL")] = {c.answer, c.sentWithOrder, {}};
    const auto order = std::make_shared<BACSegment>(QStringLiteral("HKSAL"), 5);
    const auto response = begunDialog()->ExecuteSegment(order);
    ASSERT_TRUE(response);
    // ExecuteSegment numbers the caller's own segment object, and the bank's references depend on
    // that number.
    EXPECT_EQ(order->Number(), kOrder);
    EXPECT_EQ(response->ReturnSegment() ? response->ReturnSegment()->Code() : QStringLiteral("-"), c.returnSegment);
    ASSERT_EQ(response->Transactions().size(), c.transactions);
    // first() needs a non-empty list, and two rows expect no transaction.
    if (c.transactions) {
      const BACTransaction& transaction = response->Transactions().first();
      // Compares pointers: the transaction holds the very segment that was sent, not a copy.
      EXPECT_EQ(transaction.orderSegment, order);
      EXPECT_EQ(transaction.returnSegment ? transaction.returnSegment->Code() : QStringLiteral("-"), c.transactionReturn);
      if (transaction.returnSegment) {
        // Of two return segments for the order, the first is kept: its code is 0020, the later one
        // has 3010.
        EXPECT_EQ(transaction.returnSegment->GetElement(2, 1), QStringLiteral("0020"));
      }
      QStringList data;
      for (const auto& segment : transaction.dataSegments) data << segment->Code();
      EXPECT_EQ(data, c.data);
    }
    QStringList items;
    for (const auto& item : response->Items()) items << item.sent->Code() + QLatin1Char('>') + item.answer->Code();
    EXPECT_EQ(items, c.items);
    EXPECT_EQ(response->Segments().size(), c.answer.size()) << "every segment stays listed";
  }
}

}  // namespace

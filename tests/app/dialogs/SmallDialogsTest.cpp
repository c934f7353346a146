/*
 * Checks three small dialogs: the discount calculation, the list of transaction templates and the
 * selection of a print list. For modal runs, a ScopedModalRunner callback plays the user by
 * filling fields and clicking buttons, then returns the dialog's result, which RunModal passes on
 * to the test. The runner must exist before RunModal is called. Other tests load a form and
 * inspect its widgets without running it modally. The layout tests fill the dialogs with very long
 * values and check that the fields remain fully visible at small and large window sizes.
 */
#include "app/dialogs/DiscountForm.h"
#include "app/dialogs/ListSelectionDlg.h"
#include "app/dialogs/TransactionTemplatesForm.h"
#include "app/dialogs/DialogTestSupport.h"
#include "support/LayoutFit.h"
#include "ui_DiscountForm.h"
#include "ui_ListSelectionDlg.h"
#include "ui_TransactionTemplatesForm.h"

#include "common/controls/ModalRunner.h"
#include <QScreen>
#include "common/support/VantoUtils.h"

using controlstest::BeepCounter;
using controlstest::ScopedModalRunner;

namespace {

// Used for percentages as well as amounts. The parse result is dereferenced unchecked, so the text
// must be a valid number with a decimal point, unlike the German input typed into the dialogs.
Currency amount(const char* text) { return *Currency::parse(QString::fromLatin1(text)); }

TEST(DiscountCalculation, IsExactInWholeCentsWithHalvesToTheEvenCent) {
  struct Case {
    const char* amount;
    const char* percentage;
    const char* discount;
  };
  // The pair 1.5 and 2.5 cents tells the rounding rules apart: both give 2 cents when halves go to
  // the even cent, while rounding halves up would turn the second into 3.
  const Case cases[] = {
      {"33.33", "2.5", "0.83"},  // 0.83325
      {"0.10", "5", "0.00"},     // exactly half a cent: to the even 0 (a double gives 0.01)
      {"0.30", "5", "0.02"},     // 1.5 cents
      {"0.50", "5", "0.02"},     // 2.5 cents
      {"1000", "3", "30.00"},
      {"0", "10", "0.00"},
      {"999999999.99", "99.9", "998999999.99"},  // beyond 64 bits on the way
      {"-20.01", "50", "-10.00"},               // -10.005: half to the even cent
  };
  for (const Case& c : cases) {
    // Four decimals are compared, so a discount that kept a fraction of a cent would fail even if
    // it looked right at two.
    EXPECT_EQ(TDiscountForm::Discount(amount(c.amount), amount(c.percentage)).format(4),
              amount(c.discount).format(4))
        << c.amount << " × " << c.percentage << "%";
  }
}

class DiscountFormTest : public ::testing::Test {
 protected:
  // Input and output in these tests use the decimal comma, so the default locale must be set
  // before a form is created.
  void SetUp() override { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
  void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

TEST_F(DiscountFormTest, OkGivesDiscountNetAmountAndTheText) {
  TDiscountForm form;
  form.SetAmount(amount("33.33"));
  form.SetCurrency(QStringLiteral("CHF"));
  // Captured by reference, so the same runner can check a different amount when the form is opened
  // a second time.
  QString shownAmount = QStringLiteral("33,33");
  ScopedModalRunner runner([&](QDialog& dialog) {
    dialog.show();
    // Shown: the percentage is emptied and has the focus, the amount shows as currency text.
    EXPECT_EQ(form.ui().edt_skbetrag->text(), shownAmount);
    EXPECT_EQ(dialog.focusWidget(), form.ui().edt_skproz);
    controlstest::saveScreenshot(&dialog, QStringLiteral("DiscountForm"));
    form.ui().edt_skproz->setText(QStringLiteral("2,5"));
    form.ui().btn_skontook->click();
    // Clicking OK has already closed the dialog, so its result can be read here.
    return dialog.result();
  });
  // A percentage left over from before opening must not reach the result: 9% of 33.33 would be
  // 3.00, not the 0.83 expected below.
  form.ui().edt_skproz->setText(QStringLiteral("9"));
  EXPECT_EQ(controls::RunModal(form), mrOk);
  EXPECT_EQ(form.GetDiscount(), amount("0.83"));
  // The net amount is the amount less the rounded discount: 33.33 - 0.83 = 32.50.
  EXPECT_EQ(form.GetNetAmount(), amount("32.50"));
  EXPECT_EQ(form.GetDiscountText(), QStringLiteral("-2,5% DISCOUNT (0,83 CHF)"));

  // The same form is used again to show that the new amount and currency replace the old ones:
  // 2.5% of 1000 is 25.00.
  form.SetAmount(amount("1000"));
  shownAmount = QStringLiteral("1000,00");
  form.SetCurrency(QStringLiteral("EUR"));
  EXPECT_EQ(controls::RunModal(form), mrOk);
  EXPECT_EQ(form.GetDiscountText(), QStringLiteral("-2,5% DISCOUNT (25,00 EUR)"));
}

TEST_F(DiscountFormTest, OkIsRefusedWhileAmountOrPercentageIsNoNumber) {
  struct Case {
    const char* amount;
    const char* percentage;
    const char* reason;  // the message on a wrong amount; nothing: a wrong percentage beeps
  };
  // Each case has one wrong field, so the focus afterwards shows which of the two was refused.
  const Case cases[] = {
      {"100", ",", nullptr},
      {"100", "", nullptr},
      {"", "3", "Please enter an amount such as 1.234,56."},
      {"12.50", "3", "\"12.50\" is not an amount"},  // no German amount: never read as 1250
      {"1,2,3", "3", "\"1,2,3\" is not an amount"},
      {"12,505", "3", "\"12,505\" has more than 2 decimals"},  // never rounded
  };
  for (const Case& c : cases) {
    TDiscountForm form;
    BeepCounter beeps;
    platform::ScriptedPrompter prompter([](const QString& m) { ADD_FAILURE() << m.toStdString(); });
    // Without a reason no prompt is announced, so a message box in a percentage case would fail
    // the test.
    if (c.reason) prompter.expect(QString::fromUtf8(c.reason), platform::PromptButton::Ok);
    ScopedModalRunner runner([&](QDialog& dialog) {
      dialog.show();
      form.ui().edt_skbetrag->setText(QString::fromUtf8(c.amount));
      form.ui().edt_skproz->setText(QString::fromUtf8(c.percentage));
      form.ui().btn_skontook->click();
      // The two kinds of refusal exclude each other: a wrong amount explains itself in a message
      // without a beep, a wrong percentage beeps once without a message.
      EXPECT_EQ(beeps.count(), c.reason ? 0 : 1) << c.amount << " / " << c.percentage;
      EXPECT_EQ(dialog.focusWidget(), c.reason ? form.ui().edt_skbetrag : form.ui().edt_skproz);
      EXPECT_EQ(form.ui().edt_skbetrag->text(), QString::fromUtf8(c.amount)) << "the field keeps the text";
      EXPECT_TRUE(dialog.isVisible());
      // Still open: Escape answers Cancel.
      controlstest::pressKey(&dialog, Qt::Key_Escape);
      return dialog.result();
    });
    // mrCancel comes from the Escape key. Had the refused OK closed the dialog after all, the
    // result would differ.
    EXPECT_EQ(controls::RunModal(form), mrCancel) << c.amount << " / " << c.percentage;
  }
}

TEST_F(DiscountFormTest, AGroupedAmountIsTakenAsTyped) {
  TDiscountForm form;
  ScopedModalRunner runner([&](QDialog& dialog) {
    dialog.show();
    // Here the point is followed by three digits and is accepted as a group separator, whereas
    // "12.50" is refused above.
    form.ui().edt_skbetrag->setText(QStringLiteral("1.234,50"));
    form.ui().edt_skproz->setText(QStringLiteral("2"));
    form.ui().btn_skontook->click();
    return dialog.result();
  });
  EXPECT_EQ(controls::RunModal(form), mrOk);
  EXPECT_EQ(form.GetAmount(), amount("1234.50"));
  EXPECT_EQ(form.GetNetAmount(), amount("1209.81"));  // 24.69 off
}

// This button has its own answer, distinct from the mrCancel that Escape gives.
TEST_F(DiscountFormTest, AbortAnswersAbort) {
  TDiscountForm form;
  ScopedModalRunner runner([&](QDialog& dialog) {
    form.ui().btn_skontoabb->click();
    return dialog.result();
  });
  EXPECT_EQ(controls::RunModal(form), mrAbort);
}

// ---------------------------------------------------------------- templates

class TemplatesFormTest : public dialogtest::DialogTest {};

TEST_F(TemplatesFormTest, ListsTheAccountsTemplatesAndDeletingKeepsTheOrders) {
  // Four orders are added but two may be listed: the third is not a template and the fourth
  // belongs to another account.
  const int a = addOrder(traSepa, QStringLiteral("Bäcker"), 1250);
  const int b = addOrder(traSepa, QStringLiteral("Anwalt"), 99900);
  addOrder(traSepa, QStringLiteral("Kein Muster"), 100, 0, false);
  addOrder(traSepa, QStringLiteral("Anderes Konto"), 100, addAccount(QStringLiteral("Zweites")));
  // This order is never saved; it tells the form whose templates to load.
  TTransactionData workspaceOrder;
  workspaceOrder.SetAccountID(accountId);

  TTransactionTemplatesForm form;
  form.LoadData(&workspaceOrder);
  TVantoListBox* list = form.ui().dbg_vorlagen;
  ASSERT_EQ(list->count(), 2);
  EXPECT_EQ(list->currentRow(), 0);
  // The order added second comes first, so the list is sorted by name and not by ID.
  EXPECT_TRUE(list->item(0)->text().startsWith(QStringLiteral("Anwalt - TESTDEFF222 - ")));
  EXPECT_EQ(form.ui().dbl_iban->text(), FormatIBAN(ibanOfKnownBank()));
  EXPECT_EQ(form.ui().dbl_bic->text(), QStringLiteral("TESTDEFF222"));
  EXPECT_EQ(form.ui().lbl_Amount->text(), form.GetTemplate().GetFormatedAmount());
  EXPECT_EQ(form.GetTemplate().ID(), b);
  form.resize(300, 370);
  controlstest::saveScreenshot(&form, QStringLiteral("TransactionTemplatesForm"));
  // GetTemplate() follows the current row, so moving it must switch from the second order to the
  // first.
  list->setCurrentRow(1);
  EXPECT_EQ(form.GetTemplate().ID(), a);

  form.ui().btn_vorlgmarkall->click();
  EXPECT_EQ(list->selectedItems().size(), 2);
  form.ui().btn_vorlgloesch->click();
  EXPECT_EQ(list->count(), 0);
  // Deleting removes the template mark, not the record: no templates remain for the account, yet
  // both IDs are still found in the table.
  EXPECT_EQ(count(QStringLiteral("traTemplate = 1 AND traAccountID = ") + QString::number(accountId)), 0);
  EXPECT_EQ(count(QStringLiteral("traID IN (") + ids({a, b}) + QStringLiteral(")")), 2);
  // Nothing current: an empty record.
  EXPECT_FALSE(form.GetTemplate().HasID());
  // The empty record still carries the account, although it has no ID.
  EXPECT_EQ(form.GetTemplate().traAccountID, accountId);
}

TEST_F(TemplatesFormTest, ShowsTheLongestTemplateLineWholeFromItsSmallestSizeUp) {
  TTransactionData longest;
  longest.traKind = traSepa;
  longest.SetAccountID(accountId);
  longest.SetRecipientName1(QStringLiteral("STADTWERKE MUSTERSTADT WWW GMBH"));
  longest.SetIBAN(QStringLiteral("MT84MALT011000012345MTLCAST001S"));
  longest.traBIC = QStringLiteral("MALTMTMTXXX");
  // Given in cents, so this is 999,999,999.99, chosen for its width in the line.
  longest.traAmount = Currency::fromCents(99999999999);
  longest.traPurpose1 = QStringLiteral("RECHNUNG 2010-117 VOM 01.06.2010");
  longest.traTemplate = true;
  longest.Save();
  addOrder(traSepa, QStringLiteral("Bäcker"), 1250);
  TTransactionData workspaceOrder;
  workspaceOrder.SetAccountID(accountId);
  TTransactionTemplatesForm form;
  form.LoadData(&workspaceOrder);
  // The smallest size is computed from the form itself, so the check follows later layout changes.
  for (const QSize size : {layoutfit::minimumWindowSize(&form), QSize(1920, 1080)}) {
    layoutfit::expectFieldsWholeAt(&form, size,
                                   QStringLiteral("Layout-TransactionTemplates-") +
                                       (size.width() == 1920 ? QStringLiteral("Large") : QStringLiteral("Minimum")));
    // The whole line where the screen allows it (three quarters of it); the name and BIC always.
    TVantoListBox* list = form.ui().dbg_vorlagen;
    for (int row = 0; row < list->count(); ++row) {
      // Measures the text as the list displays it, which can differ from the text stored in the
      // item.
      const QString line = TVantoListBox::DisplayText(list->item(row)->text());
      // Sections 0 to 1 are the parts before the second " - ", here the recipient name and the
      // BIC. A name containing that separator would shift the split.
      const QString nameAndBic = line.section(QStringLiteral(" - "), 0, 1);
      // The viewport is measured instead of the list because the frame and a visible scroll bar
      // take away space for text.
      EXPECT_LE(list->fontMetrics().horizontalAdvance(nameAndBic), list->viewport()->width() - 2) << line.toStdString();
      if (form.screen()->availableGeometry().width() >= 1600) {
        EXPECT_LE(list->fontMetrics().horizontalAdvance(line), list->viewport()->width() - 2) << line.toStdString();
      }
    }
  }
}

TEST_F(TemplatesFormTest, UseTemplateAndCloseAnswerOkAndCancel) {
  TTransactionData workspaceOrder;
  workspaceOrder.SetAccountID(accountId);
  TTransactionTemplatesForm form;
  form.LoadData(&workspaceOrder);
  // One form serves both rounds, so the answer to the first must not stick and affect the second.
  for (auto [button, expected] : {std::pair{form.ui().btn_vorlgok, int(mrOk)}, {form.ui().btn_vorlgclose, int(mrCancel)}}) {
    // The button is copied into a capture of its own, since a structured binding cannot be
    // captured directly before C++20.
    ScopedModalRunner runner([button = button](QDialog& dialog) {
      button->click();
      return dialog.result();
    });
    EXPECT_EQ(controls::RunModal(form), expected);
  }
}

// ---------------------------------------------------------------- list selection

TEST_F(DiscountFormTest, TheDateListStartsWithTheOpenOrdersSelected) {
  TListSelectionDlg dialog;
  // The second round loads no dates into the same dialog, so it also proves that Load() clears the
  // earlier entries instead of adding to them.
  for (const QString& dates : {QStringLiteral("15.06.2010,31.12.2009"), QString()}) {
    dialog.Load(dates);
    QStringList items;
    for (int i = 0; i < dialog.ui().lsb_listdruck->count(); ++i) items << dialog.ui().lsb_listdruck->item(i)->text();
    QStringList expected{QStringLiteral("All Open Transactions")};
    // Splitting an empty string gives one empty entry, not none, so that case is left out.
    if (!dates.isEmpty()) expected << dates.split(QLatin1Char(','));
    EXPECT_EQ(items, expected);
    EXPECT_EQ(dialog.GetSelected(), QStringLiteral("All Open Transactions"));
  }
  dialog.Load(QStringLiteral("15.06.2010,31.12.2009"));
  // Row 0 is the fixed entry for open orders, so row 2 is the second date.
  dialog.ui().lsb_listdruck->setCurrentRow(2);
  EXPECT_EQ(dialog.GetSelected(), QStringLiteral("31.12.2009"));
  controlstest::saveScreenshot(&dialog, QStringLiteral("ListSelectionDlg"));
}

TEST_F(DiscountFormTest, DiscountAndListSelectionShowTheirFieldsWholeFromTheirSmallestSizeUp) {
  TDiscountForm discount;
  discount.SetAmount(amount("999999999.99"));
  discount.SetCurrency(QStringLiteral("CHF"));
  discount.show();
  // Set after show(), because opening the dialog empties the percentage field.
  discount.ui().edt_skproz->setText(QStringLiteral("99,99"));
  layoutfit::expectFieldsWholeAtBothSizes(&discount, QStringLiteral("Discount"));

  TListSelectionDlg selection;
  selection.Load(QStringLiteral("15.06.2010,31.12.2009"));
  layoutfit::expectFieldsWholeAtBothSizes(&selection, QStringLiteral("ListSelection"));
}

}  // namespace

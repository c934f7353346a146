/*
 * Drives the SEPA, EU standard and domestic entry frames through key presses and checks what the
 * fields show, which verdict they carry and what reaches the order and the database. A test
 * prepares the fixture's one order, calls show() to build a frame on it, types into widgets found
 * by object name and then calls the frame's Save(), which copies the fields into the order. Only a
 * further Save() on the order writes the database. The order outlives each frame, so whatever one
 * step leaves in it is loaded by the next show(). Questions are answered by a scripted prompter,
 * whose expectations must be queued before the action that asks.
 */
#include "app/DataMod.h"
#include "app/entry/DTAFrame.h"
#include "app/entry/DTAusFrame.h"
#include "app/entry/SepaFrame.h"
#include "app/entry/ZahloraSynMemo.h"
#include "common/controls/ControlsTestSupport.h"
#include "common/controls/VantoComboBox.h"
#include "common/controls/VantoValidationEdit.h"
#include "core/data/CountryInfo.h"
#include "core/data/TransactionTestSupport.h"
#include "core/options/GOptions.h"
#include "platform/Prompter.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDateEdit>
#include <QGuiApplication>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

using controlstest::BeepCounter;
using controlstest::pressKey;
using controlstest::typeText;
using platform::PromptButton;
using platform::ScriptedPrompter;

namespace {

// 31 characters without blanks, 38 when shown in groups of four; the longer form is what puts the
// field's limit of 34 to the test.
const QString kMalteseIban = QStringLiteral("MT84MALT011000012345MTLCAST001S");
const QString kDutchIban = QStringLiteral("NL91ABNA0417164300");

// A workspace in miniature: one order, one frame, the workspace's two handlers.
class EntryFrameTest : public ordertest::TransactionTest {
 protected:
  void SetUp() override {
    GetGlobalOptions();  // before the database options of the fixture replace its own
    TransactionTest::SetUp();
    // Ties the order to the fixture's account; tests switch that account's settings through
    // order.GetAccount() before they show a frame.
    order.SetAccountID(accountId);
  }
  void TearDown() override {
    // The frame holds a pointer to the order and its handlers capture the fixture, so it has to go
    // before the base class tears down what lies beneath them.
    frame.reset();
    TransactionTest::TearDown();
  }

  // Builds a frame of the given type in place of the last one and brings it to the point where it
  // takes keys. It resets neither the order nor the two counters, so a test that shows several
  // frames has to clear what it doesn't want carried over.
  template <class Frame>
  Frame& show() {
    frame = std::make_unique<Frame>();
    // Counts each reported change and marks the order, which lets tests tell an untouched order by
    // both changes and Modified().
    frame->OnDataChanged = [this](QObject*) {
      ++changes;
      order.SetModified(true);
    };
    // The frame is saved first because that fills the order; saving the order first would write
    // its old values. Template tests can therefore read the result back from the database right
    // after the choice.
    frame->OnTransactionReplaced = [this](QObject*) {
      ++replaced;
      frame->Save();
      order.Save();
    };
    // Both handlers are in place before Load(), so a change that loading itself reports would be
    // counted too.
    frame->Load(&order);
    frame->show();
    frame->activateWindow();
    // Keyboard focus only takes effect in an active window; without the wait, setFocus() and
    // hasFocus() in the tests would depend on timing.
    EXPECT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    return static_cast<Frame&>(*frame);
  }

  // Looks a widget up by object name and by type, so the right name with the wrong W counts as
  // missing as well. The failure is not fatal and null is returned, so the name passed in has to
  // exist in the frame that is showing.
  template <class W = QWidget>
  W* get(const char* name) {
    W* widget = frame->findChild<W*>(QString::fromLatin1(name));
    EXPECT_TRUE(widget) << name;
    return widget;
  }
  TVantoValidationEdit* vedit(const char* name) { return get<TVantoValidationEdit>(name); }
  // A validating edit is a wrapper around the real line edit, so focus and keys must go to its
  // inner Edit(); other widgets take them directly.
  QWidget* input(const char* name) {
    auto* w = get(name);
    if (auto* v = qobject_cast<TVantoValidationEdit*>(w)) return v->Edit();
    return w;
  }
  // Types the text; a line break is the Enter key.
  void type(const char* name, const QString& text) {
    // Nothing is cleared first: the keys go to where the cursor stands, so X typed into a field
    // holding ALT gives ALTX. Tests that want to replace a loaded value call SelectAll()
    // beforehand.
    QWidget* w = input(name);
    w->setFocus();
    // Enter is pressed between lines only: "a\nb" gives a, Enter, b, while a text without a break
    // is a single line and an empty text presses no key.
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
      if (i > 0) pressKey(w, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
      typeText(w, lines[i]);
    }
  }

  // Reads the order into a fresh object, so the result shows what was written and not what the
  // fixture's order holds in memory.
  QStringList storedFields(int id) {
    TTransactionData stored;
    stored.Load(id);
    QStringList fields;
    stored.GetFieldAssignments(fields);
    return fields;
  }
  QStringList fieldsOf(TTransactionData& data) {
    QStringList fields;
    data.GetFieldAssignments(fields);
    return fields;
  }

  // The user opens the template list and picks the entry that begins with pRecipient.
  void chooseTemplate(const QString& pRecipient) {
    // Goes through the steps of a user's choice. setCurrentIndex() alone does not emit
    // activated(), which Qt reserves for user action, so the signal is sent by hand at the end.
    auto* combo = get<TVantoComboBox>("cmb_nameausvorlage");
    combo->showPopup();
    combo->hidePopup();
    const int index = combo->findText(pRecipient, Qt::MatchStartsWith);
    // The assertion leaves this helper only; the calling test runs on and fails at its own checks.
    ASSERT_GE(index, 0) << pRecipient.toStdString();
    combo->setCurrentIndex(index);
    emit combo->activated(index);
  }

  TDataMod dataMod;
  BeepCounter beeps;
  // A message the prompter passes to this callback becomes a test failure.
  ScriptedPrompter prompter{[](const QString& m) { ADD_FAILURE() << m.toStdString(); }};
  TTransactionData order;
  // Declared after the order it points to, so that it is destroyed before it even without
  // TearDown().
  std::unique_ptr<TBaseTransactionFrame> frame;
  // Runs on across show() calls, so tests either reset it or compare it with an earlier value.
  int changes = 0;
  int replaced = 0;
};

// ---- what may be typed, and the checks as the user types

TEST_F(EntryFrameTest, NameFieldsTakeTheirFormatsCharacters) {
  struct Case {
    const char* typed;
    QString sepa, euStd, domestic;
  };
  // The EU standard and SEPA files write "&" as "+": it is shown and stored so.
  for (const Case& c : {Case{"ä", "AE", "AE", "Ä"}, Case{"&", "+", "+", "&"}, Case{"?", "?", "", ""},
                        Case{"ß", "SS", "SS", "ß"}}) {
    // No frame is saved in this loop, so the order's name stays empty and each new frame starts
    // with an empty field.
    show<TSepaTransactionFrame>();
    type("edt_empName", c.typed);
    EXPECT_EQ(get<TVantoEdit>("edt_empName")->text(), c.sepa) << c.typed;
    show<TDtAusZv>();
    type("edt_empName", c.typed);
    EXPECT_EQ(get<TVantoEdit>("edt_empName")->text(), c.euStd) << c.typed;
    show<TDTAOrder>();
    type("edt_empname", c.typed);
    EXPECT_EQ(get<TVantoEdit>("edt_empname")->text(), c.domestic) << c.typed;
  }
}

TEST_F(EntryFrameTest, DutchIbanTypedPastedAndLoaded) {
  // Both frames with an IBAN field must behave alike, so the same three ways in are run on each.
  for (int kind = 0; kind < 2; ++kind) {
    auto showFrame = [&] {
      if (kind == 0) show<TSepaTransactionFrame>();
      else show<TDtAusZv>();
    };
    showFrame();
    type("edt_empIBAN", "nl91 abna 0417 1643 00");
    EXPECT_EQ(vedit("edt_empIBAN")->Text(), "NL91 ABNA 0417 1643 00");
    EXPECT_EQ(vedit("edt_empIBAN")->CurrentState(), 1);

    showFrame();
    // The leading blank stands for a careless copy; it must neither shift the groups of four nor
    // use up room in the field.
    QGuiApplication::clipboard()->setText(" NL91ABNA0417164300");
    input("edt_empIBAN")->setFocus();
    pressKey(input("edt_empIBAN"), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(vedit("edt_empIBAN")->Text(), "NL91 ABNA 0417 1643 00");
    EXPECT_EQ(vedit("edt_empIBAN")->CurrentState(), 1);

    order.SetIBAN(kDutchIban);
    showFrame();
    EXPECT_EQ(vedit("edt_empIBAN")->Text(), "NL91 ABNA 0417 1643 00");
    frame->Save();
    // The blanks belong to the display only: the order gets back the 18 characters it was given.
    EXPECT_EQ(order.traIBAN, kDutchIban);
    // Empties the order again, since otherwise the second frame would load this IBAN and the typed
    // one would be added to it.
    order.SetIBAN(QString());
  }
}

TEST_F(EntryFrameTest, IbanHintsNameTheCountryWhileTyping) {
  show<TSepaTransactionFrame>();
  type("edt_empIBAN", "DE123");
  // Five characters of 22 are incomplete (2), not wrong (4), as the user may still be typing.
  EXPECT_EQ(vedit("edt_empIBAN")->CurrentState(), 2);
  EXPECT_EQ(vedit("edt_empIBAN")->ImageHint(), "The IBAN of Deutschland has a length of 22 characters");
  // A Maltese IBAN is longer than 34 characters in groups of four; only its
  // characters count towards the limit.
  show<TSepaTransactionFrame>();
  type("edt_empIBAN", kMalteseIban);
  EXPECT_EQ(vedit("edt_empIBAN")->Text(), "MT84 MALT 0110 0001 2345 MTLC AST0 01S");
  EXPECT_EQ(vedit("edt_empIBAN")->CurrentState(), 1);
  EXPECT_EQ(beeps.count(), 0);
  // The field holds 31 characters that count, so 1, 2 and 3 bring it to 34 and the 4 is refused
  // with the single beep.
  type("edt_empIBAN", "1234");
  // Once the IBAN is too long for its country the text is no longer regrouped: 01S123 stays in one
  // piece.
  EXPECT_EQ(vedit("edt_empIBAN")->Text(), "MT84 MALT 0110 0001 2345 MTLC AST0 01S123");
  EXPECT_EQ(beeps.count(), 1);
  EXPECT_EQ(vedit("edt_empIBAN")->CurrentState(), 4);
  EXPECT_EQ(vedit("edt_empIBAN")->ImageHint(), "The length of a IBAN from Malta is 31 characters");
}

TEST_F(EntryFrameTest, AmountsInGermanNotation) {
  struct Case {
    bool currencyChange;
    QString typed;
    int state;
    Currency saved;
  };
  // The first two rows differ only in the account setting, which lifts the EU standard's limit of
  // 50,000. Being over the limit makes the field invalid but the amount is still saved; 12.50
  // cannot be read as a German amount and leaves the order at 0.
  for (const Case& c : {Case{false, "50000,01", 4, Currency::fromCents(5000001)},
                        Case{true, "50000,01", 1, Currency::fromCents(5000001)},
                        Case{false, "12.50", 4, Currency()}, Case{false, "", 4, Currency()},
                        Case{false, "12,5", 1, Currency::fromCents(1250)}}) {
    order.GetAccount().SetAllowCurrencyChange(c.currencyChange);
    // A refused text leaves the order's amount alone, so an amount from the row before would show
    // up in this row's check.
    order.traAmount = Currency();
    show<TDtAusZv>();
    // Load() has filled the field with the order's amount; the selection makes the first key
    // replace it. The row with the empty text types nothing and so checks what was loaded for 0.
    vedit("edt_betrag")->SelectAll();
    type("edt_betrag", c.typed);
    EXPECT_EQ(vedit("edt_betrag")->CurrentState(), c.state) << c.typed.toStdString();
    frame->Save();
    EXPECT_EQ(order.traAmount, c.saved) << c.typed.toStdString();
  }
  order.traAmount = Currency();
  show<TSepaTransactionFrame>();
  vedit("edt_betrag")->SelectAll();
  type("edt_betrag", "12.50");
  EXPECT_EQ(vedit("edt_betrag")->CurrentState(), 4);
  EXPECT_EQ(vedit("edt_betrag")->ImageHint(),
            QStringLiteral("\"12.50\" is not an amount. Please enter an amount such as 1.234,56."));
  frame->Save();
  EXPECT_TRUE(order.traAmount.isZero());
}

// The same texts typed in a German and in the C locale, into every frame: an
// amount is stored as typed, anything else is refused with its reason, the
// field keeps the text and the order keeps its amount.
TEST_F(EntryFrameTest, TypedAmountsMeanWhatWasTypedInEachLocale) {
  struct Case {
    const char* locale;
    QString typed;
    std::optional<std::int64_t> cents;  // nothing: refused
    int state;
    QString reason;
  };
  const QString notAnAmount = QStringLiteral("is not an amount");
  const QString decimals = QStringLiteral("has more than 2 decimals");
  // The same text can swap its meaning between the locales. "1.234" is 1234 in German but has
  // three decimals in C, and "12,505" has three decimals in German but is 12505, or 1250500 cents,
  // in C, where the comma groups digits.
  const Case cases[] = {
      {"de_DE", "1.234,56", 123456, 1, {}},
      {"de_DE", "1.234", 123400, 1, {}},
      {"de_DE", "12.50", {}, 4, notAnAmount},
      {"de_DE", "12,505", {}, 4, decimals},
      {"de_DE", "1.2.3", {}, 4, notAnAmount},
      {"de_DE", "0,00", 0, 4, {}},  // an amount, below the minimum: stored and shown invalid
      {"de_DE", "999.999.999,99", 99999999999, 1, {}},
      {"C", "1.234,56", {}, 4, notAnAmount},
      {"C", "1.234", {}, 4, decimals},
      {"C", "12.50", 1250, 1, {}},
      {"C", "12,505", 1250500, 1, {}},
      {"C", "0,00", {}, 4, notAnAmount},
      {"C", "999.999.999,99", {}, 4, notAnAmount},
  };
  // Lifts the 50,000 limit of the EU standard frame, so that one expected state per row holds for
  // all three frames.
  order.GetAccount().SetAllowCurrencyChange(true);
  // An amount that no row types, so that an untouched order can be told from one that was set to 0
  // or to a rounded value.
  const Currency before = Currency::fromUnits(77);
  for (const Case& c : cases) {
    // Set before show(), so that the frame is both built and loaded under the locale of the row.
    QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
    for (int kind = 0; kind < 3; ++kind) {
      SCOPED_TRACE(std::string(c.locale) + " \"" + c.typed.toStdString() + "\" in frame " + std::to_string(kind));
      order.traAmount = before;
      order.SetModified(false);
      if (kind == 0) show<TSepaTransactionFrame>();
      else if (kind == 1) show<TDtAusZv>();
      else show<TDTAOrder>();
      vedit("edt_betrag")->SelectAll();
      type("edt_betrag", c.typed);
      // Every character must have got into the field, even in a text that is refused later;
      // otherwise the checks below would judge a different text.
      ASSERT_EQ(vedit("edt_betrag")->Text(), c.typed);
      EXPECT_EQ(vedit("edt_betrag")->CurrentState(), c.state);
      // Asks whether an amount is expected, not whether it differs from 0: the German "0,00" row
      // holds 0 cents and takes this branch, although its state is 4.
      if (c.cents) {
        EXPECT_TRUE(frame->AcceptTypedAmount());
        frame->Save();
        EXPECT_EQ(order.traAmount, Currency::fromCents(*c.cents));
        continue;
      }
      const QString reason = QLatin1Char('"') + c.typed + QStringLiteral("\" ") + c.reason;
      EXPECT_TRUE(vedit("edt_betrag")->ImageHint().startsWith(reason)) << vedit("edt_betrag")->ImageHint().toStdString();
      get("chk_vorlage")->setFocus();
      // Queued before the call because AcceptTypedAmount() asks at once; pending() falling to 0
      // afterwards proves that the message was really shown.
      prompter.expect(reason, PromptButton::Ok);
      EXPECT_FALSE(frame->AcceptTypedAmount());
      EXPECT_EQ(prompter.pending(), 0);
      EXPECT_EQ(vedit("edt_betrag")->Text(), c.typed) << "the field keeps the text";
      // The focus was moved to the template check box before the call, so finding it here shows
      // that the refusal brought the user back to the amount.
      EXPECT_TRUE(input("edt_betrag")->hasFocus());
      frame->Save();
      EXPECT_EQ(order.traAmount, before) << "never 0, never rounded";
    }
  }
  // Letters never reach the field: each one is refused as it is typed.
  for (const char* locale : {"de_DE", "C"}) {
    QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
    show<TSepaTransactionFrame>();
    vedit("edt_betrag")->SelectAll();
    // The counter runs on over both locales, so only the difference belongs to this one.
    const int beepsBefore = beeps.count();
    type("edt_betrag", "abc");
    EXPECT_EQ(beeps.count() - beepsBefore, 3) << locale;
  }
}

TEST_F(EntryFrameTest, DomesticKindColoursAndCaptions) {
  show<TDTAOrder>();
  auto* kind = get<QComboBox>("lab_h1_cb");
  // Reads the palette anew on each call, because the colour changes with the kind chosen in the
  // list.
  auto colour = [&] { return get("ShapeBetrag")->palette().color(QPalette::Window); };
  EXPECT_EQ(colour(), QColor(255, 255, 128));
  kind->setFocus();
  // Typing a letter in a closed combo box selects the entry that starts with it, just as a user at
  // the keyboard would do it.
  typeText(kind, "d");  // "debit order from"
  EXPECT_EQ(kind->currentIndex(), 1);
  EXPECT_EQ(colour(), QColor(255, 198, 198));
  EXPECT_EQ(get<QLabel>("lab_empname")->text(), " Payer: Name, Forename ");
  EXPECT_EQ(get<QLabel>("lab_gebname")->text(), "Receiving Party");
  EXPECT_EQ(get("Label4")->palette().color(QPalette::Window), QColor(255, 198, 198));
  // One key press is one reported change, even though the colours and several captions change
  // along with it.
  EXPECT_EQ(changes, 1);
  frame->Save();
  EXPECT_EQ(order.traExtendedType, "05000");
  pressKey(kind, Qt::Key_Up);  // "transfer order to"
  EXPECT_EQ(kind->currentIndex(), 0);
  EXPECT_EQ(colour(), QColor(255, 255, 128));
  EXPECT_EQ(get<QLabel>("lab_empname")->text(), " Recipient: Name, Forename ");
  EXPECT_EQ(get<QLabel>("lab_gebname")->text(), "Instructing Party");
}

TEST_F(EntryFrameTest, DomesticBankCodeNamesTheBank) {
  struct Case {
    QString typed;
    QString bank;
    int state;
  };
  // Seven digits are an error, but a code of full length that no bank is known for stays valid:
  // only the label says that the bank is unknown.
  for (const Case& c : {Case{"2222222", "Invalid Bank number", 4}, Case{"22222222", "Zweite Testbank", 1},
                        Case{"99999999", "Unknown Bank number", 1}}) {
    show<TDTAOrder>();
    type("edt_empblz", c.typed);
    EXPECT_EQ(get<QLabel>("lab_inst")->text(), c.bank) << c.typed.toStdString();
    EXPECT_EQ(vedit("edt_empblz")->CurrentState(), c.state) << c.typed.toStdString();
  }
  show<TDTAOrder>();
  // A digit typed and deleted again leaves the field empty by the user's hand, which is when the
  // hint asks for the bank code.
  type("edt_empblz", "1");
  input("edt_empblz")->setFocus();
  pressKey(input("edt_empblz"), Qt::Key_Backspace);
  EXPECT_EQ(vedit("edt_empblz")->ImageHint(), kTextBankNoRequired);
}

TEST_F(EntryFrameTest, LeavingTheMemoWrapsLongLinesAndLeavesAnUnchangedTextAlone) {
  show<TDTAOrder>();
  auto* memo = get<TZahloraSynMemo>("PurposesMemo");
  memo->setFocus();
  // Pasted text may leave a last line longer than the width until the memo is left.
  QGuiApplication::clipboard()->setText(QString(60, u'A') + "  ");
  // The paste gives only two lines: 27 letters and a second line with all the rest.
  pressKey(memo, Qt::Key_V, Qt::ControlModifier);
  ASSERT_EQ(memo->Lines().size(), 2);
  get("edt_empname")->setFocus();
  // 60 letters come out as 27, 27 and 6, and the two blanks pasted at the end are gone.
  EXPECT_EQ(memo->Lines(), QStringList({QString(27, u'A'), QString(27, u'A'), QString(6, u'A')}));

  order.SetModified(false);
  // The paste and the first wrapping have been counted already, so the second visit is measured
  // against this value.
  const int before = changes;
  memo->setFocus();
  get("edt_empname")->setFocus();
  EXPECT_EQ(changes, before);
  EXPECT_FALSE(order.Modified());

  // Three letters are left over after 27. The next line shows that blanks at the end of each line
  // are dropped, not only those at the end of the text.
  EXPECT_EQ(WrapPurposeLines(QString(30, u'X'), 27), QString(27, u'X') + "\r\nXXX");
  EXPECT_EQ(WrapPurposeLines("AB  \r\nC ", 27), "AB\r\nC");
  EXPECT_EQ(WrapPurposeLines("", 27), "");
}

// The memo carries what runs past a line over to the next: four full lines
// are the 140 characters a SEPA file takes. A stored purpose that grows past
// them once its umlauts are written out says so when it is loaded.
TEST_F(EntryFrameTest, SepaPurposeOfFourFullLinesFitsAndOneTooLongOnceWrittenOutSaysSo) {
  show<TSepaTransactionFrame>();
  auto* warning = get<QLabel>("lab_purposeTooLong");
  auto* memo = get<TZahloraSynMemo>("PurposesMemo");
  EXPECT_TRUE(warning->isHidden());
  QString typed;
  while (typed.size() < 140) typed += QStringLiteral("Abschlag 17/4 Kd. 0815, ");
  // 140 characters are four lines of 35, typed without a single Enter, so the memo has to do all
  // the breaking itself.
  typed.truncate(140);
  type("PurposesMemo", typed);
  EXPECT_EQ(memo->Lines().size(), 4);
  EXPECT_TRUE(warning->isHidden());
  frame->Save();
  // The lines are joined again without anything between them, so the purpose equals the typed text
  // in capitals.
  EXPECT_EQ(order.GetSepaPurpose(), typed.toUpper());
  EXPECT_FALSE(order.ValidateData().contains(QStringLiteral("reason for payment")));

  TTransactionData stored;
  stored.traKind = traSepa;
  // Each line has 33 characters, which with three breaks makes 135 and seems to fit. Written out,
  // its six umlauts and ß take one more each: 39 per line, and 4 * 39 + 3 = 159, the number the
  // warning names.
  stored.SetFormatedPurposes(QStringList(4, QStringLiteral("Ärger über Öl, Übel und Maß: März")).join(u"\r\n"),
                             QStringLiteral("\r\n"));
  frame->Load(&stored);
  EXPECT_FALSE(warning->isHidden());
  EXPECT_EQ(warning->text(), kTextPurposeTooLongSpelledOut.arg(4 * 39 + 3));
  // From the first change on the warning speaks of what the memo holds.
  memo->setFocus();
  pressKey(memo, Qt::Key_End, Qt::ControlModifier);
  pressKey(memo, Qt::Key_Backspace);
  EXPECT_TRUE(warning->isHidden());
  // Loads a short purpose into the same frame; the warning must follow the newly loaded text and
  // stay hidden.
  stored.SetFormatedPurposes(QStringLiteral("Rechnung"), QStringLiteral("\r\n"));
  frame->Load(&stored);
  EXPECT_TRUE(warning->isHidden());
}

// ---- orders in and out

TEST_F(EntryFrameTest, LoadThenSaveChangesNoFieldAndMarksNothing) {
  const QDateTime in2031(QDate(2031, 3, 4), QTime(0, 0));
  // Stores an order whose fields are filled to their width or hold unusual values, and returns its
  // ID, so that the test starts from a database record like any saved order.
  auto stored = [&](TTransactionType kind) {
    TTransactionData o;
    o.traKind = kind;
    o.SetAccountID(accountId);
    o.SetRecipientName1(QString(kind == traDTA ? 27 : 35, u'N'));
    o.traAmount = Currency::fromRaw(12345678);
    o.traTransactionDate = in2031;
    o.traTemplate = false;
    if (kind == traDTA) {
      o.SetExtendedType(xtraDebit);
      o.SetAccountNo(QStringLiteral("1234567890"));
      o.SetBankNo(QStringLiteral("22222222"));
      QStringList lines;
      for (int i = 1; i <= 14; ++i) lines << QStringLiteral("ZEILE %1 ").arg(i) + QString(18, u'Z');
      o.SetFormatedPurposes(lines.join("\r\n"), "\r\n");
    } else {
      o.SetIBAN(kMalteseIban);
      o.traBIC = QStringLiteral("MALTMTMTXXX");
      o.SetFormatedPurposes("RECHNUNG 4711\r\n" + QString(35, u'P'), "\r\n");
    }
    if (kind == traEuStd) {
      // Plus signs are what this frame itself writes for "&", so a stored name made of them must
      // come back unchanged.
      o.SetRecipientName1(QString(35, u'+'));
      o.traRecipientName2 = QStringLiteral("ZUSATZ");
      o.traAddress1 = QStringLiteral("HAUPTSTRASSE 1");
      o.traAddress2 = QStringLiteral("VALLETTA");
      o.SetCountryCode(TCountryData::GetCountryIdByCode(QStringLiteral("MT")));
      o.traCurrency = QStringLiteral("XYZ");  // not among the listed currencies
    }
    o.Save();
    return o.ID();
  };
  auto check = [&](TTransactionType kind, auto showFrame) {
    const int id = stored(kind);
    order.Load(id);
    // Taken before the frame sees the order, so that whatever Load() or Save() alters shows up in
    // the comparison at the end.
    const QStringList before = fieldsOf(order);
    // Reset before the frame is shown, so that changes reported during loading count against the
    // test.
    changes = 0;
    showFrame();
    // Passing through the purpose memo changes nothing either.
    get("PurposesMemo")->setFocus();
    get("chk_vorlage")->setFocus();
    EXPECT_EQ(changes, 0) << kind;
    EXPECT_FALSE(order.Modified()) << kind;
    frame->Save();
    EXPECT_EQ(fieldsOf(order), before) << kind;
  };
  check(traEuStd, [&] { show<TDtAusZv>(); });
  check(traSepa, [&] { show<TSepaTransactionFrame>(); });
  check(traDTA, [&] { show<TDTAOrder>(); });
  // The domestic check ran last, so this is its memo, and it still has all 14 lines.
  EXPECT_EQ(get<TZahloraSynMemo>("PurposesMemo")->Lines().size(), 14);
}

TEST_F(EntryFrameTest, SavingWithoutCountryOrCurrencyKeepsTheOrders) {
  order.SetCountryCode(TCountryData::GetCountryIdByCode(QStringLiteral("AT")));
  order.traCurrency = QStringLiteral("EUR");
  show<TDtAusZv>();
  // Index -1 means that no entry is selected; saving must then leave the order's value alone
  // instead of writing an empty one.
  get<QComboBox>("edt_empland")->setCurrentIndex(-1);
  get<QComboBox>("cmb_buchungswaehrung")->setCurrentIndex(-1);
  frame->Save();
  EXPECT_EQ(order.traCountryCode, TCountryData::GetCountryIdByCode(QStringLiteral("AT")));
  EXPECT_EQ(order.traCurrency, "EUR");
}

// An EU standard order's country is the recipient's: until the user chooses
// one it is the IBAN's (a new order's first list entry is only a default); a
// chosen country that differs from the IBAN's stays.
TEST_F(EntryFrameTest, TheCountryFollowsTheIbanUntilTheUserChoosesOne) {
  const QString swiss = QStringLiteral("CH9300762011623852957");
  const QString austrian = QStringLiteral("AT611904300234573201");
  const auto id = [](const char* code) { return TCountryData::GetCountryIdByCode(QLatin1String(code)); };
  // The third and fourth rows type the same new IBAN over the same old one. France differs from
  // the old Swiss IBAN and so counts as chosen and stays; Switzerland matches it and so moves on
  // to Austria.
  const struct {
    const char* what;
    int storedCountry;  // 0: a new order
    QString storedIban;
    const char* chosen;  // typed into the country list, or nullptr
    QString typedIban;
    int expected;
  } cases[] = {
      {"a new order", 0, {}, nullptr, swiss, id("CH")},
      {"a new order, the country chosen first", 0, {}, "Frankreich", swiss, id("FR")},
      {"a stored order whose country was chosen", id("FR"), swiss, nullptr, austrian, id("FR")},
      {"a stored order of the IBAN's country", id("CH"), swiss, nullptr, austrian, id("AT")},
      {"a stored order without an IBAN", 1, {}, nullptr, swiss, id("CH")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    order.New(false);
    // Set again for each row, because New() starts the order afresh.
    order.SetAccountID(accountId);
    if (c.storedCountry != 0) {
      order.traKind = traEuStd;
      order.SetRecipientName1(QStringLiteral("EMPFAENGER"));
      order.SetCountryCode(c.storedCountry);
      order.SetIBAN(c.storedIban);
      order.Save();
    }
    show<TDtAusZv>();
    auto* country = get<QComboBox>("edt_empland");
    if (c.chosen) {
      country->setFocus();
      typeText(country, QLatin1String(c.chosen));
    }
    // Without the selection the new IBAN would be added to a stored one.
    vedit("edt_empIBAN")->SelectAll();
    type("edt_empIBAN", c.typedIban);
    TCountryData expected;
    expected.Load(c.expected);
    EXPECT_EQ(country->currentText(), expected.CountryName());
    frame->Save();
    EXPECT_EQ(order.traCountryCode, c.expected);
  }
}

TEST_F(EntryFrameTest, TypedOrdersAreStoredAsTyped) {
  // The 60000,5 typed below lies above the limit that holds without this setting.
  order.GetAccount().SetAllowCurrencyChange(true);
  order.GetAccount().Save();
  // Fills the fields that the frames share. A fixed date and a cleared template box give each
  // stored row known values.
  auto typeCommon = [&](const QString& amount) {
    vedit("edt_betrag")->SelectAll();
    type("edt_betrag", amount);
    type("PurposesMemo", "Rechnung 17");
    get<QDateEdit>("dtp_termin")->setDate(QDate(2010, 7, 1));
    get<QCheckBox>("chk_vorlage")->setChecked(false);
  };
  // Copies the fields into the order, writes it and reads its ID before New() clears the way for
  // the next frame's order.
  auto saveNew = [&]() {
    frame->Save();
    order.Save();
    const int id = order.ID();
    order.New(false);
    order.SetAccountID(accountId);
    return id;
  };

  show<TDtAusZv>();
  type("edt_empName", "Müller & Söhne");
  type("edt_emport", "Valletta");
  auto* country = get<QComboBox>("edt_empland");
  country->setFocus();
  typeText(country, "Malta");
  type("edt_empIBAN", kMalteseIban);
  type("edt_empBIC", "maltmtmt");
  auto* currency = get<QComboBox>("cmb_buchungswaehrung");
  currency->setCurrentIndex(currency->findText("CHF"));
  // Qt emits activated() for a user's choice only, so a choice made by code has to announce
  // itself.
  emit currency->activated(currency->currentIndex());
  typeCommon("60000,5");
  const int euStd = saveNew();

  show<TSepaTransactionFrame>();
  type("edt_empName", "Jan de Vries");
  type("edt_empIBAN", kDutchIban);
  type("edt_empBIC", "ABNANL2A");
  typeCommon("99,99");
  const int sepa = saveNew();

  show<TDTAOrder>();
  get("lab_h1_cb")->setFocus();
  typeText(get("lab_h1_cb"), "d");
  type("edt_empname", "Straßenbau GmbH");
  type("edt_empkto", "12345");
  type("edt_empblz", "22222222");
  typeCommon("1,5");
  const int domestic = saveNew();

  // Rounding, trimming and cutting the date to ten characters take out how the database keeps the
  // values, leaving what was typed. The loop in row() reads 13 fields and must be kept in step
  // with this list.
  const QString columns = QStringLiteral(
      "traKind, traExtendedType, traRecipientName1, traAddress2, traIBAN, traBIC, traCurrency, "
      "round(traAmount, 4), rtrim(traPurpose1), rtrim(traPurpose2), substr(traTransactionDate, 1, 10), traTemplate, traOpenProcess");
  auto row = [&](int id) {
    TVantoDataSet set(db);
    set.SetSQLText(QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM Transactions WHERE traID = ") +
                   QString::number(id));
    set.Open();
    QStringList values;
    for (int i = 0; i < 13; ++i) values << set.Fields(i).AsString();
    return values.join(" | ").toStdString();
  };
  const QString malta = QString::number(TCountryData::GetCountryIdByCode(QStringLiteral("MT")));
  // The name is spelled out, the town is stored in traAddress2 and the BIC typed in small letters
  // comes back in capitals.
  EXPECT_EQ(row(euStd), ("1 | 51000 | MUELLER + SOEHNE | VALLETTA | " + kMalteseIban +
                         " | MALTMTMT | CHF | 60000.5 | RECHNUNG 17 |  | 2010-07-01 | 0 | 1")
                            .toStdString());
  EXPECT_EQ(row(sepa), ("2 | 51000 | JAN DE VRIES |  | " + kDutchIban +
                        " | ABNANL2A | EUR | 99.99 | RECHNUNG 17 |  | 2010-07-01 | 0 | 1")
                           .toStdString());
  // A domestic order keeps its account number inside a generated IBAN with a bank code of zeros,
  // and the real bank code behind three slashes in the BIC column.
  EXPECT_EQ(row(domestic), ("3 | 05000 | STRAßENBAU GMBH |  | " + GenerateIBAN("DE", "00000000", "12345", QString()) +
                            " | ///22222222 | EUR | 1.5 | RECHNUNG 17 |  | 2010-07-01 | 0 | 1")
                               .toStdString());
  TTransactionData stored;
  stored.Load(euStd);
  EXPECT_EQ(stored.traCountryCode, malta.toInt());
}

// ---- pictures for a person to look at

TEST_F(EntryFrameTest, Screenshots) {
  auto picture = [&](const QString& name) {
    // Gives the frame its preferred size but at least 660 pixels in width, so that narrow frames
    // are pictured at the same width.
    frame->resize(frame->sizeHint().expandedTo(QSize(660, 0)));
    controlstest::saveScreenshot(frame.get(), name);
  };
  order.GetAccount().SetClientName1(QStringLiteral("MUSTERFIRMA GMBH"));
  order.GetAccount().SetAccountNo(QStringLiteral("1234567890"));
  order.GetAccount().SetBankNo(QStringLiteral("22222222"));
  order.traCurrency = QStringLiteral("EUR");
  order.SetCountryCode(TCountryData::GetCountryIdByCode(QStringLiteral("MT")));
  show<TDtAusZv>();
  type("edt_empName", "Müller & Söhne Ltd");
  type("edt_empstrasse", "Triq il-Kbira 12");
  type("edt_emport", "Valletta");
  type("edt_empIBAN", kMalteseIban);
  type("edt_empBIC", "MALTMTMT");
  vedit("edt_betrag")->SelectAll();
  type("edt_betrag", "1250,5");
  type("PurposesMemo", "Rechnung 2010-117\nKundennummer 4711");
  picture("EntryFrame-EuStandard");

  show<TSepaTransactionFrame>();
  type("edt_empName", "Jan de Vries");
  type("edt_empIBAN", kDutchIban);
  type("edt_empBIC", "ABNANL2A");
  vedit("edt_betrag")->SelectAll();
  type("edt_betrag", "99,99");
  type("PurposesMemo", "Abo Juni (Kd. 17/4)");
  picture("EntryFrame-Sepa");

  show<TDTAOrder>();
  type("edt_empname", "Straßenbau GmbH");
  type("edt_empkto", "12345");
  type("edt_empblz", "22222222");
  vedit("edt_betrag")->SelectAll();
  type("edt_betrag", "1,5");
  type("PurposesMemo", "Miete Juli");
  picture("EntryFrame-Domestic-Credit");
  get("lab_h1_cb")->setFocus();
  // Switches the frame that was just pictured, so both pictures show the same entries and differ
  // only by kind.
  typeText(get("lab_h1_cb"), "d");
  picture("EntryFrame-Domestic-Debit");

  // The checks' states in a frame: no verdict, valid, incomplete, error.
  show<TDtAusZv>();
  type("edt_emport", "Valletta");
  type("edt_empIBAN", "QQ12");
  type("edt_empBIC", "DEUT");
  vedit("edt_betrag")->SelectAll();
  type("edt_betrag", "12.50");
  // No country with IBANs is found for QQ, so there is nothing to judge by and the field shows no
  // verdict at all.
  EXPECT_EQ(vedit("edt_empIBAN")->CurrentState(), 0);
  EXPECT_EQ(vedit("edt_emport")->CurrentState(), 1);
  EXPECT_EQ(vedit("edt_empBIC")->CurrentState(), 2);
  EXPECT_EQ(vedit("edt_betrag")->CurrentState(), 4);
  picture("EntryFrame-ValidationStates");

  // Every icon of the list, neutral included.
  QWidget strip;
  auto* rows = new QVBoxLayout(&strip);
  // Runs up to and including 4; the frame above was checked for 0, 1, 2 and 4, so the icon of
  // state 3 is pictured here.
  for (int state = 0; state <= 4; ++state) {
    auto* edit = new TVantoValidationEdit(&strip);
    edit->SetImageList(dataMod.ValidationImages());
    edit->SetText(QStringLiteral("state %1").arg(state));
    edit->SetCurrentState(state);
    rows->addWidget(edit);
  }
  strip.resize(220, 160);
  strip.show();
  controlstest::saveScreenshot(&strip, "ValidationStateIcons");
}

// ---- templates

class TemplateTest : public EntryFrameTest {
 protected:
  // Adds one template to the base fixture. It is marked as processed, so the tests can see whether
  // that mark wrongly travels into an order made from it.
  void SetUp() override {
    EntryFrameTest::SetUp();
    TTransactionData t;
    t.traKind = traSepa;
    t.SetAccountID(accountId);
    t.SetRecipientName1(QStringLiteral("VORLAGE"));
    t.SetIBAN(kDutchIban);
    t.traBIC = QStringLiteral("ABNANL2A");
    t.traAmount = Currency::fromUnits(77);
    t.traTemplate = true;
    t.traOpenProcess = false;  // a processed order kept as template
    t.traOpenProcessDate = QDateTime(QDate(2010, 1, 2), QTime(0, 0));
    t.Save();
    templateId = t.ID();
  }
  // The condition holds for every record, so this counts them all, the template included.
  int rows() { return count(QStringLiteral("1=1")); }

  int templateId = 0;
};

TEST_F(TemplateTest, OnlyAnAmountTypedIsOverwrittenWithoutAQuestion) {
  show<TSepaTransactionFrame>();
  vedit("edt_betrag")->SelectAll();
  // Nothing is queued at the prompter here, because a typed amount alone is not worth a question
  // and the template's 77,00 simply takes its place.
  type("edt_betrag", "5");
  chooseTemplate("VORLAGE");
  EXPECT_EQ(get<TVantoEdit>("edt_empName")->text(), "VORLAGE");
  EXPECT_EQ(vedit("edt_betrag")->Text(), "77,00");
  EXPECT_EQ(replaced, 1);
  // The template is marked as processed, but the order filled from it must be open.
  EXPECT_TRUE(order.traOpenProcess);
  EXPECT_EQ(frame->GetSelectedTemplate(), templateId);
}

TEST_F(TemplateTest, YesThenCancelKeepsTheOrderAndReportsNoReplacement) {
  order.traKind = traSepa;
  order.SetRecipientName1(QStringLiteral("ALT"));
  order.traTemplate = false;
  order.Save();
  // Read from the database before anything is typed, as the state that a cancelled choice must
  // leave behind.
  const QStringList saved = storedFields(order.ID());
  show<TSepaTransactionFrame>();
  type("edt_empName", "X");
  // Two questions follow each other: Yes asks for a new order, then Cancel at the saving of the
  // old one calls off the whole choice, including the first answer.
  prompter.expect("create a new transaction", PromptButton::Yes).expect("Save changes", PromptButton::Cancel);
  chooseTemplate("VORLAGE");
  EXPECT_EQ(replaced, 0);
  EXPECT_EQ(storedFields(order.ID()), saved);
  // The typed X is kept in the field although it was not saved.
  EXPECT_EQ(get<TVantoEdit>("edt_empName")->text(), "ALTX");
}

TEST_F(TemplateTest, NoCopiesAProcessedTemplateIntoAnOpenOrder) {
  order.traKind = traSepa;
  order.SetRecipientName1(QStringLiteral("ALT"));
  order.traTemplate = false;
  order.Save();
  const int id = order.ID();
  show<TSepaTransactionFrame>();
  prompter.expect("create a new transaction", PromptButton::No);
  chooseTemplate("VORLAGE");
  EXPECT_EQ(replaced, 1);
  // No fills the order at hand with the template's data: its ID stays, and the frame's handler has
  // already written it when the record is read back.
  EXPECT_EQ(order.ID(), id);
  TTransactionData stored;
  stored.Load(id);
  EXPECT_EQ(stored.traRecipientName1, "VORLAGE");
  EXPECT_TRUE(stored.traOpenProcess);
}

TEST_F(TemplateTest, YesYesSavesTheOrderAndStartsANewOpenOne) {
  order.traKind = traSepa;
  order.SetRecipientName1(QStringLiteral("ALT"));
  order.traTemplate = false;
  order.Save();
  const int id = order.ID();
  // Counted after the order was stored, so the one extra record found below can only be the new
  // order; the old one was updated in place.
  const int before = rows();
  show<TSepaTransactionFrame>();
  type("edt_empName", "X");
  prompter.expect("create a new transaction", PromptButton::Yes).expect("Save changes", PromptButton::Yes);
  chooseTemplate("VORLAGE");
  EXPECT_EQ(replaced, 1);
  EXPECT_NE(order.ID(), id);
  EXPECT_EQ(rows(), before + 1);
  TTransactionData stored;
  stored.Load(id);
  // The X typed just before the choice had to be copied from the frame into the old order before
  // the template's data took over the fields.
  EXPECT_EQ(stored.traRecipientName1, "ALTX");
  stored.Load(order.ID());
  EXPECT_EQ(stored.traRecipientName1, "VORLAGE");
  EXPECT_TRUE(stored.traOpenProcess);
}

}  // namespace

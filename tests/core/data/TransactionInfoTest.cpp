/*
 * Exercises TTransactionData from its defaults through saving and reloading to reading many orders
 * at once. An order keeps its bank details in an IBAN and a BIC field, and its kind decides how
 * these are read, which characters are allowed, how wide a purpose line is and what validation
 * demands. The tests lean on shared fixture values: an account, an IBAN whose bank 22222222
 * resolves to TESTDEFF222, and a clock standing at 15 June 2010. Where many rules meet, a table of
 * cases is run with a fresh order for each row.
 */
#include "core/data/TransactionTestSupport.h"

#include "core/data/TransactionExportRows.h"
#include "core/database/DbComponents.h"

#include <QScopeGuard>

#include <algorithm>
#include <functional>

using ordertest::TransactionTest;

namespace {

// Separates the problems in a validation text, so expected texts need CR LF and not a bare LF.
const QString kLine = QStringLiteral("\r\n");

TEST_F(TransactionTest, ANewOrderIsAnOpenEuroTemplateOfToday) {
  // The constructor alone sets these values. The processing date stays invalid until a save gives
  // it a day, as the next test shows.
  TTransactionData order;
  EXPECT_EQ(order.traExtendedType, QStringLiteral("51000"));
  EXPECT_EQ(order.traCurrency, QStringLiteral("EUR"));
  EXPECT_EQ(order.traCountryCode, 1);
  EXPECT_TRUE(order.traTemplate);
  EXPECT_TRUE(order.traOpenProcess);
  EXPECT_FALSE(order.traOpenProcessDate.isValid());
  EXPECT_EQ(order.traTransactionDate.date(), QDate(2010, 6, 15));
  EXPECT_EQ(order.traCreationDate.date(), QDate(2010, 6, 15));
  EXPECT_EQ(order.Name(), QStringLiteral("Transaction"));
}

TEST_F(TransactionTest, SavedOrderReadsBackWithExactAmountResolvedBicAndValidationState) {
  TTransactionData order;
  order.traKind = traSepa;
  order.SetAccountID(accountId);
  // The apostrophe would end an SQL string that is pasted together without escaping, and the colon
  // in the purpose below could pass for a named parameter. Both must come back unchanged.
  order.SetRecipientName1(QStringLiteral("O'Neil"));
  order.traAddress2 = QStringLiteral("Köln");
  // The blank put in at position 4 has to vanish: the reloaded IBAN is compared with the form
  // without blanks.
  order.SetIBAN(ibanOfKnownBank().insert(4, QLatin1Char(' ')));
  order.SetBankNo(QStringLiteral("22222222"));  // a SEPA order keeps only the resolved BIC
  // Raw amounts carry four decimals. Digits beyond the cent expose a rounding to 1234.57 on the
  // way to the database and back.
  order.traAmount = Currency::fromRaw(12345678);  // 1234.5678
  order.traPurpose1 = QStringLiteral("Rechnung: 1");
  order.traCurrency = QStringLiteral("CHF");
  // Like the currency CHF, this differs from the constructor's default, so a load that leaves the
  // field untouched is noticed.
  order.traTransactionDate = QDateTime(QDate(2010, 7, 1), QTime());
  order.Save();

  TTransactionData loaded;
  loaded.Load(order.ID());
  EXPECT_EQ(loaded.traKind, traSepa);
  EXPECT_EQ(loaded.traRecipientName1, QStringLiteral("O'Neil"));
  EXPECT_EQ(loaded.Name(), QStringLiteral("O'Neil"));
  EXPECT_EQ(loaded.traIBAN, ibanOfKnownBank());
  EXPECT_EQ(loaded.traBIC, QStringLiteral("TESTDEFF222"));
  EXPECT_EQ(loaded.traAmount.raw(), 12345678);
  EXPECT_EQ(loaded.traPurpose1, QStringLiteral("Rechnung: 1"));
  EXPECT_EQ(loaded.traCurrency, QStringLiteral("CHF"));
  EXPECT_EQ(loaded.traTransactionDate.date(), QDate(2010, 7, 1));
  EXPECT_EQ(loaded.traAccountID, accountId);
  EXPECT_FALSE(loaded.traDirty);
  EXPECT_TRUE(loaded.traOpenProcess);
  // An open order's processing date is stored as the day it was saved.
  EXPECT_EQ(loaded.traOpenProcessDate.date(), QDate(2010, 6, 15));

  // A zero amount makes the order invalid, yet Save still stores it and records the dirty state.
  // IsDirty goes by the ID it is given, so the next ID, which this test never saved, answers
  // false.
  loaded.traAmount = Currency();
  loaded.Save();
  EXPECT_TRUE(loaded.IsDirty(loaded.ID()));
  EXPECT_FALSE(loaded.IsDirty(loaded.ID() + 1));
}

TEST_F(TransactionTest, DomesticOrdersKeepAccountNumberAndBankCodeInIbanAndBic) {
  TTransactionData order;
  order.traKind = traDTA;
  order.SetAccountNo(QStringLiteral("1234"));
  // With no bank code entered yet, eight zeros take its place in the generated IBAN. The account
  // number reads back padded to ten digits, 1234 as 0000001234.
  EXPECT_EQ(order.traIBAN, GenerateIBAN(QStringLiteral("DE"), QStringLiteral("00000000"), QStringLiteral("1234"), {}));
  EXPECT_EQ(order.GetAccountNo(), QStringLiteral("0000001234"));
  order.SetBankNo(QStringLiteral("12345678"));
  // Three slashes mark a BIC field that holds a bare bank code. GetBankNo strips them, while
  // GetBIC of a domestic order returns them too.
  EXPECT_EQ(order.traBIC, QStringLiteral("///12345678"));
  EXPECT_EQ(order.GetBankNo(), QStringLiteral("12345678"));
  EXPECT_EQ(order.GetBIC(), QStringLiteral("///12345678"));

  // The bank code of a stored German IBAN stays, whatever the case of its country code.
  order.SetIBAN(ibanOfKnownBank().replace(0, 2, QStringLiteral("de")));
  // Only the account part is exchanged and the check digits are worked out anew; bank code
  // 22222222 survives.
  order.SetAccountNo(QStringLiteral("99"));
  EXPECT_EQ(order.traIBAN, ibanOfKnownBank(QStringLiteral("99")));
  // Another country's IBAN gives way to a German one the account number can be read from.
  order.SetIBAN(QStringLiteral("AT611904300234573201"));
  // A German IBAN has two letters, two check digits, eight digits of bank code and ten of account
  // number. No bank code is taken over from the Austrian one, so positions 4 to 11 become zeros.
  order.SetAccountNo(QStringLiteral("77"));
  EXPECT_EQ(order.GetAccountNo(), QStringLiteral("0000000077"));
  EXPECT_EQ(order.traIBAN.mid(4, 8), QStringLiteral("00000000"));

  // An empty account number clears the whole IBAN instead of producing one for account 0000000000.
  order.SetAccountNo(QString());
  EXPECT_TRUE(order.traIBAN.isEmpty());
  EXPECT_TRUE(order.GetAccountNo().isEmpty());
}

TEST_F(TransactionTest, BicComesFromTheBankDirectoryUnlessTheOrderIsDomestic) {
  // Generated rather than typed, so that the check digits are right and only the bank is missing
  // from the directory.
  const QString unknownBankIban = GenerateIBAN(QStringLiteral("DE"), QStringLiteral("99999999"), QStringLiteral("1"), {});
  // For kinds that are looked up, a real BIC is taken as entered. A bank code behind slashes is
  // sought in the directory; if that fails, or the field is empty, the bank in the IBAN is tried,
  // and if this fails too the field comes back as it was. So ///99999999 gives TESTDEFF222 with
  // the known IBAN and stays ///99999999 without one.
  const struct {
    const char* label;
    TTransactionType kind;
    QString bic;
    QString iban;
    QString expected;
  } cases[] = {
      {"bank code known to the directory", traSepa, QStringLiteral("///22222222"), {}, QStringLiteral("TESTDEFF222")},
      {"unknown bank code: the BIC of the IBAN", traEuStd, QStringLiteral("///99999999"), ibanOfKnownBank(),
       QStringLiteral("TESTDEFF222")},
      {"unknown bank code, IBAN of an unknown bank: stays as entered", traSepa, QStringLiteral("///99999999"),
       unknownBankIban, QStringLiteral("///99999999")},
      {"unknown bank code, no IBAN: stays as entered", traSepa, QStringLiteral("///99999999"), {},
       QStringLiteral("///99999999")},
      {"empty BIC taken from the IBAN", traSepa, {}, ibanOfKnownBank(), QStringLiteral("TESTDEFF222")},
      {"empty BIC, IBAN of an unknown bank", traSepa, {}, unknownBankIban, {}},
      {"domestic bank code is not looked up", traDTA, QStringLiteral("///22222222"), {}, QStringLiteral("///22222222")},
      {"entered BIC wins", traSepa, QStringLiteral("COBADEFFXXX"), ibanOfKnownBank(), QStringLiteral("COBADEFFXXX")},
  };
  for (const auto& c : cases) {
    TTransactionData order;
    order.traKind = c.kind;
    // Assigned directly, so that the row's text reaches GetBIC without passing through SetBankNo.
    order.traBIC = c.bic;
    order.SetIBAN(c.iban);
    EXPECT_EQ(order.GetBIC(), c.expected) << c.label;
  }
  TTransactionData unknown;
  unknown.traKind = traSepa;
  unknown.SetBankNo(QStringLiteral("99999999"));
  // Tested with contains, because this order also lacks a name, an IBAN and an amount, and the
  // text names those problems as well.
  EXPECT_TRUE(unknown.ValidateData().contains(kTextBicInvalid));
  // With a valid IBAN the order is valid and saving stores the IBAN's BIC.
  unknown.SetRecipientName1(QStringLiteral("Erika Mustermann"));
  unknown.SetIBAN(ibanOfKnownBank());
  unknown.traAmount = Currency::fromUnits(10);
  unknown.SetAccountID(accountId);
  EXPECT_EQ(unknown.ValidateData(), QString());
  unknown.Save();
  // A second object loads the row, so the checks see what reached the database and not what the
  // saved object holds in memory.
  TTransactionData stored;
  stored.Load(unknown.ID());
  EXPECT_EQ(stored.traBIC, QStringLiteral("TESTDEFF222"));
  EXPECT_FALSE(stored.traDirty);
}

TEST_F(TransactionTest, ExtendedTypesAndTheirTextKeys) {
  TTransactionData order;
  order.traKind = traDTA;
  order.SetExtendedType(xtraVermLeist);  // "today" is in 2010
  EXPECT_EQ(order.traExtendedType, QStringLiteral("54000"));
  EXPECT_EQ(order.GetExtendedType(), xtraVermLeist);
  order.SetExtendedType(xtraDebitMandate);
  EXPECT_EQ(order.traExtendedType, QStringLiteral("04000"));
  // The stored key is still 04000, but under the SEPA kind it is reported as a credit. Setting a
  // debit below likewise writes 51000, the key a new order starts with.
  order.traKind = traSepa;
  EXPECT_EQ(order.GetExtendedType(), xtraCredit);
  order.SetExtendedType(xtraDebit);
  EXPECT_EQ(order.traExtendedType, QStringLiteral("51000"));
  // The key need not match in full: 54009 reads as the same type as 54000 above. A key that fits
  // no type, such as 12345, counts as a credit.
  EXPECT_EQ(TTransactionData::GetExtendendTransactionType(QStringLiteral("54009")), xtraVermLeist);
  EXPECT_EQ(TTransactionData::GetExtendendTransactionType(QStringLiteral("12345")), xtraCredit);
  EXPECT_EQ(TTransactionData::GetTransactionImageId(traDTA, QStringLiteral("05000")), 3);
  EXPECT_EQ(TTransactionData::GetTransactionImageId(traDTA, QStringLiteral("53000")), 2);
  EXPECT_EQ(TTransactionData::GetTransactionImageId(traUnknown, QString()), -1);
}

TEST_F(TransactionTest, PurposesAreFixedWidthLines) {
  TTransactionData order;
  order.traKind = traDTA;
  // A domestic line is 27 characters wide, so one letter is followed by 26 blanks and three lines
  // fill 81 characters.
  const QString blanks(26, QLatin1Char(' '));
  // The empty piece between the two bars takes up no line, which makes C the third. Lines are
  // counted from 1.
  order.SetFormatedPurposes(QStringLiteral("A|B||C"), QStringLiteral("|"));
  EXPECT_EQ(order.traPurpose1, QStringLiteral("A") + blanks + QStringLiteral("B") + blanks + QStringLiteral("C") + blanks);
  // With false the padding is cut off, and the separator follows each line, the last one included.
  EXPECT_EQ(order.GetFormatedPurposes(QStringLiteral(", "), false), QStringLiteral("A, B, C, "));
  EXPECT_EQ(order.GetPurposeLine(2), QStringLiteral("B"));

  order.SetPurposeLine(2, QStringLiteral("X"));
  EXPECT_EQ(order.GetFormatedPurposes(kLine, false), QStringLiteral("A\r\nX\r\nC\r\n"));
  order.SetPurposeLine(5, QStringLiteral("Y"));
  EXPECT_EQ(order.GetFormatedPurposes(QStringLiteral("|"), false), QStringLiteral("A|X|C|Y|"));

  order.SetPurposes(QString(400, QLatin1Char('p')));
  // The first field takes nine lines and the second five: 9 * 27 = 243 and 5 * 27 = 135, together
  // 378 of the 400 characters.
  EXPECT_EQ(order.traPurpose1.size(), 243);
  EXPECT_EQ(order.traPurpose2.size(), 135);
  EXPECT_TRUE(order.HasPurposes());
  // A tilde counts as blank, just like a space or a tab.
  order.SetPurposes(QStringLiteral(" ~\t"));
  EXPECT_FALSE(order.HasPurposes());
}

TEST_F(TransactionTest, PurposeLinesBreakAtLineBreaksAndWidthAndDropBlankPieces) {
  const struct {
    // Sets the width: 35 characters for SEPA, 27 for DTA.
    TTransactionType kind;
    // The fields run on into each other, and one shorter than the width counts as filled up to it.
    // In the second row, 40 letters leave "AAAAA  B", 8 characters, for line two. The tab field
    // adds 35, which makes 43, so line two takes 35 of them and x comes after the remaining 8
    // blanks on line three.
    const char* purposes[4];
    const char* joined;  // GetFormatedPurposes("|", false)
    const char* fixed;   // GetFormatedPurposes("\r\n", true)
  } cases[] = {
      {traSepa,
       {"Rechnung 4711\r\nKunde 12\rZeile 3\nZeile 4", "", "", ""},
       "Rechnung 4711|Kunde 12|Zeile 3|Zeile 4|",
       "Rechnung 4711                      \r\nKunde 12                           \r\n"
       "Zeile 3                            \r\nZeile 4                            \r\n"},
      {traSepa,
       {"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA  B", " \t ", "x   ", "\n\rY"},
       "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA|AAAAA  B \t|        x|Y|",
       "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\r\nAAAAA  B \t                         \r\n"
       "        x                          \r\nY                                  \r\n"},
      {traDTA,
       {"CCCCCCCCCCCCCCCCCCCCCCCCCCC\n", "\u00a0\u00a0 ", "  vorne  ", "DDDDDDDDDDDDDDDDDDDDDDDDDDDDDD"},
       "CCCCCCCCCCCCCCCCCCCCCCCCCCC|  vorne|DDDDDDDDDDDDDDDDDDDDDDDDDDD|DDD|",
       "CCCCCCCCCCCCCCCCCCCCCCCCCCC\r\n  vorne                    \r\n"
       "DDDDDDDDDDDDDDDDDDDDDDDDDDD\r\nDDD                        \r\n"},
      {traDTA, {"", "", "", ""}, "", ""},
  };
  // All four getters must split alike. The expected values of the last two are derived from the
  // table's columns: the fixed text without line breaks, and the joined text cut at the bars.
  for (const auto& c : cases) {
    TTransactionData order;
    order.traKind = c.kind;
    order.traPurpose1 = QString::fromUtf8(c.purposes[0]);
    order.traPurpose2 = QString::fromUtf8(c.purposes[1]);
    order.traPurpose3 = QString::fromUtf8(c.purposes[2]);
    order.traPurpose4 = QString::fromUtf8(c.purposes[3]);
    const QString joined = QString::fromUtf8(c.joined);
    EXPECT_EQ(order.GetFormatedPurposes(QStringLiteral("|"), false), joined) << c.joined;
    EXPECT_EQ(order.GetFormatedPurposes(kLine, true), QString::fromUtf8(c.fixed)) << c.joined;
    EXPECT_EQ(order.GetPurposesFixed(), QString::fromUtf8(c.fixed).remove(kLine)) << c.joined;
    EXPECT_EQ(order.GetPurposeLines(), joined.split(QLatin1Char('|'), Qt::SkipEmptyParts)) << c.joined;
  }
}

TEST_F(TransactionTest, ValidationNamesEveryProblemOfTheOrder) {
  // A second account with the currency choice switched on directly in the table. It lets an EU
  // standard order exceed 50000, which the fixture's account does not.
  const int currencyChoice = addAccount(QStringLiteral("Devisen"));
  ASSERT_TRUE(ExecuteSQL(db, QStringLiteral("UPDATE Accounts SET accAllowCurrencyChange = 1 WHERE accID = ") +
                                 QString::number(currencyChoice)));
  // Fills in an order that is valid for the kind, so that a case can spoil single fields.
  // SetAccountNo follows SetIBAN because it keeps the bank code of a German IBAN already there.
  // Only DTA gets a bank code; the other kinds take their BIC from the IBAN.
  const auto complete = [&](TTransactionData& o, TTransactionType kind) {
    o.traKind = kind;
    o.SetRecipientName1(QStringLiteral("Meier"));
    o.traAddress2 = QStringLiteral("Wien");
    o.SetIBAN(ibanOfKnownBank());
    o.SetAccountNo(QStringLiteral("1234"));
    o.SetBankNo(kind == traDTA ? QStringLiteral("22222222") : QString());
    o.traAmount = Currency::fromUnits(10);
  };
  const struct {
    const char* label;
    std::function<void(TTransactionData&)> change;
    // Problems in the sequence ValidateData reports them; an empty list stands for a valid order.
    QStringList expected;
  } cases[] = {
      {"new SEPA order", [](TTransactionData& o) { o.traKind = traSepa; },
       {kTextRecipientNameEmpty, kTextIbanNotSet, kTextBicRequired, kTextAmountMinimum}},
      {"complete SEPA", [&](TTransactionData& o) { complete(o, traSepa); }, {}},
      {"complete DTA", [&](TTransactionData& o) { complete(o, traDTA); }, {}},
      {"EU standard without city, bad IBAN, 0.99",
       [&](TTransactionData& o) {
         complete(o, traEuStd);
         o.traAddress2 = QStringLiteral("~ ");
         // Check digits 00 do not occur in a valid IBAN. The missing BIC is reported too, since
         // none is derived from an invalid IBAN although its bank is known.
         o.SetIBAN(QStringLiteral("DE00222222220000001234"));
         o.traAmount = Currency::fromCents(99);
       },
       {kTextCityEmpty, kTextIbanInvalid, kTextBicRequired, kTextAmountMinimum}},
      {"EU standard over 50000",
       [&](TTransactionData& o) {
         complete(o, traEuStd);
         // 50000.01, one cent over the limit.
         o.traAmount = Currency::fromCents(5000001);
       },
       {kTextAmountRangeEuStd}},
      {"EU standard over 50000 with currency choice",
       [&](TTransactionData& o) {
         complete(o, traEuStd);
         // Replaces the account that the loop sets before it calls the change.
         o.SetAccountID(currencyChoice);
         o.traAmount = Currency::fromCents(5000001);
       },
       {}},
      {"SEPA over the largest amount",
       [&](TTransactionData& o) {
         complete(o, traSepa);
         o.traAmount = Currency::fromCents(100000000000);
       },
       {kTextAmountRangeLarge}},
      {"DTA without account number and bank code",
       [&](TTransactionData& o) {
         complete(o, traDTA);
         o.SetBankNo(QString());
         o.SetIBAN(QString());
       },
       {kTextAccountNoEmpty, kTextBankNoRequired}},
      {"DTA bank code of 7", [&](TTransactionData& o) {
         complete(o, traDTA);
         o.SetBankNo(QStringLiteral("1234567"));
       },
       {kTextBankNoInvalid}},
  };
  for (const auto& c : cases) {
    TTransactionData order;
    order.SetAccountID(accountId);
    c.change(order);
    EXPECT_EQ(order.ValidateData(), c.expected.join(kLine)) << c.label;
    // The answer and the flag have to agree: an empty answer goes with a clear traDirty, a problem
    // text with a set one.
    const bool valid = order.UpdateDirty().isEmpty();
    EXPECT_EQ(valid, !order.traDirty) << c.label;
  }
}

TEST_F(TransactionTest, CleaningKeepsOnlyWhatTheFileFormatAllows) {
  // SEPA and EU standard spell umlauts out (ü as UE, ß as SS), DTA keeps them, and an unknown kind
  // leaves the text alone. A dropped character between two blanks takes one of them along, so
  // "Müller : Söhne" becomes "MÜLLER SÖHNE", while the double blank in "A  B" stays because
  // nothing was dropped there.
  const struct {
    TTransactionType kind;
    const char* text;
    const char* expected;
  } cases[] = {
      // "&" as the files write it; where a character is dropped, no double blank.
      {traSepa, "Müller & Söhne", "MUELLER + SOEHNE"},
      {traEuStd, "Müller ! Söhne * Co", "MUELLER SOEHNE CO"},
      {traSepa, "A  B", "A  B"},
      {traDTA, "Müller : Söhne", "MÜLLER SÖHNE"},
      {traEuStd, "Straße 1/2, +é", "STRASSE 1/2, +E"},
      // Letters keep their base letter; other characters whose code only
      // shares its low byte with A to Z stay out.
      {traSepa, "Café Crème", "CAFE CREME"},
      {traSepa, "Łukasz Œuvre Ørsted Þór", "LUKASZ OEUVRE ORSTED THOR"},
      {traEuStd, "Société Française \u2641\u0441", "SOCIETE FRANCAISE "},
      {traDTA, "Müller & Söhne", "MÜLLER & SÖHNE"},
      {traDTA, "straße: 5 €", "STRAßE 5 "},
      {traDTA, "Café Crème & Cie", "CAFE CREME & CIE"},
      {traUnknown, "Łukasz & co", "Łukasz & co"},
  };
  // The codes 2641 and 0441 both end in the byte 41, which is A in hexadecimal. Cutting them to
  // eight bits would yield AA instead of dropping them.
  for (const auto& c : cases) {
    TTransactionData order;
    order.traKind = c.kind;
    EXPECT_EQ(order.RemoveInvalidChars(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected)) << c.text;
  }
}

TEST_F(TransactionTest, FormattedAmountUsesTheLocaleAndTheEuroSign) {
  TTransactionData order;
  order.traAmount = Currency::fromCents(1250);
  // The decimal comma and the absent thousands separator depend on the locale in force. EUR is
  // shown as its sign, CHF by its code.
  EXPECT_EQ(order.GetFormatedAmount(), QStringLiteral("12,50 €"));
  order.traAmount = Currency::fromUnits(1000);
  order.traCurrency = QStringLiteral("CHF");
  EXPECT_EQ(order.GetFormatedAmount(), QStringLiteral("1000,00 CHF"));
}

TEST_F(TransactionTest, ListedOrdersAreReadInOnePassInIdOrder) {
  const int first = addOrder(traSepa, QStringLiteral("Erster"));
  const int second = addOrder(traDTA, QStringLiteral("Zweiter"));
  addOrder(traSepa, QStringLiteral("Nicht gelistet"));
  QStringList seen;
  // Listed backwards and with a blank before the second number: the blank is tolerated, and the
  // orders still come by ID.
  TTransactionData::ForEachTransaction({QString::number(second), QStringLiteral(" ") + QString::number(first)},
                                       [&](TTransactionData& order) {
                                         seen << order.traRecipientName1 + QLatin1Char('/') +
                                                     QString::number(order.GetAccount().ID());
                                       });
  EXPECT_EQ(seen, (QStringList{QStringLiteral("Erster/") + QString::number(accountId),
                               QStringLiteral("Zweiter/") + QString::number(accountId)}));
  // An entry that is not a whole number ends the call with an exception instead of becoming part
  // of the SQL.
  EXPECT_THROW(TTransactionData::ForEachTransaction({QStringLiteral("1) OR (1=1")}, [](TTransactionData&) {}),
               EDatabaseError);
}

// Read ahead in chunks (the first ones short), a list gives each listed
// order that exists once, in ID order, whether its chunk is stepped as a
// range of IDs (most IDs between its first and last listed) or looked up ID
// by ID; the orders between the listed ones are passed over.
TEST_F(TransactionTest, OrdersReadAheadAreTheListedOnesInIdOrder) {
  constexpr int kOrders = 200;
  std::vector<int> ids;
  for (int i = 0; i < kOrders; ++i) ids.push_back(addOrder(traSepa, QStringLiteral("Empfänger ") + QString::number(i)));
  // Lowers the list length at which reading ahead starts, so that even the case with five entries
  // uses it. The setting outlives this test, hence the guard, which puts back a fixed 4096 on
  // leaving.
  ExportReadAhead().fromIds = 1;
  const auto restore = qScopeGuard([] { ExportReadAhead().fromIds = 4096; });
  const auto idOf = [&](int i) { return QString::number(ids[std::size_t(i)]); };
  const QString beyondAnyOrder = QString::number(ids.back() + 1000);
  // Three rows start empty and are filled by the loop below, because their lists follow from the
  // IDs the database gave out.
  struct Case {
    const char* what;
    QStringList listed;
    std::vector<int> read;  // indexes into ids
  } cases[] = {
      {"every order", {}, {}},
      {"every other order, backwards", {}, {}},
      {"a few far apart, one twice, one without order", {idOf(30), idOf(2), idOf(30), beyondAnyOrder, idOf(17)}, {2, 17, 30}},
      {"all but a few, in the first chunk and the next", {}, {}},
  };
  for (int i = 0; i < kOrders; ++i) {
    cases[0].listed << idOf(i);
    cases[0].read.push_back(i);
    if (i % 2 == 0) {
      // Prepending lists the IDs in falling order while the expected indexes rise, so a reader
      // that kept the order of the list would fail.
      cases[1].listed.prepend(idOf(i));
      cases[1].read.push_back(i);
    }
    // Leaves out two pairs of neighbours and one single order, so that a range of IDs has orders
    // to pass over.
    if (i != 9 && i != 10 && i != 127 && i != 128 && i != 150) {
      cases[3].listed << idOf(i);
      cases[3].read.push_back(i);
    }
  }
  for (const Case& c : cases) {
    // Plain reading would deliver the same orders; only a rise of this counter shows that reading
    // ahead took place.
    const qint64 chunksBefore = ExportReadAhead().chunksReadAhead;
    std::vector<int> read;
    TTransactionData::ForEachTransaction(c.listed, [&](TTransactionData& order) {
      // An ID not found in ids gives index 200, which no case expects. The name is checked by the
      // same index, so data belonging to a neighbouring order is noticed.
      read.push_back(int(std::find(ids.begin(), ids.end(), order.ID()) - ids.begin()));
      EXPECT_EQ(order.traRecipientName1, QStringLiteral("Empfänger ") + QString::number(read.back())) << c.what;
    });
    EXPECT_EQ(read, c.read) << c.what;
    EXPECT_GT(ExportReadAhead().chunksReadAhead, chunksBefore) << c.what;
  }
}

}  // namespace

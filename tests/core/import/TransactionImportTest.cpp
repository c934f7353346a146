// Orders imported from every kind of source, through the wizard or the
// stored choices.

#include "support/LayoutFit.h"
#include "ImportTestSupport.h"

#include "core/data/CountryInfo.h"
#include "core/data/TransactionTestSupport.h"
#include "core/import/ImportSourceDialog.h"
#include "core/import/VantoDataSetImport.h"
#include "platform/Clock.h"
#include "platform/ProgramInfo.h"
#include "platform/Registry.h"
#include "platform/tables/IsolatedTableSource.h"
#include "platform/tables/TableReaderChild.h"
#include "platform/tables/TableReaderMessages.h"
#include "platform/tables/TableTestSupport.h"
#include "support/CLibraryLocaleScope.h"
#include "support/ChildProcess.h"
#include "support/FileBytes.h"
#include "support/Sanitizers.h"

#include <QCoreApplication>
#include <QDir>
#include <QRadioButton>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

using namespace importtest;

// Imports orders from text files, workbooks, Access files and ODBC sources into a test database
// and compares what was stored. A test first puts a script into `wizard`, which stands for the
// user at the import form, then runs the import through ImportDialog and reads the Transactions
// table back. Expected messages are queued in `prompter` before the import that shows them. The
// database, the script, the file opener and the table reader's program are shared state: loops
// empty the table before each pass, and a replaced opener or reader affects the imports after it.
class TransactionImportTest : public ImportTestOn<ordertest::TransactionTest> {
 protected:
  // Each call uses a runner of its own, which is gone on return. A test that needs
  // LastImportSummary therefore makes its own runner or goes through importColumns. With the
  // default arguments the script in `wizard` plays the user; a path together with autoClose
  // imports by the stored choices instead.
  TImportResult importOrders(TTransactionType kind, const QString& defaultPath = QString(), bool autoClose = false) {
    TTransactionData runner;
    runner.SetAccountID(accountId);
    return runner.ImportDialog(kind, defaultPath, autoClose);
  }
  // The stored orders, one text per order, without the ID.
  QStringList orders() {
    QStringList result;
    TVantoDataSet dataSet(db);
    // Selects every column, so a column added to the table later is compared too. The order by
    // traID makes the result a list in the order of storing, which the tests compare with the
    // order of the rows in the source.
    dataSet.SetSQLText(QStringLiteral("SELECT * FROM Transactions ORDER BY traID"));
    dataSet.Open();
    while (!dataSet.Eof()) {
      QStringList values;
      // Each value carries its column's name, so a failed comparison shows which column differs.
      // traID is left out because the same order stored twice gets two IDs.
      for (int i = 0; i < dataSet.FieldCount(); ++i)
        if (dataSet.Fields(i).FieldName() != QLatin1String("traID"))
          values.append(dataSet.Fields(i).FieldName() + QLatin1Char('=') + dataSet.Fields(i).AsString());
      result.append(values.join(QLatin1Char('|')));
      dataSet.Next();
    }
    return result;
  }
  int orderCount() { return count(QStringLiteral("1 = 1")); }
  // Imports `file` through the wizard, each field (by its number) from a
  // column (counted from 1); the import's summary.
  TImportSummary importColumns(TTransactionType kind, const QString& file, int ignoreLines,
                               const std::vector<std::pair<int, int>>& fieldColumns) {
    // The script is kept in the fixture and outlives this call, so it holds copies of the
    // parameters. The inner lambda may take them by reference, as it refers to the copies in the
    // outer one.
    wizard = [=](TVantoDataSetImportForm& form) {
      return pickFileAndOk(form, file, [&](TVantoDataSetImportForm& f) {
        control<TVantoSpinEdit>(f, "edt_ignorelines")->SetValue(ignoreLines);
        // The order matters: first the number of ignored lines, then the column lists for that
        // number, then the choices made in those lists.
        f.FillColumnLists(f.Path());
        for (const auto& [field, column] : fieldColumns) choose(f, field, column);
      });
    };
    TTransactionData runner;
    runner.SetAccountID(accountId);
    // EXPECT and not ASSERT: googletest's fatal assertions need a function returning void. After a
    // failure the summary is still returned, and the caller's comparison then shows what it says.
    EXPECT_EQ(runner.ImportDialog(kind, QString(), false), TImportResult::Done);
    // Returned by value, since the runner that holds the summary ends with this function.
    return runner.LastImportSummary();
  }
  // Per stored order: name, amount, purpose lines (up to the last with text)
  // and execution date.
  QStringList shownOrders() {
    // The query gives just the IDs; each order is then loaded through TTransactionData, so that
    // the purpose lines and the amount are seen as the program sees them and not as the columns
    // hold them.
    QStringList result;
    TVantoDataSet dataSet(db);
    dataSet.SetSQLText(QStringLiteral("SELECT traID FROM Transactions ORDER BY traID"));
    dataSet.Open();
    for (; !dataSet.Eof(); dataSet.Next()) {
      TTransactionData order;
      order.Load(dataSet.Fields(0).AsInteger());
      // Empty lines are dropped from the end alone. The lines "RECHNUNG 4711", "004711", "", ""
      // become "RECHNUNG 4711/004711", while an empty line between two filled ones would stay
      // visible as "//". With no purpose at all nothing stands between the two bars.
      QStringList purposes;
      for (int line = 1; line <= 4; ++line) purposes.append(order.GetPurposeLine(line));
      while (!purposes.isEmpty() && purposes.last().isEmpty()) purposes.removeLast();
      result.append(QStringList{order.traRecipientName1, order.traAmount.format(), purposes.join(QLatin1Char('/')),
                                order.traTransactionDate.date().toString(Qt::ISODate)}
                        .join(QLatin1Char('|')));
    }
    return result;
  }
  // A file after its line of captions: name, IBAN, amount and two purposes in
  // its columns 1 to 5.
  static WizardScript withTwoPurposes(const QString& path) {
    // Returns a script with its own copy of the path, so it can be put into a table of sources and
    // run later.
    return [=](TVantoDataSetImportForm& form) {
      return pickFileAndOk(form, path, [&](TVantoDataSetImportForm& f) {
        control<TVantoSpinEdit>(f, "edt_ignorelines")->SetValue(1);
        f.FillColumnLists(f.Path());
        // The first number is the field of the SEPA form, the second the column of the file. Field
        // numbers differ between the kinds of order: 8 is the first purpose here, but the currency
        // in the form for EU standard orders.
        choose(f, 0, 1);
        choose(f, 5, 2);
        choose(f, 7, 3);
        choose(f, 8, 4);
        choose(f, 9, 5);
      });
    };
  }
  // Name, IBAN, amount, date and purpose of the scenario's columns 1 to 5.
  static void mapScenario(TVantoDataSetImportForm& form) {
    // The columns are taken in the scenario's order, which is not the order of the fields: the
    // date in column 4 goes to field 12, the purpose in column 5 to field 8. These numbers suit
    // the SEPA form, for which the tests use this function.
    choose(form, 0, 1);
    choose(form, 5, 2);
    choose(form, 7, 3);
    choose(form, 12, 4);
    choose(form, 8, 5);
  }
};

// The orders of the first source are the reference for all later ones, compared in every column
// but the ID. Single values are then checked on the last source's orders, which stand for all
// sources because they equalled the first.
TEST_F(TransactionImportTest, TheScenarioGivesTheSameOrdersFromEverySource) {
  // Fetched before the table of sources is built, because both ODBC entries need it: one names a
  // DSN of this configuration, the other uses its connection string.
  const tablestest::OdbcTestConfiguration& odbc = tablestest::OdbcTestConfiguration::instance();
  const auto file = [&](const char* name, int ignore) {
    // The inner lambda is returned and run after `file` has ended, so it copies the name and the
    // number of ignored lines.
    return [=](TVantoDataSetImportForm& form) {
      return pickFileAndOk(form, importData(QLatin1String(name)), [&](TVantoDataSetImportForm& f) {
        control<TVantoSpinEdit>(f, "edt_ignorelines")->SetValue(ignore);
        f.FillColumnLists(f.Path());
        mapScenario(f);
      });
    };
  };
  const auto dataSource = [&](const QString& connection) {
    return [=](TVantoDataSetImportForm& form) {
      // setChecked changes the button but emits no clicked signal in Qt, so the click handler is
      // called by hand on the next line.
      control<QRadioButton>(form, "rdb_importdb")->setChecked(true);
      form.rdb_importdbClick();
      form.SetCustomSource(connection, QString(), QString(), false);
      // The tables of the source have to be loaded before columns can be mapped. Unlike the file
      // sources, this one has no caption line to ignore, as a database names its columns itself.
      EXPECT_TRUE(form.LoadTableNames(TVantoDataSetImportForm::kCustomDb));
      mapScenario(form);
      form.btn_okClick();
      return form.result();
    };
  };
  const std::pair<const char*, WizardScript> sources[] = {
      {"UTF-8", file("scenario-utf8.csv", 1)},
      {"UTF-8 with mark", file("scenario-utf8-bom.csv", 1)},
      {"Windows-1252", file("scenario-windows1252.csv", 1)},
      {"UTF-16 LE, tab-separated", file("scenario-utf16le-tab.txt", 1)},
      {".xls", file("scenario.xls", 1)},
      {".xlsx", file("scenario.xlsx", 1)},
      {"ODBC by DSN", dataSource(QLatin1String(tablestest::OdbcTestConfiguration::kScenarioDsn))},
      {"ODBC by connection string", dataSource(odbc.scenarioConnectionString())},
  };
  // Empty during the first pass alone: the check for five orders ends the test otherwise, so every
  // later pass has something to compare with.
  QStringList first;
  for (const auto& [name, script] : sources) {
    SCOPED_TRACE(name);
    // Without this the second source would find ten orders instead of five. It stands before the
    // import and not after it, so that the last source's orders are left for the checks below the
    // loop.
    ASSERT_TRUE(ExecuteSQL(db, QStringLiteral("DELETE FROM Transactions")));
    wizard = script;
    EXPECT_EQ(importOrders(traSepa), TImportResult::Done);
    const QStringList stored = orders();
    ASSERT_EQ(stored.size(), 5);
    if (first.isEmpty())
      first = stored;
    else
      EXPECT_EQ(stored, first);
  }
  TTransactionData order;
  // The smallest ID belongs to the first row of the source, as rows are stored in the source's
  // order.
  order.Load(QueryInteger(db, QStringLiteral("SELECT MIN(traID) FROM Transactions"), 0));
  // Names are stored cleaned: in capitals and with umlauts written as two letters, as "Jürgen
  // Müller" becomes "JUERGEN MUELLER".
  EXPECT_EQ(order.traRecipientName1, QStringLiteral("JUERGEN MUELLER"));
  EXPECT_EQ(order.traIBAN, QStringLiteral("DE89370400440532013000"));
  EXPECT_EQ(order.traAmount, Currency::fromCents(1250));
  EXPECT_EQ(order.traTransactionDate.date(), QDate(2024, 9, 21));
  EXPECT_EQ(order.GetPurposeLine(1), QStringLiteral("MIETE OKTOBER"));
  EXPECT_EQ(order.traAccountID, accountId);
  EXPECT_EQ(order.traKind, traSepa);
  // No country column: the country of the IBAN.
  EXPECT_EQ(order.traCountryCode, TCountryData::GetCountryIdByCode(QStringLiteral("DE")));
  EXPECT_EQ(count(QStringLiteral("traAmount = 1234.56 AND traRecipientName1 = 'GROESSE + SOEHNE GMBH'")), 1);
  // The comma belongs to the name and must not split it in the CSV sources. The purpose is
  // compared without blanks at its end, since the column may hold them.
  EXPECT_EQ(count(QStringLiteral("traRecipientName1 = 'MEIER, HANS' AND RTRIM(traPurpose1) = 'SPENDE'")), 1);
}

// The cells arrive as typed values, a currency and a date, and not as text to be parsed. The same
// columns are read from both file formats. One matching order is enough; the table's other rows
// are not checked.
TEST_F(TransactionImportTest, AccessTablesImportTheirTypedValues) {
  for (const char* name : {"V1997_test.mdb", "V2007_test.accdb"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(ExecuteSQL(db, QStringLiteral("DELETE FROM Transactions")));
    wizard = [&](TVantoDataSetImportForm& form) {
      return pickFileAndOk(form, tablestest::accessFixture(QLatin1String(name)), [&](TVantoDataSetImportForm& f) {
        auto* tables = control<QComboBox>(f, "cmb_table");
        // The table is chosen by its name, not its position, and its change handler runs before
        // any column is chosen, since the column numbers below refer to Table1.
        tables->setCurrentIndex(tables->findText(QStringLiteral("Table1")));
        f.cmb_tableChange();
        choose(f, 0, 1);   // A: "abcdefg"
        choose(f, 8, 2);   // B
        choose(f, 7, 8);   // H: Currency 3.5000
        choose(f, 12, 7);  // G: 1974-09-21
      });
    };
    EXPECT_EQ(importOrders(traSepa), TImportResult::Done);
    EXPECT_GE(count(QStringLiteral("traRecipientName1 = 'ABCDEFG' AND RTRIM(traPurpose1) = 'HIJKLMNOP' "
                                   "AND traAmount = 3.5 AND traTransactionDate = '1974-09-21'")),
              1);
  }
}

// A German desktop: Qt sets the C library's locale from LANG, and libraries
// below the program (libmdb) and the C library's own conversions then write
// "1234,56". Each source's amounts must come out the same, to the cent.
TEST_F(TransactionImportTest, DecimalAmountsAreTheSameUnderEveryCLibraryLocale) {
  const auto workbook = [&](const char* name) {
    return [=](TVantoDataSetImportForm& form) {
      return pickFileAndOk(form, importData(QLatin1String(name)), [&](TVantoDataSetImportForm& f) {
        control<TVantoSpinEdit>(f, "edt_ignorelines")->SetValue(1);
        f.FillColumnLists(f.Path());
        mapScenario(f);
      });
    };
  };
  const WizardScript access = [&](TVantoDataSetImportForm& form) {
    return pickFileAndOk(form, tablestest::accessFixture(QStringLiteral("V1997_test.mdb")), [&](TVantoDataSetImportForm& f) {
      auto* tables = control<QComboBox>(f, "cmb_table");
      tables->setCurrentIndex(tables->findText(QStringLiteral("Table1")));
      f.cmb_tableChange();
      choose(f, 0, 1);  // A
      choose(f, 7, 6);  // F: a double, 444.555 in the second row
    });
  };
  // The scenario's five amounts in the order of its rows: 12.50, 1234.56, 100.00, 0.99 and 5.00.
  const std::vector<Currency> scenario = {Currency::fromCents(1250), Currency::fromCents(123456), Currency::fromCents(10000),
                                          Currency::fromCents(99), Currency::fromCents(500)};
  const struct {
    const char* name;
    WizardScript script;
    std::vector<Currency> amounts;
  } sources[] = {
      {".xlsx", workbook("scenario.xlsx"), scenario},
      {".xls", workbook("scenario.xls"), scenario},
      {"Access", access, {}},
  };
  // Declared outside the loop over the locales: the amounts read under the first locale are the
  // reference for the others.
  std::vector<Currency> accessAmounts;
  for (const char* cLocale : testsupport::kCLibraryTestLocales) {
    // Lives for one pass of the loop, so each locale has a scope of its own. A locale missing on
    // the machine ends the test with a hint, as running on would test the wrong locale without a
    // sign of it.
    const testsupport::CLibraryLocaleScope scope(cLocale);
    ASSERT_TRUE(scope.isSet()) << cLocale << " is not generated (scripts/setup generates it)";
    for (const auto& source : sources) {
      SCOPED_TRACE(std::string(source.name) + " in " + cLocale);
      ASSERT_TRUE(ExecuteSQL(db, QStringLiteral("DELETE FROM Transactions")));
      wizard = source.script;
      EXPECT_EQ(importOrders(traSepa), TImportResult::Done);
      std::vector<Currency> amounts;
      TVantoDataSet dataSet(db);
      dataSet.SetSQLText(QStringLiteral("SELECT traAmount FROM Transactions ORDER BY traID"));
      dataSet.Open();
      for (; !dataSet.Eof(); dataSet.Next()) amounts.push_back(dataSet.Fields(0).AsCurrency());
      // An empty list marks the source whose amounts are not written down here. The others are
      // compared directly and skip the comparison across locales.
      if (!source.amounts.empty()) {
        EXPECT_EQ(amounts, source.amounts);
        continue;
      }
      // 444.555 is 44455.5 cents, which fromCents cannot express, so the value is parsed from
      // text. A conversion that stopped at an unexpected decimal sign would give 444 and not be
      // found.
      EXPECT_NE(std::find(amounts.begin(), amounts.end(), *Currency::parse(QStringLiteral("444.555"))), amounts.end());
      if (accessAmounts.empty())
        accessAmounts = amounts;
      else
        EXPECT_EQ(amounts, accessAmounts);
    }
  }
}

// A cell over several lines (quoted in a CSV file): in a purpose its lines
// go on the following purpose lines while they are free, else they join after
// a blank; in any other field a line break is a blank.
TEST_F(TransactionImportTest, LineBreaksInPurposeCellsStartPurposeLines) {
  // Row 1 has a free second purpose, so "4712" gets a line of its own. In row 2 "Danke" needs that
  // line, so the two parts join to "RECHNUNG 4711 4712". Row 3 has five lines with text and one
  // empty: the empty one is dropped, and as there are four purpose lines, the last two parts join
  // to "D E". The break inside "Jürgen Müller" becomes a blank. LF and CRLF are mixed on purpose
  // lines to show that both count.
  const QString csv = writeText(QStringLiteral("zeilen.csv"),
                                QStringLiteral("Empfänger;IBAN;Betrag;Verwendungszweck;Verwendungszweck 2\r\n"
                                               "\"Jürgen\r\nMüller\";DE89 3704 0044 0532 0130 00;12,5;\"Rechnung 4711\r\n4712\";\r\n"
                                               "Anna Schmidt;DE12 5001 0517 0648 4898 90;1;\"Rechnung 4711\n4712\";Danke\r\n"
                                               "\"Meier, Hans\";DE91 1000 0000 0123 4567 89;5;\"A\nB\n\nC\r\nD\nE\";\r\n"));
  const std::pair<const char*, WizardScript> sources[] = {
      {"CSV", withTwoPurposes(csv)},
      {".xlsx", withTwoPurposes(importData(QStringLiteral("multiline.xlsx")))},
      {".xls", withTwoPurposes(importData(QStringLiteral("multiline.xls")))},
  };
  // The same orders are expected from the CSV file and from both workbooks. All four purpose lines
  // are listed, so text that slipped into a line meant to be empty is noticed too.
  const struct {
    const char* name;
    QStringList purposes;
  } expected[] = {
      {"JUERGEN MUELLER", {"RECHNUNG 4711", "4712", "", ""}},
      {"ANNA SCHMIDT", {"RECHNUNG 4711 4712", "DANKE", "", ""}},
      {"MEIER, HANS", {"A", "B", "C", "D E"}},
  };
  for (const auto& [name, script] : sources) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(ExecuteSQL(db, QStringLiteral("DELETE FROM Transactions")));
    wizard = script;
    ASSERT_EQ(importOrders(traSepa), TImportResult::Done);
    TVantoDataSet dataSet(db);
    dataSet.SetSQLText(QStringLiteral("SELECT traID FROM Transactions ORDER BY traID"));
    dataSet.Open();
    for (const auto& e : expected) {
      // Fatal, because the lines below read the current record, and there is none at the end of
      // the data.
      ASSERT_FALSE(dataSet.Eof());
      TTransactionData order;
      order.Load(dataSet.Fields(0).AsInteger());
      EXPECT_EQ(order.traRecipientName1, QLatin1String(e.name));
      QStringList purposes;
      for (int line = 1; line <= 4; ++line) purposes.append(order.GetPurposeLine(line));
      EXPECT_EQ(purposes, e.purposes) << e.name;
      dataSet.Next();
    }
    // The loop above looks at three orders; this catches a surplus one, such as a quoted cell
    // broken into two rows.
    EXPECT_TRUE(dataSet.Eof());
  }
}

// A purpose cell longer than a purpose line goes on over the following
// lines, whole, and the next cell starts below it; a SEPA file joins the full
// lines again as they were: no blank in the middle of a word.
TEST_F(TransactionImportTest, APurposeLongerThanALineStaysWholeAndIsWrittenAsItWas) {
  // 52 characters, so it fills one purpose line of 35 and leaves 17 for the next. The cut falls
  // inside a word: "...DIE LIEFERU" and "NG VOM 12.03.2024".
  const QString longPurpose = QStringLiteral("Rechnung 2024-0815 fuer die Lieferung vom 12.03.2024");
  const QString csv = writeText(QStringLiteral("lang.csv"),
                                QStringLiteral("Empfänger;IBAN;Betrag;Verwendungszweck;Verwendungszweck 2\r\n"
                                               "Anna Schmidt;DE12 5001 0517 0648 4898 90;1;%1;Danke\r\n")
                                    .arg(longPurpose));
  wizard = withTwoPurposes(csv);
  ASSERT_EQ(importOrders(traSepa), TImportResult::Done);
  TTransactionData order;
  order.Load(QueryInteger(db, QStringLiteral("SELECT MIN(traID) FROM Transactions"), 0));
  // The text has no umlauts, so cleaning it changes nothing but the case, and the positions of the
  // cut stay the same.
  const QString cleaned = longPurpose.toUpper();
  EXPECT_EQ(order.GetPurposeLines().join(u'|').toStdString(),
            (cleaned.left(35) + u'|' + cleaned.mid(35) + QStringLiteral("|DANKE")).toStdString());
  // The first line is full, so the second is joined to it without a blank and "LIEFERUNG" is whole
  // again. The second line has just 17 characters, so a blank stands before "DANKE".
  EXPECT_EQ(order.GetSepaPurpose().toStdString(), (cleaned + QStringLiteral(" DANKE")).toStdString());
}

TEST_F(TransactionImportTest, TextsConvertInTheProgramsLocale) {
  // Today is 2010-06-15: two-digit years go to the century nearest to it.
  const QString file = writeText(QStringLiteral("w.csv"),
                                 QStringLiteral("Name;Betrag;Datum;Land;Währung\n"
                                                "A;12,50;21.09.24;;usd\n"
                                                "B;12.50;21.09.75;AT;eur\n"
                                                "C;1.234,56;2024-01-05;xx;\n"
                                                "D;-3;kein Datum;de;USDOLLAR\n"
                                                "E;1,23456;31.12.1999 13:45;;\n"));
  wizard = [&](TVantoDataSetImportForm& form) {
    return pickFileAndOk(form, file, [&](TVantoDataSetImportForm& f) {
      control<TVantoSpinEdit>(f, "edt_ignorelines")->SetValue(1);
      // The fields are those of the form for EU standard orders: 13 is the date, 4 the country and
      // 8 the currency. With today in 2010, the year 24 in row A means 2024, which is 14 years
      // away, and not 1924, which is 86 years away.
      choose(f, 0, 1);
      choose(f, 7, 2);
      choose(f, 13, 3);
      choose(f, 4, 4);
      choose(f, 8, 5);
    });
  };
  // The runner is made here and not by importOrders, because the summary is read from it after the
  // import.
  TTransactionData runner;
  runner.SetAccountID(accountId);
  ASSERT_EQ(runner.ImportDialog(traEuStd, QString(), false), TImportResult::Done);
  // Amounts that are no amounts refuse their rows rather than store 0.
  EXPECT_EQ(runner.LastImportSummary().Text(),
            QStringLiteral("3 transactions imported, 2 rows refused:\r\n"
                           "Row 3: \"12.50\" is not an amount.\r\n"
                           "Row 6: \"1,23456\" is not an amount."));
  // The IDs are looked up by country code, as their numbers belong to the country table. An empty
  // country and the unknown "xx" both end as country 1 in the expected orders below.
  const int austria = TCountryData::GetCountryIdByCode(QStringLiteral("AT"));
  const int germany = TCountryData::GetCountryIdByCode(QStringLiteral("DE"));
  // Rows B and E are missing here because their amounts are refused. In the currency column an
  // empty text stands for an order expected in "EUR"; "usd" and "USDOLLAR" both become "USD".
  const struct {
    const char* name;
    std::int64_t cents;
    QDate date;
    int country;
    const char* currency;
  } expected[] = {
      {"A", 1250, QDate(2024, 9, 21), 1, "USD"},
      {"C", 123456, QDate(2024, 1, 5), 1, ""},
      {"D", -300, QDate(2010, 6, 15), germany, "USD"},  // no date: today
  };
  TVantoDataSet dataSet(db);
  dataSet.SetSQLText(QStringLiteral("SELECT traID FROM Transactions ORDER BY traID"));
  dataSet.Open();
  for (const auto& e : expected) {
    SCOPED_TRACE(e.name);
    ASSERT_FALSE(dataSet.Eof());
    TTransactionData order;
    order.Load(dataSet.Fields(0).AsInteger());
    EXPECT_EQ(order.traRecipientName1, QLatin1String(e.name));
    EXPECT_EQ(order.traAmount, Currency::fromCents(e.cents));
    EXPECT_EQ(order.traTransactionDate.date(), e.date);
    EXPECT_EQ(order.traCountryCode, e.country);
    EXPECT_EQ(order.traCurrency, QLatin1String(*e.currency ? e.currency : "EUR"));
    dataSet.Next();
  }
  EXPECT_TRUE(dataSet.Eof());
  // Row B names Austria, but a refused row leaves no order behind, not even one without an amount.
  EXPECT_EQ(count(QStringLiteral("traRecipientName1 = 'B' AND traCountryCode = %1").arg(austria)), 0);
}

// The summary counts rows as lines of the file, including the caption line and the empty one, so
// that the user can find a refused row in an editor. Five refused rows are listed, the rest are
// counted.
TEST_F(TransactionImportTest, TheCaptionLineIsNoOrderAndRefusedRowsAreSummed) {
  QString text = QStringLiteral("Name;IBAN;Betrag\n\nAnna;DE02120300000000202051;12,50\n");
  // arg replaces both places marked %1 with the same number, so the name and the amount of a bad
  // row belong together.
  for (int row = 1; row <= 7; ++row) text += QStringLiteral("Bad %1;DE02120300000000202051;%1 Euro\n").arg(row);
  text += QStringLiteral("Carl;DE02120300000000202051;;\n");  // no amount: stored, and invalid
  const QString withCaptions = writeText(QStringLiteral("captions.csv"), text);
  const QString withoutCaptions = writeText(QStringLiteral("data.csv"), QStringLiteral("Dora;DE02120300000000202051;3\n"));
  const struct {
    QString file;
    const char* summary;
    QStringList names;
  } cases[] = {
      // No line ignored: the captions come from the first line with text,
      // which is no order; rows count from the file's first line.
      {withCaptions,
       "2 transactions imported, 7 rows refused:\r\nRow 4: \"1 Euro\" is not an amount.\r\n"
       "Row 5: \"2 Euro\" is not an amount.\r\nRow 6: \"3 Euro\" is not an amount.\r\n"
       "Row 7: \"4 Euro\" is not an amount.\r\nRow 8: \"5 Euro\" is not an amount.\r\n... and 2 more.",
       {QStringLiteral("ANNA"), QStringLiteral("CARL")}},
      // A first line that is an order is imported, though it gave the captions.
      {withoutCaptions, "1 transactions imported.", {QStringLiteral("DORA")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.toStdString());
    ASSERT_TRUE(ExecuteSQL(db, QStringLiteral("DELETE FROM Transactions")));
    wizard = [&](TVantoDataSetImportForm& form) {
      return pickFileAndOk(form, c.file, [&](TVantoDataSetImportForm& f) {
        // The number of ignored lines is left alone here, unlike in most tests: what happens to
        // the first line is the point of both cases.
        choose(f, 0, 1);
        choose(f, 5, 2);
        choose(f, 7, 3);
      });
    };
    TTransactionData runner;
    runner.SetAccountID(accountId);
    ASSERT_EQ(runner.ImportDialog(traSepa, QString(), false), TImportResult::Done);
    EXPECT_EQ(runner.LastImportSummary().Text(), QString::fromUtf8(c.summary));
    QStringList names;
    TVantoDataSet dataSet(db);
    dataSet.SetSQLText(QStringLiteral("SELECT traRecipientName1 FROM Transactions ORDER BY traID"));
    dataSet.Open();
    for (; !dataSet.Eof(); dataSet.Next()) names << dataSet.Fields(0).AsString();
    EXPECT_EQ(names, c.names);
  }
}

// Workbooks saved by LibreOffice Calc and Gnumeric: every order stored as its
// cells show it, or its row refused with a reason naming the cell.
TEST_F(TransactionImportTest, SpreadsheetsImportWhatTheirCellsShow) {
  // Taken from the program's own clock, which the tests can set, and not from the system. Orders
  // imported without a date column get this day.
  const QString today = platform::Clock::current().now().date().toString(Qt::ISODate);
  // The summary names a refused cell as a spreadsheet does: C3 is column 3, the amount, in row 3,
  // and D4 is column 4, the first purpose, in row 4. Rows count from the top of the sheet, with
  // the ignored caption line as row 1.
  const struct {
    const char* file;
    std::vector<std::pair<int, int>> fieldColumns;  // field, column from 1
    QStringList orders;
    const char* summary;
  } cases[] = {
      // Formula results: a number, a text, a date; a formula error refuses its row.
      {"formulas.xls",
       {{0, 1}, {5, 2}, {7, 3}, {8, 4}, {9, 5}, {12, 6}},
       {"ANNA ALT|2469.12|RECHNUNG 4711/004711|2024-09-21", "DORA DORN|33.33|BEITRAG 004712/004712|2024-09-21",
        "EMIL ERNST|7.00||2024-09-21"},
       "3 transactions imported, 2 rows refused:\r\nRow 3: cell C3 holds the error #DIV/0!.\r\n"
       "Row 4: cell D4 holds the error #N/A."},
      // A customer number shown with zeros keeps them; an amount keeps its value.
      {"zero-padded.xlsx",
       {{0, 1}, {5, 2}, {7, 3}, {8, 4}},
       {"ANNA ALT|12.50|004711|" + today, "BERT BERG|3.00|000815|" + today, "CARL CZERNY|1.00|1234567|" + today,
        "DORA DORN|12.50|000042|" + today},
       "4 transactions imported."},
      // Escapes as Excel writes them: a carriage return and line feed start a
      // purpose line, a tab is a blank, a control character goes, an escaped
      // underscore stays text.
      {"escapes.xlsx",
       {{0, 1}, {5, 2}, {7, 3}, {8, 4}, {10, 5}},
       // (The SEPA character set has no underscore.)
       {"KUNDE 0815|12.50|RECHNUNG 4711/TEIL 2/AX0041B|" + today, "BERT BERG|3.00|MIETEMAI/ZEILEX000D|" + today},
       "2 transactions imported."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(ExecuteSQL(db, QStringLiteral("DELETE FROM Transactions")));
    const TImportSummary summary = importColumns(traSepa, importData(QLatin1String(c.file)), 1, c.fieldColumns);
    // Joined to one text with a line for each order, so that a failure prints both lists in a
    // readable form.
    EXPECT_EQ(shownOrders().join(QLatin1Char('\n')).toStdString(), c.orders.join(QLatin1Char('\n')).toStdString());
    EXPECT_EQ(summary.Text(), QString::fromUtf8(c.summary));
  }
}

// A sheet of the rows given, whatever the file holds.
class GivenRowsSource final : public platform::TableSource {
 public:
  explicit GivenRowsSource(std::vector<platform::TableRow> rows) : rows_(std::move(rows)) {}
  QString sourceName() const override { return QStringLiteral("gegeben.xls"); }
  QStringList tableNames() override { return {QStringLiteral("Blatt")}; }
  // The captions come from the first row given, so columnNames can be empty.
  bool namesFromFirstRow() const override { return true; }
  QStringList columnNames(const QString&) override { return {}; }
  // Each call returns a new reader that starts at the first row, so the table can be read for the
  // captions and again for the import. The reader refers to this object's rows without copying
  // them, so the source has to outlive its readers.
  std::unique_ptr<platform::TableReader> openTable(const QString&) override {
    struct Reader final : platform::TableReader {
      explicit Reader(const std::vector<platform::TableRow>& rows) : rows(rows) {}
      bool next(platform::TableRow& row) override {
        // At the end the position stays where it is, so further calls also return false and leave
        // the caller's row untouched.
        if (at == rows.size()) return false;
        row = rows[at++];
        return true;
      }
      const std::vector<platform::TableRow>& rows;
      size_t at = 0;
    };
    return std::make_unique<Reader>(rows_);
  }

 private:
  std::vector<platform::TableRow> rows_;
};

// A formula saved without its result (by a program that does not calculate)
// refuses its row when its column is imported, and only then.
TEST_F(TransactionImportTest, AFormulaWithoutItsResultRefusesItsRow) {
  using platform::TableValue;
  const auto text = [](const char* t) { return TableValue::text(QString::fromUtf8(t)); };
  // An error value with an empty text is a formula without a result. It stands in the amount of
  // Anna's row, but in the note of Bert's row, a column the import below does not choose.
  const std::vector<platform::TableRow> rows = {
      {text("Name"), text("IBAN"), text("Betrag"), text("Notiz")},
      {text("Anna"), text("DE02120300000000202051"), TableValue::error(QString()), text("x")},
      {text("Bert"), text("DE02120300000000202051"), text("3,00"), TableValue::error(QString())},
  };
  // Replaces the reading of the file: whatever path is asked for, these rows are given.
  SetImportFileOpener([&](const QString&, QChar) { return std::make_unique<GivenRowsSource>(rows); });
  const QString file = path(QStringLiteral("ohne-ergebnis.xls"));
  // An empty file for the form to choose; its contents do not matter, as the opener supplies the
  // rows.
  writeFile(file, QByteArray());
  // The caption row is row 1, so Anna's amount is in cell C2. Bert's order is stored despite the
  // error in D3.
  EXPECT_EQ(importColumns(traSepa, file, 1, {{0, 1}, {5, 2}, {7, 3}}).Text(),
            QStringLiteral("1 transactions imported, 1 row refused:\r\nRow 2: cell C2 holds a formula without a result."));
  EXPECT_EQ(count(QStringLiteral("traRecipientName1 = 'BERT' AND traAmount = 3")), 1);
}

// The first sheet of a workbook is a hidden template: the first sheet shown
// is preselected, hidden sheets are marked, and stored choices of another
// workbook do not take the hidden one either.
TEST_F(TransactionImportTest, AHiddenSheetIsNeverTakenByDefault) {
  // Each file is imported twice: through the form with the preselected sheet, then without the
  // form by choices stored from another workbook. Both ways have to end with the same two orders.
  for (const char* file : {"hidden-first-sheet.xls", "hidden-first-sheet.xlsx"}) {
    SCOPED_TRACE(file);
    ASSERT_TRUE(ExecuteSQL(db, QStringLiteral("DELETE FROM Transactions")));
    QStringList listed;
    wizard = [&](TVantoDataSetImportForm& form) {
      return pickFileAndOk(form, importData(QLatin1String(file)), [&](TVantoDataSetImportForm& f) {
        listed = items(control<QComboBox>(f, "cmb_table"));
        // SelectedTable gives the plain name of the sheet. The mark "(ausgeblendet)" belongs to
        // the text shown in the list for a hidden sheet.
        EXPECT_EQ(f.SelectedTable(), QStringLiteral("Aufträge"));
        control<TVantoSpinEdit>(f, "edt_ignorelines")->SetValue(1);
        choose(f, 0, 1);
        choose(f, 5, 2);
        choose(f, 7, 3);
      });
    };
    ASSERT_EQ(importOrders(traSepa), TImportResult::Done);
    EXPECT_EQ(listed, (QStringList{QStringLiteral("Vorlage (ausgeblendet)"), QStringLiteral("Aufträge"),
                                   QStringLiteral("Notizen")}));
    const QString today = platform::Clock::current().now().date().toString(Qt::ISODate);
    EXPECT_EQ(shownOrders().join(QLatin1Char('\n')).toStdString(), ("ANNA ALT|12.50||" + today + "\nBERT BERG|20.00||" + today).toStdString());

    // The choices stored with another workbook's first sheet, then this file without the wizard.
    wizard = [&](TVantoDataSetImportForm& form) {
      // This import is run for the choices it stores. Its orders are deleted right after it, so
      // that the last check sees the orders of the file under test alone.
      return pickFileAndOk(form, importData(QStringLiteral("scenario.xlsx")), [&](TVantoDataSetImportForm& f) {
        control<TVantoSpinEdit>(f, "edt_ignorelines")->SetValue(1);
        choose(f, 0, 1);
        choose(f, 5, 2);
        choose(f, 7, 3);
      });
    };
    ASSERT_EQ(importOrders(traSepa), TImportResult::Done);
    ASSERT_TRUE(ExecuteSQL(db, QStringLiteral("DELETE FROM Transactions")));
    // No script is left, so the next import has to manage with the stored choices and the path
    // given.
    wizard = {};
    ASSERT_EQ(importOrders(traSepa, importData(QLatin1String(file)), true), TImportResult::Done);
    EXPECT_EQ(shownOrders().join(QLatin1Char('\n')).toStdString(), ("ANNA ALT|12.50||" + today + "\nBERT BERG|20.00||" + today).toStdString());
  }
}

// Amounts that Calc (UTF-8, Windows-1252) and Gnumeric wrote into CSV as
// shown: with "€" or "EUR" before or after them, and Gnumeric's Unicode
// minus. Another currency is no amount; a negative amount is stored and fails
// the order's check, as one typed without a currency does.
TEST_F(TransactionImportTest, AmountsWithTheirCurrencyAreAmounts) {
  const QString today = platform::Clock::current().now().date().toString(Qt::ISODate);
  // All three files hold the same nine rows after their captions. Rows 2 to 8 become these seven
  // orders; rows 9 and 10 are in dollars and are refused, since a SEPA order is in euros.
  const QStringList orders = {"ANNA ALT|0.99||" + today,          "BERT BERG|2500.00||" + today,
                              "CARL CZERNY|1234.56||" + today,    "DORA DORN|-50.00||" + today,
                              "EMIL ERNST|12.50||" + today,       "FRITZ FINK|3.00||" + today,
                              "GINA GOLD|7.00||" + today};
  const QString refused = QStringLiteral("7 transactions imported, 2 rows refused:\r\n"
                                         "Row 9: \"12,50 $\" is not an amount.\r\nRow 10: \"5,00 USD\" is not an amount.");
  for (const char* file : {"currency-libreoffice.csv", "currency-windows1252.csv", "currency-gnumeric.csv"}) {
    SCOPED_TRACE(file);
    ASSERT_TRUE(ExecuteSQL(db, QStringLiteral("DELETE FROM Transactions")));
    EXPECT_EQ(importColumns(traSepa, importData(QLatin1String(file)), 1, {{0, 1}, {5, 2}, {7, 3}}).Text(), refused);
    EXPECT_EQ(shownOrders().join(QLatin1Char('\n')).toStdString(), orders.join(QLatin1Char('\n')).toStdString());
    TTransactionData negative;
    // Dora's -50.00 is the one negative amount, so the query needs no order. Importing it
    // succeeds; the order's own check then names the amount as too small.
    negative.Load(QueryInteger(db, QStringLiteral("SELECT traID FROM Transactions WHERE traAmount < 0"), 0));
    EXPECT_TRUE(negative.ValidateData().contains(kTextAmountMinimum)) << negative.ValidateData().toStdString();
  }

  // An EU standard order in US dollars takes its own code, and "€" is then no amount.
  ASSERT_TRUE(ExecuteSQL(db, QStringLiteral("DELETE FROM Transactions")));
  // The currency in column 4 decides which sign an amount may carry, row by row. Dora's row names
  // none and counts as euros, so "7,00 €" is accepted, while Carl's "12,50 €" is refused because
  // his row says USD. Bert's row uses the Unicode minus and small letters.
  const QString csv = writeText(QStringLiteral("dollar.csv"), QStringLiteral("Anna;DE02120300000000202051;12,50 USD;USD\n"
                                                                            "Bert;DE02120300000000202051;−3,00 usd;usd\n"
                                                                            "Carl;DE02120300000000202051;12,50 €;USD\n"
                                                                            "Dora;DE02120300000000202051;7,00 €;\n"));
  // No line is ignored and the file has no captions, so Carl's row is row 3.
  EXPECT_EQ(importColumns(traEuStd, csv, 0, {{0, 1}, {5, 2}, {7, 3}, {8, 4}}).Text(),
            QStringLiteral("3 transactions imported, 1 row refused:\r\nRow 3: \"12,50 €\" is not an amount."));
  EXPECT_EQ(count(QStringLiteral("traAmount = 12.5 AND traCurrency = 'USD'")), 1);
  EXPECT_EQ(count(QStringLiteral("traAmount = -3 AND traCurrency = 'USD'")), 1);
  EXPECT_EQ(count(QStringLiteral("traAmount = 7 AND traRecipientName1 = 'DORA'")), 1);
}

// Stores one order by import and one through the setters, then compares the two records column by
// column. A column that the import fills differently from a saved order makes the texts differ.
TEST_F(TransactionImportTest, AnImportedOrderEqualsTheSameOrderSaved) {
  const QString file = writeText(QStringLiteral("s.csv"), QStringLiteral("Jürgen Müller;DE89 3704 0044 0532 0130 00;12,50;21.09.2024;Miete\n"));
  wizard = [&](TVantoDataSetImportForm& form) { return pickFileAndOk(form, file, mapScenario); };
  ASSERT_EQ(importOrders(traSepa), TImportResult::Done);
  TTransactionData saved;
  saved.traKind = traSepa;
  saved.SetAccountID(accountId);
  // The values are given already cleaned, in the form in which the import is expected to store
  // them.
  saved.SetRecipientName1(QStringLiteral("JUERGEN MUELLER"));
  saved.SetIBAN(QStringLiteral("DE89370400440532013000"));
  saved.SetCountryCode(TCountryData::GetCountryIdByCode(QStringLiteral("DE")));
  saved.traAmount = Currency::fromCents(1250);
  saved.SetPurposeLine(1, QStringLiteral("MIETE"));
  // The file gives a date without a time, which is stored as midnight.
  saved.traTransactionDate = QDateTime(QDate(2024, 9, 21), QTime(0, 0));
  saved.Save();
  const QStringList stored = orders();
  ASSERT_EQ(stored.size(), 2);
  EXPECT_EQ(stored[0], stored[1]);
}

// The script looks at the form and then rejects it, so no case imports anything.
TEST_F(TransactionImportTest, EachKindHasItsFieldsAndStoredChoices) {
  const std::tuple<TTransactionType, int, const char*> cases[] = {
      {traEuStd, 14, "DtaZVOptions"}, {traSepa, 13, "SepaOptions"}, {traDTA, 20, "DtaOptions"}};
  for (const auto& [kind, fields, group] : cases) {
    SCOPED_TRACE(group);
    // -1 and the empty key cannot match any case, so a script that did not run fails the checks.
    int shown = -1;
    QString key;
    wizard = [&](TVantoDataSetImportForm& form) {
      shown = int(form.ColumnBoxes.size());
      key = form.RegKey;
      EXPECT_EQ(form.property("helpContext").toInt(), 70);
      return int(QDialog::Rejected);
    };
    EXPECT_EQ(importOrders(kind), TImportResult::NotStarted);
    EXPECT_EQ(shown, fields);
    EXPECT_EQ(key, platform::programRegistryKey() + QLatin1Char('\\') + QLatin1String(group));
  }
  // An unknown kind has to be turned away before a form is needed; there is no script here to
  // answer one.
  wizard = nullptr;
  EXPECT_EQ(importOrders(traUnknown), TImportResult::NotStarted);
  EXPECT_EQ(orderCount(), 0);
}

// "Passwort speichern": the login is stored once, quoted, in the connection
// string; the copy of the connection string for other readers has no password.
TEST_F(TransactionImportTest, ASavedPasswordIsStoredOnceAndQuoted) {
  const QString dsn = QStringLiteral("DSN=Firma");
  // Holds the characters that need care in a connection string. In the stored text the value is
  // put in braces and its "}" is doubled, so it becomes "{ge;heim}}=1}"; without the braces the
  // password would end at the ";". The user "kasse 1" is put in braces as well.
  const QString password = QStringLiteral("ge;heim}=1");
  QString key;
  wizard = [&](TVantoDataSetImportForm& form) {
    control<QRadioButton>(form, "rdb_importdb")->setChecked(true);
    form.rdb_importdbClick();
    form.SetCustomSource(dsn, QStringLiteral("kasse 1"), password, true);
    // The settings are written by the script itself, because the form is then rejected and no
    // import follows.
    form.WriteSettings();
    // Copied while the form exists; the registry is read after the import call has returned.
    key = form.RegKey + QStringLiteral("\\Import");
    return int(QDialog::Rejected);
  };
  EXPECT_EQ(importOrders(traSepa), TImportResult::NotStarted);
  wizard = nullptr;
  const auto stored = [&](const char* name) {
    // A missing value reads as an empty text and so fails the comparison instead of being passed
    // over.
    return platform::Registry::readString(platform::RegRoot::CurrentUser, key, QLatin1String(name)).value_or(QString());
  };
  EXPECT_EQ(stored("ConString"), QStringLiteral("DSN=Firma;UID={kasse 1};PWD={ge;heim}}=1}"));
  EXPECT_EQ(stored("CustomConnectionString"), QStringLiteral("DSN=Firma;UID={kasse 1}"));
}

TEST_F(TransactionImportTest, DomesticRowsJoinTheNamesAndTakeTheChosenKind) {
  // The first row has both parts of the name, which become "MEIER, HANS". The second has no
  // surname, and its name has to be "ANNA" without a comma in front.
  const QString file = writeText(QStringLiteral("d.csv"), QStringLiteral("Meier;Hans;1234567890;22222222;10,00;Miete\n"
                                                                      ";Anna;1234;22222222;5,00;\n"));
  // The position in the list of the form, with the key that both orders of the file must then have
  // in traExtendedType.
  const std::pair<int, const char*> kinds[] = {
      {0, "51000"}, {1, "05000"}, {2, "53000"}, {3, "54000"}, {4, "04000"}};  // 2010: 5400 + 0
  for (const auto& [index, key] : kinds) {
    SCOPED_TRACE(index);
    ASSERT_TRUE(ExecuteSQL(db, QStringLiteral("DELETE FROM Transactions")));
    wizard = [&](TVantoDataSetImportForm& form) {
      control<QComboBox>(form, "lab_h1_cb")->setCurrentIndex(index);
      return pickFileAndOk(form, file, [&](TVantoDataSetImportForm& f) {
        // Fields 0 to 5 take columns 1 to 6 in turn, as the domestic form begins with the fields
        // in the file's order.
        for (int field = 0; field < 6; ++field) choose(f, field, field + 1);
      });
    };
    ASSERT_EQ(importOrders(traDTA), TImportResult::Done);
    EXPECT_EQ(count(QStringLiteral("traExtendedType = '%1' AND traKind = 3").arg(QLatin1String(key))), 2);
  }
  TTransactionData order;
  order.Load(QueryInteger(db, QStringLiteral("SELECT MIN(traID) FROM Transactions"), 0));
  EXPECT_EQ(order.traRecipientName1, QStringLiteral("MEIER, HANS"));
  // Surname and first name went into the first name field together, so the second one stays empty.
  EXPECT_EQ(order.traRecipientName2, QString());
  EXPECT_EQ(order.GetAccountNo(), QStringLiteral("1234567890"));
  EXPECT_EQ(order.GetBankNo(), QStringLiteral("22222222"));
  EXPECT_EQ(order.traPurpose1.trimmed(), QStringLiteral("Miete"));  // domestic purposes are not cleaned
  EXPECT_EQ(count(QStringLiteral("traRecipientName1 = 'ANNA'")), 1);
}

TEST_F(TransactionImportTest, AFailureStoresNothingAndACancelKeepsTheRowsBeforeIt) {
  const QString file = writeText(QStringLiteral("r.csv"), QStringLiteral("A;1\nB;2\nC;3\nD;4\nE;5\n"));
  // Just the name is mapped. The numbers in column 2 are not imported, which is why the orders
  // that remain after the cancel have the amount 0.
  wizard = [&](TVantoDataSetImportForm& form) {
    return pickFileAndOk(form, file, [&](TVantoDataSetImportForm& f) { choose(f, 0, 1); });
  };
  // A source failing at row 3: the two orders before it are taken back.
  SetImportFileOpener([](const QString& p, QChar d) { return failingAtRow(3, p, d); });
  prompter.expect(QStringLiteral("Lesefehler"), platform::PromptButton::Ok);
  EXPECT_EQ(importOrders(traSepa), TImportResult::Failed);
  EXPECT_EQ(orderCount(), 0);
  // Back to reading real files, as the imports below need all five rows.
  SetImportFileOpener({});

  // Storing the third order fails: the exception reaches the caller, and
  // nothing of the import stays.
  ASSERT_TRUE(ExecuteSQL(db, QStringLiteral("CREATE TRIGGER NoC BEFORE INSERT ON Transactions "
                                            "WHEN NEW.traRecipientName1 = 'C' BEGIN SELECT RAISE(ABORT, 'kaputt'); END")));
  EXPECT_THROW(importOrders(traSepa), EDatabaseError);
  EXPECT_EQ(orderCount(), 0);
  ASSERT_TRUE(ExecuteSQL(db, QStringLiteral("DROP TRIGGER NoC")));

  // Cancel after row 2: rows 1 and 2 stay, nothing half-filled.
  int asked = 0;
  // The question is put before each row. The answers for rows 1 and 2 are no; the third is yes,
  // because `asked` is then 2, so row 3 is not stored.
  cancelWhen([&] { return asked++ == 2; });
  prompter.expect(QStringLiteral("2 Datensätze"), platform::PromptButton::Ok);
  EXPECT_EQ(importOrders(traSepa), TImportResult::Cancelled);
  EXPECT_EQ(orderCount(), 2);
  EXPECT_EQ(count(QStringLiteral("traRecipientName1 IN ('A', 'B') AND traAmount = 0")), 2);
}

// Rows are converted on several threads and stored in groups: a file of
// many rows must still end up as the rows one by one did, in the file's
// order, with refused rows, a failure late in the file and a cancel all
// reported and kept as before.
TEST_F(TransactionImportTest, ManyRowsKeepTheFilesOrderAndItsFailures) {
  // Rows 600, 1200 and 1800 get the amount "x" and are refused, which leaves 1997 orders. Every
  // other row has its own number as name and amount, so a swapped or lost row shows.
  constexpr int kRows = 2000;
  QString text;
  for (int row = 1; row <= kRows; ++row)
    text += QStringLiteral("N%1;DE89370400440532013000;%2\n").arg(row).arg(row % 600 == 0 ? QStringLiteral("x") : QString::number(row));
  const QString many = writeText(QStringLiteral("viele.csv"), text);
  // The same as row 1990 of the large file, for comparing the error message of a single row with
  // that of the same row among many.
  const QString one = writeText(QStringLiteral("eine.csv"), QStringLiteral("N1990;DE89370400440532013000;1990\n"));
  // Puts a script for the given file in place. It copies the path, as it runs after this lambda
  // has returned.
  const auto use = [&](const QString& file) {
    wizard = [=](TVantoDataSetImportForm& form) {
      return pickFileAndOk(form, file, [](TVantoDataSetImportForm& f) {
        choose(f, 0, 1);
        choose(f, 5, 2);
        choose(f, 7, 3);
      });
    };
  };
  const auto names = [&] {
    QStringList result;
    TVantoDataSet dataSet(db);
    dataSet.SetSQLText(QStringLiteral("SELECT traRecipientName1, traID FROM Transactions ORDER BY traID"));
    dataSet.Open();
    int id = 0;
    for (; !dataSet.Eof(); dataSet.Next()) {
      // An `id` of 0 means that no order was seen yet, so the first may have any ID. From then on
      // each ID has to be one higher: a refused row must not use up an ID.
      if (id != 0) {
        EXPECT_EQ(dataSet.Fields(1).AsInteger(), id + 1) << "IDs in the file's order, without gaps";
      }
      id = dataSet.Fields(1).AsInteger();
      result << dataSet.Fields(0).AsString();
    }
    return result;
  };
  // The names expected when the import got as far as row `last`, without the refused rows.
  const auto expectedNames = [&](int last) {
    QStringList result;
    for (int row = 1; row <= last; ++row)
      if (row % 600 != 0) result << QStringLiteral("N%1").arg(row);
    return result;
  };

  use(many);
  TTransactionData runner;
  runner.SetAccountID(accountId);
  ASSERT_EQ(runner.ImportDialog(traSepa, QString(), false), TImportResult::Done);
  EXPECT_EQ(names(), expectedNames(kRows));
  EXPECT_EQ(runner.LastImportSummary().Text(),
            QStringLiteral("1997 transactions imported, 3 rows refused:\r\nRow 600: \"x\" is not an amount.\r\n"
                           "Row 1200: \"x\" is not an amount.\r\nRow 1800: \"x\" is not an amount."));

  // Storing a late row fails: the same message as that row alone gives, and
  // nothing of the import stays.
  ASSERT_TRUE(ExecuteSQL(db, QStringLiteral("DELETE FROM Transactions")));
  ASSERT_TRUE(ExecuteSQL(db, QStringLiteral("CREATE TRIGGER NoLate BEFORE INSERT ON Transactions "
                                            "WHEN NEW.traRecipientName1 = 'N1990' BEGIN SELECT RAISE(ABORT, 'kaputt'); END")));
  // Runs an import that is expected to throw and returns the message. When nothing is thrown, the
  // text "no failure" makes the comparisons below fail.
  const auto failure = [&](const QString& file) {
    use(file);
    try {
      importOrders(traSepa);
    } catch (const EDatabaseError& e) {
      return e.Message();
    }
    return QStringLiteral("no failure");
  };
  // Run first to get the message of the single row. Its import leaves the table empty as well, so
  // it does not disturb the large one.
  const QString alone = failure(one);
  EXPECT_TRUE(alone.contains(QLatin1String("kaputt"))) << alone.toStdString();
  EXPECT_EQ(failure(many), alone);
  EXPECT_EQ(orderCount(), 0);
  ASSERT_TRUE(ExecuteSQL(db, QStringLiteral("DROP TRIGGER NoLate")));

  // A source failing late: reported, nothing stored.
  use(many);
  SetImportFileOpener([](const QString& p, QChar d) { return failingAtRow(1990, p, d); });
  prompter.expect(QStringLiteral("Lesefehler"), platform::PromptButton::Ok);
  EXPECT_EQ(importOrders(traSepa), TImportResult::Failed);
  EXPECT_EQ(orderCount(), 0);
  SetImportFileOpener({});

  // Cancelled at row 1500: the rows before it stay, in order.
  int asked = 0;
  // `asked` is 1499 at the 1500th question, so 1499 rows are done by then.
  cancelWhen([&] { return asked++ == 1499; });
  // The message counts rows, not orders. Of the 1499 rows, 600 and 1200 were refused, so 1497
  // orders stay.
  prompter.expect(QStringLiteral("1499 Datensätze"), platform::PromptButton::Ok);
  EXPECT_EQ(importOrders(traSepa), TImportResult::Cancelled);
  EXPECT_EQ(names(), expectedNames(1499));
}

// The errors arise while the source is being chosen. The script rejects the form afterwards, so
// the result is NotStarted and not Failed.
TEST_F(TransactionImportTest, BadSourcesAreReportedAndStoreNothing) {
  // The length is given because the data holds zero bytes; without it the array would end at the
  // first of them.
  writeFile(path(QStringLiteral("binaer.csv")), QByteArray("PK\x03\x04\x00\x00\x01\x02", 8));
  QByteArray xlsx = [] {
    QFile f(importData(QStringLiteral("scenario.xlsx")));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }();
  // The directory of a ZIP file stands at its end, so the first half still begins like a workbook
  // but has lost its directory.
  writeFile(path(QStringLiteral("kurz.xlsx")), xlsx.left(xlsx.size() / 2));
  writeFile(path(QStringLiteral("muell.xls")), QByteArray(600, 'x'));
  const QString unreadable = writeText(QStringLiteral("gesperrt.csv"), QStringLiteral("a;b\n1;2\n"));
  // Takes away every permission, the owner's too, so opening the file fails for an ordinary user.
  // For root it would succeed, so the loop skips this case there.
  QFile::setPermissions(unreadable, QFileDevice::Permissions());
  const bool root = ::geteuid() == 0;  // root reads every file

  struct Case {
    const char* name;
    QString source;  // a file, or a DSN when custom
    bool custom;
    const char* message;
  };
  const Case cases[] = {
      {"binary file named .csv", path(QStringLiteral("binaer.csv")), false, "Fehler beim Öffnen der Datei."},
      {"truncated .xlsx", path(QStringLiteral("kurz.xlsx")), false, "Fehler beim Füllen der Spaltenvoransicht."},
      {"garbage .xls", path(QStringLiteral("muell.xls")), false, "Fehler beim Füllen der Spaltenvoransicht."},
      {"unreadable file", unreadable, false, "Fehler beim Öffnen der Datei."},
      {"DSN with a missing driver", QLatin1String(tablestest::OdbcTestConfiguration::kMissingDriverDsn), true,
       "Fehler beim Verbindungsaufbau zur Quelldatenbank."},
      {"DSN with a missing database", QLatin1String(tablestest::OdbcTestConfiguration::kMissingDatabaseDsn), true,
       "Fehler beim Verbindungsaufbau zur Quelldatenbank."},
  };
  // Called for its effect: the DSNs in the cases are constants, so nothing else here would set up
  // the configuration they belong to.
  tablestest::OdbcTestConfiguration::instance();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (root && c.source == unreadable) continue;
    prompter.expect(QString::fromUtf8(c.message), platform::PromptButton::Ok);
    wizard = [&](TVantoDataSetImportForm& form) {
      if (c.custom) {
        control<QRadioButton>(form, "rdb_importdb")->setChecked(true);
        form.rdb_importdbClick();
        form.SetCustomSource(c.source, QString(), QString(), false);
        EXPECT_FALSE(form.LoadTableNames(TVantoDataSetImportForm::kCustomDb));
      } else {
        control<TVantoPathEdit>(form, "edt_filepath")->SetPath(c.source);
      }
      return int(QDialog::Rejected);
    };
    EXPECT_EQ(importOrders(traSepa), TImportResult::NotStarted);
    // Shows that the expected message did appear; without this check a source that failed in
    // silence would pass.
    EXPECT_EQ(prompter.pending(), 0);
    EXPECT_EQ(orderCount(), 0);
  }
}

// The process's resident memory in kB: "VmRSS" now, "VmHWM" its peak.
qint64 residentKilobytes(const char* field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    // rfind with position 0 tests whether the line starts with the name and its colon. From
    // "VmRSS:   51200 kB" the part after the colon is parsed: stoll skips the blanks and stops
    // before "kB", giving 51200.
    if (line.rfind(std::string(field) + ':', 0) == 0) return std::stoll(line.substr(std::strlen(field) + 1));
  }
  return -1;
}

// From here on the peak is measured afresh.
void resetResidentPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Each file is damaged in another way, and choosing it has to end in a message that names the
// cause. The peak of memory is taken over all cases together, so one reader that reserved memory
// for the size a file claims would exceed the bound.
TEST_F(TransactionImportTest, DamagedFilesEndInAClearErrorStoreNothingAndStayInBoundedMemory) {
  const QByteArray xls = testsupport::readFileBytes(importData(QStringLiteral("scenario.xls")));
  writeFile(path(QStringLiteral("halb.xls")), xls.left(xls.size() / 2));
  QByteArray garbage;
  for (quint32 i = 0, x = 2463534242u; i < 65536; ++i) {
    // A generator with a fixed start gives the same 65536 bytes in every run, so a failure can be
    // repeated. The start must not be 0, as shifts and XOR would then give nothing but zeros.
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    garbage += char(x);
  }
  writeFile(path(QStringLiteral("muell.mdb")), garbage);
  // "Name;Betrag" then a high surrogate without its low half.
  writeFile(path(QStringLiteral("halbes-zeichen.csv")),
            QByteArray("\xFF\xFEN\0a\0m\0e\0;\0B\0e\0t\0r\0a\0g\0\n\0\x3D\xD8x\0\n\0", 32));
  const QString hanging = importData(QStringLiteral("hanging-catalog.mdb"));

  struct Case {
    const char* name;
    QString file;
    QString message;
  };
  // Each ends within the reader's own limits (ten seconds); no case here waits for time.
  const Case cases[] = {
      {"damaged .xls", path(QStringLiteral("halb.xls")), QStringLiteral("no readable Excel workbook")},
      {".mdb whose catalogue makes the reader loop", hanging,
       QStringLiteral("The file %1 could not be read: it seems to be damaged").arg(hanging)},
      {".xlsx with a column beyond the last", importData(QStringLiteral("huge-columns.xlsx")), QStringLiteral("ZZZZZZ2")},
      {".xlsx with 99,999,999,999 rows", importData(QStringLiteral("huge-rows.xlsx")), QStringLiteral("99999999999")},
      {".xlsx with a forty-letter column", importData(QStringLiteral("long-reference.xlsx")), QStringLiteral("ZZZZZZZZZZ")},
      {"UTF-16 with an unpaired surrogate", path(QStringLiteral("halbes-zeichen.csv")), QStringLiteral("not valid UTF-16")},
      {"binary garbage named .mdb", path(QStringLiteral("muell.mdb")), QStringLiteral("no Access database")},
  };
  // Taken before the peak is reset, so the difference at the end is what the cases added to the
  // memory already in use.
  const qint64 residentBefore = residentKilobytes("VmRSS");
  resetResidentPeak();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    prompter.expect(c.message, platform::PromptButton::Ok);
    wizard = [&](TVantoDataSetImportForm& form) {
      control<TVantoPathEdit>(form, "edt_filepath")->SetPath(c.file);
      return int(QDialog::Rejected);
    };
    EXPECT_EQ(importOrders(traSepa), TImportResult::NotStarted);
    EXPECT_EQ(prompter.pending(), 0);
    EXPECT_EQ(orderCount(), 0);
  }
  // Both values are in kB, so the bound is 307200 kB, or 300 MB.
  EXPECT_LT(residentKilobytes("VmHWM") - residentBefore, 300 * 1024);
}

// ---- stand-ins for the table reader that turn against the program

bool sendToTheImportingProgram(const QByteArray& message) {
  // A message travels behind its length, four bytes in the machine's own byte order. Both ends run
  // on the same machine, so no conversion is needed.
  const quint32 length = quint32(message.size());
  QByteArray frame(reinterpret_cast<const char*>(&length), sizeof length);
  frame += message;
  for (qsizetype done = 0; done < frame.size();) {
    const ssize_t n = ::write(3, frame.constData() + done, size_t(frame.size() - done));
    if (n <= 0) return false;
    done += n;
  }
  return true;
}

// A row message of `cells` empty cells, made without a row of that size.
QByteArray emptyRowMessage(quint32 cells) {
  // The type, the number of cells in four bytes with the highest first, then one zero byte for
  // each cell. For 8000000 cells the number is 00 7A 12 00 and the message has 8000005 bytes.
  QByteArray message(1, char(platform::TableReaderMessage::Type::Row));
  for (int shift = 24; shift >= 0; shift -= 8) message += char((cells >> shift) & 0xFF);
  return message + QByteArray(qsizetype(cells), '\0');
}

platform::TableRow hostileOrderRow(const QString& name, const QString& fourth) {
  return {platform::TableValue::text(name), platform::TableValue::text(QStringLiteral("DE02120300000000202051")),
          platform::TableValue::text(QStringLiteral("12,50")), platform::TableValue::text(fourth)};
}

// Answers as the reader does (one sheet of `columns` columns, a header and a
// sound row), then turns hostile; the program ends it.
int hostileTableReader(const QStringList& args, int columns, const std::function<bool()>& hostile) {
  using platform::TableReaderMessage;
  // The exit codes tell the cases apart: 2 for a call it does not understand, 3 when sending
  // failed or the hostile part has ended, 0 after the table names were sent.
  if (args.size() < 3) return 2;
  // Names and rows are asked for in separate calls. The names are answered properly, so that the
  // form gets as far as reading the rows.
  if (args[1] == QLatin1String(platform::kTableReaderTables))
    return sendToTheImportingProgram(TableReaderMessage::encodeNames({QStringLiteral("Aufträge")})) &&
                   sendToTheImportingProgram(TableReaderMessage::encodeEnd())
               ? 0
               : 3;
  if (args[1] != QLatin1String(platform::kTableReaderRows)) return 2;
  // Declares the number of columns but no number of rows, then sends the captions and one good
  // order. The form can thus be filled in before anything goes wrong.
  if (!sendToTheImportingProgram(TableReaderMessage::encodeRowCount(std::nullopt, columns)) ||
      !sendToTheImportingProgram(TableReaderMessage::encodeRow(
          {platform::TableValue::text(QStringLiteral("Name")), platform::TableValue::text(QStringLiteral("IBAN")),
           platform::TableValue::text(QStringLiteral("Betrag")), platform::TableValue::text(QStringLiteral("Zweck"))})) ||
      !sendToTheImportingProgram(TableReaderMessage::encodeRow(hostileOrderRow(QStringLiteral("Anna"), QStringLiteral("Miete")))))
    return 3;
  // The work is done in the condition. The loop ends when `hostile` returns false, as it does when
  // the program no longer takes the data.
  while (hostile()) {
  }
  return 3;
}

// The "&& false" ends the loop after one message: here a single row has to be enough to be turned
// away.
ZAHLORA_TEST_CHILD("hostile-reader-wide-row", [](const QStringList& args) {
  // Eight million cells in a table of four columns, well inside a message's bound.
  return hostileTableReader(args, 4, [] { return sendToTheImportingProgram(emptyRowMessage(8000000)) && false; });
});
ZAHLORA_TEST_CHILD("hostile-reader-endless-wide-rows", [](const QStringList& args) {
  // As wide as a sheet may be, and no end of such rows.
  return hostileTableReader(args, platform::kTableReaderMostColumns, [] {
    static const QByteArray row = emptyRowMessage(platform::kTableReaderMostColumns);
    return sendToTheImportingProgram(row);
  });
});
ZAHLORA_TEST_CHILD("hostile-reader-endless-rows", [](const QStringList& args) {
  // Sound orders without end, each with 64 kB in a column not imported.
  return hostileTableReader(args, 4, [] {
    // 32 * 1024 characters at two bytes each are the 64 kB.
    static const QByteArray row = platform::TableReaderMessage::encodeRow(
        hostileOrderRow(QStringLiteral("Bert"), QString(32 * 1024, QLatin1Char('x'))));
    return sendToTheImportingProgram(row);
  });
});
ZAHLORA_TEST_CHILD("hostile-reader-endless-long-purposes", [](const QStringList& args) {
  // Orders without end, each with a purpose of a megabyte.
  return hostileTableReader(args, 4, [] {
    // 512 * 1024 characters at two bytes each are the megabyte.
    static const QByteArray row = platform::TableReaderMessage::encodeRow(
        hostileOrderRow(QStringLiteral("Carl"), QString(512 * 1024, QLatin1Char('x'))));
    return sendToTheImportingProgram(row);
  });
});

// The reader of .xls files replaced by a stand-in that sends rows wider than
// its table or rows without end: the import ends with the clear error, stores
// nothing, and the program stays in bounded memory whatever the stand-in sends.
TEST_F(TransactionImportTest, AHostileReaderCannotMakeTheProgramHoldWhatItSends) {
  const QString workbook = path(QStringLiteral("feindlich.xls"));
  writeFile(workbook, QByteArray());
  // A row wider than its table counts as damage. Rows that are in order but have no end run into
  // the limit on the whole table and get the other message.
  const QString damaged = QStringLiteral("The file %1 could not be read: it seems to be damaged").arg(workbook);
  const QString tooLarge =
      QStringLiteral("The file %1 could not be read: a table of more than 128 MB or 16777216 values is not read").arg(workbook);
  const struct {
    const char* child;
    QString message;
  } cases[] = {
      {"hostile-reader-wide-row", damaged},
      {"hostile-reader-endless-wide-rows", tooLarge},
      {"hostile-reader-endless-rows", tooLarge},
      {"hostile-reader-endless-long-purposes", tooLarge},
  };
  struct ReaderBack {
    ~ReaderBack() { platform::IsolatedTableSource::setReaderProgram(QStringLiteral(ZAHLORA_TABLE_READER)); }
  } readerBack;
  const qint64 residentBefore = residentKilobytes("VmRSS");
  resetResidentPeak();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.child);
    const QString reader = path(QStringLiteral("%1.sh").arg(QLatin1String(c.child)));
    writeFile(reader, QStringLiteral("#!/bin/sh\nexec '%1' --child %2 \"$@\"\n")
                          .arg(QCoreApplication::applicationFilePath(), QLatin1String(c.child))
                          .toUtf8());
    // The script has to be executable, or the program could not start it.
    ASSERT_TRUE(QFile::setPermissions(reader, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    platform::IsolatedTableSource::setReaderProgram(reader);
    QStringList captions;
    wizard = [&](TVantoDataSetImportForm& form) {
      return pickFileAndOk(form, workbook, [&](TVantoDataSetImportForm& f) {
        captions = items(f.ColumnBoxes[0]);
        control<TVantoSpinEdit>(f, "edt_ignorelines")->SetValue(1);
        choose(f, 0, 1);
        choose(f, 5, 2);
        choose(f, 7, 3);
        choose(f, 8, 4);
      });
    };
    prompter.expect(c.message, platform::PromptButton::Ok);
    // Failed and not NotStarted: the choices were confirmed and the import had begun when the rows
    // turned bad.
    EXPECT_EQ(importOrders(traSepa), TImportResult::Failed);
    // The stand-in ran: the wizard showed its captions.
    EXPECT_EQ(captions.join(QLatin1Char('|')).toStdString(), "Nicht importieren|Name|IBAN|Betrag|Zweck");
    EXPECT_EQ(prompter.pending(), 0);
    EXPECT_EQ(orderCount(), 0);
  }
  const qint64 growth = residentKilobytes("VmHWM") - residentBefore;
  // Kept in the test report and printed, so the growth can also be seen where the bound below is
  // not checked.
  RecordProperty("ResidentGrowthKilobytes", std::to_string(growth));
  std::printf("resident memory growth: %lld kB\n", static_cast<long long>(growth));
  // A sanitizer's run-time keeps freed memory back for a while.
  if (!testsupport::runsUnderAddressSanitizer()) {
    EXPECT_LT(growth, 300 * 1024);
  }
}

}  // namespace

namespace {

// Saves a picture of the widget in the folder "screenshots" beside the test program. The folder is
// made first, since saving an image does not create it, and a picture that could not be written
// fails the test.
void saveScreenshot(QWidget& widget, const QString& name) {
  QCoreApplication::processEvents();  // pending layout requests: scroll bars appear
  const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
  QDir().mkpath(folder);
  EXPECT_TRUE(widget.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"))) << name.toStdString();
}

// Fills in the form for a SEPA and for a domestic order, takes pictures and checks that the fields
// are shown whole. Each form is then rejected, so nothing is imported.
TEST_F(TransactionImportTest, ScreenshotsOfTheWizards) {
  // The file lies in the test's own folder: the path the wizard shows is as
  // long wherever the sources lie.
  const QString file = path(QStringLiteral("orders.csv"));
  ASSERT_TRUE(QFile::copy(importData(QStringLiteral("scenario-utf8.csv")), file));
  for (const auto& [kind, name] : {std::pair{traSepa, "ImportWizard"}, std::pair{traDTA, "ImportWizardDomestic"}}) {
    wizard = [&](TVantoDataSetImportForm& form) {
      control<TVantoPathEdit>(form, "edt_filepath")->SetPath(file);
      control<TVantoSpinEdit>(form, "edt_ignorelines")->SetValue(1);
      choose(form, 0, 1);
      // The amount is column 3 of the file in both passes, but field 4 in the domestic form and
      // field 7 in the SEPA form.
      choose(form, kind == traDTA ? 4 : 7, 3);
      form.ConstantEdits[1]->setText(QStringLiteral("0815"));
      // show does not wait for the user, unlike exec, so the script goes on to the picture while
      // the form is open.
      form.show();
      saveScreenshot(form, QLatin1String(name));
      layoutfit::expectFieldsWholeAtBothSizes(&form, QLatin1String(name));
      // The dialog for the source is taken in one of the two passes, as the second would write the
      // same picture again. It is a local object inside the script, so it is gone before the form
      // that is its parent.
      if (kind == traSepa) {
        TImportSourceDialog source(&form);
        source.show();
        saveScreenshot(source, QStringLiteral("ImportSourceDialog"));
        layoutfit::expectFieldsWholeAtBothSizes(&source, QStringLiteral("ImportSourceDialog"));
      }
      return int(QDialog::Rejected);
    };
    EXPECT_EQ(importOrders(kind), TImportResult::NotStarted);
  }
}

}  // namespace

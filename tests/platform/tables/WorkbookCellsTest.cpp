// Typed cells of .xlsx and .xls workbooks: column A names the case, column B
// holds the value.

#include "TableTestSupport.h"

#include "platform/tables/TableSources.h"
#include "platform/tables/XlsxWorkbook.h"

#include <map>

namespace {

using namespace tablestest;
using platform::TableValue;

// Row 0 is the header, so cases start at row 1. Case names must be unique within a sheet: a
// repeated name overwrites the earlier value and shows up only as a wrong count in expectCases.
std::map<QString, TableValue> casesOf(const QString& file, const QString& sheet) {
  auto source = platform::openFileTableSource(importData(file));
  std::map<QString, TableValue> values;
  const auto rows = readAll(*source, sheet);
  for (size_t i = 1; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].size(), rows[0].size()) << "row " << i + 1 << " has the width of the used range";
    // A sheet with a single used column gives a null value here, the same as an empty cell in
    // column B.
    values[rows[i].at(0).asText()] = rows[i].size() > 1 ? rows[i][1] : TableValue();
  }
  return values;
}

// Checks both directions: each expected name is looked up, and the equal count catches a case that
// stands in the sheet but not in the list. A missing name ends only this call, so a test that goes
// on to a second workbook still checks it; the trace says which file failed.
void expectCases(const QString& file, const std::vector<std::pair<const char*, TableValue>>& expected) {
  SCOPED_TRACE(file.toStdString());
  const auto values = casesOf(file, QStringLiteral("Werte"));
  EXPECT_EQ(values.size(), expected.size());
  for (const auto& [name, value] : expected) {
    const auto found = values.find(QString::fromUtf8(name));
    ASSERT_NE(found, values.end()) << name;
    EXPECT_EQ(found->second, value) << name << ": " << platform::tableValueText(found->second).toStdString();
  }
}

// Cells hold dates as plain serial numbers, and only the number format makes them dates. Format
// letters that stand in quotes or brackets must not count, so 12 stays an integer and 3.25 a
// decimal. A formula without a stored result gives an error with no text, which keeps it apart
// from an empty cell.
TEST(WorkbookCells, XlsxCellsKeepTheirTypes) {
  // The 1900 date system counts a 29 February 1900 that did not exist. Serial 59 is thus 28
  // February and 61 is 1 March, while 60 matches no real day and stays the integer 60. Serials
  // after the gap need one day less than those before it.
  expectCases(QStringLiteral("edge-cases.xlsx"),
              {
                  {"shared string", TableValue::text(QStringLiteral("Überweisung"))},
                  {"inline string", TableValue::text(QStringLiteral("Inline ä"))},
                  {"rich text with phonetic run", TableValue::text(QStringLiteral("RichText "))},
                  {"built-in date format", TableValue::date(QDate(2024, 2, 29))},
                  {"custom date format", TableValue::date(QDate(2024, 9, 21))},
                  {"custom date and time", TableValue::dateTime(QDate(2024, 9, 21), QTime(13, 45))},
                  {"letters in quotes are no date", TableValue::integer(12)},
                  {"colour in brackets is no date", TableValue::decimal(3.25)},
                  {"0.1+0.2", TableValue::decimal(0.1 + 0.2)},
                  {"leading zeros as text", TableValue::text(QStringLiteral("00123"))},
                  {"integer", TableValue::integer(222)},
                  {"large whole number", TableValue::integer(123456789012)},
                  {"boolean", TableValue::boolean(true)},
                  {"error cell", TableValue::error(QStringLiteral("#DIV/0!"))},
                  {"formula number", TableValue::integer(2)},
                  {"formula text", TableValue::text(QStringLiteral("ab"))},
                  {"formula never calculated", TableValue::error(QString())},
                  {"serial 59 is 28 Feb 1900", TableValue::date(QDate(1900, 2, 28))},
                  {"serial 60 is the 29 Feb 1900 that never was", TableValue::integer(60)},
                  {"serial 61 is 1 Mar 1900", TableValue::date(QDate(1900, 3, 1))},
                  {"empty cell", TableValue()},
              });
  // In the 1904 system serial 0 is a real day, 1 January 1904, and the same serial means a day
  // 1462 days later than in the 1900 system. Reading the workbook's setting wrongly would shift
  // every date by about four years.
  expectCases(QStringLiteral("dates-1904.xlsx"),
              {
                  {"date in the 1904 system", TableValue::date(QDate(2024, 9, 21))},
                  {"serial 0", TableValue::date(QDate(1904, 1, 1))},
              });
}

// A plain Boolean cell of an .xls arrives as the integer 1, unlike in an .xlsx. Boolean results of
// .xls formulas do come as Booleans, as the next test expects.
TEST(WorkbookCells, XlsCellsKeepTheirTypes) {
  expectCases(QStringLiteral("edge-cases.xls"),
              {
                  {"text", TableValue::text(QStringLiteral("Überweisung"))},
                  {"built-in date format", TableValue::date(QDate(2024, 2, 29))},
                  {"custom date format", TableValue::date(QDate(2024, 9, 21))},
                  {"custom date and time", TableValue::dateTime(QDate(2024, 9, 21), QTime(13, 45))},
                  {"0.1+0.2", TableValue::decimal(0.1 + 0.2)},
                  {"leading zeros as text", TableValue::text(QStringLiteral("00123"))},
                  {"integer", TableValue::integer(222)},
                  {"boolean", TableValue::integer(1)},
                  {"empty cell", TableValue()},
              });
}

// Saved by LibreOffice Calc: a formula cell gives the result it was saved
// with (a number, a text, a Boolean, a date by its format, an error), and a
// number formatted 000000 keeps the digits it is shown with.
TEST(WorkbookCells, XlsFormulaCellsGiveTheirLastResult) {
  auto source = platform::openFileTableSource(importData(QStringLiteral("formulas.xls")));
  const auto rows = readAll(*source, QStringLiteral("Aufträge"));
  const QString iban = QStringLiteral("DE02120300000000202051");
  const QDate day(2024, 9, 21);
  const auto text = [](const char* t) { return TableValue::text(QString::fromUtf8(t)); };
  // The second argument of integer is the number of digits shown, so integer(815, 6) stands for
  // 000815. In the last row a formula with an empty result is expected as an empty text, while the
  // cells with no content beside it are null. A whole amount such as 7 comes as an integer even in
  // a column that holds decimals elsewhere.
  const std::vector<platform::TableRow> expected = {
      {text("Name"), text("IBAN"), text("Betrag"), text("Verwendungszweck"), text("Kundennummer"), text("Datum"),
       text("Basis"), text("Geprüft")},
      {text("Anna Alt"), TableValue::text(iban), TableValue::decimal(2469.12), text("Rechnung 4711"),
       TableValue::integer(4711, 6), TableValue::date(day), TableValue::decimal(1234.56), TableValue::boolean(true)},
      {text("Bert Berg"), TableValue::text(iban), TableValue::error(QStringLiteral("#DIV/0!")), text("Miete"),
       TableValue::integer(815, 6), TableValue::date(day), TableValue::integer(1), TableValue::error(QStringLiteral("#DIV/0!"))},
      {text("Carl Czerny"), TableValue::text(iban), TableValue::decimal(12.5), TableValue::error(QStringLiteral("#N/A")),
       TableValue::integer(1, 6), TableValue::date(day), TableValue::integer(1), TableValue::boolean(true)},
      {text("Dora Dorn"), TableValue::text(iban), TableValue::decimal(33.33), text("Beitrag 004712"),
       TableValue::integer(4712, 6), TableValue::date(day), TableValue::integer(100), TableValue::boolean(false)},
      {text("Emil Ernst"), TableValue::text(iban), TableValue::integer(7), text(""), TableValue(), TableValue::date(day),
       TableValue::integer(1), TableValue()},
  };
  // The loop indexes expected by the rows read, so unequal lengths must end the test first.
  ASSERT_EQ(rows.size(), expected.size());
  const QLocale german(QLocale::German, QLocale::Germany);
  // Values are compared with their types; the German texts serve only the failure message.
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], expected[i]) << "row " << i + 1 << ": " << texts(rows[i], german).join(QLatin1Char('|')).toStdString();
}

// Saved by LibreOffice Calc, shared strings as Excel escapes a carriage
// return and a tab: every escape decoded, an escaped underscore left as text.
TEST(WorkbookCells, XlsxEscapesAreDecoded) {
  auto source = platform::openFileTableSource(importData(QStringLiteral("escapes.xlsx")));
  const auto rows = readAll(*source, QStringLiteral("escapes"));
  ASSERT_EQ(rows.size(), 3u);
  const auto textAt = [&](size_t row, size_t column) { return rows[row].at(column).asText(); };
  EXPECT_EQ(textAt(1, 0), QStringLiteral("Kunde\t0815"));
  EXPECT_EQ(textAt(1, 3), QStringLiteral("Rechnung 4711\r\nTeil 2"));
  // Decoding runs once over the text. If its result were scanned again, A_x0041_B would turn into
  // AAB.
  EXPECT_EQ(textAt(1, 4), QStringLiteral("A_x0041_B"));
  EXPECT_EQ(textAt(2, 3), QStringLiteral("Miete\x01Mai"));
  EXPECT_EQ(textAt(2, 4), QStringLiteral("Zeile_x000D_"));
  // Text that only looks like an escape stays.
  for (const char* kept : {"_x00D_", "_x000G_", "_X000D_", "x000D_", "_x000D", "__x"})
    EXPECT_EQ(platform::decodeXlsxEscapes(QLatin1String(kept)), QLatin1String(kept));
  // Hex digits count in either case, though the x must be small, as the kept "_X000D_" shows. Each
  // escape owns both of its underscores, so these three adjacent ones give ä and two underscores.
  EXPECT_EQ(platform::decodeXlsxEscapes(QStringLiteral("_x00e4__x005f__x005F_")), QStringLiteral("ä__"));
}

// A hidden sheet is listed and named as hidden (Gnumeric's .xls, Calc's .xlsx of it).
TEST(WorkbookCells, HiddenSheetsAreNamed) {
  for (const char* file : {"hidden-first-sheet.xls", "hidden-first-sheet.xlsx"}) {
    SCOPED_TRACE(file);
    auto source = platform::openFileTableSource(importData(QLatin1String(file)));
    // The hidden sheet keeps its place in the full list, here the first, so a caller that wants
    // only visible sheets has to take out the names of the second list.
    EXPECT_EQ(source->tableNames(),
              (QStringList{QStringLiteral("Vorlage"), QStringLiteral("Aufträge"), QStringLiteral("Notizen")}));
    EXPECT_EQ(source->hiddenTableNames(), QStringList{QStringLiteral("Vorlage")});
  }
  // A workbook with nothing hidden gives an empty list.
  EXPECT_EQ(platform::openFileTableSource(importData(QStringLiteral("scenario.xls")))->hiddenTableNames(), QStringList());
}

// Saved by LibreOffice Calc: numbers formatted 000000 are shown with their
// zeros where a text is wanted; an amount of that format keeps its value.
TEST(WorkbookCells, ZeroPaddedNumbersKeepTheDigitsTheyAreShownWith) {
  auto source = platform::openFileTableSource(importData(QStringLiteral("zero-padded.xlsx")));
  const auto rows = readAll(*source, QStringLiteral("Aufträge"));
  ASSERT_EQ(rows.size(), 5u);
  const QLocale german(QLocale::German, QLocale::Germany);
  QStringList shown;
  for (size_t i = 1; i < rows.size(); ++i) shown << platform::tableValueShownText(rows[i].at(3), german);
  // The format sets a least width and cuts nothing: 4711 is filled up to 004711, but 1234567 with
  // its seven digits stays as it is.
  EXPECT_EQ(shown, (QStringList{QStringLiteral("004711"), QStringLiteral("000815"), QStringLiteral("1234567"),
                                QStringLiteral("000042")}));
  // The width travels with the number without changing it. tableValueShownText writes the zeros,
  // tableValueText leaves them out, so the same cell can serve as an identifier or as a plain
  // number.
  EXPECT_EQ(rows[1].at(3), TableValue::integer(4711, 6));
  EXPECT_EQ(platform::tableValueText(rows[1].at(3), german), QStringLiteral("4711"));
  EXPECT_EQ(rows[4].at(2), TableValue::decimal(12.5));
  // The width counts digits, not the sign: -42 at width 4 becomes -0042, five characters long.
  EXPECT_EQ(platform::tableValueShownText(TableValue::integer(-42, 4), german), QStringLiteral("-0042"));
}

// Both formats must give the same names, header and rows, so one set of expectations serves the
// two files.
TEST(WorkbookCells, SheetsHeaderAndUsedRange) {
  const QLocale german(QLocale::German, QLocale::Germany);
  for (const char* file : {"edge-cases.xlsx", "edge-cases.xls"}) {
    SCOPED_TRACE(file);
    auto source = platform::openFileTableSource(importData(QLatin1String(file)));
    EXPECT_TRUE(source->namesFromFirstRow());
    EXPECT_EQ(source->tableNames(), (QStringList{QStringLiteral("Werte"), QStringLiteral("Zweite")}));
    // The empty header cell keeps its place.
    EXPECT_EQ(source->columnNames(QStringLiteral("Werte")),
              (QStringList{QStringLiteral("Fall"), QString(), QStringLiteral("Notiz")}));
    // The second sheet's used range (given by no dimension in the .xlsx) comes from its cells.
    auto reader = source->openTable(QStringLiteral("Zweite"));
    // The row count is asked before the first row is read, so it has to be known on opening.
    EXPECT_EQ(reader->rowCount(), 3);
    std::vector<QStringList> rows;
    platform::TableRow row;
    while (reader->next(row)) rows.push_back(texts(row, german));
    // Only the first and the last cell of the three by three range are filled. The rows still come
    // at full width, and the empty middle row is kept with three empty fields, unlike a blank line
    // of a text file, which gives a row without fields.
    EXPECT_EQ(rows, (std::vector<QStringList>{{QStringLiteral("oben links"), QString(), QString()},
                                              {QString(), QString(), QString()},
                                              {QString(), QString(), QStringLiteral("5")}}));
  }
}

}  // namespace

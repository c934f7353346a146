// Typed cells of .xlsx and .xls workbooks: column A names the case, column B
// holds the value.

#include "TableTestSupport.h"

#include "platform/tables/TableSources.h"

#include <map>

namespace {

using namespace tablestest;
using platform::TableValue;

std::map<QString, TableValue> casesOf(const QString& file, const QString& sheet) {
  auto source = platform::openFileTableSource(importData(file));
  std::map<QString, TableValue> values;
  const auto rows = readAll(*source, sheet);
  for (size_t i = 1; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].size(), rows[0].size()) << "row " << i + 1 << " has the width of the used range";
    values[rows[i].at(0).asText()] = rows[i].size() > 1 ? rows[i][1] : TableValue();
  }
  return values;
}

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

TEST(WorkbookCells, XlsxCellsKeepTheirTypes) {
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
                  {"error cell", TableValue::text(QStringLiteral("#DIV/0!"))},
                  {"formula number", TableValue::integer(2)},
                  {"formula text", TableValue::text(QStringLiteral("ab"))},
                  {"serial 59 is 28 Feb 1900", TableValue::date(QDate(1900, 2, 28))},
                  {"serial 60 is the 29 Feb 1900 that never was", TableValue::integer(60)},
                  {"serial 61 is 1 Mar 1900", TableValue::date(QDate(1900, 3, 1))},
                  {"empty cell", TableValue()},
              });
  expectCases(QStringLiteral("dates-1904.xlsx"),
              {
                  {"date in the 1904 system", TableValue::date(QDate(2024, 9, 21))},
                  {"serial 0", TableValue::date(QDate(1904, 1, 1))},
              });
}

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
    EXPECT_EQ(reader->rowCount(), 3);
    std::vector<QStringList> rows;
    platform::TableRow row;
    while (reader->next(row)) rows.push_back(texts(row, german));
    EXPECT_EQ(rows, (std::vector<QStringList>{{QStringLiteral("oben links"), QString(), QString()},
                                              {QString(), QString(), QString()},
                                              {QString(), QString(), QStringLiteral("5")}}));
  }
}

}  // namespace

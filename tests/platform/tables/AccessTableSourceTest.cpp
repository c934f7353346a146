/*
 * Reads real Access databases of several format generations and checks the typed values, the names
 * of tables and columns, and the limit on long texts. Most checks open a file through
 * openFileTableSource, read a whole table with readAll and compare one row with values written out
 * here. The typed values are read once under each C library locale of the test list, since the
 * locale must not change a number. The limit is checked on AccessTableSource directly, because its
 * constructor takes the greatest length.
 */
#include "TableTestSupport.h"

#include "platform/tables/AccessTableSource.h"
#include "platform/tables/TableSourceError.h"
#include "platform/tables/TableSources.h"

#include "support/CLibraryLocaleScope.h"

namespace {

using namespace tablestest;
using platform::TableValue;

struct AccessCase {
  const char* file;
  const char* table;
  // Counted from zero, so 1 is the table's second row.
  qsizetype rowIndex;
  platform::TableRow expected;
};

TEST(AccessTableSource, EveryColumnReadsBackAsItsTypedValue) {
  // Currency is held in ten-thousandths: 35000 is the 3.5 that the listing test below shows as
  // "3,5".
  const platform::TableRow table1 = {
      TableValue::text(QStringLiteral("abcdefg")), TableValue::text(QStringLiteral("hijklmnop")),
      TableValue::integer(2), TableValue::integer(222), TableValue::integer(333333333),
      TableValue::decimal(444.555), TableValue::date(QDate(1974, 9, 21)), TableValue::currency(35000),
      TableValue::boolean(true)};
  const AccessCase cases[] = {
      {"V1997_test.mdb", "Table1", 1, table1},
      {"V2007_test.accdb", "Table1", 1, table1},
      {"V2000_numeric.mdb", "test", 0,
       {TableValue::text(QStringLiteral("some data")), TableValue::integer(1), TableValue::integer(0),
        TableValue::integer(0), TableValue::integer(4), TableValue::integer(-1), TableValue::integer(1)}},
      // A Jet database password protects nothing: the file reads like any other.
      {"password_V2003_with-password.mdb", "Table1", 2, {TableValue::integer(3), TableValue::text(QStringLiteral("Three"))}},
  };
  // libmdb prints numbers through the C library, which a German locale
  // makes write "444,555".
  for (const char* cLocale : testsupport::kCLibraryTestLocales) {
    // The scope must be set before the file is opened and last until the rows are compared, so
    // that all reading happens under this locale.
    const testsupport::CLibraryLocaleScope scope(cLocale);
    ASSERT_TRUE(scope.isSet()) << cLocale << " is not generated (scripts/setup generates it)";
    for (const AccessCase& c : cases) {
      SCOPED_TRACE(std::string(c.file) + " in " + cLocale);
      auto source = platform::openFileTableSource(accessFixture(QLatin1String(c.file)));
      EXPECT_FALSE(source->namesFromFirstRow());
      ASSERT_TRUE(source->tableNames().contains(QLatin1String(c.table)))
          << source->tableNames().join(QLatin1Char(',')).toStdString();
      const auto rows = readAll(*source, QLatin1String(c.table));
      // Stops the test before the row is indexed if the table came back too short.
      ASSERT_GT(qsizetype(rows.size()), c.rowIndex);
      EXPECT_EQ(rows[size_t(c.rowIndex)], c.expected);
      // The count comes from a newly opened reader and must agree with the rows that were really
      // read.
      EXPECT_EQ(source->openTable(QLatin1String(c.table))->rowCount(), qint64(rows.size()));
    }
  }
}

TEST(AccessTableSource, ListsUserTablesAndTheirColumns) {
  auto source = platform::openFileTableSource(accessFixture(QStringLiteral("V1997_test.mdb")));
  EXPECT_EQ(source->tableNames(), QStringList({"Table1", "Table2", "Table3", "Table4"}));
  EXPECT_EQ(source->columnNames(QStringLiteral("Table1")),
            QStringList({"A", "B", "C", "D", "E", "F", "G", "H", "I"}));
  // The locale passed to texts() decides the written form: the decimal 444.555 becomes "444,555"
  // and the date 1974-09-21 becomes "21.09.1974".
  const QLocale german(QLocale::German, QLocale::Germany);
  const auto rows = readAll(*source, QStringLiteral("Table1"));
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(texts(rows[1], german),
            QStringList({"abcdefg", "hijklmnop", "2", "222", "333333333", "444,555", "21.09.1974", "3,5", "True"}));
}

TEST(AccessTableSource, AMemoTooLongToReadWholeIsRefusedNeverCut) {
  const QString file = accessFixture(QStringLiteral("V2000_numeric.mdb"));
  // col1 holds "some data": nine bytes.
  platform::AccessTableSource fits(file, 9);
  EXPECT_EQ(readAll(fits, QStringLiteral("test")).at(0).at(0), TableValue::text(QStringLiteral("some data")));
  // One byte less than the text needs. Whatever text came back would fail the test; the error must
  // name both the file and the column, so that the user can find the value.
  platform::AccessTableSource tooShort(file, 8);
  try {
    readAll(tooShort, QStringLiteral("test"));
    ADD_FAILURE() << "a cut text was read";
  } catch (const platform::TableSourceError& e) {
    EXPECT_EQ(e.source(), file);
    EXPECT_TRUE(e.reason().contains(QLatin1String("\"col1\""))) << e.what();
  }
}

}  // namespace

// What the reader child hands over arrives as it was sent, and a garbled
// message is refused before anything of its claimed size is made.

#include "platform/tables/TableReaderMessages.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using platform::TableReaderMessage;
using platform::TableRow;
using platform::TableValue;

// Each value here is a boundary for the encoding: the smallest 64-bit integer, an integer with a
// second field of 6, a leap day, a time on a day before 1900, and an error without text. The row
// is compared as a whole after decoding.
TEST(TableReaderMessages, EveryKindOfValueArrivesAsSent) {
  const TableRow row = {TableValue(),
                        TableValue::text(QStringLiteral("Größe & Söhne\n")),
                        TableValue::integer(std::numeric_limits<std::int64_t>::min()),
                        TableValue::integer(4711, 6),
                        TableValue::decimal(1234.56),
                        TableValue::currency(-12345678),
                        TableValue::date(QDate(2024, 2, 29)),
                        TableValue::dateTime(QDate(1899, 12, 30), QTime(23, 59, 58)),
                        TableValue::boolean(true),
                        TableValue::error(QStringLiteral("#DIV/0!")),
                        TableValue::error(QString())};
  const auto decoded = TableReaderMessage::decode(TableReaderMessage::encodeRow(row));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->type, TableReaderMessage::Type::Row);
  EXPECT_EQ(decoded->row, row);

  // The empty third name has to come back as an entry of its own, not vanish from the list. Hidden
  // names travel as a second list, so "Vorlage" is sent in both.
  const auto names = TableReaderMessage::decode(TableReaderMessage::encodeNames(
      {QStringLiteral("Vorlage"), QStringLiteral("Blatt 1"), QString()}, {QStringLiteral("Vorlage")}));
  ASSERT_TRUE(names);
  EXPECT_EQ(names->names, QStringList({QStringLiteral("Vorlage"), QStringLiteral("Blatt 1"), QString()}));
  EXPECT_EQ(names->hiddenNames, QStringList({QStringLiteral("Vorlage")}));
  // An unknown row count must stay distinct from any number, 0 included, while the column count
  // beside it still arrives.
  const auto count = TableReaderMessage::decode(TableReaderMessage::encodeRowCount(std::nullopt, 8));
  ASSERT_TRUE(count);
  EXPECT_EQ(count->rowCount, std::nullopt);
  EXPECT_EQ(count->columnCount, 8);
}

TEST(TableReaderMessages, GarbledMessagesAreRefused) {
  const QByteArray names = TableReaderMessage::encodeNames({QStringLiteral("Blatt 1")});
  const QByteArray row = TableReaderMessage::encodeRow({TableValue::text(QStringLiteral("x"))});
  // Four equal bytes read as 4294967295 in either byte order, so these cases don't depend on how
  // the count is stored.
  const QByteArray hugeCount = QByteArray::fromHex("ffffffff");
  // The cuts rely on the layout: byte 0 is the type, bytes 1 to 4 the count, and in a row byte 5
  // the kind of the first value. left(1) + hugeCount + mid(5) therefore replaces just the count. A
  // change of layout needs new offsets here, or a case may be refused for another reason than the
  // one it names.
  const struct {
    const char* what;
    QByteArray bytes;
  } cases[] = {
      {"empty", QByteArray()},
      {"unknown type", QByteArray("\x2a", 1)},
      {"names cut short", names.left(names.size() - 1)},
      {"four billion names", names.left(1) + hugeCount + names.mid(5)},
      {"four billion values", row.left(1) + hugeCount + row.mid(5)},
      {"unknown kind of value", row.left(5) + QByteArray("\x63", 1) + row.mid(6)},
      {"bytes after the end", TableReaderMessage::encodeEnd() + "x"},
      {"more columns than a sheet has", TableReaderMessage::encodeRowCount(10, platform::kTableReaderMostColumns + 1)},
      {"a negative number of rows", TableReaderMessage::encodeRowCount(-1, 3)},
  };
  for (const auto& c : cases) EXPECT_FALSE(TableReaderMessage::decode(c.bytes)) << c.what;
  // A row wider than its table, refused before its values are made.
  const QByteArray wide = TableReaderMessage::encodeRow(TableRow(4));
  // The limit is inclusive: four empty values pass with a limit of 4 and are refused with 3.
  EXPECT_TRUE(TableReaderMessage::decode(wide, 4));
  EXPECT_FALSE(TableReaderMessage::decode(wide, 3));
}

}  // namespace

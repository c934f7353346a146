#pragma once
// What the table reader child hands back to the program, one message at a
// time: the names of the tables (with those hidden) or columns asked for, or
// a table's size (rows, when known, and columns) and rows; every answer ends
// with End or with the reason for a refusal.

#include "platform/tables/TableValue.h"

#include <QByteArray>
#include <QStringList>

#include <optional>

namespace platform {

// The most columns a table of any source has (a sheet of the newest
// workbooks); no row of the child is wider.
inline constexpr int kTableReaderMostColumns = 16384;

struct TableReaderMessage {
  enum class Type : quint8 { Names = 1, RowCount, Row, End, Refusal };

  Type type = Type::End;
  QStringList names;                // Names
  QStringList hiddenNames;          // Names: those of hidden sheets
  std::optional<qint64> rowCount;   // RowCount
  int columnCount = 0;              // RowCount: no row is wider
  TableRow row;                     // Row
  QString reason;                   // Refusal

  static QByteArray encodeNames(const QStringList& names, const QStringList& hiddenNames = {});
  static QByteArray encodeRowCount(std::optional<qint64> count, int columns);
  static QByteArray encodeRow(const TableRow& row);
  static QByteArray encodeEnd();
  static QByteArray encodeRefusal(const QString& reason);

  // Nothing when the bytes are no whole message, or a row with more than
  // `widestRow` values (checked before any of them is made).
  static std::optional<TableReaderMessage> decode(const QByteArray& bytes, int widestRow = kTableReaderMostColumns);
};

}  // namespace platform

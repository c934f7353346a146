#pragma once
// What the table reader child hands back to the program, one message at a
// time: the names of the tables or columns asked for, or a table's row count
// and rows; every answer ends with End or with the reason for a refusal.

#include "platform/tables/TableValue.h"

#include <QByteArray>
#include <QStringList>

#include <optional>

namespace platform {

struct TableReaderMessage {
  enum class Type : quint8 { Names = 1, RowCount, Row, End, Refusal };

  Type type = Type::End;
  QStringList names;                // Names
  std::optional<qint64> rowCount;   // RowCount
  TableRow row;                     // Row
  QString reason;                   // Refusal

  static QByteArray encodeNames(const QStringList& names);
  static QByteArray encodeRowCount(std::optional<qint64> count);
  static QByteArray encodeRow(const TableRow& row);
  static QByteArray encodeEnd();
  static QByteArray encodeRefusal(const QString& reason);

  // Nothing when the bytes are no whole message.
  static std::optional<TableReaderMessage> decode(const QByteArray& bytes);
};

}  // namespace platform

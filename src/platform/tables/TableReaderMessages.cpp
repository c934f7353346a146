/*
 * Turns the messages between the table reader child and the program into bytes and back. A message
 * is a type byte followed by its fields, written with QDataStream; inside a row, each value has a
 * kind byte of its own. The encode functions and decode() must agree on field order, integer
 * widths and stream version, since nothing in the bytes describes them. decode() treats its input
 * as possibly damaged and hands back either a complete message or nothing.
 */
#include "platform/tables/TableReaderMessages.h"

#include <QDataStream>
#include <QIODevice>

#include <algorithm>

namespace platform {
namespace {

using MessageType = TableReaderMessage::Type;

class TableMessageWriter {
 public:
  explicit TableMessageWriter(MessageType type) : stream_(&bytes_, QIODevice::WriteOnly) {
    // Must equal the version set in decode(), as Qt's format for its own types can differ between
    // versions.
    stream_.setVersion(QDataStream::Qt_6_0);
    stream_ << quint8(type);
  }
  QDataStream& stream() { return stream_; }
  QByteArray bytes() const { return bytes_; }

 private:
  // Declared before stream_, which is built on its address: members are initialized in the order
  // of declaration.
  QByteArray bytes_;
  QDataStream stream_;
};

// The counterpart of readTableValue(); a new kind or a changed width has to be made in both, or
// the values after it are read from the wrong place.
void writeTableValue(QDataStream& out, const TableValue& value) {
  out << quint8(value.kind());
  switch (value.kind()) {
    case TableValue::Kind::Null: break;
    case TableValue::Kind::Text: out << value.asText(); break;
    case TableValue::Kind::Integer: out << qint64(value.asInteger()) << quint8(value.shownDigits()); break;
    case TableValue::Kind::Decimal: out << value.asDecimal(); break;
    case TableValue::Kind::Currency: out << qint64(value.asCurrencyRaw()); break;
    case TableValue::Kind::Date: out << value.asDate(); break;
    case TableValue::Kind::DateTime: out << value.asDate() << value.asTime(); break;
    case TableValue::Kind::Boolean: out << value.asBoolean(); break;
    case TableValue::Kind::Error: out << value.asErrorName(); break;
  }
}

// False only for an unknown kind byte. Bytes that run out leave a default value and a failed
// stream status, which decode() checks at the end.
bool readTableValue(QDataStream& in, TableValue& value) {
  quint8 kind = 0;
  in >> kind;
  switch (TableValue::Kind(kind)) {
    case TableValue::Kind::Null: value = {}; return true;
    case TableValue::Kind::Text: {
      QString text;
      in >> text;
      value = TableValue::text(text);
      return true;
    }
    case TableValue::Kind::Integer: {
      qint64 n = 0;
      quint8 digits = 0;
      in >> n >> digits;
      // Limits the digits to 30, the most zeroPaddedDigits() gives; a byte of 200 becomes 30.
      value = TableValue::integer(n, std::min<int>(digits, 30));
      return true;
    }
    case TableValue::Kind::Decimal: {
      double d = 0;
      in >> d;
      value = TableValue::decimal(d);
      return true;
    }
    case TableValue::Kind::Currency: {
      qint64 raw = 0;
      in >> raw;
      value = TableValue::currency(raw);
      return true;
    }
    case TableValue::Kind::Date: {
      QDate date;
      in >> date;
      value = TableValue::date(date);
      return true;
    }
    case TableValue::Kind::DateTime: {
      QDate date;
      QTime time;
      in >> date >> time;
      value = TableValue::dateTime(date, time);
      return true;
    }
    case TableValue::Kind::Boolean: {
      bool b = false;
      in >> b;
      value = TableValue::boolean(b);
      return true;
    }
    case TableValue::Kind::Error: {
      QString name;
      in >> name;
      value = TableValue::error(name);
      return true;
    }
  }
  return false;
}

}  // namespace

// Counts are checked against the message before anything is made of that
// size: a child that went astray must not make the program allocate.
QByteArray TableReaderMessage::encodeNames(const QStringList& names, const QStringList& hiddenNames) {
  TableMessageWriter writer(MessageType::Names);
  writer.stream() << quint32(names.size());
  // The hidden mark is found by name, so a hidden name missing from names is not sent. For columns
  // the second list is empty and every mark is false.
  for (const QString& name : names) writer.stream() << name << hiddenNames.contains(name);
  return writer.bytes();
}

QByteArray TableReaderMessage::encodeRowCount(std::optional<qint64> count, int columns) {
  TableMessageWriter writer(MessageType::RowCount);
  // The flag tells an unknown count from an empty table, as both send 0. The field is written
  // either way, so the layout stays the same.
  writer.stream() << bool(count) << count.value_or(0) << qint32(columns);
  return writer.bytes();
}

QByteArray TableReaderMessage::encodeRow(const TableRow& row) {
  TableMessageWriter writer(MessageType::Row);
  writer.stream() << quint32(row.size());
  for (const TableValue& value : row) writeTableValue(writer.stream(), value);
  return writer.bytes();
}

QByteArray TableReaderMessage::encodeEnd() { return TableMessageWriter(MessageType::End).bytes(); }

QByteArray TableReaderMessage::encodeRefusal(const QString& reason) {
  TableMessageWriter writer(MessageType::Refusal);
  writer.stream() << reason;
  return writer.bytes();
}

std::optional<TableReaderMessage> TableReaderMessage::decode(const QByteArray& bytes, int widestRow) {
  QDataStream in(bytes);
  in.setVersion(QDataStream::Qt_6_0);
  quint8 type = 0;
  in >> type;
  TableReaderMessage message;
  // The cast accepts any byte; values outside the enumeration end in the default case below.
  message.type = MessageType(type);
  switch (message.type) {
    case MessageType::Names: {
      quint32 count = 0;
      in >> count;
      // Each name takes more than one byte, so a count above the message's size cannot be true:
      // 4000000000 names in 20 bytes are refused at once.
      if (qint64(count) > bytes.size()) return std::nullopt;
      // Stops at the first failed read, or a false count would append empty names up to its end.
      for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        QString name;
        bool hidden = false;
        in >> name >> hidden;
        message.names.append(name);
        if (hidden) message.hiddenNames.append(name);
      }
      break;
    }
    case MessageType::RowCount: {
      bool known = false;
      qint64 count = 0;
      qint32 columns = 0;
      in >> known >> count >> columns;
      if (known && count < 0) return std::nullopt;
      if (columns < 0 || columns > kTableReaderMostColumns) return std::nullopt;
      if (known) message.rowCount = count;
      message.columnCount = columns;
      break;
    }
    case MessageType::Row: {
      quint32 size = 0;
      in >> size;
      // Each value takes at least its kind byte, so this bounds the resize below. A row of three
      // nulls is 8 bytes: 1 for the type, 4 for the size and 3 kinds.
      if (qint64(size) > bytes.size() || qint64(size) > widestRow) return std::nullopt;
      message.row.resize(size);
      for (TableValue& value : message.row) {
        if (!readTableValue(in, value)) return std::nullopt;
      }
      break;
    }
    case MessageType::End: break;
    case MessageType::Refusal: in >> message.reason; break;
    default: return std::nullopt;
  }
  // One check covers all reads above, since a failed status stays set. Bytes left over are refused
  // as well, so an End message is exactly one byte.
  if (in.status() != QDataStream::Ok || !in.atEnd()) return std::nullopt;
  return message;
}

}  // namespace platform

#pragma once
// One value read from a table source, with the type the source gave it.

#include <QDate>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <variant>
#include <vector>

namespace platform {

class TableValue {
 public:
  enum class Kind { Null, Text, Integer, Decimal, Currency, Date, DateTime, Boolean };

  TableValue() = default;  // null
  static TableValue text(QString value) { return TableValue(std::in_place_type<QString>, std::move(value)); }
  static TableValue integer(std::int64_t value) { return TableValue(std::in_place_type<std::int64_t>, value); }
  static TableValue decimal(double value) { return TableValue(std::in_place_type<double>, value); }
  // An exact amount in ten-thousandths (the program's Currency takes it with fromRaw).
  static TableValue currency(std::int64_t tenThousandths) { return TableValue(std::in_place_type<CurrencyRaw>, CurrencyRaw{tenThousandths}); }
  static TableValue date(QDate value) { return TableValue(std::in_place_type<QDate>, value); }
  // A wall-clock date and time as the source holds it, in no time zone.
  static TableValue dateTime(QDate date, QTime time) { return TableValue(std::in_place_type<DateAndTime>, DateAndTime{date, time}); }
  static TableValue boolean(bool value) { return TableValue(std::in_place_type<bool>, value); }

  Kind kind() const { return Kind(value_.index()); }
  bool isNull() const { return kind() == Kind::Null; }

  // Accessors for the kind the value has; asking for another kind is a
  // programming error (std::bad_variant_access).
  const QString& asText() const { return std::get<QString>(value_); }
  std::int64_t asInteger() const { return std::get<std::int64_t>(value_); }
  double asDecimal() const { return std::get<double>(value_); }
  std::int64_t asCurrencyRaw() const { return std::get<CurrencyRaw>(value_).tenThousandths; }
  QDate asDate() const { return kind() == Kind::DateTime ? std::get<DateAndTime>(value_).date : std::get<QDate>(value_); }
  QTime asTime() const { return kind() == Kind::DateTime ? std::get<DateAndTime>(value_).time : QTime(0, 0); }
  bool asBoolean() const { return std::get<bool>(value_); }

  bool operator==(const TableValue&) const = default;

 private:
  struct CurrencyRaw {
    std::int64_t tenThousandths = 0;
    bool operator==(const CurrencyRaw&) const = default;
  };
  struct DateAndTime {
    QDate date;
    QTime time;
    bool operator==(const DateAndTime&) const = default;
  };
  // The order follows Kind.
  using Storage = std::variant<std::monostate, QString, std::int64_t, double, CurrencyRaw, QDate, DateAndTime, bool>;
  // Built in place: a moved temporary variant makes GCC warn of uninitialised storage.
  template <typename T>
  TableValue(std::in_place_type_t<T> kind, T value) : value_(kind, std::move(value)) {}
  Storage value_;
};

using TableRow = std::vector<TableValue>;

}  // namespace platform

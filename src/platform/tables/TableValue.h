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
  enum class Kind { Null, Text, Integer, Decimal, Currency, Date, DateTime, Boolean, Error };

  TableValue() = default;  // null
  static TableValue text(QString value) { return TableValue(std::in_place_type<QString>, std::move(value)); }
  // `shownDigits`: the cell shows the number padded with zeros to that many
  // digits (a customer number 4711 formatted 000000 shows 004711).
  static TableValue integer(std::int64_t value, int shownDigits = 0) {
    return TableValue(std::in_place_type<WholeNumber>, WholeNumber{value, shownDigits});
  }
  static TableValue decimal(double value) { return TableValue(std::in_place_type<double>, value); }
  // An exact amount in ten-thousandths (the program's Currency takes it with fromRaw).
  static TableValue currency(std::int64_t tenThousandths) { return TableValue(std::in_place_type<CurrencyRaw>, CurrencyRaw{tenThousandths}); }
  static TableValue date(QDate value) { return TableValue(std::in_place_type<QDate>, value); }
  // A wall-clock date and time as the source holds it, in no time zone.
  static TableValue dateTime(QDate date, QTime time) { return TableValue(std::in_place_type<DateAndTime>, DateAndTime{date, time}); }
  static TableValue boolean(bool value) { return TableValue(std::in_place_type<bool>, value); }
  // A cell that holds no value: a formula whose result is an error (its name,
  // "#DIV/0!") or was never calculated (empty).
  static TableValue error(QString name) { return TableValue(std::in_place_type<CellError>, CellError{std::move(name)}); }

  Kind kind() const { return Kind(value_.index()); }
  bool isNull() const { return kind() == Kind::Null; }

  // Accessors for the kind the value has; asking for another kind is a
  // programming error (std::bad_variant_access).
  const QString& asText() const { return std::get<QString>(value_); }
  std::int64_t asInteger() const { return std::get<WholeNumber>(value_).value; }
  // 0 unless an integer shown padded with zeros.
  int shownDigits() const { return kind() == Kind::Integer ? std::get<WholeNumber>(value_).shownDigits : 0; }
  double asDecimal() const { return std::get<double>(value_); }
  std::int64_t asCurrencyRaw() const { return std::get<CurrencyRaw>(value_).tenThousandths; }
  QDate asDate() const { return kind() == Kind::DateTime ? std::get<DateAndTime>(value_).date : std::get<QDate>(value_); }
  QTime asTime() const { return kind() == Kind::DateTime ? std::get<DateAndTime>(value_).time : QTime(0, 0); }
  bool asBoolean() const { return std::get<bool>(value_); }
  const QString& asErrorName() const { return std::get<CellError>(value_).name; }

  bool operator==(const TableValue&) const = default;

 private:
  struct WholeNumber {
    std::int64_t value = 0;
    int shownDigits = 0;
    bool operator==(const WholeNumber&) const = default;
  };
  struct CellError {
    QString name;
    bool operator==(const CellError&) const = default;
  };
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
  using Storage =
      std::variant<std::monostate, QString, WholeNumber, double, CurrencyRaw, QDate, DateAndTime, bool, CellError>;
  // Built in place: a moved temporary variant makes GCC warn of uninitialised storage.
  template <typename T>
  TableValue(std::in_place_type_t<T> kind, T value) : value_(kind, std::move(value)) {}
  Storage value_;
};

using TableRow = std::vector<TableValue>;

}  // namespace platform

#pragma once
// The first version's Access tables served from memory: their columns with
// the types the Access reader gives, rows built from texts, and a table
// source that can be made to fail at a given row.

#include "common/support/Currency.h"
#include "platform/tables/TableSource.h"
#include "platform/tables/TableSourceError.h"

#include <QDateTime>
#include <QMap>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace firstversiontest {

using platform::TableRow;
using platform::TableValue;

// The column types of the first version's Access tables.
enum class Jet { Long, Currency, DateTime, YesNo, Text };
struct JetColumn {
  const char* name;
  Jet type;
};

inline const std::vector<JetColumn> kKontos{
    {"Nr", Jet::Long},
    {"Konto", Jet::Text},
    {"Auftraggeber", Jet::Text},
    {"Auftraggeber2", Jet::Text},
    {"StrassePostfach", Jet::Text},
    {"Ort", Jet::Text},
    {"KontoNr", Jet::Text},
    {"BLZ", Jet::Text},
    {"Kreditinstitut", Jet::Text},
    {"Benutzerkennung", Jet::Text},
    {"HBCITyp", Jet::Long},
    {"Waehrung", Jet::Text},
    {"Waehrungswahl", Jet::YesNo},
    {"Firmennummer", Jet::Long},
    {"Bundeslandschluessel", Jet::Long},
};

inline const std::vector<JetColumn> kBuchungen{
    {"Nr", Jet::Long},
    {"KontoID", Jet::Long},
    {"EmpfaengerName", Jet::Text},
    {"EmpfaengerName2", Jet::Text},
    {"EmpfaengerStrasse", Jet::Text},
    {"EmpfaengerOrt", Jet::Text},
    {"EmpfaengerLand", Jet::Text},
    {"EmpfaengerIBAN", Jet::Text},
    {"EmpfaengerBIC", Jet::Text},
    {"Betrag", Jet::Currency},
    {"Waehrung", Jet::Text},
    {"Vwz1", Jet::Text},
    {"Vwz2", Jet::Text},
    {"Vwz3", Jet::Text},
    {"Vwz4", Jet::Text},
    {"Datum", Jet::DateTime},
    {"Erstelldatum", Jet::DateTime},
    {"Vorlage", Jet::YesNo},
    {"Offen", Jet::YesNo},
};

using Values = std::vector<std::pair<const char*, const char*>>;

// A value as the Access reader gives it for the column's type: Yes/No as a
// Boolean (Jet's True is -1), Currency exact, dates with a time only when
// the text has one.
inline TableValue jetValue(Jet type, const QString& text) {
  switch (type) {
    case Jet::Long: return TableValue::integer(text.toLongLong());
    case Jet::Currency: return TableValue::currency(Currency::parse(text).value().raw());
    case Jet::DateTime: {
      const QDateTime dt = QDateTime::fromString(text, Qt::ISODate);
      return dt.time() == QTime(0, 0) ? TableValue::date(dt.date()) : TableValue::dateTime(dt.date(), dt.time());
    }
    case Jet::YesNo: return TableValue::boolean(text == QLatin1String("-1"));
    case Jet::Text: break;
  }
  return TableValue::text(text);
}

struct FixtureTable {
  std::vector<JetColumn> columns;
  std::vector<TableRow> rows;
  int failAtRow = 0;  // the reader raises when asked for this row (1-based)

  // Columns not given are null; a column given that the table lacks is a test fault.
  void add(const Values& values) {
    TableRow row(columns.size());
    for (const auto& [name, text] : values) {
      const auto it = std::find_if(columns.begin(), columns.end(),
                                   [&](const JetColumn& c) { return qstrcmp(c.name, name) == 0; });
      if (it == columns.end()) {
        ADD_FAILURE() << "no column " << name;
        continue;
      }
      row[size_t(it - columns.begin())] = jetValue(it->type, QString::fromUtf8(text));
    }
    rows.push_back(row);
  }
  void removeColumn(const char* name) {
    const auto it =
        std::find_if(columns.begin(), columns.end(), [&](const JetColumn& c) { return qstrcmp(c.name, name) == 0; });
    const size_t index = size_t(it - columns.begin());
    columns.erase(it);
    for (TableRow& row : rows) row.erase(row.begin() + qsizetype(index));
  }
};

class FixtureSource : public platform::TableSource {
 public:
  FixtureSource(QString name, QMap<QString, FixtureTable> tables) : name_(std::move(name)), tables_(std::move(tables)) {}

  QString sourceName() const override { return name_; }
  QStringList tableNames() override { return tables_.keys(); }
  bool namesFromFirstRow() const override { return false; }
  QStringList columnNames(const QString& table) override {
    QStringList names;
    for (const JetColumn& c : tables_.value(table).columns) names << QString::fromLatin1(c.name);
    return names;
  }
  std::unique_ptr<platform::TableReader> openTable(const QString& table) override {
    class Reader : public platform::TableReader {
     public:
      Reader(QString source, FixtureTable table) : source_(std::move(source)), table_(std::move(table)) {}
      bool next(TableRow& row) override {
        if (++read_ == table_.failAtRow) throw platform::TableSourceError(source_, QStringLiteral("read error"));
        if (read_ > int(table_.rows.size())) return false;
        row = table_.rows[size_t(read_ - 1)];
        return true;
      }
      std::optional<qint64> rowCount() const override { return qint64(table_.rows.size()); }

     private:
      QString source_;
      FixtureTable table_;
      int read_ = 0;
    };
    return std::make_unique<Reader>(name_, tables_.value(table));
  }

 private:
  QString name_;
  QMap<QString, FixtureTable> tables_;
};

}  // namespace firstversiontest

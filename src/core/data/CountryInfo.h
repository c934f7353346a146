#pragma once
// One row of table Country: a recipient country of payment orders with its
// ISO code and currency. The rows come only from the IBAN library's country
// table (InsertCountriesToDB, run by the schema update).

#include "core/data/BaseData.h"

#include <QHash>

#include <memory>

inline const QString kTextCountry64687 = QStringLiteral("Country");

class TCountryData : public TBaseData {
 public:
  TCountryData();

  const QString& Pattern() const { return pattern_; }
  void SetPattern(const QString& value) { pattern_ = value; }
  const QString& Code() const { return code_; }
  void SetCode(const QString& value) { code_ = value; }
  // Column ctyName, the same column as the base's Name: one value for both.
  const QString& CountryName() const { return Name(); }
  void SetCountryName(const QString& value) { SetName(value); }

  void Clear() override;
  void LoadFromDataSet(TVantoDataSet& pDataSet) override;
  void GetFieldAssignments(QStringList& pList) override;
  QString GetDebugData() override;

  // The distinct currency codes of the table, sorted, as comma text.
  static QString GetAvailableCurrenciesAsCSV();
  // ctyID of the code; a code not in the table gives 1, the first country.
  static int GetCountryIdByCode(const QString& pCountryCode);
  // The same, but 0 for a code not in the table.
  static int FindCountryIdByCode(const QString& pCountryCode);
  // ctyID of the name, compared without case for every letter (no wildcards);
  // a name not in the table gives 0.
  static int GetCountryIdByName(const QString& pCountryName);
  // The code of every country of the table by its ID, as Load reads it.
  static QHash<int, QString> CodesById(TVantoConnection* pConnection);
  // A new object loaded with the country of the code (of ID 1 for an unknown code).
  static std::unique_ptr<TCountryData> GetCountry(const QString& pCountryCode);
  // Adds the countries of the IBAN library that the table lacks, in table order.
  static void InsertCountriesToDB();
  static void InsertCountriesToDB(TVantoConnection* pConnection);

 private:
  QString pattern_;
  QString code_;
};

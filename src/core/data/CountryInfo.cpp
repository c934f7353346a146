/*
 * Reads and writes the country table, both as single records on top of TBaseData and through
 * static lookups that need no object. The lookups by code and by name share one query helper and
 * differ in their condition and in the ID given for a miss. InsertCountriesToDB fills the table
 * from the IBAN library and decides by code what is already there. A record's Save writes the name
 * and the pattern; code and currency come from that insert alone.
 */
#include "core/data/CountryInfo.h"

#include "common/support/VantoUtils.h"
#include "core/database/DbConnection.h"
#include "core/database/DbUtils.h"
#include "core/iban/IbanBicLib.h"

namespace {

const QString kCountryTable = QStringLiteral("Country");

TVantoConnection* primaryConnection() { return GetPrimaryDatabase().GetConnection(); }

// The ID of the first country the condition selects with `value` bound to
// its "?"; `defaultId` when there is none.
int countryIdWhere(TVantoConnection* connection, const QString& condition, const QString& value, int defaultId) {
  TVantoDataSet dataSet(connection);
  dataSet.SetSQLText(QStringLiteral("SELECT ctyID FROM ") + kCountryTable + QStringLiteral(" WHERE ") + condition);
  dataSet.SetParameters({value});
  dataSet.Open();
  // There is no check for an empty result: its missing value is turned into defaultId here.
  return VariantToIntDef(dataSet.Fields(0).Value(), defaultId);
}

// LIKE ignores the case of plain letters, so "de" finds "DE". A "%" or "_" in the code would act
// as a wildcard, so pass a plain code.
int countryIdByCode(TVantoConnection* connection, const QString& code, int defaultId) {
  return countryIdWhere(connection, QStringLiteral("ctyCode LIKE ?"), code, defaultId);
}

}  // namespace

// Reads the whole table in one query, which spares a caller with many IDs a lookup for each. It
// uses the connection given, not the primary one.
QHash<int, QString> TCountryData::CodesById(TVantoConnection* pConnection) {
  TVantoDataSet dataSet(pConnection);
  dataSet.SetSQLText(QStringLiteral("SELECT ctyID, ctyCode FROM ") + kCountryTable);
  dataSet.Open();
  QHash<int, QString> codes;
  for (; !dataSet.Eof(); dataSet.Next()) codes.insert(dataSet.Fields(0).AsInteger(), dataSet.Fields(1).AsString());
  return codes;
}

// The base builds its SQL from these names, so they must be set before anything is loaded.
// uniqueName_ keeps its default, true, so Save picks a country name not yet taken.
TCountryData::TCountryData() {
  defaultName_ = kTextCountry64687;
  tableName_ = kCountryTable;
  nameFieldName_ = QStringLiteral("ctyName");
  idFieldName_ = QStringLiteral("ctyID");
}

void TCountryData::Clear() {
  code_.clear();
  pattern_.clear();
  // Called last because it fires the change handler, which should find code and pattern already
  // emptied.
  TBaseData::Clear();  // empties Name, which is also the country name
}

void TCountryData::LoadFromDataSet(TVantoDataSet& pDataSet) {
  // The base must go first: for a row without an ID it calls Clear, which would wipe code and
  // pattern if they had been read before.
  TBaseData::LoadFromDataSet(pDataSet);
  SetCountryName(pDataSet.FieldByName(QStringLiteral("ctyName")).AsString());
  code_ = pDataSet.FieldByName(QStringLiteral("ctyCode")).AsString();
  pattern_ = pDataSet.FieldByName(QStringLiteral("ctyPattern")).AsString();
}

void TCountryData::GetFieldAssignments(QStringList& pList) {
  TBaseData::GetFieldAssignments(pList);
  // With unique names the base writes ctyName itself, with the unique name.
  if (!UniqueName()) pList.append(QStringLiteral("ctyName = ") + SQLString(CountryName()));
  // The code is not among the assignments, so a value given to SetCode stays in memory and is not
  // saved.
  pList.append(QStringLiteral("ctyPattern = ") + SQLString(pattern_));
}

QString TCountryData::GetDebugData() {
  return QStringLiteral("-- Country Data -- ID: ") + QString::number(ID()) + QStringLiteral("\r\n") +
         QStringLiteral("Name: ") + Name() + QStringLiteral("\r\n") + QStringLiteral("Country: ") + CountryName() +
         QStringLiteral("\r\n") + QStringLiteral("Code: ") + code_ + QStringLiteral("\r\n") +
         QStringLiteral("Pattern: ") + pattern_ + QStringLiteral("\r\n");
}

// For the currencies USD and EUR the lines become "EUR=" and "USD=", and the result is "EUR,USD".
QString TCountryData::GetAvailableCurrenciesAsCSV() {
  QStringList currencies = SelectAsStrings(primaryConnection(), QStringLiteral("distinct ctyCurrency"), kCountryTable);
  currencies.sort(Qt::CaseInsensitive);
  // The comma text of the names of "name=" lines is the comma text of the list.
  for (QString& currency : currencies) currency += QLatin1Char('=');
  return GetNamesAsCommaText(currencies);
}

// The fallback of 1 cannot be told from a real match. Use FindCountryIdByCode where an unknown
// code matters.
int TCountryData::GetCountryIdByCode(const QString& pCountryCode) {
  return countryIdByCode(primaryConnection(), pCountryCode, 1);
}

int TCountryData::FindCountryIdByCode(const QString& pCountryCode) {
  return countryIdByCode(primaryConnection(), pCountryCode, 0);
}

int TCountryData::GetCountryIdByName(const QString& pCountryName) {
  // Equal through the column's collation: without case for every letter, and
  // "%" or "_" in a name are no wildcards.
  return countryIdWhere(primaryConnection(), QStringLiteral("ctyName = ?"), pCountryName, 0);
}

// The result is never null. If the table has no row for the ID found, the object is a cleared one
// without an ID.
std::unique_ptr<TCountryData> TCountryData::GetCountry(const QString& pCountryCode) {
  auto country = std::make_unique<TCountryData>();
  country->Load(GetCountryIdByCode(pCountryCode));
  return country;
}

void TCountryData::InsertCountriesToDB() { InsertCountriesToDB(primaryConnection()); }

// All inserts share one transaction, so a failure midway commits none of them. Countries already
// present are skipped and not updated, so the method can be run repeatedly.
void TCountryData::InsertCountriesToDB(TVantoConnection* pConnection) {
  if (!pConnection) throw EDatabaseError(kTextDatabaseNotOpen64641);
  TVantoTransaction transaction(*pConnection);
  for (const TIbanBicData& country : IbanBicCountries) {
    // The lookup runs on the same connection and also sees rows inserted earlier in this loop, so
    // a code listed twice is added once.
    if (countryIdByCode(pConnection, country.CountryCode, 0) != 0) continue;
    // One arg call with all values replaces the markers in a single pass, so a "%2" inside a
    // country name would stay as it is.
    ExecuteSQL(pConnection, QStringLiteral("INSERT INTO %1 (ctyName, ctyCode, ctyCurrency, ctyCurrencyName) VALUES "
                                           "(%2, %3, %4, %5)")
                                .arg(kCountryTable, SQLString(country.CountryName), SQLString(country.CountryCode),
                                     SQLString(country.CurrencyCode), SQLString(country.CurrencyName)));
  }
  transaction.Commit();
}

// The same five payment rows from every kind of source give the same texts.

#include "TableTestSupport.h"

#include "platform/tables/OdbcTableSource.h"
#include "platform/tables/TableSourceError.h"
#include "platform/tables/TableSources.h"

#include <functional>

namespace {

using namespace tablestest;

// The order counts, as both the column names and the first row of a file are compared with this
// list as a whole.
const QStringList kHeader = {QStringLiteral("Empfänger"), QStringLiteral("IBAN"), QStringLiteral("Betrag"),
                             QStringLiteral("Datum"), QStringLiteral("Verwendungszweck"), QStringLiteral("Referenz")};

// Text files hold the amounts as typed; workbooks and databases hold numbers,
// whose text has no grouping and no trailing zeros (both read as the same amount).
QList<QStringList> expectedRows(bool amountsAsNumbers) {
  // Picks one of two spellings of the same amount: for "1.234,56" and "1234,56" a text file must
  // give the first, a workbook or database the second.
  const auto amount = [&](const char* typed, const char* number) {
    return QString::fromUtf8(amountsAsNumbers ? number : typed);
  };
  // The rows hold what readers easily get wrong: umlauts, a semicolon inside a field although
  // three of the files are separated by semicolons, quotation marks, a comma in a name and an
  // empty reference.
  return {
      {QStringLiteral("Jürgen Müller"), QStringLiteral("DE89 3704 0044 0532 0130 00"), amount("12,50", "12,5"),
       QStringLiteral("21.09.2024"), QStringLiteral("Miete Oktober"), QStringLiteral("A-1")},
      {QStringLiteral("Größe & Söhne GmbH"), QStringLiteral("DE02 1203 0000 0000 2020 51"), amount("1.234,56", "1234,56"),
       QStringLiteral("01.10.2024"), QStringLiteral("Rechnung 17; Teil 2"), QString()},
      {QStringLiteral("Anna Schmidt"), QStringLiteral("DE12 5001 0517 0648 4898 90"), amount("100,00", "100"),
       QStringLiteral("15.10.2024"), QStringLiteral("Beitrag"), QStringLiteral("C-3")},
      {QStringLiteral("Ömer Öztürk"), QStringLiteral("DE75 5121 0800 1245 1261 99"), amount("0,99", "0,99"),
       QStringLiteral("31.12.2024"), QStringLiteral("Gebühr \"Premium\""), QStringLiteral("D-4")},
      {QStringLiteral("Meier, Hans"), QStringLiteral("DE91 1000 0000 0123 4567 89"), amount("5,00", "5"),
       QStringLiteral("02.01.2025"), QStringLiteral("Spende"), QStringLiteral("E-5")},
  };
}

struct ScenarioSource {
  const char* name;
  std::function<std::unique_ptr<platform::TableSource>()> open;
  // Chooses the spelling of the amounts that expectedRows returns.
  bool amountsAsNumbers;
};

void expectScenario(const ScenarioSource& scenario) {
  SCOPED_TRACE(scenario.name);
  const QLocale german(QLocale::German, QLocale::Germany);
  std::unique_ptr<platform::TableSource> source;
  // Opening is caught here so that the error text is reported. FAIL leaves only this function, so
  // the remaining sources are still checked.
  try {
    source = scenario.open();
  } catch (const platform::TableSourceError& e) {
    FAIL() << e.what();
  }
  const QStringList tables = source->tableNames();
  ASSERT_EQ(tables.size(), 1) << tables.join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(source->columnNames(tables[0]), kHeader);
  auto rows = readAll(*source, tables[0]);
  // Such a source hands over its heading as an ordinary first row, so six rows come back. The
  // heading is checked and removed, which leaves the same five rows that the other sources give.
  if (source->namesFromFirstRow()) {
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(texts(rows.front(), german), kHeader);
    rows.erase(rows.begin());
  }
  const QList<QStringList> expected = expectedRows(scenario.amountsAsNumbers);
  // Must hold before the loop, which indexes both lists by the same number.
  ASSERT_EQ(rows.size(), size_t(expected.size()));
  for (qsizetype i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(texts(rows[size_t(i)], german), expected[i]) << "row " << i + 1;
  }
}

TEST(ScenarioSources, EverySourceGivesTheSameRows) {
  // Set up before any source opens. The reference is kept because the last source takes its
  // connection string from it.
  const OdbcTestConfiguration& odbc = OdbcTestConfiguration::instance();
  const auto file = [](const char* name, QChar delimiter) {
    // Returns a function with its own copies of name and delimiter; the file is opened only when
    // expectScenario calls it.
    return [=] { return platform::openFileTableSource(importData(QLatin1String(name)), delimiter); };
  };
  const ScenarioSource sources[] = {
      {"UTF-8", file("scenario-utf8.csv", QLatin1Char(';')), false},
      {"UTF-8 with mark", file("scenario-utf8-bom.csv", QLatin1Char(';')), false},
      {"Windows-1252", file("scenario-windows1252.csv", QLatin1Char(';')), false},
      {"UTF-16 LE, tab-separated", file("scenario-utf16le-tab.txt", QLatin1Char('\t')), false},
      {".xls", file("scenario.xls", QLatin1Char(';')), true},
      {".xlsx", file("scenario.xlsx", QLatin1Char(';')), true},
      {"ODBC by DSN", [] { return platform::openOdbcTableSource(QLatin1String(OdbcTestConfiguration::kScenarioDsn)); },
       true},
      {"ODBC by connection string", [&] { return platform::openOdbcTableSource(odbc.scenarioConnectionString()); }, true},
  };
  for (const ScenarioSource& scenario : sources) expectScenario(scenario);
}

TEST(ScenarioSources, OdbcDataSourcesAreListedAsTheUsersAndTheSystems) {
  // The data sources must be registered before they can be listed.
  OdbcTestConfiguration::instance();
  QStringList listed;
  for (const auto& source : platform::odbcDataSourceNames()) {
    listed.append(source.name + (source.system ? QStringLiteral(" (system)") : QStringLiteral(" (user)")));
  }
  // The comparison includes the order: the user's two sources first, then the system's. The two
  // broken ones are listed as well, since listing does not open them.
  EXPECT_EQ(listed, QStringList({"ZahloraMissingDatabase (user)", "ZahloraMissingDriver (user)", "ZahloraImportTest (system)"}));
}

TEST(ScenarioSources, FilesAreChosenByTheirExtensionInAnyCase) {
  using platform::TableFileKind;
  // Only the last extension of the file name decides: "/x.xlsx.d/a.mdb" is Access in spite of its
  // folder's name. A name without an extension counts as text, as does ".dat".
  const std::pair<const char*, TableFileKind> cases[] = {
      {"a.CSV", TableFileKind::Text},   {"a.Txt", TableFileKind::Text},    {"a.dat", TableFileKind::Text},
      {"noextension", TableFileKind::Text}, {"a.XLS", TableFileKind::Xls}, {"a.XlsX", TableFileKind::Xlsx},
      {"a.MDB", TableFileKind::Access}, {"a.accdb", TableFileKind::Access}, {"/x.xlsx.d/a.mdb", TableFileKind::Access},
  };
  for (const auto& [path, kind] : cases) EXPECT_EQ(platform::tableFileKind(QLatin1String(path)), kind) << path;
}

}  // namespace

/*
 * Moves the tables of an SQLite database from NOCASE to UNICODE_NOCASE. AdoptUnicodeNoCase
 * collects the tables concerned from the schema, switches foreign keys off and rebuilds them one
 * after another in a single transaction. Each rebuild parks the rows in a temporary table, drops
 * the table, creates it from its edited definition and refills it. EnsureDatabaseStructure calls
 * this before UpdateDatabaseStructure begins its own transaction.
 */
#include "core/database/CollationUpgrade.h"

#include "core/database/DbComponents.h"
#include "core/database/DbUtils.h"
#include "core/database/UnicodeNoCase.h"

#include <QRegularExpression>

#include <optional>
#include <vector>

namespace {

struct TableToRebuild {
  QString name;
  QString definition;
};

// Reads the whole result into memory, so the SELECT is finished before the caller drops a table;
// SQLite refuses DROP TABLE while a statement is still reading.
std::vector<QStringList> rowsOf(TVantoConnection* connection, const QString& select) {
  TVantoDataSet dataSet(connection);
  dataSet.SetSQLText(select);
  dataSet.Open();
  std::vector<QStringList> rows;
  for (; !dataSet.Eof(); dataSet.Next()) {
    QStringList row;
    for (int i = 0; i < dataSet.FieldCount(); ++i) row.append(dataSet.Fields(i).AsString());
    rows.push_back(row);
  }
  return rows;
}

void run(TVantoConnection* connection, const QString& statement) {
  TVantoCommand command(connection);
  command.SetCommandText(statement);
  command.Execute();
}

QString quotedName(QString name) {
  return QLatin1Char('"') + name.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// UNICODE_NOCASE does not match, since NOCASE must directly follow COLLATE and the blanks, so a
// rebuilt table is not picked again at the next open.
const QRegularExpression& noCaseClause() {
  static const QRegularExpression clause(
      QStringLiteral(R"(\bCOLLATE\s+(?:NOCASE\b|"NOCASE"|'NOCASE'|`NOCASE`|\[NOCASE\]))"),
      QRegularExpression::CaseInsensitiveOption);
  return clause;
}

QString withUnicodeNoCase(QString definition) {
  return definition.replace(noCaseClause(), QStringLiteral("COLLATE ") + kUnicodeNoCase);
}

std::vector<TableToRebuild> tablesDeclaringNoCase(TVantoConnection* connection) {
  std::vector<TableToRebuild> tables;
  for (const QStringList& row :
       rowsOf(connection, QStringLiteral("SELECT name, sql FROM sqlite_schema WHERE type = 'table' AND sql IS NOT NULL "
                                         "AND substr(name, 1, 7) <> 'sqlite_'"))) {
    const QString& definition = row.at(1);
    if (definition.contains(noCaseClause()) &&
        !definition.startsWith(QLatin1String("CREATE VIRTUAL"), Qt::CaseInsensitive))
      tables.push_back({row.at(0), definition});
  }
  return tables;
}

void rebuild(TVantoConnection* connection, const TableToRebuild& table) {
  const QString name = SQLString(table.name);
  QStringList dependents;
  // Read before the DROP, which removes them too. Entries without sql are the automatic indexes of
  // UNIQUE and PRIMARY KEY, which CREATE TABLE makes again by itself.
  for (const QStringList& row :
       rowsOf(connection, QStringLiteral("SELECT sql FROM sqlite_schema WHERE tbl_name = %1 AND type IN ('index', "
                                         "'trigger') AND sql IS NOT NULL ORDER BY type")
                              .arg(name)))
    dependents.append(row.at(0));
  std::optional<QString> sequence;
  // sqlite_sequence exists only once an AUTOINCREMENT table has been created; selecting from it
  // earlier is an error.
  if (!rowsOf(connection, QStringLiteral("SELECT 1 FROM sqlite_schema WHERE name = 'sqlite_sequence'")).empty()) {
    const auto rows = rowsOf(connection, QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = %1").arg(name));
    if (!rows.empty()) sequence = rows.front().at(0);
  }

  const QString quoted = QStringLiteral("main.") + quotedName(table.name);
  run(connection, QStringLiteral("CREATE TEMP TABLE zahlora_rebuilt_rows AS SELECT * FROM ") + quoted);
  run(connection, QStringLiteral("DROP TABLE ") + quoted);
  run(connection, withUnicodeNoCase(table.definition));
  run(connection, QStringLiteral("INSERT INTO ") + quoted + QStringLiteral(" SELECT * FROM temp.zahlora_rebuilt_rows"));
  run(connection, QStringLiteral("DROP TABLE temp.zahlora_rebuilt_rows"));
  // Only after the refill: a trigger created earlier could fire for the rows put back.
  for (const QString& dependent : dependents) run(connection, withUnicodeNoCase(dependent));
  // The refill counts only up to the highest ID it inserts. With a counter of 7 and rows 1 to 5
  // left it would stand at 5 and give 6 next; restoring 7 makes the next ID 8.
  if (sequence) {
    // IDs of deleted rows above the highest one left are never given again.
    run(connection, QStringLiteral("DELETE FROM sqlite_sequence WHERE name = %1").arg(name));
    run(connection, QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (%1, %2)").arg(name, *sequence));
  }
}

// Foreign keys are off while tables are dropped and made again (a dropped
// account table would otherwise delete or refuse for its orders), and on again
// afterwards, whatever happened.
class ForeignKeysOff {
 public:
  explicit ForeignKeysOff(TVantoConnection* connection) : connection_(connection) {
    run(connection_, QStringLiteral("PRAGMA foreign_keys = OFF"));
  }
  ~ForeignKeysOff() { ExecuteSQL(connection_, QStringLiteral("PRAGMA foreign_keys = ON")); }
  ForeignKeysOff(const ForeignKeysOff&) = delete;
  ForeignKeysOff& operator=(const ForeignKeysOff&) = delete;

 private:
  TVantoConnection* connection_;
};

}  // namespace

int AdoptUnicodeNoCase(TVantoConnection* pConnection) {
  if (!pConnection) throw EDatabaseError(QStringLiteral("The database connection is not open."));
  const std::vector<TableToRebuild> tables = tablesDeclaringNoCase(pConnection);
  if (tables.empty()) return 0;
  // PRAGMA foreign_keys does nothing inside a transaction.
  if (pConnection->TransactionLevel() != 0)
    throw EDatabaseError(QStringLiteral("The tables of the database cannot be rebuilt inside a transaction."));
  ForeignKeysOff foreignKeysOff(pConnection);
  TVantoTransaction transaction(*pConnection);
  for (const TableToRebuild& table : tables) rebuild(pConnection, table);
  transaction.Commit();
  return static_cast<int>(tables.size());
}

#include "core/database/SQLiteStatement.h"

#include "core/database/DatabaseTestSupport.h"

#include <QTemporaryDir>

#include <optional>

#include <gtest/gtest.h>

using dbtest::openFile;

namespace {

class SQLiteStatementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    connection = openFile(dir.filePath(QStringLiteral("statement.mdb")));
    ASSERT_TRUE(ExecuteSQL(connection.get(), QStringLiteral("CREATE TABLE Viaqt (n INTEGER, v)")));
    ASSERT_TRUE(ExecuteSQL(connection.get(), QStringLiteral("CREATE TABLE Direct (n INTEGER, v)")));
  }
  // "type:value" of every row, in the order of n.
  QStringList stored(const QString& table) {
    TVantoDataSet rows(connection.get());
    rows.SetSQLText(QStringLiteral("SELECT typeof(v) || ':' || quote(v) FROM ") + table + QStringLiteral(" ORDER BY n"));
    rows.Open();
    QStringList result;
    for (; !rows.Eof(); rows.Next()) result << rows.Fields(0).AsString();
    return result;
  }

  QTemporaryDir dir;
  std::unique_ptr<TVantoConnection> connection;
};

// The values an import binds, each stored through Qt's driver and directly:
// the rows must not differ in value or type (a null text is NULL, an empty
// one is '').
const QVariant kBoundValues[] = {
    QVariant(QString()),
    QVariant(QStringLiteral("")),
    QVariant(QStringLiteral("Müller & Söhne ẞ 😀")),
    QVariant(QStringLiteral("\uFEFFZeile mit Byte-Order-Mark \uFEFF")),
    QVariant(QStringLiteral("plain ASCII, 42")),
    QVariant(QStringLiteral("2024-03-20")),
    QVariant(7),
    QVariant(-2147483647 - 1),
    QVariant(qint64(1) << 40),
    QVariant(true),
    QVariant(1234.5678),
    QVariant(0.1 + 0.2),
    QVariant(),
};

TEST_F(SQLiteStatementTest, BindsEveryValueAsQtsDriverDoes) {
  TVantoCommand viaQt(connection.get());
  viaQt.SetCommandText(QStringLiteral("INSERT INTO Viaqt (n, v) VALUES (?, ?)"));
  TSQLiteStatement direct(*connection, QStringLiteral("INSERT INTO [Direct] (n, v) VALUES (?, ?)"));
  int n = 0;
  for (const QVariant& value : kBoundValues) {
    viaQt.SetParameters({n, value});
    viaQt.Execute();
    direct.Bind(1, n);
    direct.Bind(2, value);
    direct.Execute();  // and again with the next values: the statement is reset
    ++n;
  }
  const QStringList expected = stored(QStringLiteral("Viaqt"));
  ASSERT_EQ(expected.size(), n);
  EXPECT_EQ(stored(QStringLiteral("Direct")), expected);
  EXPECT_EQ(expected.first(), QStringLiteral("null:NULL"));
  EXPECT_EQ(expected[1], QStringLiteral("text:''"));

  EXPECT_THROW(direct.Bind(2, QVariant(QDate(2024, 1, 1))), EDatabaseError);  // no rule of its own
}

TEST_F(SQLiteStatementTest, ReadsEveryValueAsADataSetDoes) {
  TVantoCommand insert(connection.get());
  insert.SetCommandText(QStringLiteral("INSERT INTO Viaqt (n, v) VALUES (?, ?)"));
  int n = 0;
  for (const QVariant& value : kBoundValues) {
    insert.SetParameters({n++, value});
    insert.Execute();
  }
  // Bytes that are no UTF-8, as another program may have stored them.
  ASSERT_TRUE(ExecuteSQL(connection.get(),
                         QStringLiteral("INSERT INTO Viaqt (n, v) VALUES (%1, CAST(X'41C328FFE282' AS TEXT))").arg(n++)));
  // A text that begins with a byte-order mark, and one of ASCII only.
  ASSERT_TRUE(ExecuteSQL(connection.get(),
                         QStringLiteral("INSERT INTO Viaqt (n, v) VALUES (%1, CAST(X'EFBBBF4BC3B66C6E' AS TEXT))").arg(n++)));
  ASSERT_TRUE(ExecuteSQL(connection.get(),
                         QStringLiteral("INSERT INTO Viaqt (n, v) VALUES (%1, CAST(X'4B6F656C6E' AS TEXT))").arg(n++)));
  const QString select = QStringLiteral("SELECT n, v FROM Viaqt WHERE n >= ? ORDER BY n");
  TVantoDataSet viaQt(connection.get());
  viaQt.SetSQLText(select);
  viaQt.SetParameters({0});
  viaQt.Open();
  TSQLiteStatement direct(*connection, select);
  direct.Bind(1, 0);
  int rows = 0;
  for (; !viaQt.Eof(); viaQt.Next(), ++rows) {
    ASSERT_TRUE(direct.Step());
    const TField expected = viaQt.Fields(1);
    const TField field = direct.Field(1);
    EXPECT_EQ(field.Value(), expected.Value()) << rows;
    EXPECT_EQ(field.IsNull(), expected.IsNull()) << rows;
    EXPECT_EQ(field.AsString(), expected.AsString()) << rows;
    EXPECT_EQ(direct.IsNull(1), expected.IsNull()) << rows;
    EXPECT_EQ(direct.String(1), expected.AsString()) << rows;
    EXPECT_EQ(direct.String(1).isNull(), expected.AsString().isNull()) << rows;
    // As an integer: the same number, or the same refusal.
    const auto integer = [](const auto& read) -> std::optional<int> {
      try {
        return read();
      } catch (const Exception&) {
        return std::nullopt;
      }
    };
    EXPECT_EQ(integer([&] { return direct.Integer(1); }), integer([&] { return expected.AsInteger(); })) << rows;
    if (direct.Type(1) == TSQLiteStatement::TextValue) {
      EXPECT_EQ(direct.Text(1), expected.AsString()) << rows;
    }
  }
  EXPECT_EQ(rows, n);
  EXPECT_FALSE(direct.Step());
}

TEST_F(SQLiteStatementTest, RefusesWhatSQLiteRefusesAndAClosedConnection) {
  EXPECT_THROW(TSQLiteStatement(*connection, QStringLiteral("SELECT nothing FROM Nowhere")), EDatabaseError);
  ASSERT_TRUE(ExecuteSQL(connection.get(), QStringLiteral("CREATE TABLE Once (k INTEGER PRIMARY KEY)")));
  TSQLiteStatement insert(*connection, QStringLiteral("INSERT INTO Once (k) VALUES (1)"));
  insert.Execute();
  EXPECT_THROW(insert.Execute(), EDatabaseError);  // the key exists
  // The statement is usable after its failure, and finished with its connection.
  TSQLiteStatement count(*connection, QStringLiteral("SELECT COUNT(*) FROM Once"));
  ASSERT_TRUE(count.Step());
  EXPECT_EQ(count.Field(0).AsInteger(), 1);
  count.Reset();
  connection->Close();
  EXPECT_FALSE(TSQLiteStatement::Supports(connection.get()));
  EXPECT_THROW(count.Step(), EDatabaseError);
  EXPECT_THROW(TSQLiteStatement(*connection, QStringLiteral("SELECT 1")), EDatabaseError);
}

}  // namespace

#include "core/database/FoldedSearchText.h"

#include "core/database/DatabaseTestSupport.h"
#include "core/database/DbComponents.h"
#include "core/database/DbUtils.h"

#include <gtest/gtest.h>

#include <algorithm>

using dbtest::openFile;

namespace {

// Rows of three searched columns; each value is an SQL expression.
const char* const kFoldedSearchRows[][3] = {
    {"'Müller'", "'DE89370400440532013000'", "'COBADEFFXXX'"},
    {"'MÜLLER GmbH'", "NULL", "''"},
    {"'Straße 5'", "'STRASSE 5'", "'Masse'"},
    {"'GROẞ'", "'groß'", "NULL"},                 // capital sharp s folds to ß
    {"'ΣΊΣΥΦΟΣ'", "'Kelvin 5 K'", "'ſtadt'"},  // Kelvin sign, long s
    {"'50% Rabatt'", "'a_b'", "'Back\\slash'"},
    {"'axb'", "'500 Euro'", "'O''Brien'"},
    {"'Abc'", "'Def'", "'Ghi'"},  // texts across fields are never found
    {"'x😀y'", "'𐐀'", "'Zeile 4'"},
    {"CAST(x'c341' AS TEXT)", "CAST(x'61ff62' AS TEXT)", "CAST(x'e282' AS TEXT)"},  // no UTF-8
    {"CAST(x'41fe42' AS TEXT)", "12345", "1.5"},
    {"NULL", "NULL", "NULL"},
    {"'abc'", "'DEF'", "'ghi'"},
};

// LIKE's pattern for a text found anywhere, its wildcards taken literally.
QString foldedSearchPattern(const QString& text) {
  QString pattern = QStringLiteral("%");
  for (const QChar c : text) {
    if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\')) pattern += QLatin1Char('\\');
    pattern += c;
  }
  return pattern + QLatin1Char('%');
}

class FoldedSearchTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    file = dir.filePath(QStringLiteral("test.mdb"));
    connection = openFile(file);
    db = connection.get();
    ASSERT_TRUE(ExecuteSQL(db, QStringLiteral("CREATE TABLE T (id INTEGER PRIMARY KEY, a TEXT COLLATE UNICODE_NOCASE, "
                                              "b TEXT COLLATE UNICODE_NOCASE, c TEXT COLLATE UNICODE_NOCASE)")));
    qint64 id = 0;
    for (const auto& row : kFoldedSearchRows) {
      id += 7;
      ASSERT_TRUE(ExecuteSQL(db, QStringLiteral("INSERT INTO T VALUES (%1, %2, %3, %4)")
                                     .arg(id)
                                     .arg(QString::fromUtf8(row[0]), QString::fromUtf8(row[1]),
                                          QString::fromUtf8(row[2]))));
      // The list shows the rows in another order than the table keeps them.
      listKeys.insert(listKeys.begin(), id);
    }
  }
  std::unique_ptr<TFoldedSearchText> startReading(const QString& sql = QStringLiteral("SELECT id, a, b, c FROM T ORDER BY id")) {
    return std::make_unique<TFoldedSearchText>(file, sql, QVariantList(), listKeys.size(),
                                               [this](size_t row) { return listKeys[row]; });
  }
  // For each row of the list, whether SQLite's LIKE finds the text in one of its columns.
  std::vector<bool> foundBySQLite(const QString& text) {
    TVantoDataSet found(db);
    found.SetSQLText(QStringLiteral("SELECT id FROM T WHERE (a LIKE ? ESCAPE '\\') OR (b LIKE ? ESCAPE '\\') OR "
                                    "(c LIKE ? ESCAPE '\\')"));
    const QString pattern = foldedSearchPattern(text);
    found.SetParameters({pattern, pattern, pattern});
    found.Open();
    std::vector<bool> rows(listKeys.size());
    for (; !found.Eof(); found.Next())
      rows[size_t(std::find(listKeys.begin(), listKeys.end(), found.Fields(0).AsLargeInt()) - listKeys.begin())] = true;
    return rows;
  }

  QTemporaryDir dir;
  QString file;
  std::unique_ptr<TVantoConnection> connection;
  TVantoConnection* db = nullptr;
  std::vector<qint64> listKeys;
};

TEST_F(FoldedSearchTextTest, FindsWhatLikeFindsInEveryColumnAndNothingAcrossColumns) {
  const std::unique_ptr<TFoldedSearchText> texts = startReading();
  ASSERT_TRUE(texts->Wait());
  const QString needles[] = {
      QStringLiteral("müller"), QStringLiteral("MÜLLER G"), QStringLiteral("mUeller"), QStringLiteral("ß"),
      QStringLiteral("ẞ"), QStringLiteral("GROSS"), QStringLiteral("ss"), QStringLiteral("strasse"),
      QStringLiteral("σίσυφος"), QStringLiteral("ς"), QStringLiteral("k"), QStringLiteral("\u212A"),
      QStringLiteral("stadt"), QStringLiteral("ſ"), QStringLiteral("%"), QStringLiteral("50%"), QStringLiteral("_"),
      QStringLiteral("a_b"), QStringLiteral("a%b"), QStringLiteral("\\"), QStringLiteral("k\\s"),
      QStringLiteral("'"), QStringLiteral("abc"), QStringLiteral("cD"), QStringLiteral("abcdef"),
      QStringLiteral("c"), QStringLiteral("ghiabc"), QStringLiteral("😀"), QStringLiteral("X😀Y"),
      QStringLiteral("\U00010428"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("ab"),
      QStringLiteral("A"), QStringLiteral("234"), QStringLiteral("1.5"), QStringLiteral(" "),
      QStringLiteral("DE89 3704"), QStringLiteral("de8937"), QStringLiteral("xxx"), QStringLiteral("Zeile 4"),
      QStringLiteral("\u20AC"), QStringLiteral("nichts"),
  };
  for (const QString& needle : needles) {
    const std::optional<std::vector<bool>> found = texts->Find(needle);
    ASSERT_TRUE(found) << needle.toStdString();
    EXPECT_EQ(*found, foundBySQLite(needle)) << needle.toStdString();
  }
  // What this cannot tell is left to SQLite.
  EXPECT_FALSE(texts->Find(QString()));
  EXPECT_FALSE(texts->Find(QString(QChar(0xD800))));
}

TEST_F(FoldedSearchTextTest, RowsOtherThanTheListsAreNotSearched) {
  // A row the list does not have, a row of the list missing, no such table.
  for (const QString& sql : {QStringLiteral("SELECT id + 1, a, b, c FROM T"),
                             QStringLiteral("SELECT id, a, b, c FROM T WHERE id > 7"),
                             QStringLiteral("SELECT id, a, b, c FROM T UNION ALL SELECT id, a, b, c FROM T"),
                             QStringLiteral("SELECT id, a FROM Missing")}) {
    const std::unique_ptr<TFoldedSearchText> texts = startReading(sql);
    EXPECT_FALSE(texts->Wait()) << sql.toStdString();
    EXPECT_FALSE(texts->Find(QStringLiteral("a"))) << sql.toStdString();
  }
}

TEST_F(FoldedSearchTextTest, StopsWhenFreedAndKeepsNoWriterWaitingForLong) {
  {
    // Freed at once: the thread stops and is waited for.
    const std::unique_ptr<TFoldedSearchText> texts = startReading();
  }
  const std::unique_ptr<TFoldedSearchText> texts = startReading();
  EXPECT_TRUE(ExecuteSQL(db, QStringLiteral("UPDATE T SET a = 'neu' WHERE id = 7")));
  EXPECT_TRUE(texts->Wait());
}

}  // namespace

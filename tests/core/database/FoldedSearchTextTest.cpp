/*
 * Tests a background reader that searches the text of three columns, with SQLite's own LIKE as the
 * measure of a right answer. The fixture fills a table in a new file and keeps its keys in the
 * order of a list. Each reader gets the file's path, the source of its rows and a callback that
 * gives the key of a list row. Where a test calls Find, it calls Wait first, then compares the
 * flags, one per list row, with those of a query on the fixture's own connection.
 */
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
    // The backslash needs escaping as well, since the query names it as the ESCAPE character.
    // "50%" becomes "%50\%%", which matches '50% Rabatt' but not '500 Euro'.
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
      // Keys run 7, 14, ... 91. The gaps let a test add key 50 or shift all keys by one without
      // meeting a key of the list, and the long list can start at 100.
      id += 7;
      ASSERT_TRUE(ExecuteSQL(db, QStringLiteral("INSERT INTO T VALUES (%1, %2, %3, %4)")
                                     .arg(id)
                                     .arg(QString::fromUtf8(row[0]), QString::fromUtf8(row[1]),
                                          QString::fromUtf8(row[2]))));
      // The list shows the rows in another order than the table keeps them.
      listKeys.insert(listKeys.begin(), id);
    }
  }
  // The callback looks into the fixture's listKeys, not a copy, so the list must be complete
  // before this call and stay unchanged while the reader may still ask for keys.
  std::unique_ptr<TFoldedSearchText> startReading(const QString& table = QStringLiteral("T"),
                                                  const QString& key = QStringLiteral("id")) {
    return std::make_unique<TFoldedSearchText>(
        TFoldedSearchText::Source{file, table, key, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")},
                                  QStringLiteral("id > ?"), {0}},
        listKeys.size(), [this](size_t row) { return listKeys[row]; });
  }
  // For each row of the list, whether SQLite's LIKE finds the text in one of its columns.
  std::vector<bool> foundBySQLite(const QString& text) {
    TVantoDataSet found(db);
    // A NULL column makes its LIKE yield NULL, which WHERE does not count as a match; the row can
    // still be found by another column.
    found.SetSQLText(QStringLiteral("SELECT id FROM T WHERE (a LIKE ? ESCAPE '\\') OR (b LIKE ? ESCAPE '\\') OR "
                                    "(c LIKE ? ESCAPE '\\')"));
    const QString pattern = foldedSearchPattern(text);
    found.SetParameters({pattern, pattern, pattern});
    found.Open();
    std::vector<bool> rows(listKeys.size());
    // The query returns keys in no set order, so each is turned into its place in the list: key 91
    // is row 0, key 7 is row 12. Every key in T must be in listKeys, or the index would lie past
    // the end.
    for (; !found.Eof(); found.Next())
      rows[size_t(std::find(listKeys.begin(), listKeys.end(), found.Fields(0).AsLargeInt()) - listKeys.begin())] = true;
    return rows;
  }

  // Declared before the connection so that it is destroyed after it: the database is closed before
  // its directory is removed.
  QTemporaryDir dir;
  QString file;
  std::unique_ptr<TVantoConnection> connection;
  // Not owned; valid as long as connection holds its object.
  TVantoConnection* db = nullptr;
  std::vector<qint64> listKeys;
};

TEST_F(FoldedSearchTextTest, FindsWhatLikeFindsInEveryColumnAndNothingAcrossColumns) {
  const std::unique_ptr<TFoldedSearchText> texts = startReading();
  ASSERT_TRUE(texts->Wait());
  // The needles include near misses: "a_b" must not find 'axb', "ss" must not find "ß", and
  // "abcdef" must not join 'Abc' and 'Def'. The euro sign is three bytes in UTF-8, of which one
  // row holds just the first two.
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
    // No value means that the reader cannot answer, which differs from a vector of false; the next
    // line needs a value.
    ASSERT_TRUE(found) << needle.toStdString();
    EXPECT_EQ(*found, foundBySQLite(needle)) << needle.toStdString();
  }
  // What this cannot tell is left to SQLite.
  EXPECT_FALSE(texts->Find(QString()));
  // Half of a surrogate pair is no character and has no valid UTF-8 form.
  EXPECT_FALSE(texts->Find(QString(QChar(0xD800))));
}

// A long list is read in ranges of keys by several threads: together they
// are the whole list, each row at its place.
TEST_F(FoldedSearchTextTest, ALongListIsFoundWhole) {
  // Adds 49901 rows, keys 100 to 50000; column c is NULL unless the key is a multiple of 3.
  ASSERT_TRUE(ExecuteSQL(db, QStringLiteral(
                                 "WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n WHERE i < 50000) "
                                 "INSERT INTO T SELECT i, 'Name ' || i, printf('DE%020d', i * 7), "
                                 "CASE WHEN i % 3 = 0 THEN 'Drei' END FROM n")));
  // The keys from SetUp are read again with the new ones, so the list must start empty to hold no
  // key twice.
  listKeys.clear();
  TVantoDataSet keys(db);
  keys.SetSQLText(QStringLiteral("SELECT id FROM T ORDER BY id DESC"));
  for (keys.Open(); !keys.Eof(); keys.Next()) listKeys.push_back(keys.Fields(0).AsLargeInt());
  const std::unique_ptr<TFoldedSearchText> texts = startReading();
  ASSERT_TRUE(texts->Wait());
  // "name 4711" finds 11 rows: 4711 and 47110 to 47119. "59999" is in no name, but in the number
  // of key 22857, as 22857 * 7 = 159999.
  for (const QString& needle : {QStringLiteral("name 4711"), QStringLiteral("name 6"), QStringLiteral("0000000007"),
                                QStringLiteral("drei"), QStringLiteral("müller"), QStringLiteral("59999"),
                                QStringLiteral("e 100")}) {
    const std::optional<std::vector<bool>> found = texts->Find(needle);
    ASSERT_TRUE(found) << needle.toStdString();
    EXPECT_EQ(*found, foundBySQLite(needle)) << needle.toStdString();
  }
}

TEST_F(FoldedSearchTextTest, RowsOtherThanTheListsAreNotSearched) {
  // A row the list does not have, a row of the list missing, no such table.
  ASSERT_TRUE(ExecuteSQL(db, QStringLiteral("CREATE VIEW MoreRows AS SELECT id, a, b, c FROM T UNION ALL "
                                            "SELECT 50, 'x', 'y', 'z'")));
  ASSERT_TRUE(ExecuteSQL(db, QStringLiteral("CREATE VIEW FewerRows AS SELECT id, a, b, c FROM T WHERE id > 7")));
  // Has as many rows as the list, but keys 8 to 92, so comparing the counts alone would not reveal
  // the difference.
  ASSERT_TRUE(ExecuteSQL(db, QStringLiteral("CREATE VIEW OtherKeys AS SELECT id + 1 AS id, a, b, c FROM T")));
  for (const QString& table : {QStringLiteral("FewerRows"), QStringLiteral("OtherKeys"), QStringLiteral("Missing")}) {
    const std::unique_ptr<TFoldedSearchText> texts = startReading(table);
    EXPECT_FALSE(texts->Wait()) << table.toStdString();
    // After a failed read there must be no answer at all, since a vector of false would look like
    // a search without matches.
    EXPECT_FALSE(texts->Find(QStringLiteral("a"))) << table.toStdString();
  }
  listKeys.push_back(50);
  // The reader is a temporary, destroyed at the end of this statement and so before listKeys
  // changes again.
  EXPECT_TRUE(startReading(QStringLiteral("MoreRows"))->Wait());
  listKeys.pop_back();
  EXPECT_FALSE(startReading(QStringLiteral("MoreRows"))->Wait());
}

TEST_F(FoldedSearchTextTest, StopsWhenFreedAndKeepsNoWriterWaitingForLong) {
  {
    // Freed at once: the thread stops and is waited for.
    const std::unique_ptr<TFoldedSearchText> texts = startReading();
  }
  const std::unique_ptr<TFoldedSearchText> texts = startReading();
  // The write may meet a reader still at work, and both must succeed. It changes a text but no
  // key, so the rows still match the list whether the reader sees the old text or the new.
  EXPECT_TRUE(ExecuteSQL(db, QStringLiteral("UPDATE T SET a = 'neu' WHERE id = 7")));
  EXPECT_TRUE(texts->Wait());
}

}  // namespace

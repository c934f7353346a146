#include "core/database/UnicodeNoCase.h"

#include "core/database/DatabaseTestSupport.h"

#include <gtest/gtest.h>

using dbtest::openFile;

namespace {

class UnicodeNoCaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    connection = openFile(dir.filePath(QStringLiteral("test.mdb")));
    db = connection.get();
  }
  // The value of one SQL expression, as text ("" for NULL).
  QString eval(const QString& expression) {
    return QueryString(db, QStringLiteral("SELECT ") + expression, QStringLiteral("no row"));
  }
  QTemporaryDir dir;
  std::unique_ptr<TVantoConnection> connection;
  TVantoConnection* db = nullptr;
};

struct ExpressionCase {
  const char* expression;
  const char* expected;
};

TEST_F(UnicodeNoCaseTest, TheCollationFoldsTheCaseOfEveryLetter) {
  const ExpressionCase cases[] = {
      {"'Müller' = 'MÜLLER' COLLATE UNICODE_NOCASE", "1"},
      {"'DÄNEMARK' = 'Dänemark' COLLATE UNICODE_NOCASE", "1"},
      {"'ΣΊΣΥΦΟΣ' = 'σίσυφος' COLLATE UNICODE_NOCASE", "1"},  // final sigma too
      {"'Straße' = 'STRASSE' COLLATE UNICODE_NOCASE", "0"},   // one character stays one
      {"'Muller' = 'Müller' COLLATE UNICODE_NOCASE", "0"},    // accents count
      {"'Müller' = 'Müller ' COLLATE UNICODE_NOCASE", "0"},
      {"'äb' < 'ÄC' COLLATE UNICODE_NOCASE", "1"},
      {"'B' > 'a' COLLATE UNICODE_NOCASE", "1"},
      {"'ab' < 'AB_' COLLATE UNICODE_NOCASE", "1"},
      // Bytes that are no UTF-8 stay distinct.
      {"CAST(x'61ff' AS TEXT) = CAST(x'41fe' AS TEXT) COLLATE UNICODE_NOCASE", "0"},
      {"CAST(x'61ff' AS TEXT) = CAST(x'41ff' AS TEXT) COLLATE UNICODE_NOCASE", "1"},
  };
  for (const ExpressionCase& c : cases)
    EXPECT_EQ(eval(QString::fromUtf8(c.expression)), QString::fromUtf8(c.expected)) << c.expression;
}

TEST_F(UnicodeNoCaseTest, LikeKeepsItsWildcardsAndFoldsCase) {
  const ExpressionCase cases[] = {
      {"'Müller' LIKE 'MÜL%'", "1"},
      {"'Müller' LIKE 'm_ller'", "1"},  // "ü" is one character
      {"'Müller' LIKE 'm_ller_'", "0"},
      {"'DÄNEMARK' LIKE 'dänemark'", "1"},
      {"'Deutschland' LIKE 'D_utschland'", "1"},
      {"'Deutschland' LIKE 'Dänemark'", "0"},
      {"'x😀y' LIKE 'X_Y'", "1"},  // a character beyond the BMP is one too
      {"'' LIKE '%'", "1"},
      {"'' LIKE '_'", "0"},
      {"'mississippi' LIKE '%SIP%'", "1"},
      {"'abcabd' LIKE '%abd'", "1"},
      {"'abcabd' LIKE '%abc'", "0"},
      {"'a%b' LIKE 'A!%B' ESCAPE '!'", "1"},
      {"'axb' LIKE 'a!%b' ESCAPE '!'", "0"},
      {"'a_b' LIKE 'a\\_b' ESCAPE '\\'", "1"},
      {"'axb' LIKE 'a\\_b' ESCAPE '\\'", "0"},
      {"'Ä' LIKE 'xä' ESCAPE 'x'", "1"},    // an escaped letter still folds
      {"'ab' LIKE 'ab!' ESCAPE '!'", "0"},  // a pattern ending in its escape matches nothing
      {"NULL LIKE 'a' IS NULL", "1"},
      {"'a' LIKE NULL IS NULL", "1"},
      {"'a' LIKE 'a' ESCAPE NULL IS NULL", "1"},
      {"'Müller' NOT LIKE 'müller'", "0"},
      // "%text%" over ASCII text, and over text with characters that fold to ASCII.
      {"'Rechnung 4711' LIKE '%NUNG 47%'", "1"},
      {"'Rechnung 4711' LIKE '%4711 %'", "0"},
      {"'abc' LIKE '%abcd%'", "0"},
      {"'aab' LIKE '%ab%'", "1"},
      {"'aK' LIKE '%ak%'", "1"},   // the Kelvin sign folds to "k"
      {"'xſ' LIKE '%XS%'", "1"},   // the long s folds to "s"
      {"'Straße 1' LIKE '%E 1%'", "1"},
      {"'Straße 1' LIKE '%SS%'", "0"},
  };
  for (const ExpressionCase& c : cases)
    EXPECT_EQ(eval(QString::fromUtf8(c.expression)), QString::fromUtf8(c.expected)) << c.expression;
  try {
    eval(QStringLiteral("'a' LIKE 'a' ESCAPE 'xy'"));
    ADD_FAILURE() << "accepted";
  } catch (const EDatabaseError& e) {
    EXPECT_TRUE(e.Message().contains(QStringLiteral("ESCAPE expression must be a single character")));
  }
}

// A pattern is taken apart once per statement: one that changes from row to
// row, or between runs of the same statement, must still be the one applied.
TEST_F(UnicodeNoCaseTest, LikeAppliesThePatternOfEachRowAndEachRun) {
  ASSERT_TRUE(ExecuteSQL(db, QStringLiteral("CREATE TABLE t (id INTEGER, text TEXT, pattern TEXT, esc TEXT)")));
  // Row 5 begins with the Kelvin sign, which folds to "k".
  ASSERT_TRUE(ExecuteSQL(db, QString::fromUtf8("INSERT INTO t VALUES (1, 'Müller', 'MÜL%', '!'), "
                                               "(2, 'Meier', 'MÜL%', '!'), (3, 'a%b', 'A!%B', '!'), "
                                               "(4, 'a%b', 'A!%B', 'x'), (5, 'KELVIN', '%k%', '!')")));
  EXPECT_EQ(QueryString(db, QStringLiteral("SELECT group_concat(id) FROM (SELECT id FROM t "
                                           "WHERE text LIKE pattern ESCAPE esc ORDER BY id)"),
                        QString()),
            QStringLiteral("1,3,5"));
  TVantoDataSet query(db);
  query.SetSQLText(QStringLiteral("SELECT group_concat(id) FROM (SELECT id FROM t WHERE text LIKE ? ESCAPE ? "
                                  "ORDER BY id)"));
  const struct {
    const char* pattern;
    const char* escape;
    const char* ids;
  } runs[] = {{"%e%", "!", "1,2,5"}, {"m%", "!", "1,2"}, {"%!%%", "!", "3,4"}, {"%!%%", "x", ""}, {"%l%", "!", "1,5"}};
  for (const auto& run : runs) {
    query.Close();
    query.SetParameters({QString::fromUtf8(run.pattern), QString::fromUtf8(run.escape)});
    query.Open();
    EXPECT_EQ(query.Fields(0).AsString(), QString::fromUtf8(run.ids)) << run.pattern << " " << run.escape;
  }
}

TEST_F(UnicodeNoCaseTest, UpperAndLowerMapEachCharacter) {
  const ExpressionCase cases[] = {
      {"upper('Straße Müller ǆ')", "STRAßE MÜLLER Ǆ"},
      {"lower('ÄÖÜ ΣΑΣ Ǆ')", "äöü σασ ǆ"},
      {"upper(12)", "12"},
      {"upper(NULL) IS NULL", "1"},
      {"hex(upper(CAST(x'61ff' AS TEXT)))", "41FF"},
  };
  for (const ExpressionCase& c : cases)
    EXPECT_EQ(eval(QString::fromUtf8(c.expression)), QString::fromUtf8(c.expected)) << c.expression;
}

TEST_F(UnicodeNoCaseTest, AnIndexedColumnRefusesAndFindsNamesOfAnyCase) {
  ASSERT_TRUE(ExecuteSQL(db, QStringLiteral("CREATE TABLE t (name TEXT COLLATE UNICODE_NOCASE UNIQUE)")));
  // Enough names in mixed case to fill several index pages, in an order the index must sort.
  const QStringList stems = {QStringLiteral("müller"), QStringLiteral("Öztürk"), QStringLiteral("σοφία"),
                             QStringLiteral("Zoë"), QStringLiteral("abc")};
  {
    TVantoTransaction transaction(*db);
    for (int j = 0; j < 400; ++j) {
      const int i = j * 7919 % 400;  // 0 to 399, shuffled
      QString name = stems[i % stems.size()] + QString::number(i);
      if (i % 3 == 0) name = name.toUpper();
      ASSERT_TRUE(ExecuteSQL(db, QStringLiteral("INSERT INTO t VALUES (%1)").arg(SQLString(name))));
    }
    transaction.Commit();
  }
  EXPECT_EQ(QueryString(db, QStringLiteral("PRAGMA integrity_check"), QString()), QStringLiteral("ok"));
  EXPECT_FALSE(ExecuteSQL(db, QStringLiteral("INSERT INTO t VALUES ('Müller15')")));  // "MÜLLER15" is there
  EXPECT_EQ(GetRecordCount(db, QStringLiteral("t"), QStringLiteral("name = 'ÖZTÜRK1'")), 1);
  EXPECT_EQ(GetRecordCount(db, QStringLiteral("t"), QStringLiteral("name = 'σοφία12'")), 1);

  // The compaction's own connection and a fresh one both use the collation.
  connection.reset();
  const QString file = dir.filePath(QStringLiteral("test.mdb"));
  EXPECT_TRUE(TMDBUtils::CompactMDBFile(file, true, QString()));
  connection = openFile(file);
  EXPECT_EQ(GetRecordCount(connection.get(), QStringLiteral("t"), QStringLiteral("name = 'zoë3'")), 1);
}

}  // namespace

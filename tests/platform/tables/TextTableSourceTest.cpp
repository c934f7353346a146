/*
 * Writes small text files byte by byte and checks what TextTableSource makes of them: how lines
 * split into fields, which encoding is chosen or refused, and how the table and its columns are
 * named. Most tests go through writeFile and readTexts, which builds a new source for each file
 * and turns all its rows into text. Refused files are caught at construction, where the source
 * already throws, and the large file is read row by row through the reader. Files live in a
 * temporary folder that goes away with its test.
 */
#include "TableTestSupport.h"

#include "platform/tables/TableSourceError.h"
#include "platform/tables/TextTableSource.h"

#include <QStringDecoder>

namespace {

using namespace tablestest;

// Opening for writing empties an existing file, so a loop can use one name for all its cases. The
// file closes when the function returns, which puts the bytes on disk before a source opens the
// path.
QString writeFile(const QTemporaryDir& folder, const QString& name, const QByteArray& bytes) {
  const QString path = folder.filePath(name);
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
  return path;
}

// The table name is asked of the source, not derived from the path, so callers need to know only
// the path. The C locale keeps the texts independent of the machine's settings.
std::vector<QStringList> readTexts(const QString& path, QChar delimiter) {
  platform::TextTableSource source(path, delimiter);
  std::vector<QStringList> rows;
  for (const auto& row : readAll(source, source.tableNames().value(0))) rows.push_back(texts(row, QLocale::c()));
  return rows;
}

struct SplitCase {
  const char* what;
  QByteArray bytes;
  std::vector<QStringList> rows;
};

TEST(TextTableSource, SplitsFieldsAsSpreadsheetProgramsWriteThem) {
  // Blanks are trimmed outside quotes only: "  a " becomes "a", while the quoted " b " keeps both
  // of its blanks. A line of nothing or blanks gives a row with no fields, but ";;" gives three
  // empty ones. A line end after the last row adds no further row, and whole row lists are
  // compared, so a surplus one would fail.
  const SplitCase cases[] = {
      {"quoted delimiter, doubled quotes", "\"Meier; Hans\";\"sagt \"\"Hallo\"\"\";x\n",
       {{"Meier; Hans", "sagt \"Hallo\"", "x"}}},
      {"line breaks inside quotes", "\"Zeile 1\r\nZeile 2\";b\r\nc;d\r\n", {{"Zeile 1\r\nZeile 2", "b"}, {"c", "d"}}},
      {"blanks around fields, quoted blanks kept", "  a ; \" b \" ;c  \n", {{"a", " b ", "c"}}},
      {"empty fields", ";;\n\"\";x\n", {{"", "", ""}, {"", "x"}}},
      {"blank lines give rows without fields", "a\n\n   \nb", {{"a"}, {}, {}, {"b"}}},
      {"old Mac line ends, last line without one", "a;b\rc;d", {{"a", "b"}, {"c", "d"}}},
      {"a quote inside an unquoted field is text", "5\" Diskette;x\n", {{"5\" Diskette", "x"}}},
      {"text after the closing quote is kept", "\"a\"b;c\n", {{"ab", "c"}}},
      {"unclosed quote runs to the end", "\"a;b\nc", {{"a;b\nc"}}},
  };
  QTemporaryDir folder;
  for (const SplitCase& c : cases) {
    const QString path = writeFile(folder, QStringLiteral("split.csv"), c.bytes);
    EXPECT_EQ(readTexts(path, QLatin1Char(';')), c.rows) << c.what;
  }
}

struct EncodingCase {
  const char* what;
  QByteArray bytes;
  const char* firstField;  // nullptr: refused
};

TEST(TextTableSource, DecidesTheEncodingOncePerFile) {
  // A byte order mark settles the encoding, and bytes that contradict it are refused instead of
  // being tried as something else. Without a mark, valid UTF-8 is taken as such and the rest as
  // Windows-1252: FC before "l" can't be UTF-8, so "M\xFCller" reads as "Müller". Arrays that
  // contain NUL bytes are given their length, since a plain literal would end at the first NUL.
  // Literals are split after some escapes because a following "e" or "a" would count as another
  // hex digit.
  const EncodingCase cases[] = {
      {"UTF-8 without mark", "Gr\xC3\xB6\xC3\x9F" "e;\xE2\x82\xAC\n", "Größe"},
      {"UTF-8 with mark", "\xEF\xBB\xBF\xC3\x84pfel\n", "Äpfel"},
      {"Windows-1252: a byte that is no UTF-8", "M\xFCller;\x80\n", "Müller"},
      {"UTF-16 BE with mark", QByteArray("\xFE\xFF\x00\xC4\x00;\x00x", 8), "Ä"},
      {"UTF-16 LE with mark", QByteArray("\xFF\xFE\xC4\x00;\x00x\x00", 8), "Ä"},
      {"NUL bytes: no text", QByteArray("a;b\0c\n", 6), nullptr},
      {"byte Windows-1252 leaves undefined", "M\xFCller\x81\n", nullptr},
      {"marked as UTF-8 but is not", "\xEF\xBB\xBFM\xFCller\n", nullptr},
      {"UTF-16 with a NUL character", QByteArray("\xFF\xFE" "a\x00\x00\x00", 6), nullptr},
      {"UTF-16 with an odd byte count", QByteArray("\xFF\xFE" "a\x00" "b", 5), nullptr},
      {"UTF-16 with a pair of surrogates", QByteArray("\xFF\xFE" "\x3D\xD8\x00\xDE;\x00", 8), "\xF0\x9F\x98\x80"},
      {"UTF-16 with a high surrogate before a letter", QByteArray("\xFF\xFE" "\x3D\xD8" "a\x00", 6), nullptr},
      {"UTF-16 with a low surrogate alone", QByteArray("\xFE\xFF" "\x00" "a\xDE\x00", 6), nullptr},
      {"UTF-16 ending in a high surrogate", QByteArray("\xFF\xFE" "a\x00\x3D\xD8", 6), nullptr},
      {"UTF-16: a U+FEFF after the mark is text", QByteArray("\xFF\xFE\xFF\xFE" "a\x00", 6), "\xEF\xBB\xBF" "a"},
      {"UTF-8: a U+FEFF after the mark is text", "\xEF\xBB\xBF\xEF\xBB\xBF" "a\n", "\xEF\xBB\xBF" "a"},
  };
  QTemporaryDir folder;
  for (const EncodingCase& c : cases) {
    const QString path = writeFile(folder, QStringLiteral("encoding.txt"), c.bytes);
    if (!c.firstField) {
      try {
        // The constructor alone has to throw; no table is opened. The error must also carry the
        // path, so that a message can name the file.
        platform::TextTableSource source(path, QLatin1Char(';'));
        ADD_FAILURE() << c.what << ": not refused";
      } catch (const platform::TableSourceError& e) {
        EXPECT_EQ(e.source(), path) << c.what;
      }
      continue;
    }
    const auto rows = readTexts(path, QLatin1Char(';'));
    // The next check reads rows[0], which must not happen on an empty list.
    ASSERT_FALSE(rows.empty()) << c.what;
    // QString::fromUtf8 would drop a leading U+FEFF.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    EXPECT_EQ(rows[0].value(0), QString(utf8.decode(QByteArray(c.firstField)))) << c.what;
  }
}

// The file is read in pieces: characters, line ends and quotes that straddle
// a piece boundary must come out whole.
TEST(TextTableSource, LargeFileReadsWholeAcrossPieces) {
  QByteArray utf8;
  QByteArray utf16;
  const int rowCount = 20000;
  for (int i = 0; i < rowCount; ++i) {
    const QString line = QStringLiteral("%1;Müller \"%2\";\"Zeile\r\nzwei; €\"\r\n").arg(i).arg(i % 7);
    utf8 += line.toUtf8();
    // Each UTF-16 unit is copied as two bytes in the machine's order, which has to be
    // little-endian to agree with the FF FE mark put in front below.
    utf16 += QByteArray(reinterpret_cast<const char*>(line.utf16()), line.size() * 2);
  }
  QTemporaryDir folder;
  const QString utf8Path = writeFile(folder, QStringLiteral("large.csv"), utf8);
  const QString utf16Path = writeFile(folder, QStringLiteral("large16.csv"), QByteArray("\xFF\xFE") + utf16);
  for (const QString& path : {utf8Path, utf16Path}) {
    platform::TextTableSource source(path, QLatin1Char(';'));
    auto reader = source.openTable(source.tableNames().value(0));
    platform::TableRow row;
    int rows = 0;
    while (reader->next(row)) {
      const QStringList fields = texts(row, QLocale::c());
      const QStringList expected = {QString::number(rows), QStringLiteral("Müller \"%1\"").arg(rows % 7),
                                    QStringLiteral("Zeile\r\nzwei; €")};
      // Stops at the first wrong row, since one slip would otherwise report thousands of rows
      // after it. The count below then falls short as well.
      if (fields != expected) {
        ADD_FAILURE() << path.toStdString() << " row " << rows << ": " << fields.join(QLatin1Char('|')).toStdString();
        break;
      }
      ++rows;
    }
    EXPECT_EQ(rows, rowCount) << path.toStdString();
  }
}

TEST(TextTableSource, OneTableNamedAfterTheFileWithTheFirstLineAsColumnNames) {
  QTemporaryDir folder;
  // The empty first line is passed over when column names are looked for, and the delimiter inside
  // the quotes does not split the first name.
  const QString path = writeFile(folder, QStringLiteral("Aufträge.csv"), "\n\"Name; Vorname\";Betrag\n");
  platform::TextTableSource source(path, QLatin1Char(';'));
  EXPECT_EQ(source.tableNames(), QStringList{QStringLiteral("Aufträge.csv")});
  EXPECT_TRUE(source.namesFromFirstRow());
  EXPECT_EQ(source.columnNames(QStringLiteral("Aufträge.csv")),
            (QStringList{QStringLiteral("Name; Vorname"), QStringLiteral("Betrag")}));
}

}  // namespace

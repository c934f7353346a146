/*
 * Loads DTAUS and DTAZV payment files and checks that good ones keep their bytes, while damaged
 * ones raise an error with the byte offset. Damaged files are made from golden ones by cutting,
 * appending or overwriting bytes, written to a temporary file and loaded from there. One file
 * object serves all bad rows, so the final checks also show that failed loads left its earlier
 * content alone.
 */
#include "platform/banking/BACDTAUSFile.h"
#include "platform/banking/BACDTAZVFile.h"
#include "platform/banking/BankingError.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace platform::banking;

namespace {

// The data folder is a macro that must expand to a string literal, because it is joined with
// "/golden/" at compile time.
QString golden(const char* name) { return QStringLiteral(ZAHLORA_TEST_DATA_DIR "/golden/") + QString::fromLatin1(name); }

QByteArray readAll(const QString& path) {
  QFile file(path);
  // An unreadable file gives an empty array, the same as an empty file.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString writeFile(const QTemporaryDir& dir, const QByteArray& bytes) {
  const QString path = dir.filePath(QStringLiteral("payment.txt"));
  QFile file(path);
  // The same name is used again for each row, so Truncate is needed: a shorter file must not keep
  // the tail of a longer one. The QFile is closed on return, before the caller loads the path.
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(bytes);
  return path;
}

// The message of the error that loading `bytes` raises; "" when it loads.
template <typename Loader>
QString loadError(const QTemporaryDir& dir, const QByteArray& bytes, Loader load) {
  try {
    load(writeFile(dir, bytes));
  } catch (const EBankingError& e) {
    return e.Message();
  }
  // An unexpected success gives an empty text, which then fails the callers' check of the message
  // start.
  return {};
}

}  // namespace

TEST(BACDTAUSFile, GoldenFilesLoadWithTheirKind) {
  const std::pair<const char*, const char*> files[] = {
      {"DTAUS0.TXT", "GK"}, {"LASTSCHR.TXT", "LK"}, {"ZENTRALB.TXT", "GK"}};
  for (const auto& [name, kind] : files) {
    SCOPED_TRACE(name);
    auto file = CreateBACDTAUSFile();
    file->Load(golden(name));
    EXPECT_EQ(file->Kind(), QLatin1String(kind));
    EXPECT_FALSE(file->HasSecondLogicalFile());
    EXPECT_EQ(file->Data(), readAll(golden(name)));
  }
}

TEST(BACDTAUSFile, ASecondLogicalFileIsSeenAndTheFirstGivesTheKind) {
  QTemporaryDir dir;
  auto file = CreateBACDTAUSFile();
  // The LK file comes first, so Kind() must be LK, while Kinds() lists both in file order.
  file->Load(writeFile(dir, readAll(golden("LASTSCHR.TXT")) + readAll(golden("DTAUS0.TXT"))));
  EXPECT_EQ(file->Kind(), QStringLiteral("LK"));
  EXPECT_EQ(file->Kinds(), (QStringList{QStringLiteral("LK"), QStringLiteral("GK")}));
  EXPECT_TRUE(file->HasSecondLogicalFile());
}

TEST(BACDTAUSFile, ABadFileRaisesNamingTheOffsetAndKeepsWhatWasLoaded) {
  QTemporaryDir dir;
  const QByteArray good = readAll(golden("DTAUS0.TXT"));  // A 0, C 128, C 384, C 640 (3 parts), E 1024
  // Overwrites as many bytes as it is given, in a copy, so the record offsets stay valid and only
  // the chosen field is wrong.
  const auto changed = [&](qsizetype at, const QByteArray& bytes) { return QByteArray(good).replace(at, bytes.size(), bytes); };
  const struct {
    const char* name;
    QByteArray bytes;
    const char* expected;
  } cases[] = {
      {"empty", QByteArray(), "bei Byte 0: Die Datei ist leer."},
      {"cut in a C record", good.left(700), "bei Byte 640: Die Datei endet im C-Satz (60 von 256 Bytes vorhanden)."},
      {"cut in a C record's extensions", good.left(900),
       "bei Byte 640: Die Datei endet im C-Satz (260 von 384 Bytes vorhanden)."},
      {"cut before the E record", good.left(1024), "bei Byte 1024: Die Datei endet vor dem E-Satz."},
      {"cut in the E record", good.left(1100), "bei Byte 1024: Die Datei endet im E-Satz (76 von 128 Bytes vorhanden)."},
      {"wrong E amount sum", changed(1024 + 76, "7"),
       "bei Byte 1024: Die Summe der Beträge (Cent) im E-Satz ist 133467, die Datensätze ergeben 133466."},
      {"wrong E count", changed(1024 + 16, "4"), "bei Byte 1024: Die Anzahl der C-Sätze im E-Satz ist 4, die Datensätze ergeben 3."},
      {"wrong E account sum", changed(1024 + 46, "1"), "bei Byte 1024: Die Summe der Kontonummern im E-Satz"},
      {"wrong E bank code sum", changed(1024 + 63, "1"), "bei Byte 1024: Die Summe der Bankleitzahlen im E-Satz"},
      {"C record without A", good.mid(128), "bei Byte 0: A-Satz erwartet."},
      {"unknown kind", changed(5, "XK"), "bei Byte 5: Die Dateiart ist \"XK\" statt \"GK\" oder \"LK\"."},
      {"length against extensions", changed(128, "0188"), "bei Byte 128: Die Satzlänge 188 passt nicht zu 1 Erweiterungsteilen."},
      {"letters in an amount", changed(128 + 79, "X"), "bei Byte 207: Der Betrag ist nicht numerisch"},
      {"record of another type", changed(384 + 4, "Q"), "bei Byte 384: C- oder E-Satz erwartet."},
      {"data after the E record", good + "0128X", "bei Byte 1152: A-Satz erwartet."},
  };
  auto file = CreateBACDTAUSFile();
  // Loaded with a file other than the source of the bad rows, so that taking over any part of a
  // bad file would show at the end.
  file->Load(golden("LASTSCHR.TXT"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString error = loadError(dir, c.bytes, [&](const QString& path) { file->Load(path); });
    EXPECT_TRUE(error.startsWith(QStringLiteral("Die DTAUS-Datei \"%1\" ist fehlerhaft ").arg(dir.filePath(QStringLiteral("payment.txt")))))
        << error.toStdString();
    // Some expected texts stop before the sums, hence a search within the message instead of a
    // full comparison.
    EXPECT_TRUE(error.contains(QString::fromUtf8(c.expected))) << error.toStdString();
  }
  EXPECT_EQ(file->Kind(), QStringLiteral("LK"));
  EXPECT_EQ(file->Data(), readAll(golden("LASTSCHR.TXT")));
  // A file that cannot be opened raises the same exception type as a malformed one.
  EXPECT_THROW(file->Load(dir.filePath(QStringLiteral("missing.txt"))), EBankingError);
}

TEST(BACDTAZVFile, TheGoldenFileLoadsAndABadOneRaisesNamingTheOffset) {
  auto file = CreateBACDTAZVFile();
  file->Load(golden("DTAZV"));
  EXPECT_EQ(file->Data(), readAll(golden("DTAZV")));

  QTemporaryDir dir;
  const QByteArray good = readAll(golden("DTAZV"));  // Q 0, T 256, 1024, 1792, Z 2560
  // Keeps the length as well: the T records take 768 bytes each, so a changed field moves none of
  // the offsets noted above.
  const auto changed = [&](qsizetype at, const QByteArray& bytes) { return QByteArray(good).replace(at, bytes.size(), bytes); };
  const struct {
    const char* name;
    QByteArray bytes;
    const char* expected;
  } cases[] = {
      {"cut in a T record", good.left(1500), "bei Byte 1024: Die Datei endet im T-Satz (476 von 768 Bytes vorhanden)."},
      {"cut before the Z record", good.left(2560), "bei Byte 2560: Die Datei endet vor dem Z-Satz."},
      {"wrong Z sum", changed(2560 + 19, "8"), "bei Byte 2560: Die Summe der Beträge im Z-Satz ist 1238, die Datensätze ergeben 1237."},
      {"wrong Z count", changed(2560 + 34, "2"), "bei Byte 2560: Die Anzahl der T-Sätze im Z-Satz ist 2, die Datensätze ergeben 3."},
      {"T record of wrong length", changed(1024, "0767"), "bei Byte 1024: Die Satzlänge des T-Satzes ist \"0767\" statt \"0768\"."},
      {"no Q record", good.mid(256), "bei Byte 0: Q-Satz erwartet."},
      {"data after the Z record", good + " ", "bei Byte 2816: Nach dem Z-Satz folgen weitere Daten."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString error = loadError(dir, c.bytes, [&](const QString& path) { file->Load(path); });
    EXPECT_TRUE(error.startsWith(QLatin1String("Die DTAZV-Datei"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QString::fromUtf8(c.expected))) << error.toStdString();
  }
  // The object still holds the golden file after all the failed loads.
  EXPECT_EQ(file->Data(), good);
}

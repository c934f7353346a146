/*
 * The tests run the German bank directory through two layers: BankDirectory, which reads a data
 * file and can keep a cache of it, and BlzInfo, which answers lookups as XML that EvaluateXPath
 * then takes apart. Lookups go against the installed bank data, against a small test file with
 * awkward entries, and against a path that does not exist. Most checks reduce an answer to a list
 * of strings, through valuesOf for XML and bankDirectoryAnswers for records, so that one
 * comparison covers a whole record. The cache tests work on a private copy of the test file and
 * compare cached answers with those of a directory built without a cache.
 */
#include "platform/EventLog.h"
#include "platform/banking/BankingError.h"
#include "platform/banking/BlzInfo.h"

#include <gtest/gtest.h>

#include "support/FileBytes.h"

#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

using platform::banking::BankDirectory;
using platform::banking::BlzInfo;
using platform::banking::CreateBlzInfo;
using platform::banking::EBankingError;
using testsupport::readFileBytes;
using testsupport::writeFileBytes;

// The order matters: valuesOf walks this list, so the expected values of each RecordCase must
// follow the same order. Each path must also begin with "//BANK/", because valuesOf cuts off
// exactly that many characters.
const QStringList kValuePaths = {
    QStringLiteral("//BANK/BLZ"),      QStringLiteral("//BANK/BIC"),      QStringLiteral("//BANK/NAME"),
    QStringLiteral("//BANK/HBCI/ID"),  QStringLiteral("//BANK/HBCI/IP"),  QStringLiteral("//BANK/HBCI/SFX"),
    QStringLiteral("//BANK/HBCI/USR"), QStringLiteral("//BANK/HBCI/VER"), QStringLiteral("//BANK/PTAN/ID"),
    QStringLiteral("//BANK/PTAN/SFX"), QStringLiteral("//BANK/PTAN/URL"), QStringLiteral("//BANK/PTAN/USR"),
    QStringLiteral("//BANK/PTAN/VER")};

// Every value of a record, "PATH=value" for the non-empty ones.
QStringList valuesOf(BlzInfo& info, const QString& xml) {
  QStringList values;
  for (const QString& path : kValuePaths) {
    const QString value = info.EvaluateXPath(xml, path);
    // The first seven characters are "//BANK/", so "//BANK/PTAN/URL" becomes "PTAN/URL=" plus the
    // value. Empty values are dropped, which is why an unknown bank yields an empty list.
    if (!value.isEmpty()) values << path.mid(7) + QLatin1Char('=') + value;
  }
  return values;
}

// The text goes between the quotes unescaped, so a BIC passed here must not contain an apostrophe.
QString bicQuery(const QString& bic) { return QStringLiteral("//BANK[starts-with(BIC,'") + bic + QStringLiteral("')]"); }

// An empty values list means that the bank code must not be found.
struct RecordCase {
  const char* bankCode;
  QStringList values;
};

TEST(BankDirectoryTest, InstalledDataAnswersBankCodesWithWhatTheDataHolds) {
  // Without the data package the lookups below would fail with confusing differences, so the test
  // stops here and names what to install.
  ASSERT_TRUE(QFile::exists(QString::fromLatin1(BankDirectory::kInstalledPath))) << "package libaqbanking-data";
  const auto info = CreateBlzInfo();
  const RecordCase cases[] = {
      {"10010010",
       {"BLZ=10010010", "BIC=PBNKDEFFXXX", "NAME=Postbank Ndl der Deutsche Bank",
        "PTAN/URL=https://hbci.postbank.de/banking/hbci.do"}},
      // Only RDH services, on the first entry and on its branches.
      {"37040044",
       {"BLZ=37040044", "BIC=COBADEFFXXX", "NAME=Commerzbank", "HBCI/IP=hbci.commerzbank.de", "HBCI/VER=3.0"}},
      {"10020500", {"BLZ=10020500", "BIC=BFSWDE33BER", "NAME=Bank für Sozialwirtschaft"}},
      {"99999999", {}},
      {"", {}},
  };
  // Unknown and empty bank codes run through the same path: their answer must still be XML that
  // EvaluateXPath accepts, or valuesOf would throw instead of returning an empty list.
  for (const RecordCase& c : cases) {
    EXPECT_EQ(valuesOf(*info, info->GetBankInfo(QString::fromLatin1(c.bankCode))), c.values) << c.bankCode;
  }
}

TEST(BankDirectoryTest, InstalledDataFindsBanksByBicAndBicsByIbanOrBankCode) {
  const auto info = CreateBlzInfo();
  // Three bank codes share this BIC; the first in the file answers.
  EXPECT_EQ(info->EvaluateXPath(info->QueryBankInfo(bicQuery(QStringLiteral("BFSWDE33BER"))), QStringLiteral("//BANK/BLZ")),
            QStringLiteral("10020500"));
  EXPECT_EQ(valuesOf(*info, info->QueryBankInfo(bicQuery(QStringLiteral("NOSUCHBIC")))), QStringList());

  struct BicCase {
    const char* input;
    const char* bic;
  };
  // An IBAN is reduced to the bank code in its fifth to twelfth characters: DE89 3704 0044 0532
  // 0130 00 holds 37040044, whose BIC is COBADEFFXXX. Spaces and lower case must not matter, and a
  // plain eight-digit bank code is accepted as well.
  const BicCase cases[] = {
      {"DE89 3704 0044 0532 0130 00", "COBADEFFXXX"},
      {"de89370400440532013000", "COBADEFFXXX"},
      {"10010010", "PBNKDEFFXXX"},
      {"DE88370400440532013000", ""},  // wrong check digits
      {"AT611904300234573201", ""},    // no Austrian directory
      {"99999999", ""},
      {"1001001", ""},
      {"", ""},
  };
  for (const BicCase& c : cases) {
    // Starts as true so that a failed lookup has to clear it; a flag left untouched would fail the
    // cases with an empty BIC.
    bool good = true;
    EXPECT_EQ(info->FindBIC(QString::fromLatin1(c.input), good), QString::fromLatin1(c.bic)) << c.input;
    EXPECT_EQ(good, *c.bic != '\0') << c.input;
  }
}

TEST(BankDirectoryTest, BranchesAddServicesButNotTheirBicOrName) {
  const auto info = CreateBlzInfo(std::make_shared<BankDirectory>(QStringLiteral(ZAHLORA_TEST_DATA_DIR "/banking/banks.data")));
  const RecordCase cases[] = {
      // The PIN/TAN service is only on the branch; the branch's DDV service
      // comes after the first entry's RDH one.
      {"11111111",
       {"BLZ=11111111", "BIC=TESTDEFFXXX", "NAME=Erste Testbank für Filialen", "HBCI/IP=hbci.erste.example",
        "HBCI/VER=3.0", "PTAN/URL=https://pintan.erste.example/hbci?a=1", "PTAN/VER=300"}},
      {"22222222",
       {"BLZ=22222222", "BIC=TESTDEFF222", "NAME=Zweite Testbank", "PTAN/URL=https://zweite.example/a", "PTAN/VER=220"}},
      // A BIC on a later entry only is not the bank's.
      {"33333333", {"BLZ=33333333", "NAME=Dritte Testbank"}},
      // Control characters from a damaged package: a name is cleaned, a
      // service with a damaged address is left out, and so is an entry with
      // a damaged bank code or BIC; the answer stays valid XML.
      {"44444444",
       {"BLZ=44444444", "BIC=TESTDEFF444", "NAME=Vierte Testbank", "PTAN/URL=https://vierte.example", "PTAN/VER=300"}},
      {"55555555", {}},
      {"66666666", {}},
  };
  for (const RecordCase& c : cases) {
    EXPECT_EQ(valuesOf(*info, info->GetBankInfo(QString::fromLatin1(c.bankCode))), c.values) << c.bankCode;
  }
  // Gives the bank code of the first bank whose BIC starts with the text, or an empty string when
  // none does.
  const auto bankCodeFor = [&](const char* bic) {
    return info->EvaluateXPath(info->QueryBankInfo(bicQuery(QString::fromLatin1(bic))), QStringLiteral("//BANK/BLZ"));
  };
  // TESTDEFF is a prefix of several banks' BICs, among them TESTDEFFXXX and TESTDEFF222, and the
  // first record wins. One more character, TESTDEFF2, singles out the second bank. An empty prefix
  // fits any BIC, so it also ends at the first record.
  EXPECT_EQ(bankCodeFor("TESTDEFF"), QStringLiteral("11111111"));
  EXPECT_EQ(bankCodeFor("TESTDEFF2"), QStringLiteral("22222222"));
  EXPECT_EQ(bankCodeFor("LATEDEFF"), QString());
  EXPECT_EQ(bankCodeFor(""), QStringLiteral("11111111"));
}

TEST(BankDirectoryTest, OnlyTheThreeXPathFormsAreUnderstood) {
  const auto info = CreateBlzInfo(std::make_shared<BankDirectory>(QStringLiteral(ZAHLORA_TEST_DATA_DIR "/banking/banks.data")));
  const QString xml = info->GetBankInfo(QStringLiteral("11111111"));
  EXPECT_EQ(info->EvaluateXPath(xml, QStringLiteral("//BANK/HBCI/IP")), QStringLiteral("hbci.erste.example"));
  // The last path is a valid query for QueryBankInfo but not for EvaluateXPath. The loop after
  // this one checks the reverse with "//BANK/BIC", so the two methods do not accept each other's
  // form.
  for (const char* path : {"//BANK", "/BANK/BIC", "//BANK/HBCI/IP/X", "//BANK/BIC/text()", "//BANK[1]/BIC",
                           "//BANK[starts-with(BIC,'TEST')]"}) {
    EXPECT_THROW(info->EvaluateXPath(xml, QString::fromLatin1(path)), EBankingError) << path;
  }
  for (const char* query : {"//BANK/BIC", "//BANK[starts-with(NAME,'Erste')]", "//BANK[BIC='TESTDEFFXXX']",
                            "//BANK[starts-with(BIC,'A')] | //BANK", "//BANK[starts-with(BIC,'A'')]"}) {
    EXPECT_THROW(info->QueryBankInfo(QString::fromLatin1(query)), EBankingError) << query;
  }
  // Broken XML must throw even though the requested element is absent from it; an empty result is
  // reserved for well-formed answers that lack the value.
  EXPECT_THROW(info->EvaluateXPath(QStringLiteral("<BANK><BIC>"), QStringLiteral("//BANK/NAME")), EBankingError);
}

// What a directory answers for the test data's bank codes and BIC prefixes.
QStringList bankDirectoryAnswers(const BankDirectory& directory) {
  // The list holds the record count, one entry for each of the four codes and one for the BIC
  // prefix. Everything is copied into strings, so callers can pass a temporary directory and keep
  // the answers after it is gone. "none" keeps a missing record apart from one whose fields are
  // empty.
  QStringList answers{QString::number(directory.size())};
  for (const char* code : {"11111111", "22222222", "33333333", "99999999"}) {
    const auto* record = directory.ForBankCode(QString::fromLatin1(code));
    answers << (record ? QStringList{record->bankCode, record->bic, record->name, record->hbciAddress,
                                     record->hbciVersion, record->pinTanAddress, record->pinTanVersion}
                             .join(QLatin1Char('|'))
                       : QStringLiteral("none"));
  }
  const auto* byBic = directory.FirstWithBicPrefix(QStringLiteral("TESTDEFF2"));
  answers << (byBic ? byBic->bankCode : QStringLiteral("none"));
  return answers;
}

// A file that is replaced by a new one moved into its place gets another inode number, which
// reveals a rewrite even when the bytes are equal. Zero means that stat failed, so callers first
// check that the file exists.
ino_t inodeOf(const QString& path) {
  struct stat st {};
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// Gives each test its own copy of the data file, which it may change, and the answers of an
// uncached directory to compare with. dir must stay declared before data and cache, because both
// are initialised from it.
class BankDirectoryCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZAHLORA_TEST_DATA_DIR "/banking/banks.data"), data));
    expected = bankDirectoryAnswers(BankDirectory(data));
  }
  QTemporaryDir dir;
  const QString data = dir.filePath(QStringLiteral("banks.data"));
  // Nothing here creates the settings folder, so the directory has to create it before it can
  // write the cache.
  const QString cache = dir.filePath(QStringLiteral("settings/bankdirectory.cache"));
  QStringList expected;
};

TEST_F(BankDirectoryCacheTest, TheCacheAnswersAsTheFileAndIsRebuiltWhenTheFileChanges) {
  EXPECT_EQ(bankDirectoryAnswers(BankDirectory(data, cache)), expected);
  ASSERT_TRUE(QFile::exists(cache));
  // In Qt's permission flags 0x0077 covers the group and other bits, so the cache may be
  // accessible to its owner alone: 0x6600 passes, 0x6644 does not.
  EXPECT_EQ(QFile::permissions(cache) & 0x0077, QFileDevice::Permissions());
  // Taken as it is: not written again.
  const ino_t written = inodeOf(cache);
  EXPECT_EQ(bankDirectoryAnswers(BankDirectory(data, cache)), expected);
  EXPECT_EQ(inodeOf(cache), written);

  // A changed file (same size, same place) gives its new records.
  QByteArray changed = readFileBytes(data);
  // Makes sure the replacement below really changes something; otherwise the test would compare
  // the old file with itself.
  ASSERT_TRUE(changed.contains("bankName=\"Zweite Testbank\""));
  changed.replace("bankName=\"Zweite Testbank\"", "bankName=\"Zweite Testkasse\"");
  ASSERT_TRUE(writeFileBytes(data, changed));
  // The cache on disk still belongs to the old content here, so the new name can appear only if
  // the directory notices the change. The next two reads, one through the cache and one without
  // it, must then agree.
  const QStringList answers = bankDirectoryAnswers(BankDirectory(data, cache));
  EXPECT_TRUE(answers.join(QLatin1Char(' ')).contains(QStringLiteral("Zweite Testkasse"))) << answers.join(' ').toStdString();
  EXPECT_EQ(bankDirectoryAnswers(BankDirectory(data, cache)), answers);
  EXPECT_EQ(bankDirectoryAnswers(BankDirectory(data)), answers);
}

TEST_F(BankDirectoryCacheTest, ADamagedOrForeignCacheIsIgnoredAndReplaced) {
  // The temporary is built just for its side effect of writing a good cache.
  BankDirectory(data, cache);
  const QByteArray good = readFileBytes(cache);
  ASSERT_GT(good.size(), 64);
  QByteArray flipped = good;
  // Flipping one bit always gives a different byte while the length stays the same, so the size
  // alone cannot expose this damage.
  flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x20);
  QByteArray longer = good + "x";
  const struct {
    const char* what;
    QByteArray bytes;
  } cases[] = {{"empty", QByteArray()},
               {"cut short", good.left(good.size() / 2)},
               {"one byte changed", flipped},
               {"longer", longer},
               {"foreign", QByteArray("bankId=\"11111111\"\n")}};
  // Each round must give the right answers and also restore the cache byte for byte. The cache
  // content therefore has to depend on nothing that varies between two builds from the same data
  // file, such as the time of writing.
  for (const auto& c : cases) {
    ASSERT_TRUE(writeFileBytes(cache, c.bytes)) << c.what;
    EXPECT_EQ(bankDirectoryAnswers(BankDirectory(data, cache)), expected) << c.what;
    EXPECT_EQ(readFileBytes(cache), good) << c.what;
  }
}

TEST(BankDirectoryTest, AMissingFileGivesEmptyRecordsAndOneWarningNamingThePackage) {
  // Declared first so that it is in place whichever step writes the warning, the construction of
  // the directory or a later lookup.
  platform::RecordingEventLog log;
  const auto directory = std::make_shared<BankDirectory>(QStringLiteral("/nonexistent/bankinfo/de/banks.data"));
  const auto info = CreateBlzInfo(directory);
  EXPECT_EQ(valuesOf(*info, info->GetBankInfo(QStringLiteral("10010010"))), QStringList());
  EXPECT_EQ(valuesOf(*info, info->QueryBankInfo(bicQuery(QStringLiteral("PBNK")))), QStringList());
  bool good = true;
  EXPECT_EQ(info->FindBIC(QStringLiteral("10010010"), good), QString());
  EXPECT_FALSE(good);
  const auto entries = log.entries();
  // Three lookups were made through the same directory, yet the warning must not be repeated for
  // each of them.
  ASSERT_EQ(entries.size(), 1);
  EXPECT_EQ(entries[0].eventType, platform::EVENTLOG_WARNING_TYPE);
  EXPECT_TRUE(entries[0].text.contains(QStringLiteral("libaqbanking-data"))) << entries[0].text.toStdString();
}

}  // namespace

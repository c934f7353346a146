// The payment-file export of listed orders: DTAUS, DTAZV and SEPA files from
// the program database, their checks, failures and the mail variants.

#include "core/data/TransactionTestSupport.h"

#include "common/controls/ProgressIndicator.h"
#include "common/support/VantoUtils.h"
#include "core/banking/HBCIBanking.h"
#include "core/data/CountryInfo.h"
#include "core/options/GOptions.h"
#include "core/paymentfiles/VantoDTA.h"
#include "platform/MailHandOver.h"
#include "platform/PrintService.h"
#include "support/ChildProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>

#include <limits>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Set as the current time in SetUp, so it appears as 15.03.24 in the reports, and dates such as
// kToday.addDays(4), 2024-03-19, can be expected literally.
const QDate kToday(2024, 3, 15);  // the day of the writers' golden scenarios

QString goldenPath(const QString& name) { return QStringLiteral(ZAHLORA_TEST_DATA_DIR "/golden/") + name; }

// A file that cannot be opened gives an empty array. The read-ahead test uses this to recognise
// that an export has written nothing.
QByteArray readBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// For literals with a decimal point that are known to parse, since the result is dereferenced at
// once.
Currency amount(const char* text) { return *Currency::parse(QString::fromLatin1(text)); }

// Numbering starts at 1, so a count of 2 and the text "Beitrag" give "Beitrag 1" and "Beitrag 2";
// a count of 0 gives an empty list.
QStringList numberedLines(int count, const QString& text) {
  QStringList lines;
  for (int i = 1; i <= count; ++i) lines << u"%1 %2"_s.arg(text).arg(i);
  return lines;
}

// Reports a cancel once `steps` orders were done.
class CancellingIndicator final : public IProgressIndicator {
 public:
  explicit CancellingIndicator(int steps) : steps_(steps) {}
  int GetMax() const override { return max_; }
  void SetMax(int value) override { max_ = value; }
  void SetCaption(const QString&) override {}
  void StepIt() override { ++done_; }
  void StepBy(int value) override { done_ += value; }
  void Show() override {}
  void Close() override {}
  // Compared with >=, so the cancel stays in force once it is reached, even if StepBy jumps past
  // the number. With steps_ at 1 it reads false until the first step is reported, which lets one
  // order through.
  bool IsCancelled() const override { return done_ >= steps_; }

 private:
  int steps_;
  int max_ = 0;
  int done_ = 0;
};

// Ignores the path and names a fixed label, which keeps the line "Disketten-Nr: ZAHL0042" of the
// reports the same on every machine. SetUp installs it and TearDown takes it out again.
QString labelOf(const QString&) { return u"ZAHL0042"_s; }

// The program database seeded with the senders and orders of the writers'
// golden scenarios, "today" as there, cover sheets printed to a PDF file.
class ExportTest : public ordertest::TransactionTest {
 protected:
  void SetUp() override {
    // The settings come first: made later, they would point the program
    // database at their own options.
    FreeGlobalOptions();
    TGlobalOptions& settings = GetGlobalOptions();
    QFile::remove(settings.FileName());  // no DTAZV number stored yet
    // An export that writes a DTAZV file moves this number on by one, so the first file of a test
    // carries 103 and the tests check for exactly that.
    settings.DtaZVOptions()->SetIncrementalID(102);
    // Packing starts switched off, so the mail variants attach the plain file until a test turns
    // it on.
    settings.ZipFile()->SetEnabled(false);
    settings.ZipFile()->SetPassword(QString());
    settings.ZipFile()->SetMethod(TZipOptions::esPKStandard);
    TransactionTest::SetUp();
    clock.clock().set(QDateTime(kToday, QTime(10, 30)));
    // Printing ends in this file instead of on a printer. Its presence or absence is how the tests
    // see whether cover sheets were printed.
    platform::PrintService::setPdfOutput(path(u"cover.pdf"_s));
    TVantoBaseDTA::SetVolumeLabelSource(&labelOf);
    SetProgressIndicatorFactory([] { return std::make_unique<NullProgressIndicator>(); });
    // Just the name of the folder. The test that needs a file in it before the export creates the
    // folder itself.
    out = path(u"out"_s);
  }
  void TearDown() override {
    // These hooks belong to the whole process and not to the fixture object, so they are put back
    // here or the following tests would run with them.
    SetProgressIndicatorFactory(nullptr);
    TVantoBaseDTA::SetVolumeLabelSource(nullptr);
    platform::PrintService::setPdfOutput(QString());
    platform::PrintService::selectPrinter(QString());
    TransactionTest::TearDown();
    // The settings of these tests (zip password and method, DTAZV number)
    // are not left for the tests after them.
    const QString settingsFile = GetGlobalOptions().FileName();
    // The file name was fetched before this call, since asking for the options afterwards would
    // create them again. The file is deleted last, when no options object is held that could write
    // it once more.
    FreeGlobalOptions();
    QFile::remove(settingsFile);
  }

  // Saves a new account with each call and returns the ID that Save gave it, so a test that needs
  // one sender for several orders has to keep the number.
  int domesticSender() {
    TAccountData account;
    account.SetName(u"Inland"_s);
    account.SetClientName1(u"Müller & Söhne GmbH"_s);
    account.SetAccountNo(u"532013000"_s);
    account.SetBankNo(u"37040044"_s);
    account.Save();
    return account.ID();
  }

  // The currency parameter sets the currency of the account, not of an order. The test with a USD
  // account finds it again in the T records, even for an order in EUR.
  int foreignSender(const QString& currency = u"EUR"_s) {
    TAccountData account;
    account.SetName(u"Ausland"_s);
    account.SetClientName1(u"Müller & Söhne GmbH"_s);
    account.SetClientName2(u"Export-Abteilung"_s);
    account.SetAddress1(u"Königsallee 12"_s);
    account.SetAddress2(u"40212 Düsseldorf"_s);
    account.SetAccountNo(u"1234567"_s);
    account.SetBankNo(u"30050110"_s);
    account.SetStateID(5);
    account.SetCompanyID(4711);
    account.SetCurrency(currency);
    account.Save();
    return account.ID();
  }

  // A SEPA sender at the test directory's bank 22222222 (BIC TESTDEFF222).
  int sepaSender() {
    TAccountData account;
    account.SetName(u"SEPA"_s);
    account.SetClientName1(u"Müller & Söhne GmbH"_s);
    account.SetAddress2(u"Köln"_s);
    account.SetAccountNo(u"0532013000"_s);
    // No BIC is set on the account. The TESTDEFF222 that the SEPA report expects for the debtor
    // follows from this bank number.
    account.SetBankNo(u"22222222"_s);
    account.SetCurrency(u"EUR"_s);
    account.Save();
    return account.ID();
  }

  // Takes the domestic account and bank numbers and derives the German IBAN from them, so callers
  // need not keep the two forms in step. The default text key makes a credit; the debits of this
  // file pass 05000 and 04000 instead.
  int addDomestic(int account, const QString& name, const QString& konto, const QString& blz, Currency value,
                  const QStringList& purposes, const QString& textKey = u"51000"_s) {
    TTransactionData order;
    order.traKind = traDTA;
    order.SetAccountID(account);
    order.SetRecipientName1(name);
    order.SetBankNo(blz);
    order.SetIBAN(GenerateIBAN(u"DE"_s, blz, konto, QString()));
    order.traAmount = value;
    order.traExtendedType = textKey;
    order.traTemplate = false;
    // The lines are joined with the same separator that is passed along for splitting them, so two
    // list entries arrive as two purpose lines.
    order.SetFormatedPurposes(purposes.join(u"\r\n"_s), u"\r\n"_s);
    order.Save();
    return order.ID();
  }

  int addEuStd(int account, const QString& bic, const QString& iban, const QString& name1, const QString& name2,
               const QString& street, const QString& city, const QString& country, Currency value,
               const QStringList& purposes, const QDate& date, const QString& currency) {
    TTransactionData order;
    order.traKind = traEuStd;
    order.SetAccountID(account);
    order.traBIC = bic;
    order.SetIBAN(iban);
    order.SetRecipientName1(name1);
    order.traRecipientName2 = name2;
    order.traAddress1 = street;
    order.traAddress2 = city;
    // Orders hold the country as an ID, so the two-letter code has to be looked up in the country
    // table first.
    order.SetCountryCode(TCountryData::GetCountryIdByCode(country));
    order.traAmount = value;
    // An invalid QTime makes Qt use midnight, so the day alone decides how the order is dated.
    order.traTransactionDate = QDateTime(date, QTime());
    order.traCurrency = currency;
    order.traTemplate = false;
    order.SetFormatedPurposes(purposes.join(u"\r\n"_s), u"\r\n"_s);
    order.Save();
    return order.ID();
  }

  int addSepa(int account, const QString& name, const QString& iban, const QString& bic, Currency value,
              const QString& purpose, const QDate& date = QDate()) {
    TTransactionData order;
    // Without a valid date the order keeps the date a new TTransactionData starts with. The
    // payment block test counts such an order among today's.
    if (date.isValid()) order.traTransactionDate = QDateTime(date, QTime());
    order.traKind = traSepa;
    order.SetAccountID(account);
    order.SetRecipientName1(name);
    order.SetIBAN(iban);
    order.traBIC = bic;
    order.traAmount = value;
    order.traTemplate = false;
    // The purpose is passed on as it is, so a caller can hand over text that already holds line
    // breaks, blank lines or surrounding blanks.
    order.SetFormatedPurposes(purpose, u"\r\n"_s);
    order.Save();
    return order.ID();
  }

  // The orders of the writers' scenario DTAUS0.TXT: three credits.
  QStringList din66003Credits(int account) {
    // A braced list is evaluated from left to right, so the orders are saved, and get their IDs,
    // in the order shown. Tests rely on the first being written first and on the last, with 0.10,
    // being refused for its amount.
    return {QString::number(addDomestic(account, u"Jürgen Weiß"_s, u"1234567890"_s, u"50010517"_s, amount("1234.56"),
                                        {u"Rechnung Nr. 4711 vom 01.03.2024 (Büro)"_s})),
            QString::number(addDomestic(account, u"Bäckerei Groß"_s, u"987654"_s, u"10020030"_s, amount("99.995"),
                                        {u"Brötchen März"_s, u"Kunden-Nr. 12/ÄÖÜ"_s})),
            QString::number(addDomestic(account, u"Öko-Laden Überlingen e.K."_s, u"12345678"_s, u"60050101"_s,
                                        amount("0.10"),
                                        {u"Öko-Kiste KW 10"_s, u"Öko-Kiste KW 11"_s, u"Öko-Kiste KW 12"_s,
                                         u"Lieferung frei Haus"_s}))};
  }

  // The orders of the writers' scenario LASTSCHR.TXT: two debits.
  QStringList debits(int account) {
    // The two amounts add up to 1545.50, the sum the report test looks for. Twelve and fourteen
    // purpose lines make these records far longer than those of the credits.
    return {QString::number(addDomestic(account, u"Sportverein Grün-Weiß"_s, u"4455667788"_s, u"70020270"_s,
                                        amount("45.00"), numberedLines(12, u"Beitrag Übungsleiter"_s), u"05000"_s)),
            QString::number(addDomestic(account, u"Hausverwaltung Kößler"_s, u"99"_s, u"76050101"_s,
                                        amount("1500.5"), numberedLines(14, u"Monatsgebühr Straße"_s), u"04000"_s))};
  }

  // The orders of the writers' scenario DTAZV, with the purpose of the second
  // stored as the writer's cleaning cut it into lines.
  QStringList euStdOrders(int account) {
    // The last order, with 0.9999, lies below the smallest amount, so an export of this list
    // writes two of the three. The execution days differ too: five days, three days and none after
    // kToday.
    return {QString::number(addEuStd(account, u"BNPAFRPPXXX"_s, u"FR1420041010050500013M02606"_s,
                                     u"Société Française"_s, QString(), u"12 Rue de Rivoli"_s, u"75001 Paris"_s,
                                     u"FR"_s, amount("2.1350"), {u"Rechnung 2024-017"_s, u"Kunde Nr. 88"_s},
                                     kToday.addDays(5), u"EUR"_s)),
            QString::number(addEuStd(account, u"NWBKGB2L"_s, u"GB29NWBK60161331926819"_s, u"Smith & Sons Ltd."_s,
                                     u"Accounts"_s, u"1 High Street"_s, u"London EC1A 1BB"_s, u"GB"_s,
                                     amount("1234.5678"),
                                     {u"ORDER 5561 / LIEFERUNG AERMELKANAL-"_s, u"TUNNEL, RECHNUNG VOM 12.03.2024 ZAHL"_s,
                                      u"BAR SOFORT"_s},
                                     kToday.addDays(3), u"USD"_s)),
            QString::number(addEuStd(account, u"BKAUATWW"_s, u"AT611904300234573201"_s, u"Österreichische Bäckerei"_s,
                                     QString(), QString(), u"1010 Wien"_s, u"AT"_s, amount("0.9999"), {u"Gutschrift"_s},
                                     kToday, u"EUR"_s))};
  }

  // The order object an export runs on: its account is the sender.
  static std::unique_ptr<TTransactionData> contextOf(int account) {
    // The object is never saved as an order; it just carries the account. Used as
    // contextOf(account)->Write..., the temporary lives until the end of the full expression and
    // so for the whole export.
    auto context = std::make_unique<TTransactionData>();
    context->SetAccountID(account);
    return context;
  }

  // Compares with the export's own golden file (rewritten with ZAHLORA_UPDATE_GOLDEN=1).
  void expectGolden(const QByteArray& written, const QString& name) {
    if (qEnvironmentVariableIsSet("ZAHLORA_UPDATE_GOLDEN")) {
      QDir().mkpath(QFileInfo(goldenPath(name)).absolutePath());
      // The file object ends with this block, which flushes and closes it before the comparison
      // below reads the same path. A run that rewrites the golden file therefore still compares,
      // and fails if the writing went wrong.
      QFile golden(goldenPath(name));
      ASSERT_TRUE(golden.open(QIODevice::WriteOnly));
      golden.write(written);
    }
    EXPECT_EQ(written, readBytes(goldenPath(name))) << name.toStdString();
  }

  QString out;
};

TEST_F(ExportTest, DebitsEqualTheWritersGoldenFileAndComeBackWithTheirReport) {
  const int account = domesticSender();
  QStringList ids = debits(account);
  // A copy, because the export replaces the list it is given with the list of the orders it wrote.
  const QStringList listed = ids;
  QString message;
  const QString file = out + u"/LASTSCHR.TXT"_s;
  ASSERT_TRUE(contextOf(account)->WriteDTAFile(file, ids, message, 0)) << message.toStdString();
  EXPECT_EQ(ids, listed);
  EXPECT_EQ(readBytes(file), readBytes(goldenPath(u"LASTSCHR.TXT"_s)));
  EXPECT_TRUE(message.startsWith(u"Dateiname: LASTSCHR.TXT\r\nDisketten-Nr: ZAHL0042\r\nDatum: 15.03.24\r\n"_s))
      << message.toStdString();
  // 45.00 and 1500.50 make 1545.50, printed with a decimal comma.
  EXPECT_TRUE(message.contains(u"Summe Datensätze C (EUR): 1545,50\r\n"_s)) << message.toStdString();
  EXPECT_EQ(QDir(out).entryList(QDir::Files), QStringList{u"LASTSCHR.TXT"_s}) << "no temporary file stays";
}

TEST_F(ExportTest, MixedDomesticOrdersGiveTheCreditPartThenTheDebitPart) {
  const int account = domesticSender();
  // Debits saved first: the credit part still leads the file.
  QStringList ids = debits(account);
  ids += din66003Credits(account);
  // The list holds two debits and then three credits, so its last entry is the credit of 0.10. It
  // is kept now because the export removes it from ids.
  const QString tooSmall = ids.back();
  QString message;
  const QString file = out + u"/DTAUS0.TXT"_s;
  ASSERT_TRUE(contextOf(account)->WriteDTAFile(file, ids, message, 1)) << message.toStdString();
  // The third credit (0,10 EUR) is below the smallest amount an order may have.
  EXPECT_EQ(ids.size(), 4);
  const QByteArray written = readBytes(file);
  expectGolden(written, u"export/DTAUS0.TXT"_s);

  // The credit part begins as the writer's DTAUS0.TXT without the execution
  // date, which the export never sets: its A record and first two C records.
  QByteArray writerCredits = readBytes(goldenPath(u"DTAUS0.TXT"_s));
  // Makes sure that the eight bytes at offset 95 really are the date before they are blanked; at a
  // wrong offset the comparison further down would fail for a reason hard to find.
  ASSERT_EQ(writerCredits.mid(95, 8), "20032024");
  writerCredits.replace(95, 8, QByteArray(8, ' '));
  // Starts behind the A record of 128 bytes. The loop then adds whole blocks per C record: a
  // length of 187 gives (187 + 127) / 128 = 2 blocks, 256 bytes, while exactly 128 stays one
  // block.
  qsizetype twoCredits = 128;
  // A C record's length field gives its data; the record fills whole blocks of 128.
  for (int c = 0; c < 2; ++c) twoCredits += (writerCredits.mid(twoCredits, 4).toInt() + 127) / 128 * 128;
  EXPECT_EQ(written.left(twoCredits), writerCredits.left(twoCredits));
  // The E record follows the second credit directly, which proves that the third was not written.
  // One block later the A record of the debit part begins.
  EXPECT_TRUE(written.mid(twoCredits).startsWith("0128E"));
  EXPECT_TRUE(written.mid(twoCredits + 128).startsWith("0128ALK"));

  const QStringList reports = message.split(u"\r\n"_s);
  // A file with two parts gives two reports, both under the same file name, here with two C
  // records in each part.
  EXPECT_EQ(reports.count(u"Dateiname: DTAUS0.TXT"_s), 2) << message.toStdString();
  EXPECT_EQ(message.count(u"Anzahl Datensätze C: 2\r\n"_s), 2) << message.toStdString();
  EXPECT_TRUE(message.endsWith(u"\r\n\r\nThese transactions were left out of the file:\r\n"
                               u"\"Öko-Laden Überlingen e.K.\" (ID %1): Please enter a amount with a minimum of 1"_s.arg(
                                   tooSmall)))
      << message.toStdString();
  EXPECT_TRUE(QFileInfo(path(u"cover.pdf"_s)).size() > 0) << "the cover sheets were printed";
}

TEST_F(ExportTest, EuStandardOrdersDifferFromTheWritersGoldenFileOnlyInNoteAndContact) {
  const int account = foreignSender();
  QStringList ids = euStdOrders(account);
  QString message;
  const QString file = out + u"/DTAZV"_s;
  ASSERT_TRUE(contextOf(account)->WriteDTAZVFile(file, ids, message, 0)) << message.toStdString();
  // The third order (0,9999 EUR) is below the smallest amount an order may have.
  EXPECT_EQ(ids.size(), 2);
  const QByteArray written = readBytes(file);
  expectGolden(written, u"export/DTAZV"_s);

  // The export has no internal note and no contact person; its Q record and
  // the first two T records are the writer's.
  QByteArray writer = readBytes(goldenPath(u"DTAZV"_s));
  // Both texts are replaced by blanks of the same length, so the fixed positions of the other
  // fields do not move. The ASSERT keeps a text that was not found, index -1, from reaching
  // replace.
  for (const QByteArray& text : {QByteArray("INTERN 1"), QByteArray("FRAU DUPONT")}) {
    const qsizetype at = writer.indexOf(text);
    ASSERT_GE(at, 0) << text.constData();
    writer.replace(at, text.size(), QByteArray(text.size(), ' '));
  }
  // One Q record of 256 bytes, two orders of 768 and the closing record of 256 make 2048 bytes.
  ASSERT_EQ(written.size(), 256 + 2 * 768 + 256);
  // The closing record is left out of the comparison, since its totals depend on how many orders
  // the file holds.
  EXPECT_EQ(written.left(256 + 2 * 768), writer.left(256 + 2 * 768));
  EXPECT_EQ(GetGlobalOptions().DtaZVOptions()->IncrementalID(), 103);
}

TEST_F(ExportTest, EuStandardFileIsInTheAccountsCurrency) {
  const int account = foreignSender(u"USD"_s);
  QStringList ids = euStdOrders(account);
  QString message;
  const QString file = out + u"/DTAZV.TXT"_s;
  ASSERT_TRUE(contextOf(account)->WriteDTAZVFile(file, ids, message, 0)) << message.toStdString();
  const QByteArray written = readBytes(file);
  ASSERT_EQ(written.size(), 256 + 2 * 768 + 256) << "the order below 1 is left out";
  for (int i = 0; i < 2; ++i) {
    // Order i starts behind the Q record at 256 + i * 768, so at 256 and 1024. The first order is
    // in EUR itself, which makes the USD found in it the account's currency.
    const QByteArray t = written.mid(256 + i * 768, 768);
    EXPECT_EQ(t.mid(13, 3), "USD") << "order " << i;
    EXPECT_EQ(t.mid(650, 2), "00") << "no payment-type key outside euros";
  }
}

TEST_F(ExportTest, SepaFileHoldsTheValidOrdersOnlyAndPassesTheSchema) {
  const int account = sepaSender();
  // Saved without a BIC and still exported, because the bank in its IBAN is known to the
  // directory. The next order also lacks a BIC but names an unknown bank.
  const int first = addSepa(account, u"Jörg Größer & Co"_s, ibanOfKnownBank(u"1234"_s), QString(), amount("100.005"),
                            u"Rechnung 17 für März"_s);
  // No BIC and a bank the directory does not know: left out.
  addSepa(account, u"Ohne BIC"_s, GenerateIBAN(u"DE"_s, u"99999999"_s, u"1234"_s, QString()), QString(),
          amount("5"), QString());
  const int third = addSepa(account, u"Zweiter"_s, ibanOfKnownBank(u"5678"_s), u"TESTDEFF222"_s, amount("1.005"),
                            QString());
  // The order left out is addressed as first + 1, which relies on the orders being saved one after
  // the other and getting consecutive IDs.
  QStringList ids{QString::number(first), QString::number(first + 1), QString::number(third)};
  QString message;
  const QString file = out + u"/Sepa.xml"_s;
  ASSERT_TRUE(contextOf(account)->WriteSepaFile(file, ids, message, 3)) << message.toStdString();
  EXPECT_EQ(ids, (QStringList{QString::number(first), QString::number(third)}));
  TAccountData sender;
  sender.Load(account);
  // The whole report is compared and not just parts of it, so a change to its wording, line order,
  // currency format or list of left-out orders shows up here.
  EXPECT_EQ(message, u"Filename: "_s + file +
                         u"\r\nDate: 15.03.24\r\nNumber of transcations : 2\r\nSum of transactions : 101,02\u00a0€"
                         u"\r\nTransaction currency : EUR\r\nTotal sum : 101,02\u00a0€\r\nDebitor IBAN : "_s +
                         sender.GetIBAN() +
                         u"\r\nDebitor BIC : TESTDEFF222\r\nAccount currency : EUR\r\nDebitor : Müller & Söhne GmbH, Köln"
                         u"\r\n\r\nThese transactions were left out of the file:\r\n\"Ohne BIC\" (ID %1): "
                         u"The BIC is required"_s.arg(first + 1));

  const QString xml = QString::fromUtf8(readBytes(file));
  // Rounding comes before adding: 100.005 becomes 100.01 and 1.005 becomes 1.01, together 101.02.
  // Adding first would give 101.01.
  EXPECT_TRUE(xml.contains(u"<CtrlSum>101.02</CtrlSum>"_s)) << "cents rounded half away from zero";
  EXPECT_TRUE(xml.contains(u"<Nm>Joerg Groesser + Co</Nm>"_s));
  EXPECT_TRUE(xml.contains(u"<Ustrd>Rechnung 17 fuer Maerz</Ustrd>"_s)) << "no padding blanks";
  EXPECT_TRUE(xml.contains(u"<Nm>Mueller + Soehne GmbH</Nm>"_s));
  QProcess lint;
  lint.start(u"xmllint"_s, {u"--noout"_s, u"--schema"_s,
                            QStringLiteral(ZAHLORA_SHARED_DIR "/reference/sepa/pain.001.001.09.xsd"), file});
  // Also false when xmllint could not be started, so the test needs that program installed. Exit
  // code 0 then means that the file fits the schema.
  ASSERT_TRUE(lint.waitForFinished(30000));
  EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().constData();
}

TEST_F(ExportTest, SepaFileOfAnAccountThatIsNotOnlineLeavesTheContactStoreAlone) {
  const int account = sepaSender();
  const int first = addSepa(account, u"Empfänger"_s, ibanOfKnownBank(u"1234"_s), u"TESTDEFF222"_s, amount("12"),
                            u"Rechnung 1"_s);
  // Counted before the export and again after it, so a contact created as a by-product of writing
  // the file would be noticed.
  const int contactsBefore = GetHBCIBanking().CreateContactStore()->Count();
  QStringList ids{QString::number(first)};
  QString message;
  const QString file = out + u"/Sepa.xml"_s;
  ASSERT_TRUE(contextOf(account)->WriteSepaFile(file, ids, message, 0)) << message.toStdString();
  EXPECT_EQ(GetHBCIBanking().CreateContactStore()->Count(), contactsBefore);
  const QString xml = QString::fromUtf8(readBytes(file));
  EXPECT_TRUE(xml.contains(u"<Nm>Mueller + Soehne GmbH</Nm>"_s)) << xml.toStdString();
  TAccountData sender;
  sender.Load(account);
  // The file holds the IBAN without blanks, so they are removed from the account's form before the
  // comparison.
  EXPECT_TRUE(xml.contains(u"<IBAN>"_s + sender.GetIBAN().remove(u' ') + u"</IBAN>"_s)) << xml.toStdString();
}

// The purpose memo carries what runs past 35 characters over to the next
// line: a line that fills its width goes on directly with the next one, a
// shorter one is followed by one blank. So the 140 characters the memo takes
// fit; only letters written out make a purpose too long, and the refusal says
// so. Never cut.
TEST_F(ExportTest, SepaPurposeIsWrittenAsTypedAndOnlyLettersWrittenOutMakeItTooLong) {
  const int account = sepaSender();
  // The lines of 35 the memo makes of a typed text.
  const auto asTyped = [](const QString& typed) {
    // The 52 characters of wordCarried become a line of 35 that ends in "Lieferu" and a line of 17
    // that begins with "ng". The export has to join them without a blank to get the word back.
    QStringList lines;
    for (qsizetype at = 0; at < typed.size(); at += 35) lines << typed.mid(at, 35);
    return lines.join(u"\r\n"_s);
  };
  const QString wordCarried = u"Rechnung 2024-0815 fuer die Lieferung vom 12.03.2024"_s;  // cut inside "Lieferung"
  const QString blankCarried = u"Rechnung 2024-0815 fuer Lieferung x und Montage"_s;       // the blank after "x" is the 36th
  QString full;  // four full lines of plain text
  while (full.size() < 140) full += u"Abschlag 17/4 Kd. 0815, "_s;
  // The piece above has 24 characters, so six of them give 144 and are cut to 140. The text then
  // ends within "0815" and not in a blank, which trimming would take away.
  full.truncate(140);
  QString umlauts = full;  // 140 typed characters, 146 once six umlauts are written out
  for (const qsizetype at : {0, 25, 50, 75, 100, 125}) umlauts[at] = u'Ä';
  const struct {
    const char* what;
    QString purpose;  // as stored from the memo's lines
    QString written;  // the purpose in the file, or
    // Decides what is expected: an empty refusal means that the order must be in the file with the
    // text of "written", otherwise it must be missing there and named in the report.
    QString refusal;  // the reason it is left out
  } cases[] = {
      {"a word carried over", asTyped(wordCarried), wordCarried, {}},
      {"the blank after a word carried over", asTyped(blankCarried), blankCarried, {}},
      {"short lines, blank lines and blanks around",
       u"  Rechnung für März   \r\n\r\nKunde Müller, Öse 3   "_s, u"Rechnung fuer Maerz Kunde Mueller, Oese 3"_s, {}},
      {"a line of 34 and a blank is a short line", u"%1 \r\nEnde"_s.arg(QString(34, u'x')),
       QString(34, u'x') + u" Ende"_s, {}},
      {"four full lines of plain text", asTyped(full), full, {}},
      {"umlauts past 140", asTyped(umlauts), {}, kTextPurposeTooLongSpelledOut.arg(146)},
      {"five lines of plain text", asTyped(full + u"noch mehr"_s), {}, kTextPurposeTooLongSepa.arg(149)},
  };
  QStringList ids;
  for (const auto& c : cases)
    ids << QString::number(addSepa(account, QString::fromLatin1(c.what), ibanOfKnownBank(), u"TESTDEFF222"_s,
                                   amount("1"), c.purpose));
  QString message;
  const QString file = out + u"/Sepa.xml"_s;
  // The export shortens this copy to the written orders, while ids stays complete so that ids[i]
  // still belongs to cases[i].
  QStringList written = ids;
  ASSERT_TRUE(contextOf(account)->WriteSepaFile(file, written, message, 0)) << message.toStdString();
  const QString xml = QString::fromUtf8(readBytes(file));
  for (qsizetype i = 0; i < std::ssize(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.what);
    EXPECT_EQ(written.contains(ids[i]), c.refusal.isEmpty());
    if (c.refusal.isEmpty()) {
      EXPECT_TRUE(xml.contains(u"<Ustrd>"_s + c.written + u"</Ustrd>"_s)) << xml.toStdString();
    } else {
      EXPECT_TRUE(message.contains(u"(ID %1): %2"_s.arg(ids[i], c.refusal))) << message.toStdString();
      TTransactionData order;
      order.Load(ids[i].toInt());
      // The order is loaded anew and refused by its own check for the same reason. Its purpose
      // still has more than 140 characters, so the export has not shortened the stored text
      // either.
      EXPECT_TRUE(order.ValidateData().contains(c.refusal));
      EXPECT_GT(order.GetSepaPurpose().size(), 140) << "never cut";
    }
  }
}

TEST_F(ExportTest, SepaFileHasOnePaymentBlockPerProcessingDateAndAPastDateIsToday) {
  const int account = sepaSender();
  QStringList ids;
  // Three of these orders fall on 2024-03-15: the one dated three days back, the one of today and
  // the one without a date, together 7.00. The other two share 2024-03-19 with 30.00.
  const std::pair<QDate, const char*> orders[] = {
      {kToday.addDays(4), "10.00"}, {kToday.addDays(-3), "1.00"}, {kToday, "2.00"}, {QDate(), "4.00"},
      {kToday.addDays(4), "20.00"},
  };
  for (const auto& [date, value] : orders) {
    ids << QString::number(addSepa(account, u"Empfänger"_s, ibanOfKnownBank(), u"TESTDEFF222"_s, amount(value),
                                   u"Rechnung"_s, date));
  }
  QString message;
  const QString file = out + u"/Sepa.xml"_s;
  ASSERT_TRUE(contextOf(account)->WriteSepaFile(file, ids, message, 0)) << message.toStdString();
  const QString xml = QString::fromUtf8(readBytes(file));
  // The lazy .*? keeps a match inside one PmtInf block, and the dot has to match line breaks
  // because the XML is spread over lines. Captured are number, sum and date.
  const QRegularExpression block(u"<PmtInf>.*?<NbOfTxs>(\\d+)</NbOfTxs>\\s*<CtrlSum>([0-9.]+)</CtrlSum>.*?"
                                 u"<ReqdExctnDt>\\s*<Dt>([0-9-]+)</Dt>"_s,
                                 QRegularExpression::DotMatchesEverythingOption);
  QStringList blocks;
  for (const QRegularExpressionMatch& m : block.globalMatch(xml)) blocks << m.captured(3) + u' ' + m.captured(1) + u' ' + m.captured(2);
  // The block of the earlier day comes first, although the list starts with an order of the later
  // one.
  EXPECT_EQ(blocks, (QStringList{u"2024-03-15 3 7.00"_s, u"2024-03-19 2 30.00"_s}));
  // The totals over both blocks: 3 + 2 orders and 7.00 + 30.00. The text includes line break and
  // indentation, so it depends on how the file is laid out.
  EXPECT_TRUE(xml.contains(u"<NbOfTxs>5</NbOfTxs>\n      <CtrlSum>37.00</CtrlSum>"_s)) << xml.toStdString();
}

TEST_F(ExportTest, SepaFileThatFailsVerificationIsNotWritten) {
  const int account = sepaSender();
  struct Case {
    const char* what;
    QString name;
    QString expectedText;
  } cases[] = {
      {"name over 70 characters", QString(71, u'A'), u"länger als 70 Zeichen"_s},
      {"no valid order", QString(),
       u"No transaction was written: none of the listed transactions can go into the file.\r\n"
       u"\"\" (ID %1): The name of the recipient may not be empty"_s},
  };
  for (Case& c : cases) {
    QStringList ids{QString::number(addSepa(account, c.name, ibanOfKnownBank(), u"TESTDEFF222"_s, amount("1"), {}))};
    // The ID is known only after the order is saved, so it is filled in here; for that reason the
    // loop takes the cases by non-const reference.
    if (c.expectedText.contains(u"%1"_s)) c.expectedText = c.expectedText.arg(ids.front());
    QString message;
    const QString file = out + u"/Sepa.xml"_s;
    EXPECT_FALSE(contextOf(account)->WriteSepaFile(file, ids, message, 0)) << c.what;
    EXPECT_TRUE(message.contains(c.expectedText)) << c.what << ": " << message.toStdString();
    // The list is emptied on failure, so a caller that goes on to mark the listed orders as
    // processed finds none.
    EXPECT_TRUE(ids.isEmpty()) << c.what;
    EXPECT_FALSE(QFile::exists(file)) << c.what;
  }
}

// In debug mode a copy of a written SEPA file goes beside it, for its owner
// only; a refused file leaves no copy either.
TEST_F(ExportTest, TheSepaDebugCopyIsOfAWrittenFileOnly) {
  // An object instead of a plain assignment: a failing ASSERT leaves the test at once, and the
  // destructor still switches debug mode off for the tests that follow.
  struct DebugModeOn {
    DebugModeOn() { DebugMode = true; }
    ~DebugModeOn() { DebugMode = false; }
  } debugMode;
  const int account = sepaSender();
  const QString file = out + u"/Sepa.xml"_s;
  const QString copy = file + u".debug.xml"_s;
  QString message;
  QStringList ids{QString::number(addSepa(account, QString(71, u'A'), ibanOfKnownBank(), u"TESTDEFF222"_s, amount("1"), {}))};
  EXPECT_FALSE(contextOf(account)->WriteSepaFile(file, ids, message, 0));
  EXPECT_FALSE(QFile::exists(copy));

  ids = QStringList{QString::number(addSepa(account, u"Erika"_s, ibanOfKnownBank(), u"TESTDEFF222"_s, amount("1"), {}))};
  ASSERT_TRUE(contextOf(account)->WriteSepaFile(file, ids, message, 0)) << message.toStdString();
  EXPECT_EQ(readBytes(copy), readBytes(file));
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(copy).constData(), &st), 0);
  // The mask keeps all permission bits including the special ones, so 0600 means read and write
  // for the owner and nothing whatsoever for anybody else.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(ExportTest, RefusalsLeaveNoFileAndAnEmptyList) {
  const int account = domesticSender();
  const QString first = din66003Credits(account).front();
  // The name can be saved, but none of its characters can be written to the file. The refusal
  // therefore comes while writing, not from the check that leaves orders out.
  const int nameless = addDomestic(account, u"§§§"_s, u"1234"_s, u"50010517"_s, amount("1"), {});
  struct Case {
    const char* what;
    QStringList ids;
    QString message;
  } cases[] = {
      {"empty list", {u""_s}, u"No open transactions found."_s},
      {"an entry that is no ID", {first, u"2 OR 1=1"_s}, u"The list of transactions holds \"2 OR 1=1\""_s},
      {"an ID without order", {first, u"99999"_s}, u"The transaction with the ID 99999 does not exist."_s},
      {"name without a character to write", {first, QString::number(nameless)},
       u"(ID %1) cannot be written to the file:\r\nThe name of the recipient"_s.arg(nameless)},
  };
  for (const Case& c : cases) {
    // A fresh copy per case, because the call empties the list it is given.
    QStringList ids = c.ids;
    QString message;
    const QString file = out + u"/DTAUS0.TXT"_s;
    EXPECT_FALSE(contextOf(account)->WriteDTAFile(file, ids, message, 1)) << c.what;
    EXPECT_TRUE(message.contains(c.message)) << c.what << ": " << message.toStdString();
    EXPECT_TRUE(ids.isEmpty()) << c.what;
    EXPECT_FALSE(QFile::exists(file)) << c.what;
  }
  // The calls above ask for a cover sheet, so the absence of this PDF shows that a refused export
  // stops before it prints.
  EXPECT_FALSE(QFile::exists(path(u"cover.pdf"_s))) << "nothing printed";

  // A sender without a usable account number is refused before anything is written.
  TAccountData sender;
  sender.Load(account);
  sender.SetAccountNo(u"53201300X"_s);
  // The export reads the sender by its ID, so the bad account number has to be saved to take
  // effect.
  sender.Save();
  QStringList ids{first};
  QString message;
  EXPECT_FALSE(contextOf(account)->WriteDTAFile(out + u"/DTAUS0.TXT"_s, ids, message, 0));
  EXPECT_EQ(message, u"The account number of the instructing party is not a number: \"53201300X\""_s);
  EXPECT_FALSE(QFile::exists(out + u"/DTAUS0.TXT"_s));
}

TEST_F(ExportTest, ASepaFileIsRefusedForAListedIdWithoutOrderAsTheOtherFormatsAre) {
  const int account = sepaSender();
  const int first = addSepa(account, u"Empfänger"_s, ibanOfKnownBank(u"1234"_s), u"TESTDEFF222"_s, amount("12"),
                            u"Rechnung 1"_s);
  QStringList ids{QString::number(first), u"99999"_s};
  QString message;
  const QString file = out + u"/Sepa.xml"_s;
  EXPECT_FALSE(contextOf(account)->WriteSepaFile(file, ids, message, 0));
  // An ID without an order refuses the whole list, although the first order is valid. An order
  // that exists but fails its check would merely be left out.
  EXPECT_EQ(message, u"The transaction with the ID 99999 does not exist."_s);
  EXPECT_TRUE(ids.isEmpty());
  EXPECT_FALSE(QFile::exists(file));
}

// The list given back names the written orders in file order (their ID
// order), each once and in plain digits, however the list named them.
TEST_F(ExportTest, TheWrittenListNamesEachWrittenOrderOnceInItsPlainDigits) {
  const int account = domesticSender();
  QList<int> order;
  for (int i = 0; i < 4; ++i) {
    order << addDomestic(account, u"Empfänger %1"_s.arg(i), u"1234567890"_s, u"50010517"_s, amount("10"),
                         {u"Rechnung"_s});
  }
  // Processed before the cases run, so order[3] can stand in any list and must disappear from the
  // written one. The return value is the number of orders marked.
  ASSERT_EQ(TTransactionData().SetProcessed({QString::number(order[3])}), 1);
  const auto id = [&](int n) { return QString::number(order[n]); };
  struct Case {
    const char* what;
    QStringList listed;
    QStringList written;
  };
  const std::vector<Case> cases = {
      {"in ID order", {id(0), id(1), id(2)}, {id(0), id(1), id(2)}},
      {"in another order", {id(2), id(0), id(1)}, {id(0), id(1), id(2)}},
      {"with leading zeros and blanks", {u"00"_s + id(0), u" "_s + id(1) + u" "_s, id(2)}, {id(0), id(1), id(2)}},
      {"twice", {id(0), id(0), id(1)}, {id(0), id(1)}},
      {"with a processed one in the middle", {id(0), id(3), id(2)}, {id(0), id(2)}},
      {"with a processed one first", {id(3), id(1), id(2)}, {id(1), id(2)}},
  };
  for (const Case& c : cases) {
    QStringList ids = c.listed;
    QString message;
    // Named after the case, so the six exports do not find each other's file, which they would
    // refuse to overwrite.
    const QString file = out + u"/written-"_s + QString::fromLatin1(c.what);
    ASSERT_TRUE(contextOf(account)->WriteDTAFile(file, ids, message, 0)) << c.what << ": " << message.toStdString();
    EXPECT_EQ(ids, c.written) << c.what;
  }
}

// Every export writes only the open orders that pass their check; the
// others are named with their reasons, and with none left nothing is written.
TEST_F(ExportTest, ProcessedAndInvalidOrdersAreLeftOutAndNamed) {
  using Writer = bool (TTransactionData::*)(const QString&, QStringList&, QString&, int);
  // Pairs the ID of an order that must stay out with the reason the report has to give for it.
  struct LeftOut {
    int id;
    QString line;
  };
  struct Case {
    const char* what;
    Writer write;
    int account;
    int valid;
    int processed;
    std::vector<LeftOut> invalid;
  };
  const auto domestic = [&](int account, const QString& name, const char* value) {
    return addDomestic(account, name, u"1234567890"_s, u"50010517"_s, amount(value), {u"Rechnung"_s});
  };
  const auto euStd = [&](int account, const QString& name, const char* value) {
    return addEuStd(account, u"BNPAFRPPXXX"_s, u"FR1420041010050500013M02606"_s, name, QString(), u"Rue 1"_s,
                    u"75001 Paris"_s, u"FR"_s, amount(value), {u"Rechnung"_s}, kToday, u"EUR"_s);
  };
  const auto sepa = [&](int account, const QString& name, const char* value, const QString& bic = u"TESTDEFF222"_s) {
    return addSepa(account, name, ibanOfKnownBank(), bic, amount(value), u"Rechnung"_s);
  };
  const int dta = domesticSender();
  const int zv = foreignSender();
  const int sp = sepaSender();
  std::vector<Case> cases;
  // One order that may be written, one that is marked as processed in the loop below, and two that
  // fail their check: 0.01 is under the smallest amount, and so is -5.
  cases.push_back({"DTAUS", &TTransactionData::WriteDTAFile, dta, domestic(dta, u"Gültig"_s, "10"),
                   domestic(dta, u"Erledigt"_s, "10"),
                   {{domestic(dta, u"Klein"_s, "0.01"), kTextAmountMinimum},
                    {domestic(dta, u"Negativ"_s, "-5"), kTextAmountMinimum}}});
  cases.push_back({"DTAZV", &TTransactionData::WriteDTAZVFile, zv, euStd(zv, u"Valide"_s, "10"),
                   euStd(zv, u"Erledigt"_s, "10"),
                   {{euStd(zv, u"Klein"_s, "0.01"), kTextAmountMinimum},
                    {euStd(zv, u"Gross"_s, "99999999.99"), kTextAmountRangeEuStd}}});
  cases.push_back({"SEPA", &TTransactionData::WriteSepaFile, sp, sepa(sp, u"Valide"_s, "10"),
                   sepa(sp, u"Erledigt"_s, "10"),
                   {{sepa(sp, u"Klein"_s, "0.01"), kTextAmountMinimum},
                    {addSepa(sp, u"Ohne BIC"_s, GenerateIBAN(u"DE"_s, u"99999999"_s, u"1234"_s, QString()), QString(),
                             amount("5"), QString()),
                     kTextBicRequired}}});
  for (const Case& c : cases) {
    // Done here and not while the cases are built, so all three kinds of order go through the same
    // step before their export.
    ASSERT_EQ(TTransactionData().SetProcessed({QString::number(c.processed)}), 1) << c.what;
    QStringList leftOutIds{QString::number(c.processed)};
    for (const LeftOut& o : c.invalid) leftOutIds << QString::number(o.id);
    // Takes the recipient's name from the stored order and expects a line of its own for it, in
    // the form "name" (ID n): reason. It is used for both exports below, which must name the same
    // orders.
    const auto expectNamed = [&](const QString& message) {
      TTransactionData order;
      order.Load(c.processed);
      EXPECT_TRUE(message.contains(u"\r\n\"%1\" (ID %2): already processed"_s.arg(order.traRecipientName1).arg(c.processed)))
          << c.what << ": " << message.toStdString();
      for (const LeftOut& o : c.invalid) {
        order.Load(o.id);
        EXPECT_TRUE(message.contains(u"\r\n\"%1\" (ID %2): %3"_s.arg(order.traRecipientName1).arg(o.id).arg(o.line)))
            << c.what << ": " << message.toStdString();
      }
    };

    QStringList ids = QStringList{QString::number(c.valid)} + leftOutIds;
    QString message;
    const QString file = out + u"/"_s + QString::fromLatin1(c.what);
    // A unique_ptr has no ->* operator, hence get(). The temporary that owns the object lives
    // until the call has returned.
    ASSERT_TRUE((contextOf(c.account).get()->*c.write)(file, ids, message, 0)) << c.what << ": " << message.toStdString();
    EXPECT_EQ(ids, QStringList{QString::number(c.valid)}) << c.what;
    EXPECT_TRUE(message.contains(u"\r\n\r\nThese transactions were left out of the file:\r\n"_s)) << c.what;
    expectNamed(message);

    // The second run gets just the orders that cannot go in. It needs a new file name, as the
    // first run's file now exists.
    ids = leftOutIds;
    const QString none = file + u"-none"_s;
    EXPECT_FALSE((contextOf(c.account).get()->*c.write)(none, ids, message, 0)) << c.what;
    EXPECT_TRUE(message.startsWith(u"No transaction was written: none of the listed transactions can go into the file."_s))
        << c.what << ": " << message.toStdString();
    expectNamed(message);
    EXPECT_TRUE(ids.isEmpty()) << c.what;
    EXPECT_FALSE(QFile::exists(none)) << c.what;
  }
}

// Reading a list ahead in threads (here from its first ID, three IDs a
// chunk) gives what reading it in turn gives: the same file, report, list of
// written orders and refusal, also where an order's check needs the bank
// directory or the sender account, or the user stops.
TEST_F(ExportTest, ReadingAheadGivesWhatReadingInTurnGives) {
  // Gathers what an export leaves behind, so that the two ways of reading can be compared field by
  // field.
  struct Outcome {
    bool written = false;
    QString message;
    QStringList ids;
    QByteArray bytes;
  };
  struct Case {
    const char* what;
    bool (TTransactionData::*write)(const QString&, QStringList&, QString&, int);
    int account;
    QStringList ids;
  };
  const int dta = domesticSender();
  const int zv = foreignSender();
  const int sp = sepaSender();
  // Three credits and two debits take the places 0 to 4, and the loop below adds seven more. Index
  // 4 is thus a debit, and index 7 the order the loop makes with i == 2.
  QStringList domestic = din66003Credits(dta) + debits(dta);
  QStringList foreign = euStdOrders(zv);
  QStringList sepa;
  for (int i = 0; i < 7; ++i) {
    const QString n = QString::number(i);
    // A blank line before a single long one, which the record cuts into lines.
    const QStringList lines = i == 5 ? QStringList{u"  "_s, u"Eine einzige lange Zeile für den Verwendungszweck "_s + n}
                                     : QStringList{u"Rechnung "_s + n};
    domestic << QString::number(addDomestic(dta, u"Empfänger "_s + n, u"12345"_s + n, u"50010517"_s,
                                            amount(i == 3 ? "0" : "10.5"), lines));
    // A day before today is corrected to today; a currency in small letters is written in capitals.
    foreign << QString::number(addEuStd(zv, u"BNPAFRPPXXX"_s, u"FR1420041010050500013M02606"_s, u"Société "_s + n,
                                        QString(), u"Rue 1"_s, u"75001 Paris"_s, u"FR"_s,
                                        amount(i == 2 ? "60000" : "12.34"), {u"Facture "_s + n},
                                        i == 5 ? kToday.addDays(-3) : kToday, i == 6 ? u"usd"_s : u"EUR"_s));
    // A domestic BIC and no BIC are resolved through the bank directory.
    const QString bic = i == 1 ? u"///22222222"_s : i == 4 ? QString() : u"TESTDEFF222"_s;
    sepa << QString::number(addSepa(sp, u"Jörg "_s + n, ibanOfKnownBank(u"99"_s + n), bic, amount("3.5"),
                                    u"Größe "_s + n, kToday.addDays(i % 3)));
  }
  // One order from each list is processed, so leaving out happens in the middle of a list and not
  // only at its ends.
  ASSERT_EQ(TTransactionData().SetProcessed({domestic[4], foreign[1], sepa[2]}), 3);
  const std::vector<Case> cases = {
      {"DTAUS", &TTransactionData::WriteDTAFile, dta, domestic},
      {"DTAZV", &TTransactionData::WriteDTAZVFile, zv, foreign},
      {"SEPA", &TTransactionData::WriteSepaFile, sp, sepa},
      {"DTAUS, a listed ID without order", &TTransactionData::WriteDTAFile, dta, domestic + QStringList{u"999999"_s}},
      {"DTAUS0, umlauts as a file of this name writes them", &TTransactionData::WriteDTAFile, dta, domestic},
  };
  // The message ID of a SEPA file is new for every file.
  const QRegularExpression messageIds(u"<(MsgId|PmtInfId)>[^<]*</"_s);
  // Runs one export under the given settings and records its result. Whatever an earlier run left
  // behind is reset first, so two runs differ in nothing but how the orders are read.
  const auto run = [&](const Case& c, qsizetype readAheadFrom, int stopAfter) {
    // The list length from which orders are read ahead: the largest possible value switches it
    // off, 1 switches it on for the lists here. With three IDs a chunk, the 12 domestic IDs make
    // four chunks.
    ExportReadAhead().fromIds = readAheadFrom;
    ExportReadAhead().idsPerChunk = 3;
    // The same DTAZV file number for both.
    QFile::remove(GetGlobalOptions().FileName());
    GetGlobalOptions().DtaZVOptions()->SetIncrementalID(102);
    // stopAfter is captured by value because the factory stays installed after run has returned.
    // The return type is spelled out since the two branches make different classes.
    SetProgressIndicatorFactory([stopAfter]() -> std::unique_ptr<IProgressIndicator> {
      if (stopAfter > 0) return std::make_unique<CancellingIndicator>(stopAfter);
      return std::make_unique<NullProgressIndicator>();
    });
    const QString file = out + u"/"_s + QString::fromLatin1(c.what);
    // The file of the run before has the same name and would be refused as an existing target.
    QFile::remove(file);
    Outcome outcome;
    outcome.ids = c.ids;
    // An exception is turned into the message, so an export that raises can be compared like one
    // that returns.
    try {
      outcome.written = (contextOf(c.account).get()->*c.write)(file, outcome.ids, outcome.message, 0);
    } catch (const Exception& e) {
      outcome.message = u"raised "_s + QString::fromLatin1(e.ClassName()) + u": "_s + e.Message();
    }
    outcome.bytes = QString::fromUtf8(readBytes(file)).replace(messageIds, u"<\\1>…</"_s).toUtf8();
    return outcome;
  };
  const qsizetype savedFromIds = ExportReadAhead().fromIds, savedIdsPerChunk = ExportReadAhead().idsPerChunk;
  // The settings are global and have to be put back even when an ASSERT ends the test early; the
  // guard does so on every way out.
  const auto restore = qScopeGuard([savedFromIds, savedIdsPerChunk] {
    ExportReadAhead().fromIds = savedFromIds;
    ExportReadAhead().idsPerChunk = savedIdsPerChunk;
  });
  // Last, an order in the middle that cannot be read: the export raises.
  const Case unreadable = {"DTAUS, an order that cannot be read", &TTransactionData::WriteDTAFile, dta, domestic};
  std::vector<Case> all = cases;
  all.push_back(unreadable);
  for (const Case& c : all) {
    // Comparing the pointers is enough, because the last entry of all is a copy of unreadable and
    // points to the same literal. The row is spoiled only now, as the earlier cases export the
    // same domestic orders.
    if (c.what == unreadable.what) {
      ASSERT_TRUE(ExecuteSQL(GetPrimaryDatabase().GetConnection(),
                             u"UPDATE Transactions SET traAmount = 'zehn' WHERE traID = "_s + domestic[7]));
    }
    // 0 lets the export run to its end, 5 cancels it once five orders are done, in the middle of
    // the second chunk of three.
    for (const int stopAfter : {0, 5}) {
      const Outcome inTurn = run(c, std::numeric_limits<qsizetype>::max(), stopAfter);
      const qint64 chunksBefore = ExportReadAhead().chunksReadAhead;
      const Outcome ahead = run(c, 1, stopAfter);
      const std::string what = std::string(c.what) + (stopAfter > 0 ? ", stopped" : "");
      // Without this the test would also pass if the second run had read in turn, since it would
      // then compare two equal ways.
      EXPECT_GT(ExportReadAhead().chunksReadAhead, chunksBefore) << what;
      EXPECT_EQ(ahead.written, inTurn.written) << what;
      EXPECT_EQ(ahead.message, inTurn.message) << what;
      EXPECT_EQ(ahead.ids, inTurn.ids) << what;
      EXPECT_EQ(ahead.bytes, inTurn.bytes) << what;
      // The return value and the file must agree: true with content, false with nothing at the
      // target.
      EXPECT_EQ(inTurn.written, !inTurn.bytes.isEmpty()) << what << ": " << inTurn.message.toStdString();
      // Demanded of the full run alone, since a cancel after five orders may come before the
      // unreadable one, the eighth of the list, is reached.
      if (c.what == unreadable.what && stopAfter == 0) {
        EXPECT_TRUE(inTurn.message.startsWith(u"raised "_s)) << what;
      }
    }
  }
}

TEST_F(ExportTest, AnExistingTargetIsLeftAsItWas) {
  const int account = domesticSender();
  QStringList ids = din66003Credits(account);
  ASSERT_TRUE(QDir().mkpath(out));
  const QString file = out + u"/DTAUS0.TXT"_s;
  QFile existing(file);
  ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
  existing.write("yesterday's file");
  // Closed so that its text is on disk before the export meets the file and before it is read
  // back.
  existing.close();
  QString message;
  EXPECT_FALSE(contextOf(account)->WriteDTAFile(file, ids, message, 1));
  EXPECT_EQ(message, u"A file with the name \"%1\" already exists"_s.arg(file));
  EXPECT_TRUE(ids.isEmpty());
  EXPECT_EQ(readBytes(file), "yesterday's file");

  // Allowed to replace it: the new file takes its place, nothing else stays.
  const std::unique_ptr<TTransactionData> replacing = contextOf(account);
  // The permission belongs to the order object, so this export needs a named object in place of
  // the usual temporary.
  replacing->SetReplaceExistingFile(true);
  ids = debits(account);
  ASSERT_TRUE(replacing->WriteDTAFile(file, ids, message, 0)) << message.toStdString();
  // The debit part marks the new content: the refused export above was given credits, and the old
  // file held plain text.
  EXPECT_TRUE(readBytes(file).startsWith("0128ALK"));
  // Hidden entries are listed too, so a temporary or backup file whose name begins with a dot
  // would also be found.
  EXPECT_EQ(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{u"DTAUS0.TXT"_s});
}

TEST_F(ExportTest, CancellingAfterTheFirstOfFiveOrdersWritesThatOne) {
  const int account = domesticSender();
  QStringList ids = din66003Credits(account);
  ids += debits(account);
  const QString firstId = ids.front();
  // Replaces the silent indicator installed by SetUp; TearDown removes this one as well.
  SetProgressIndicatorFactory([] { return std::make_unique<CancellingIndicator>(1); });
  QString message;
  const QString file = out + u"/DTAUS0.TXT"_s;
  ASSERT_TRUE(contextOf(account)->WriteDTAFile(file, ids, message, 0)) << message.toStdString();
  // A cancel is not a failure: the export returns true with a complete file, and the list is cut
  // to the order that is in it.
  EXPECT_EQ(ids, QStringList{firstId});
  EXPECT_EQ(readBytes(file).size(), 128 + 256 + 128) << "A, one C record without extension part, E";
  EXPECT_TRUE(message.contains(u"Anzahl Datensätze C: 1\r\n"_s));
}

TEST_F(ExportTest, APrinterFailureKeepsTheFileAndEveryId) {
  const int account = domesticSender();
  QStringList ids = debits(account);
  const QStringList listed = ids;
  // With the PDF output still set, the sheets would go to cover.pdf and the printer chosen on the
  // next line would never be tried.
  platform::PrintService::setPdfOutput(QString());
  platform::PrintService::selectPrinter(u"zahlora-no-such-printer"_s);
  QString message;
  const QString file = out + u"/LASTSCHR.TXT"_s;
  // The file is complete before printing starts, so the export succeeds in spite of the printer.
  // The trouble is added behind the normal report, and the list stays whole.
  EXPECT_TRUE(contextOf(account)->WriteDTAFile(file, ids, message, 2));
  EXPECT_EQ(ids, listed);
  EXPECT_EQ(readBytes(file), readBytes(goldenPath(u"LASTSCHR.TXT"_s)));
  EXPECT_TRUE(message.startsWith(u"Dateiname: LASTSCHR.TXT\r\n"_s)) << message.toStdString();
  EXPECT_TRUE(message.contains(
      u"\r\nA problem occured while trying to print the report statements.\r\nThe printer returned: "_s))
      << message.toStdString();
}

// Without a printer the cover sheets go into PDF files beside the payment
// file, named after it (a second part after the first), and the report
// names them; nobody is asked for a file name.
TEST_F(ExportTest, WithoutAPrinterTheCoverSheetsArePdfFilesBesideThePaymentFile) {
  platform::PrintService::setPdfOutput(QString());
  // Puts an empty list of printers and an empty default printer in place of the system's, so the
  // test behaves the same on a machine that has printers.
  TPrinterList::Install({[] { return QStringList(); }, [] { return QString(); }});
  int asked = 0;
  platform::PrintService::setPdfFileChooser([&](const QString&) {
    // Counts the calls, so the check at the end can show that the user was not asked.
    ++asked;
    return QString();
  });
  // TearDown does not reset the printer list or the file chooser, so the test has to do it, on an
  // early exit too.
  const auto restore = qScopeGuard([] {
    TPrinterList::Install({});
    platform::PrintService::setPdfFileChooser({});
  });
  QString pdfText;
  const auto textOf = [](const QString& pdf) {
    QProcess p;
    // The final "-" makes pdftotext write to standard output. If the program cannot run, the text
    // is empty and the checks for its content fail.
    p.start(u"pdftotext"_s, {u"-layout"_s, pdf, u"-"_s});
    p.waitForFinished();
    return QString::fromUtf8(p.readAllStandardOutput());
  };

  const int foreign = foreignSender();
  QStringList ids = euStdOrders(foreign);
  QString message;
  const QString zvFile = out + u"/DTAZV.TXT"_s;
  ASSERT_TRUE(contextOf(foreign)->WriteDTAZVFile(zvFile, ids, message, 1)) << message.toStdString();
  EXPECT_TRUE(message.endsWith(u"\r\nThe cover sheets were written to \"%1.pdf\"."_s.arg(zvFile)))
      << message.toStdString();
  EXPECT_FALSE(message.contains(u"problem"_s)) << message.toStdString();
  pdfText = textOf(zvFile + u".pdf"_s);
  EXPECT_TRUE(pdfText.contains(u"Diskettenbegleitzettel"_s)) << pdfText.toStdString();
  EXPECT_TRUE(pdfText.contains(u"DTAZV"_s)) << pdfText.toStdString();

  const int domestic = domesticSender();
  // Debits together with credits give a file of two parts, hence two PDF files: the first named
  // DTAUS0.TXT.pdf, the second DTAUS0.TXT-2.pdf.
  ids = debits(domestic) + din66003Credits(domestic);
  const QString dtaFile = out + u"/DTAUS0.TXT"_s;
  ASSERT_TRUE(contextOf(domestic)->WriteDTAFile(dtaFile, ids, message, 1)) << message.toStdString();
  EXPECT_TRUE(message.contains(u"The cover sheets were written to \"%1.pdf\"."_s.arg(dtaFile))) << message.toStdString();
  EXPECT_TRUE(message.contains(u"The cover sheets were written to \"%1-2.pdf\"."_s.arg(dtaFile)))
      << message.toStdString();
  EXPECT_TRUE(textOf(dtaFile + u".pdf"_s).contains(u"Diskettenbegleitzettel"_s));
  EXPECT_TRUE(textOf(dtaFile + u"-2.pdf"_s).contains(u"Diskettenbegleitzettel"_s));
  EXPECT_EQ(asked, 0);
  EXPECT_FALSE(QFile::exists(path(u"cover.pdf"_s)));
}

// Child: the export into a folder it may not write, as the user "nobody"
// (root writes everywhere). Returns the number of the first failed step.
int exportIntoReadOnlyFolder(const QStringList& args) {
  // The results 2 and 3 mean that the trial could not be set up, 10 to 13 that the export behaved
  // wrongly; 0 is success. The parent sees the number as the exit code.
  if (args.size() != 1) return 2;
  // The group is changed first: once the user ID is given up, the process no longer has the right
  // to change its group.
  if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 3;
  const QString folder = args[0];
  TDatabaseOptions options;
  // The options object is local and the program database refers to it, so it is unhooked with
  // nullptr at the end, before the function returns.
  options.SetFilePath(folder + u"/eu.mdb"_s);
  SetPrimaryDatabaseOptions(&options);
  SetProgressIndicatorFactory([] { return std::make_unique<NullProgressIndicator>(); });
  int result = 0;
  {
    // The data objects live in a block of their own, so they are destroyed before the database is
    // freed below.
    TAccountData account;
    account.SetClientName1(u"Absender"_s);
    account.SetAccountNo(u"532013000"_s);
    account.SetBankNo(u"37040044"_s);
    account.Save();
    TTransactionData order;
    order.traKind = traDTA;
    order.SetAccountID(account.ID());
    order.SetRecipientName1(u"Empfänger"_s);
    order.SetBankNo(u"50010517"_s);
    order.SetIBAN(GenerateIBAN(u"DE"_s, u"50010517"_s, u"1234"_s, QString()));
    order.traAmount = Currency::fromUnits(5);
    order.Save();

    const QString readOnly = folder + u"/readonly"_s;
    QDir().mkpath(readOnly);
    // Done after the folder exists and by its owner, the changed user. Reading and entering stay
    // allowed, so the export fails at creating its file and not at finding the folder.
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QStringList ids{QString::number(order.ID())};
    QString message;
    TTransactionData context;
    context.SetAccountID(account.ID());
    const QString file = readOnly + u"/DTAUS0.TXT"_s;
    // The first check that fails decides the number: 10 for an export that claims success, 11 for
    // another message, 12 for a list that was not emptied, 13 for something left in the folder.
    if (context.WriteDTAFile(file, ids, message, 0)) result = 10;
    else if (!message.startsWith(u"Could not save transactions to \"%1\".\r\nThe system returned with the error: "_s.arg(file)))
      result = 11;
    else if (!ids.isEmpty()) result = 12;
    else if (!QDir(readOnly).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) result = 13;
  }
  FreePrimaryDatabase();
  SetPrimaryDatabaseOptions(nullptr);
  return result;
}
// Registers the function under the name that the test below passes to startChild, so the two
// strings must stay the same.
ZAHLORA_TEST_CHILD("export-read-only-folder-as-nobody", exportIntoReadOnlyFolder);

// The export runs in a child process, because giving up root cannot be undone and would affect the
// tests that follow in this process.
TEST(ExportWriteFailureTest, AFolderThatCannotBeWrittenGivesTheSaveMessageAndNoFile) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  if (::getuid() != 0) {
    // Called directly, the function ends at changing the user, before it touches the database
    // options, so this process stays as it was.
    EXPECT_EQ(exportIntoReadOnlyFolder({dir.path()}), 3) << "only root can become nobody";
    GTEST_SKIP() << "runs as root only";
  }
  // A temporary folder is open to its owner alone. The child, running as another user, has to
  // create its database and the read-only folder in it, so everyone gets full access.
  ASSERT_TRUE(QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7777)));
  QProcess child;
  testsupport::startChild(child, u"export-read-only-folder-as-nobody"_s, {dir.path()});
  ASSERT_TRUE(child.waitForFinished(60000));
  // Checked apart from the code, since a crashed child has no meaningful exit code.
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().constData();
}

TEST_F(ExportTest, ADtazvFileWrittenInPiecesIsCompleteOrNotThere) {
  // More orders than fit the first 4 MiB piece of the file, copies of one.
  const int account = foreignSender();
  const int model = addEuStd(account, u"BNPAFRPPXXX"_s, u"FR1420041010050500013M02606"_s, u"Société Française"_s,
                             QString(), u"12 Rue de Rivoli"_s, u"75001 Paris"_s, u"FR"_s, amount("12.50"),
                             {u"Rechnung 2024-017"_s}, kToday.addDays(5), u"EUR"_s);
  const QString columns =
      u"traRecipientName1, traRecipientName2, traAddress1, traAddress2, traCountryCode, traIBAN, traBIC, traAmount, "
      "traCurrency, traPurpose1, traPurpose2, traPurpose3, traPurpose4, traTransactionDate, traCreationDate, "
      "traTemplate, traOpenProcess, traOpenProcessDate, traAccountID, traKind, traExtendedType, traDirty"_s;
  // 5600 orders of 768 bytes are 4,300,800 bytes, more than the 4,194,304 of one piece, so the
  // last orders fall into a second one.
  constexpr int kOrders = 5600;
  // The recursive query counts from 1 to 5599 and inserts one copy of the model per number, which
  // with the model itself makes 5600. The column list has no traID, so each copy gets an ID of its
  // own.
  ASSERT_TRUE(ExecuteSQL(GetPrimaryDatabase().GetConnection(),
                         u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                         "INSERT INTO Transactions (%2) SELECT %2 FROM Transactions, n WHERE traID = %3"_s.arg(kOrders - 1)
                             .arg(columns)
                             .arg(model)));
  // Read before the nameless order is added, so the list holds just the orders that can be
  // written.
  const QStringList valid = contextOf(account)->GetOpenTransactions(traEuStd).split(u',');
  ASSERT_EQ(valid.size(), kOrders);
  // Refused as the last order, when most of the file is written.
  const int nameless = addEuStd(account, u"BNPAFRPPXXX"_s, u"FR1420041010050500013M02606"_s, u"§§§"_s, QString(),
                                QString(), u"75001 Paris"_s, u"FR"_s, amount("1"), {}, kToday, u"EUR"_s);
  const QString file = out + u"/DTAZV"_s;
  // The nameless order was saved last and has the highest ID, and files are written in ID order,
  // so the refusal comes after the first piece has been filled.
  QStringList ids = valid + QStringList{QString::number(nameless)};
  QString message;
  EXPECT_FALSE(contextOf(account)->WriteDTAZVFile(file, ids, message, 0));
  EXPECT_TRUE(message.contains(u"(ID %1) cannot be written to the file"_s.arg(nameless))) << message.toStdString();
  EXPECT_TRUE(ids.isEmpty());
  EXPECT_EQ(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList())
      << "neither the file nor its pieces";

  ids = valid;
  ASSERT_TRUE(contextOf(account)->WriteDTAZVFile(file, ids, message, 0)) << message.toStdString();
  EXPECT_EQ(ids, valid);
  const QByteArray written = readBytes(file);
  ASSERT_EQ(written.size(), 256 + kOrders * 768 + 256);
  // The orders are copies, so the first and the last record must be equal. The last one lies
  // beyond the first piece, which shows that the pieces were joined without a gap or shift.
  EXPECT_EQ(written.mid(256, 768), written.mid(256 + (kOrders - 1) * 768, 768));
  // The closing record adds up whole units: 12.50 counts as 12, and 5600 * 12 gives 67200, filled
  // with zeros to 15 digits. Its parts, 5 + 15 + 15 + 221, make the 256 bytes of the record.
  EXPECT_TRUE(written.endsWith(QByteArray("0256Z") + QByteArray::number(kOrders * 12).rightJustified(15, '0') +
                               QByteArray::number(kOrders).rightJustified(15, '0') + QByteArray(221, ' ')));
  EXPECT_EQ(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{u"DTAZV"_s});
}

// A DTAZV export that writes no file takes no file number, whether nothing
// was left to write or an order was refused while writing: the next file
// gets the number, in the settings file too.
TEST_F(ExportTest, ADtazvExportThatWritesNoFileTakesNoFileNumber) {
  const int account = foreignSender();
  const auto add = [&](const QString& name) {
    return QString::number(addEuStd(account, u"BNPAFRPPXXX"_s, u"FR1420041010050500013M02606"_s, name, QString(),
                                    QString(), u"75001 Paris"_s, u"FR"_s, amount("1"), {}, kToday, u"EUR"_s));
  };
  const QString processed = add(u"Erledigt"_s);
  ASSERT_EQ(TTransactionData().SetProcessed({processed}), 1);
  const QString nameless = add(u"§§§"_s);  // refused when it is written
  // Gives the number held in memory and the one a second options object reads from the settings
  // file, so a number raised in just one of the two places is noticed.
  const auto numbers = [] {
    const int held = GetGlobalOptions().DtaZVOptions()->IncrementalID();
    const int stored = TVantoGlobalOptions::Create<TGlobalOptions>(true, GetGlobalOptions().FileName(), 0, true)
                           ->DtaZVOptions()
                           ->IncrementalID();
    return std::pair{held, stored};
  };
  const QString file = out + u"/DTAZV.TXT"_s;
  QString message;
  // Two ways to fail: the processed order leaves nothing to write before a file is begun, while
  // the nameless one is refused in the middle of writing.
  for (const QString& id : {processed, nameless}) {
    QStringList ids{id};
    EXPECT_FALSE(contextOf(account)->WriteDTAZVFile(file, ids, message, 0)) << message.toStdString();
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(numbers(), std::pair(102, 102)) << message.toStdString();
  }
  QStringList ids{add(u"Valide"_s)};
  ASSERT_TRUE(contextOf(account)->WriteDTAZVFile(file, ids, message, 0)) << message.toStdString();
  // The offsets add up to 4 + 1 + 8 + 10 + 140 + 6 = 169. The two bytes there hold the last two
  // digits of 103.
  EXPECT_EQ(readBytes(file).mid(4 + 1 + 8 + 10 + 4 * 35 + 6, 2), "03") << "the file number of the Q record";
  EXPECT_EQ(numbers(), std::pair(103, 103));
}

TEST_F(ExportTest, MailVariantsHandOverTheFileOrItsArchive) {
  const int account = domesticSender();
  platform::FakeMailHandOver mail;
  platform::ScopedMailHandOver scope(mail);
  // A reference to the global options, so the settings made here reach the following exports
  // without being passed on. TearDown discards them.
  TZipOptions& zip = *GetGlobalOptions().ZipFile();

  QStringList ids = debits(account);
  QString message;
  ASSERT_TRUE(contextOf(account)->SendDTAFileByMail(out + u"/ORDER.TXT"_s, ids, message, 0));
  ASSERT_EQ(mail.sent.size(), 1u);
  EXPECT_EQ(mail.sent.back().attachments, QStringList{out + u"/ORDER.TXT"_s});

  zip.SetEnabled(true);
  zip.SetPassword(u"geheim"_s);
  zip.SetMethod(TZipOptions::esAES256);
  ids = debits(account);
  ASSERT_TRUE(contextOf(account)->SendDTAFileByMail(out + u"/ORDER2.TXT"_s, ids, message, 0));
  ASSERT_EQ(mail.sent.size(), 2u);
  // The archive takes the file's name with the suffix replaced. It is mailed in place of the
  // payment file, which stays beside it.
  EXPECT_EQ(mail.sent.back().attachments, QStringList{out + u"/ORDER2.zip"_s});
  EXPECT_TRUE(QFile::exists(out + u"/ORDER2.TXT"_s));

  // An archive that cannot be made: the file stays written, nothing is mailed, the message says so.
  zip.SetPassword(u"geheim €uro ✓"_s);
  const int foreign = foreignSender();
  ids = euStdOrders(foreign);
  const QStringList valid = ids.mid(0, 2);  // the third is below the smallest amount
  // Returns true although nothing is mailed: the result speaks of the file, and a failed packing
  // is reported in the message. The list still names the written orders, so they are not exported
  // twice.
  ASSERT_TRUE(contextOf(foreign)->SendDTAZVFileByMail(out + u"/ORDER3.TXT"_s, ids, message, 0));
  EXPECT_EQ(ids, valid);
  EXPECT_EQ(mail.sent.size(), 2u);
  EXPECT_TRUE(QFile::exists(out + u"/ORDER3.TXT"_s));
  EXPECT_FALSE(QFile::exists(out + u"/ORDER3.zip"_s));
  EXPECT_TRUE(message.contains(u"\r\nThe file was not mailed: it could not be packed."_s)) << message.toStdString();

  // A mail program that is not there: the file is written all the same.
  zip.SetEnabled(false);
  mail.setResult(platform::MAIL_E_LOGIN_FAILURE);
  ids = debits(account);
  EXPECT_TRUE(contextOf(account)->SendDTAFileByMail(out + u"/ORDER4.TXT"_s, ids, message, 0));
  EXPECT_EQ(ids.size(), 2);
  EXPECT_TRUE(message.endsWith(u"\r\nThe file was not mailed: no mail program could be started."_s))
      << message.toStdString();
}

}  // namespace

/*
 * Runs the report engine from template file to finished output, with orders read from a test
 * database. The fixture stores an account with its orders, opens both data sets and directs
 * printing into a PDF, whose text is then read back with pdftotext and pdfinfo. Other tests feed
 * the engine altered copies of the shipped template, to see what it refuses and that the numbers
 * in a template survive saving, or draw a prepared page on an image. The default locale and the
 * PDF target apply to the whole process, so they are set before each test and taken back after it.
 */
#include "core/report/ReportEngine.h"
#include "core/report/ReportTemplate.h"

#include "core/database/DatabaseTestSupport.h"
#include "platform/Clock.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using report::EReportError;
using report::TReportEngine;

namespace {

const QString kShippedTemplate = QStringLiteral(ZAHLORA_TEST_DATA_DIR "/../../resources/reports/TransactionList.fr3");

// Two digits with a leading zero, so that no name is part of another: without it, "Nr. 1" would
// also be found in "Nr. 10" and the count of each name would be wrong.
QString recipient(int i) { return u"Empfänger Nr. %1"_s.arg(i, 2, 10, QLatin1Char('0')); }
// 37.50 plus 12.34 for each order: 60 orders sum to 24,832.20.
Currency amount(int i) { return Currency::fromCents(3750 + 1234 * i); }

// The text of each page of the PDF; -layout keeps the columns of a row on one line, which the
// searches for whole rows need. If the tool cannot run, the list is empty and the checks for
// expected text fail.
QStringList pdfPages(const QString& pdf) {
  QProcess p;
  p.start(u"pdftotext"_s, {u"-layout"_s, pdf, u"-"_s});
  p.waitForFinished();
  QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(u'\f');
  // pdftotext ends each page with a form feed, the last one too, so the split leaves an empty
  // piece at the end that is no page.
  if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
  return pages;
}

QString pdfInfo(const QString& pdf) {
  QProcess p;
  p.start(u"pdfinfo"_s, {pdf});
  p.waitForFinished();
  return QString::fromUtf8(p.readAllStandardOutput());
}

class ReportEngineTest : public dbtest::PrimaryDatabaseTest {
 protected:
  void SetUp() override {
    dbtest::PrimaryDatabaseTest::SetUp();
    // A default-constructed QLocale is a copy of the current default, so it has to be taken before
    // the default becomes German.
    previousLocale_ = QLocale();
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    platform::PrintService::setPdfOutput(pdf());
    connection_ = openPrimary();
  }
  // Undoes SetUp in reverse, the base class last, so that later tests in the same process get
  // neither the German locale nor this test's PDF path.
  void TearDown() override {
    platform::PrintService::setPdfOutput(QString());
    QLocale::setDefault(previousLocale_);
    dbtest::PrimaryDatabaseTest::TearDown();
  }

  QString pdf() const { return path(u"list.pdf"_s); }

  void exec(const QString& sql) {
    TVantoCommand command(connection_);
    command.SetCommandText(sql);
    command.Execute();
  }

  // An account with `orders` orders; returns its ID.
  int insertAccount(int orders) {
    exec(u"INSERT INTO Accounts (accName, accClientName1, accIBAN, accBIC, accBankName) VALUES "
         "('Geschäftskonto Nord', 'Muster GmbH', 'DE89370400440532013000', 'COBADEFFXXX', 'Commerzbank')"_s);
    // The account just inserted is found by its ID being the highest, which relies on IDs that
    // grow with each insert.
    TVantoDataSet id(connection_);
    id.SetSQLText(u"SELECT MAX(accID) FROM Accounts"_s);
    id.Open();
    const int accountId = id.Fields(0).AsInteger();
    for (int i = 1; i <= orders; ++i) {
      // Recipient and amount go in together, then the number and the account. The amount stands
      // unquoted in the SQL, so it needs a decimal point even under the German locale; a comma
      // would split it into two values. The wide gap in the purpose is there for the list to close
      // up.
      exec(u"INSERT INTO Transactions (traRecipientName1, traIBAN, traBIC, traAmount, traCurrency, traPurpose1, "
           "traAccountID, traKind) VALUES ('%1', 'DE02120300000000202051', 'BYLADEM1001', %2, 'EUR', "
           "'Rechnung %3                         Kunde 7', %4, 2)"_s.arg(recipient(i), amount(i).format())
               .arg(4700 + i)
               .arg(accountId));
    }
    return accountId;
  }

  // Opens the two data sets on one account and its orders. Both are closed first, so a test can
  // call this again for another account.
  void openDataSets(int accountId) {
    accounts_.Close();
    transactions_.Close();
    accounts_.SetConnection(connection_);
    accounts_.SetSQLText(u"SELECT * FROM Accounts WHERE accID = %1"_s.arg(accountId));
    accounts_.Open();
    transactions_.SetConnection(connection_);
    // Sorting by ID gives the order of insertion, which the check of the printed sequence depends
    // on.
    transactions_.SetSQLText(u"SELECT * FROM Transactions WHERE traAccountID = %1 ORDER BY traID"_s.arg(accountId));
    transactions_.Open();
  }

  // Writes under the same name each time, replacing the earlier content. The file is closed when
  // the function returns, so the engine reads it complete.
  QString writeTemplate(const QByteArray& content) {
    const QString file = path(u"TransactionList.fr3"_s);
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
    return file;
  }

  // Comes from openPrimary(); the fixture does not delete it.
  TVantoConnection* connection_ = nullptr;
  TVantoDataSet accounts_;
  TVantoDataSet transactions_;
  QLocale previousLocale_;
  // Holds the time at 14 March 2026, 9:30, for the whole life of the fixture, so the dates printed
  // on the list can be compared as fixed text.
  platform::ScopedFixedClock clock_{QDateTime(QDate(2026, 3, 14), QTime(9, 30))};
};

TEST_F(ReportEngineTest, PrintsAnAccountWithSixtyOrdersOnTwoPagesWithTheGermanSum) {
  openDataSets(insertAccount(60));
  TReportEngine engine;
  engine.LoadFromFile(kShippedTemplate);
  engine.Print(accounts_, transactions_, u"Auftragsliste"_s);

  const QStringList pages = pdfPages(pdf());
  ASSERT_EQ(pages.size(), 2) << pages.join(u"\n-----\n"_s).toStdString();
  EXPECT_TRUE(pdfInfo(pdf()).contains(u"(A4)"_s)) << pdfInfo(pdf()).toStdString();  // the template's page
  const QString& first = pages.at(0);
  const QString& second = pages.at(1);
  EXPECT_TRUE(first.contains(u"Geschäftskonto Nord"_s)) << first.toStdString();
  EXPECT_TRUE(first.contains(u"DE89370400440532013000"_s));
  EXPECT_TRUE(first.contains(u"COBADEFFXXX"_s));
  EXPECT_TRUE(first.contains(u"Muster GmbH"_s));
  EXPECT_TRUE(first.contains(u"Stand: 14.03.26"_s));
  // Every order once, in order, none cut by the page end.
  const QString all = pages.join(QString());
  // Starting at -1 also catches a missing order: indexOf then returns -1, which is not greater.
  int lastPosition = -1;
  for (int i = 1; i <= 60; ++i) {
    EXPECT_EQ(all.count(recipient(i)), 1) << i;
    const int position = int(all.indexOf(recipient(i)));
    EXPECT_GT(position, lastPosition) << i;
    lastPosition = position;
  }
  EXPECT_TRUE(first.contains(recipient(1)));
  EXPECT_TRUE(second.contains(recipient(60)));
  // Amounts and the sum in German notation; the purpose without its padding.
  EXPECT_TRUE(first.contains(u"49,84"_s));
  // The last order: 3750 + 1234 * 60 = 77,790 cents. The first, 3750 + 1234 = 4984 cents, is the
  // 49,84 on page one.
  EXPECT_TRUE(second.contains(u"777,90"_s));
  EXPECT_TRUE(second.contains(u"Summe"_s));
  EXPECT_TRUE(second.contains(u"24.832,20"_s)) << second.toStdString();
  // The sum belongs after the last order, so it must not appear as a subtotal on page one.
  EXPECT_FALSE(first.contains(u"Summe"_s));
  EXPECT_TRUE(first.contains(u"Rechnung 4701 Kunde 7"_s));
  // The page footer on every page, the title only on the first.
  EXPECT_TRUE(first.contains(u"Seite 1 von 2"_s));
  EXPECT_TRUE(second.contains(u"Seite 2 von 2"_s));
  EXPECT_TRUE(second.contains(u"Gedruckt am 14.03.26"_s));
  EXPECT_FALSE(second.contains(u"Auftragsliste"_s));
}

// The list shows a domestic order as the order lists do: the account number
// and bank code typed, not the IBAN the program keeps them in; a French
// IBAN and a BIC of eleven characters whole.
TEST_F(ReportEngineTest, ADomesticOrderIsListedWithItsAccountNumberAndBankCode) {
  const int accountId = insertAccount(0);
  // The bank code part of the German IBAN is all zeros and the real code stands in the BIC column
  // after three slashes. The list must therefore take 0532013000 from the last ten digits of the
  // IBAN and 37040044 from the BIC column.
  exec(u"INSERT INTO Transactions (traRecipientName1, traIBAN, traBIC, traAmount, traCurrency, traAccountID, traKind) "
       "VALUES ('Inland', 'DE57000000000532013000', '///37040044', 10, 'EUR', %1, 3), "
       "('Paris', 'FR1420041010050500013M02606', 'BNPAFRPPXXX', 20, 'EUR', %1, 1)"_s.arg(accountId));
  openDataSets(accountId);
  TReportEngine engine;
  engine.LoadFromFile(kShippedTemplate);
  engine.Print(accounts_, transactions_, u"Auftragsliste"_s);
  const QString text = pdfPages(pdf()).join(QString());
  // The columns are padded with a varying number of spaces. The space at the end makes sure that
  // nothing follows the bank code in its column.
  const QRegularExpression inland(u"Inland +0532013000 +37040044 "_s);
  EXPECT_TRUE(inland.match(text).hasMatch()) << text.toStdString();
  EXPECT_FALSE(text.contains(u"DE57000000000532013000"_s));
  EXPECT_TRUE(text.contains(u"BIC / BLZ"_s));
  const QRegularExpression paris(u"Paris +FR1420041010050500013M02606 +BNPAFRPPXXX "_s);
  EXPECT_TRUE(paris.match(text).hasMatch()) << text.toStdString();
}

TEST_F(ReportEngineTest, ATemplateThatCannotBeUsedRaisesNamingTheFileAndPrintsNothing) {
  // Most cases change one thing in the shipped template. Should a replaced text no longer occur
  // there, the copy stays valid, loads, and the case fails with "no exception" instead of passing
  // unnoticed.
  const QByteArray valid = dbtest::readAll(kShippedTemplate);
  ASSERT_FALSE(valid.isEmpty());
  struct Case {
    const char* name;
    QByteArray content;  // empty: no file
    // A part of the message that tells this refusal from the others.
    QString reason;
  };
  // Renaming AccountData throughout leaves a template that agrees with itself but not with the
  // data sets the engine prints. "nan", "inf" and "1e301" can all be read as floating-point
  // numbers, so a plain conversion check would let them through.
  const Case cases[] = {
      {"missing", QByteArray(), u"cannot be opened"_s},
      {"not XML", "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n", u"no XML file"_s},
      {"foreign XML", "<?xml version=\"1.0\"?><Report Version=\"6\"><Page/></Report>", u"no report template"_s},
      {"broken XML", valid.left(valid.size() / 2), u"cannot be used"_s},
      {"unknown band", QByteArray(valid).replace("kind=\"DetailFooter\"", "kind=\"GroupFooter\""), u"GroupFooter"_s},
      {"unknown placeholder", QByteArray(valid).replace("[Page#]", "[PAGE]"), u"[PAGE]"_s},
      {"master of another data set",
       QByteArray(valid)
           .replace("dataSet=\"AccountData\"", "dataSet=\"Accounts\"")
           .replace("AccountData.", "Accounts."),
       u"AccountData"_s},
      {"data set no band shows", QByteArray(valid).replace("[Date]", "[Countries.\"ctyName\"]"), u"Countries"_s},
      {"coordinate not a number", QByteArray(valid).replace("<Text left=\"105\"", "<Text left=\"nan\""),
       u"\"nan\" is no valid value for \"left\" of <Text>"_s},
      {"infinite size", QByteArray(valid).replace("<Band kind=\"PageHeader\" height=\"8\"", "<Band kind=\"PageHeader\" height=\"inf\""),
       u"\"inf\" is no valid value for \"height\" of <Band>"_s},
      {"line beyond any paper", QByteArray(valid).replace("x2=\"175\"", "x2=\"1e301\""),
       u"\"1e301\" is no valid value for \"x2\" of <Line>"_s},
  };
  // The data sets are open and hold rows, so it is the template and not the data that makes Print
  // raise below.
  openDataSets(insertAccount(2));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(path(u"TransactionList.fr3"_s));
    const QString file = c.content.isEmpty() ? path(u"TransactionList.fr3"_s) : writeTemplate(c.content);
    TReportEngine engine;
    // A good template is loaded first, to show that a failed load also drops the one before it:
    // afterwards the engine counts as not loaded, and Print raises instead of using the old
    // template.
    engine.LoadFromFile(kShippedTemplate);
    try {
      engine.LoadFromFile(file);
      ADD_FAILURE() << "no exception";
    } catch (const EReportError& e) {
      EXPECT_TRUE(e.Message().contains(file)) << e.Message().toStdString();
      EXPECT_TRUE(e.Message().contains(c.reason)) << e.Message().toStdString();
    }
    EXPECT_FALSE(engine.IsLoaded());
    EXPECT_THROW(engine.Print(accounts_, transactions_, u"Auftragsliste"_s), EReportError);
    EXPECT_FALSE(QFile::exists(pdf()));
  }
}

TEST_F(ReportEngineTest, EverySizeATemplateLoadsWithItAlsoSaves) {
  // The values need many decimals: 0.0004 written with three would become 0.000, and the position
  // would lose its last digits.
  const QByteArray xml = dbtest::readAll(kShippedTemplate)
                             .replace("lineWidth=\"0.2\"", "lineWidth=\"0.0004\"")
                             .replace("size=\"16\"", "size=\"0.0004\"")
                             .replace("<Text left=\"105\"", "<Text left=\"105.123456789\"");
  const report::TReportTemplate loaded = report::TReportTemplate::Parse(xml, u"loaded"_s);
  const report::TReportTemplate saved = report::TReportTemplate::Parse(loaded.ToXml(), u"saved"_s);
  // Compared exactly, without tolerance, since the saved text must read back as the very same
  // number.
  EXPECT_EQ(saved.lineWidthMm, 0.0004);
  EXPECT_EQ(saved.bands[0].texts[0].fontSizePt, 0.0004);
  EXPECT_EQ(saved.bands[0].texts[1].topLeftMm.x(), 105.123456789);
  // Saving the reloaded template gives the same text again, so repeated saving changes nothing.
  EXPECT_EQ(saved.ToXml(), loaded.ToXml());
}

TEST_F(ReportEngineTest, AFieldTheDataSetLacksOrAFailingJobRaises) {
  openDataSets(insertAccount(3));
  TReportEngine engine;
  // A field name can only be checked against an open data set, so this template loads and the
  // error comes from Print. The load stands outside the try block, so an exception there fails the
  // test.
  engine.LoadFromFile(writeTemplate(
      dbtest::readAll(kShippedTemplate).replace("[AccountData.\"accBIC\"]", "[AccountData.\"accSwift\"]")));
  try {
    engine.Print(accounts_, transactions_, u"Auftragsliste"_s);
    ADD_FAILURE() << "no exception";
  } catch (const EReportError& e) {
    EXPECT_EQ(e.Message(), u"The data set \"AccountData\" has no field \"accSwift\"."_s);
  }
  EXPECT_FALSE(QFile::exists(pdf()));

  // The same engine goes on with a new account and the good template, so the second failure comes
  // from the output path alone.
  openDataSets(insertAccount(3));
  engine.LoadFromFile(kShippedTemplate);
  // The folder does not exist, so the PDF cannot be created. TearDown takes this path back as
  // well.
  platform::PrintService::setPdfOutput(u"/nonexistent-folder/list.pdf"_s);
  try {
    engine.Print(accounts_, transactions_, u"Auftragsliste"_s);
    ADD_FAILURE() << "no exception";
  } catch (const EReportError& e) {
    // Only the start is compared, because the reason after the colon is not fixed here.
    EXPECT_TRUE(e.Message().startsWith(u"The report \"Auftragsliste\" could not be printed: "_s))
        << e.Message().toStdString();
  }
}

TEST_F(ReportEngineTest, PreviewsPagesOfTheTemplatesSizeOnAnImage) {
  openDataSets(insertAccount(60));
  TReportEngine engine;
  engine.LoadFromFile(kShippedTemplate);
  const std::vector<platform::PrintLayout> pages = engine.PreparePages(accounts_, transactions_);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(engine.PageSizeMm(), QSizeF(210, 297));

  QImage image(210 * 4, 297 * 4, QImage::Format_RGB32);  // 4 dots a millimetre
  // 4000 dots a metre are 4 a millimetre. Without this the image would keep its default resolution
  // and the page would not be drawn at the scale the pixel areas below assume.
  image.setDotsPerMeterX(4000);
  image.setDotsPerMeterY(4000);
  image.fill(Qt::white);
  {
    // The painter lives only in this block, so it has finished with the image before the pixels
    // are read and the file is saved.
    QPainter painter(&image);
    TReportEngine::RenderPage(painter, pages.at(0));
  }
  // Ink inside the margins (20 mm left, 15 mm top), none in them.
  const auto inked = [&](const QRect& area) {
    // bottom() and right() of a QRect are the last row and column inside it, hence <= and not <.
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x)
        if (image.pixelColor(x, y) != Qt::white) return true;
    return false;
  };
  EXPECT_TRUE(inked(QRect(80, 60, 700, 1000)));
  // The left margin is 20 * 4 = 80 pixels and the top one 15 * 4 = 60. The checked strips end two
  // pixels earlier, which allows for smoothed edges of glyphs and lines.
  EXPECT_FALSE(inked(QRect(0, 0, 78, 297 * 4)));
  EXPECT_FALSE(inked(QRect(0, 0, 210 * 4, 58)));
  // Beside the tests, for a person to look at.
  const QDir folder(QCoreApplication::applicationDirPath() + u"/screenshots"_s);
  // Creates the folder itself if needed; saving an image does not create folders.
  ASSERT_TRUE(folder.mkpath(u"."_s));
  EXPECT_TRUE(image.save(folder.filePath(u"TransactionList-preview.png"_s)));
}

}  // namespace

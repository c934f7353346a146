/*
 * Checks how report bands are spread over pages and where their texts and lines land. A small
 * template is parsed and joined with rows made in memory, and the composed pages are examined as
 * data, without a printer or database. Page breaks are checked through the order of the texts on
 * each page, positions through coordinates in tenths of a millimetre that become more negative
 * down the page.
 */
#include "core/report/ReportComposer.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using report::TReportComposer;
using report::TReportRows;
using report::TReportTemplate;

namespace {

// Bands of 10 mm on a page of 110 mm with 5 mm margins: 90 mm above the footer.
const QByteArray kTemplate = R"(<ZahloraReport version="1">
  <Page width="100" height="110" left="8" top="5" right="5" bottom="5" font="Liberation Sans"/>
  <Band kind="ReportTitle" height="10"><Text left="0" top="0">Titel</Text></Band>
  <Band kind="PageHeader" height="10"><Text left="0" top="0">Kopf [A."name"]</Text></Band>
  <Band kind="MasterData" dataSet="A" height="10"><Text left="0" top="0">[A."name"]</Text></Band>
  <Band kind="DetailData" dataSet="T" height="10">
    <Text left="0" top="2">[T."name"]</Text>
    <Text left="30" top="2" width="40" align="right">[T."amount"]</Text>
  </Band>
  <Band kind="DetailFooter" height="10"><Text left="0" top="0">Summe [SUM(T."amount")]</Text></Band>
  <Band kind="PageFooter" height="10">
    <Line x1="0" y1="0" x2="87" y2="0"/>
    <Text left="0" top="1">[Page#]/[TotalPages#]</Text>
  </Band>
</ZahloraReport>)";

// One account and the given number of orders, keyed by the data set names the template's bands
// use. Order i has the amount 1000.5 * i, so five orders sum to 15 * 1000.5 = 15,007.50. T calls
// its field NAME while the template asks for "name", so the lookup must ignore case.
std::map<QString, TReportRows> rows(int orders) {
  std::vector<std::vector<QVariant>> transactions;
  for (int i = 1; i <= orders; ++i) transactions.push_back({u"r%1"_s.arg(i), QVariant(1000.5 * i)});
  std::map<QString, TReportRows> result;
  result.emplace(u"A"_s, TReportRows({u"name"_s}, {{u"Konto"_s}}));
  result.emplace(u"T"_s, TReportRows({u"NAME"_s, u"amount"_s}, std::move(transactions)));
  return result;
}

QStringList texts(const platform::PrintLayout& page) {
  QStringList result;
  for (const auto& text : page.texts) result.append(text.text);
  return result;
}

TEST(ReportComposer, ABandThatDoesNotFitStartsAPageWithThePageHeader) {
  const TReportTemplate reportTemplate = TReportTemplate::Parse(kTemplate, u"test"_s);
  struct Case {
    int orders;
    std::vector<QStringList> pages;
  };
  const QStringList fiveOrders = {u"Titel"_s, u"Kopf Konto"_s, u"Konto"_s, u"r1"_s, u"1.000,50"_s, u"r2"_s,
                                  u"2.001,00"_s, u"r3"_s, u"3.001,50"_s, u"r4"_s, u"4.002,00"_s, u"r5"_s,
                                  u"5.002,50"_s};
  const Case cases[] = {
      {5, {fiveOrders + QStringList{u"Summe 15.007,50"_s, u"1/1"_s}}},
      // The sixth order fills the page: the footer goes on the next.
      {6, {fiveOrders + QStringList{u"r6"_s, u"6.003,00"_s, u"1/2"_s},
           {u"Kopf Konto"_s, u"Summe 21.010,50"_s, u"2/2"_s}}},
      {7, {fiveOrders + QStringList{u"r6"_s, u"6.003,00"_s, u"1/2"_s},
           {u"Kopf Konto"_s, u"r7"_s, u"7.003,50"_s, u"Summe 28.014,00"_s, u"2/2"_s}}},
  };
  // With five orders, title, header, account, orders and sum are nine bands and fill the 90 mm
  // exactly. A sixth order pushes the sum to page two, a seventh goes there itself.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.orders);
    const TReportComposer composer(reportTemplate, rows(c.orders), QLocale(QLocale::German), QDate(2026, 3, 14));
    const std::vector<platform::PrintLayout> pages = composer.Compose(1100);
    ASSERT_EQ(pages.size(), c.pages.size());
    for (std::size_t page = 0; page < pages.size(); ++page) EXPECT_EQ(texts(pages[page]), c.pages[page]) << page;
  }
}

TEST(ReportComposer, PlacesBandsInsideTheMarginsAndTheFooterAtTheBottom) {
  const TReportTemplate reportTemplate = TReportTemplate::Parse(kTemplate, u"test"_s);
  const TReportComposer composer(reportTemplate, rows(1), QLocale(QLocale::German), QDate(2026, 3, 14));
  const platform::PrintLayout page = composer.Compose(1100).at(0);
  // Title, header, account, the order's name and amount, sum and page footer, in this order; the
  // indexes below rely on it.
  ASSERT_EQ(page.texts.size(), 7u);
  EXPECT_EQ(page.texts[0].x, 80);   // the left margin
  EXPECT_EQ(page.texts[0].y, -50);  // the top margin
  // 5 mm margin, three bands of 10 mm above, then the text's own 2 mm.
  EXPECT_EQ(page.texts[3].y, -(50 + 300 + 20));  // the first order, 2 mm into its band
  // Right-aligned: ends at the right of its 40 mm box, left of it.
  EXPECT_GT(page.texts[4].x, 80 + 300 + 200);
  // The box runs from 380 to 780, so the text must start in its right half.
  EXPECT_LT(page.texts[4].x, 80 + 300 + 400);
  // The page footer below the 90 mm of bands, on every page.
  ASSERT_EQ(page.lines.size(), 1u);
  EXPECT_EQ(page.lines[0].y1, -(50 + 900));
  EXPECT_EQ(page.texts[6].y, -(50 + 900 + 10));
  // 0.2 mm; the template names no line width, so this is the default.
  EXPECT_EQ(page.penWidth, 2);
}

}  // namespace

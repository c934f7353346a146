/*
 * Turns two data sets and a loaded template into printed or previewed pages. A template has to be
 * loaded first; both ways out then go through composer(), which copies the rows out of the data
 * sets, rewrites the domestic orders in that copy and returns a callable that lays out the pages
 * for a given printable height. Print passes the callable to the print service, while PreparePages
 * calls it itself and leaves the drawing to RenderPage.
 */
#include "core/report/ReportEngine.h"

#include "core/data/TransactionInfo.h"
#include "core/report/ReportComposer.h"
#include "platform/Clock.h"

#include <cmath>
#include <memory>

namespace report {

void ShowOrdersAsListed(TReportRows& orders) {
  const QString kind = QStringLiteral("traKind"), iban = QStringLiteral("traIBAN"), bic = QStringLiteral("traBIC");
  if (!orders.HasField(kind)) return;
  for (int row = 0; row < orders.Count(); ++row) {
    if (TTransactionType(orders.Field(row, kind).AsInteger()) != traDTA) continue;
    // Both values are read before either is written, because the bank code is worked out from the
    // stored IBAN, which the first SetValue replaces.
    const QString storedIban = orders.Field(row, iban).AsString();
    const QString storedBic = orders.Field(row, bic).AsString();
    orders.SetValue(row, iban, DomesticAccountNo(storedIban));
    orders.SetValue(row, bic, DomesticBankCode(storedIban, storedBic));
  }
}

void TReportEngine::LoadFromFile(const QString& templatePath) {
  // Dropped before loading, since the load and the band check below can both throw.
  template_.reset();
  TReportTemplate loaded = TReportTemplate::LoadFromFile(templatePath);
  const TReportBand* master = loaded.Band(TReportBandKind::MasterData);
  const TReportBand* detail = loaded.Band(TReportBandKind::DetailData);
  // A missing detail band is accepted, a missing master band is not.
  if (!master || master->dataSet != QLatin1String(kAccountData) ||
      (detail && detail->dataSet != QLatin1String(kTransactionData))) {
    throw EReportError(QStringLiteral("The report template \"%1\" cannot be used: it must list \"%2\" in its master "
                                      "band and \"%3\" in its detail band.")
                           .arg(templatePath, QLatin1String(kAccountData), QLatin1String(kTransactionData)));
  }
  template_ = std::move(loaded);
}

const TReportTemplate& TReportEngine::loadedTemplate() const {
  if (!template_) throw EReportError(QStringLiteral("No report template is loaded."));
  return *template_;
}

platform::PrintService::PageComposer TReportEngine::composer(TVantoDataSet& accountData,
                                                             TVantoDataSet& transactionData) const {
  // Fetched first, so that without a template the error comes before either data set is opened or
  // moved.
  const TReportTemplate& reportTemplate = loadedTemplate();
  std::map<QString, TReportRows> dataSets;
  dataSets.emplace(QLatin1String(kAccountData), TReportRows::Read(accountData));
  TReportRows orders = TReportRows::Read(transactionData);
  ShowOrdersAsListed(orders);
  dataSets.emplace(QLatin1String(kTransactionData), std::move(orders));
  // The callable shares ownership of the composer, which therefore outlives this call.
  auto report = std::make_shared<TReportComposer>(reportTemplate, std::move(dataSets), QLocale(),
                                                  platform::Clock::current().today());
  return [report](int printableHeight) { return report->Compose(printableHeight); };
}

bool TReportEngine::Print(TVantoDataSet& accountData, TVantoDataSet& transactionData, const QString& jobName,
                          const platform::PdfTarget& pdf) {
  const platform::PrintService::PageComposer compose = composer(accountData, transactionData);
  QString error;
  if (platform::PrintService::printPages(compose, PageSizeMm(), jobName, error, pdf)) return true;
  if (error.isEmpty()) return false;  // the user cancelled
  throw EReportError(QStringLiteral("The report \"%1\" could not be printed: %2").arg(jobName, error));
}

std::vector<platform::PrintLayout> TReportEngine::PreparePages(TVantoDataSet& accountData,
                                                               TVantoDataSet& transactionData) const {
  // The layout height is given in tenths of a millimetre: 297 mm becomes 2970.
  return composer(accountData, transactionData)(int(std::lround(PageSizeMm().height() * 10)));
}

QSizeF TReportEngine::PageSizeMm() const { return loadedTemplate().pageSizeMm; }

void TReportEngine::RenderPage(QPainter& painter, const platform::PrintLayout& page) {
  platform::PrintService::drawPage(painter, page);
}

}  // namespace report

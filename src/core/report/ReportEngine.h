#pragma once
// The report engine that prints the order list: a template loaded from a
// file, filled from two data sets, "AccountData" (the rows the master band
// repeats) and "TransactionData" (the rows the detail band repeats below each
// of them), and printed as one job on the selected printer.

#include "core/database/DbComponents.h"
#include "core/report/ReportRows.h"
#include "core/report/ReportTemplate.h"
#include "platform/PrintService.h"

#include <QSizeF>
#include <QString>

#include <optional>
#include <vector>

class QPainter;

namespace report {

// The orders as the order lists show them: a domestic order with the account
// number and bank code the user typed in its IBAN and BIC fields, not the
// IBAN the program keeps them in.
void ShowOrdersAsListed(TReportRows& orders);

class TReportEngine {
 public:
  static constexpr const char* kAccountData = "AccountData";
  static constexpr const char* kTransactionData = "TransactionData";

  // Raises EReportError naming the file when it is missing or no template of
  // ours, or when its bands name other data sets; the engine then holds no
  // template.
  void LoadFromFile(const QString& templatePath);
  bool IsLoaded() const { return template_.has_value(); }

  // Reads both data sets from their current rows (opening closed ones) and
  // prints the report on paper of the template's page size. Raises EReportError without a template, for a field the
  // data sets lack, and when the job fails.
  // False when the user cancelled the question for the PDF file's name.
  bool Print(TVantoDataSet& accountData, TVantoDataSet& transactionData, const QString& jobName,
             const platform::PdfTarget& pdf = {});

  // For previews: the pages as Print lays them out, and their size.
  std::vector<platform::PrintLayout> PreparePages(TVantoDataSet& accountData, TVantoDataSet& transactionData) const;
  QSizeF PageSizeMm() const;
  // Draws a prepared page onto the device the painter is open on (a QImage
  // whose dots per metre give the scale).
  static void RenderPage(QPainter& painter, const platform::PrintLayout& page);

 private:
  const TReportTemplate& loadedTemplate() const;
  platform::PrintService::PageComposer composer(TVantoDataSet& accountData, TVantoDataSet& transactionData) const;

  std::optional<TReportTemplate> template_;
};

}  // namespace report

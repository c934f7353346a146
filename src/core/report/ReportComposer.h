#pragma once
// Lays a list report out on pages: the report title on the first page, the
// page header at the top and the page footer at the bottom of every page;
// each row of the master data set with all rows of the detail data set below
// it, then the detail footer. A band that does not fit on the page any more
// starts the next one.

#include "core/report/ReportRows.h"
#include "core/report/ReportTemplate.h"
#include "platform/PrintService.h"

#include <QDate>
#include <QLocale>

#include <map>
#include <vector>

namespace report {

class TReportComposer {
 public:
  // Raises EReportError when a placeholder names a data set that is not
  // given or a field that the data set does not have.
  TReportComposer(const TReportTemplate& reportTemplate, std::map<QString, TReportRows> dataSets, QLocale locale,
                  QDate today);

  // The pages for a printable area `printableHeight` tenths of a millimetre
  // high whose top left corner is the page's corner; the template's margins
  // are kept inside it.
  std::vector<platform::PrintLayout> Compose(int printableHeight) const;

 private:
  struct Placement {
    const TReportBand* band;
    int top;  // tenths of a millimetre below the top margin
    int masterRow;
    int detailRow;
  };
  using Page = std::vector<Placement>;

  std::vector<Page> paginate(int bodyHeight) const;
  void drawBand(platform::PrintLayout& layout, const Placement& placement, int page, int pageCount) const;
  QString resolve(const TReportText& text, const Placement& placement, int page, int pageCount) const;
  QString fieldText(const TField& field) const;
  const TReportRows& rows(const QString& dataSet) const;

  const TReportTemplate& template_;
  std::map<QString, TReportRows> dataSets_;
  QLocale locale_;
  QDate today_;
  const TReportBand* master_;
  const TReportBand* detail_;
};

}  // namespace report

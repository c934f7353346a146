#include "core/report/ReportEngine.h"

#include <QFileInfo>

namespace report {

void TReportEngine::LoadFromFile(const QString& templatePath) {
  if (!QFileInfo(templatePath).isFile()) {
    throw EReportError(QStringLiteral("The report template \"%1\" does not exist.").arg(templatePath));
  }
  templatePath_ = templatePath;
}

void TReportEngine::Print(TVantoDataSet&, TVantoDataSet&, const QString&) {
  throw EReportError(QStringLiteral("The report template \"%1\" cannot be printed.").arg(templatePath_));
}

}  // namespace report

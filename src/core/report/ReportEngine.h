#pragma once
// Prints the order list from a list template through the print service.

#include "common/support/Exceptions.h"

#include <QString>

class TVantoDataSet;

namespace report {

// A template that is missing or not a list template; the message names the file.
class EReportError : public Exception {
 public:
  using Exception::Exception;
};

class TReportEngine {
 public:
  void LoadFromFile(const QString& templatePath);
  void Print(TVantoDataSet& accountData, TVantoDataSet& transactionData, const QString& jobName);

 private:
  QString templatePath_;
};

}  // namespace report

#pragma once
// The bank directory as the banking components offer it: records as <BANK>
// XML, read back by XPath.
//
//   <BANK><BLZ/><BIC/><NAME/>
//     <HBCI><ID/><IP/><SFX/><USR/><VER/></HBCI>
//     <PTAN><ID/><SFX/><URL/><USR/><VER/></PTAN></BANK>
//
// The XPath forms understood are exactly "//BANK/X", "//BANK/X/Y" (values)
// and "//BANK[starts-with(BIC,'prefix')]" (a query); any other raises
// EBankingError.

#include "platform/banking/BankDirectory.h"

#include <QString>

#include <memory>

namespace platform::banking {

class BlzInfo {
 public:
  virtual ~BlzInfo() = default;
  // The record for a bank code; all values empty for an unknown code.
  virtual QString GetBankInfo(const QString& bankCode) = 0;
  // The first record, in the directory's order, that the query selects.
  virtual QString QueryBankInfo(const QString& xpath) = 0;
  // The text of a value path in a record.
  virtual QString EvaluateXPath(const QString& xml, const QString& xpath) = 0;
  // The BIC for an IBAN or a bank code; "" when none is known. `good` tells
  // whether one was found.
  virtual QString FindBIC(const QString& ibanOrBankCode, bool& good) = 0;
};

// The directory of the installed package, or the one given.
std::shared_ptr<BlzInfo> CreateBlzInfo(std::shared_ptr<const BankDirectory> directory = BankDirectory::Installed());

}  // namespace platform::banking

#pragma once
// A DTAUS file as the bank takes it: loading reads the file and checks its
// records (see checkDtausRecords); a bad file raises EBankingError naming the
// byte offset of the fault and leaves the object as it was.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

namespace platform::banking {

class BACDTAUSFile {
 public:
  virtual ~BACDTAUSFile() = default;
  virtual void Load(const QString& fileName) = 0;
  // "GK" (credits) or "LK" (debits): the kind of the first A record.
  virtual QString Kind() const = 0;
  // The kinds of all logical files, in order.
  virtual QStringList Kinds() const = 0;
  // True when a second logical file (A ... E) follows the first.
  virtual bool HasSecondLogicalFile() const = 0;
  // The file's bytes as loaded.
  virtual QByteArray Data() const = 0;
};

std::shared_ptr<BACDTAUSFile> CreateBACDTAUSFile();

}  // namespace platform::banking

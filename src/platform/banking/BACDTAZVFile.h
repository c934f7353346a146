#pragma once
// A DTAZV file as the bank takes it: loading reads the file and checks its
// records (see checkDtazvRecords); a bad file raises EBankingError naming the
// byte offset of the fault and leaves the object as it was.

#include <QByteArray>
#include <QString>

#include <memory>

namespace platform::banking {

class BACDTAZVFile {
 public:
  virtual ~BACDTAZVFile() = default;
  virtual void Load(const QString& fileName) = 0;
  // The file's bytes as loaded.
  virtual QByteArray Data() const = 0;
};

std::shared_ptr<BACDTAZVFile> CreateBACDTAZVFile();

}  // namespace platform::banking

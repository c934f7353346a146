/*
 * Loads DTAUS and DTAZV payment files behind their abstract interfaces, which the two factories at
 * the end hand out as shared pointers. Load reads the whole file, passes the bytes to the format's
 * record check and keeps them unchanged for Data(). Until the first Load, Data() is empty.
 */
#include "platform/banking/BACDTAUSFile.h"
#include "platform/banking/BACDTAZVFile.h"
#include "platform/banking/BankingError.h"
#include "platform/banking/PaymentFileRecords.h"

#include <QFile>

namespace platform::banking {

namespace {

QByteArray readPaymentFile(const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) {
    throw EBankingError(QStringLiteral("Die Datei \"%1\" kann nicht gelesen werden: %2").arg(fileName, file.errorString()));
  }
  return file.readAll();
}

class DtausFile final : public BACDTAUSFile {
 public:
  void Load(const QString& fileName) override {
    // Read into a local first: if reading or checking throws, the bytes and layout of the file
    // loaded before stay in place.
    QByteArray data = readPaymentFile(fileName);
    layout_ = checkDtausRecords(data, fileName);
    data_ = std::move(data);
  }
  QString Kind() const override { return layout_.kind; }
  QStringList Kinds() const override { return layout_.kinds; }
  bool HasSecondLogicalFile() const override { return layout_.logicalFiles > 1; }
  QByteArray Data() const override { return data_; }

 private:
  QByteArray data_;
  DtausLayout layout_;
};

class DtazvFile final : public BACDTAZVFile {
 public:
  void Load(const QString& fileName) override {
    QByteArray data = readPaymentFile(fileName);
    // Called for its check alone; unlike DTAUS, no layout is kept.
    checkDtazvRecords(data, fileName);
    data_ = std::move(data);
  }
  QByteArray Data() const override { return data_; }

 private:
  QByteArray data_;
};

}  // namespace

std::shared_ptr<BACDTAUSFile> CreateBACDTAUSFile() { return std::make_shared<DtausFile>(); }
std::shared_ptr<BACDTAZVFile> CreateBACDTAZVFile() { return std::make_shared<DtazvFile>(); }

}  // namespace platform::banking

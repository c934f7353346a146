#pragma once
// A sender account: the ordering party of every payment order, its bank data,
// the fields the DTAUS and DTAZV writers need, and its binding to a contact
// and an account of the banking components.

#include "core/banking/HBCIBanking.h"
#include "core/data/BaseData.h"
#include "core/data/TransactionType.h"

#include <QString>

#include <functional>
#include <memory>

inline const QString kTextAccount = QStringLiteral("Account");
inline const QString kTextNotOnline = QStringLiteral("Not Online");
inline const QString kTextPinTan = QStringLiteral("PIN/TAN");
inline const QString kTextRdhOrChip = QStringLiteral("RDH or Chip");

inline const QString kTextClientNameEmpty = QStringLiteral("The name of the instructing party may not be empty");
inline const QString kTextClientAddressEmpty =
    QStringLiteral("The address of the instructing party may not be empty");
inline const QString kTextClientAccountNoEmpty =
    QStringLiteral("The account number of the instructing party must be set");
inline const QString kTextClientBankNoEmpty = QStringLiteral("The bank number of the instructing party must be set");
inline const QString kTextClientIbanEmpty = QStringLiteral("The IBAN of the instructing party is not set");
inline const QString kTextClientIbanInvalid =
    QStringLiteral("The IBAN of the instructing party could not be correctly validated");
inline const QString kTextClientBicEmpty = QStringLiteral("The BIC of the instructing party is required");
inline const QString kTextClientBicInvalid =
    QStringLiteral("The BIC of the instructing party could not be correctly validated");

class TVantoDataSet;

class TAccountData : public TBaseData {
 public:
  TAccountData();
  ~TAccountData() override;

  void Clear() override;
  void LoadFromDataSet(TVantoDataSet& pDataSet) override;
  void GetFieldAssignments(QStringList& pList) override;
  QString GetDebugData() override;
  // The account's orders, open and processed, go with it.
  void Delete() override;

  // This account's row, open; for the order list print-out.
  std::unique_ptr<TVantoDataSet> GetDataSet();

  const QString& ClientName1() const { return clientName1_; }
  void SetClientName1(const QString& value) { clientName1_ = value; }
  const QString& ClientName2() const { return clientName2_; }
  void SetClientName2(const QString& value) { clientName2_ = value; }
  const QString& Address1() const { return address1_; }
  void SetAddress1(const QString& value) { address1_ = value; }
  const QString& Address2() const { return address2_; }
  void SetAddress2(const QString& value) { address2_ = value; }
  const QString& AccountNo() const { return accountNo_; }
  // The online-banking account found for the old number is dropped.
  void SetAccountNo(const QString& value);
  const QString& BankNo() const { return bankNo_; }
  void SetBankNo(const QString& value);
  const QString& StoredBankName() const { return bankName_; }
  void SetBankName(const QString& value) { bankName_ = value; }
  const QString& StoredIBAN() const { return iban_; }
  void SetIBAN(const QString& value) { iban_ = value; }
  const QString& StoredBIC() const { return bic_; }
  void SetBIC(const QString& value) { bic_ = value; }
  const QString& OnlineID() const { return onlineId_; }
  // A new value is written to the banking contact and committed at once.
  void SetOnlineID(const QString& value);
  // Only the value saved with the account: the banking contact is neither
  // looked up nor written (for a caller that writes it later itself).
  void SetStoredOnlineID(const QString& value) {
    onlineId_ = value;
    ResetHBCIInfo();
  }
  const QString& OnlineUserID() const { return onlineUserId_; }
  void SetOnlineUserID(const QString& value);
  int OnlineType() const { return onlineType_; }
  void SetOnlineType(int value) { onlineType_ = value; }
  // PIN/TAN or RDH/chip: only such accounts have a banking contact.
  bool IsOnline() const { return onlineType_ == 1 || onlineType_ == 2; }
  const QString& Currency() const { return currency_; }
  void SetCurrency(const QString& value) { currency_ = value; }
  bool AllowCurrencyChange() const { return allowCurrencyChange_; }
  void SetAllowCurrencyChange(bool value) { allowCurrencyChange_ = value; }
  int CompanyID() const { return companyId_; }
  void SetCompanyID(int value) { companyId_ = value; }
  int StateID() const { return stateId_; }
  void SetStateID(int value) { stateId_ = value; }
  bool CentralBank() const { return centralBank_; }
  void SetCentralBank(bool value) { centralBank_ = value; }

  // Stored values, else what the bank directory knows for the bank code.
  QString GetBankName();
  QString GetBIC();
  // Stored, else the German IBAN of an 8-character bank code and a
  // 10-character account number, else empty.
  QString GetIBAN() const;

  THBCIBlzBankInfo& BankingInfo();
  // Found by bank code, online ID, name or account number, else created; may hold no contact.
  THBCICustomerAdaptor& GetHBCIContact();
  // Found in the contact, else created; raises what the banking components raise.
  THBCIBanking::AccountPtr GetHBCIAccount();
  void ResetHBCIInfo();

  // The problems for writing orders of that kind, one per line; "" when usable.
  QString ValidateForTransaction(TTransactionType kind);

 private:
  void freeBankingInfo() { bankingInfo_.reset(); }

  QString clientName1_;
  QString clientName2_;
  QString address1_;
  QString address2_;
  QString accountNo_;
  QString bankNo_;
  QString bankName_;
  QString iban_;
  QString bic_;
  QString onlineId_;
  QString onlineUserId_;
  int onlineType_ = 0;
  QString currency_;
  bool allowCurrencyChange_ = false;
  int companyId_ = 0;
  int stateId_ = 0;
  bool centralBank_ = false;

  std::unique_ptr<THBCIBlzBankInfo> bankingInfo_;
  std::unique_ptr<THBCICustomerAdaptor> contact_;
  THBCIBanking::AccountPtr account_;
};

// 1 "PIN/TAN", 2 "RDH or Chip", anything else "Not Online".
QString OnlineTypeToText(int type);
// The texts of 0, 1 and 2, one per line.
QString OnlineTypeTexts();

// Where the current account learns the ID of the account used last (the
// program's settings); unset, it starts without a row.
void SetLastAccountSource(std::function<int()> source);
// The account the windows share: loaded on first use with the last account's
// ID, which opens the program database.
TAccountData& CurrentAccount();
void FreeCurrentAccount();

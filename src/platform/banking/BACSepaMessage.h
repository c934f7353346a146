#pragma once
// A SEPA credit-transfer message (urn:sepade:xsd:pain.001.001.02): one
// payment block with the ordering account as debtor and any number of credit
// transfers. A new message takes its message ID, creation time and execution
// date (today) from the clock when it is created. A loaded message keeps its
// bytes: saving it writes them unchanged, and it cannot be changed.
//
// Amounts cross this interface as int64 ten-thousandths of the currency unit.
//
// The order segment that sends the message to the bank is attached to it: the
// segment's element "SEPApainMessage1" holds the message's bytes as they are
// when the segment is attached, when a file is loaded and whenever
// OrderSegment() gives the segment back. The control sum ("Summenfeld1" / "Wert1"), its
// currency ("Summenfeld1" / "Waehrung1") and the schema name
// ("SEPADescriptor1") are the sender's to set on the segment given back.

#include "platform/banking/BACSegment.h"

#include <QString>

#include <memory>

namespace platform::banking {

class BACAccount;

struct SepaAccount {
  QString holderName;
  QString iban;
  QString bic;

  // The first holder name, IBAN and BIC of the account.
  static SepaAccount From(const BACAccount& account);
};

struct SepaCreditTransfer {
  SepaAccount creditor;
  qint64 amount = 0;  // ten-thousandths
  QString currency;
  QString remittanceText;  // written only when not blank
};

class BACSepaMessage {
 public:
  virtual ~BACSepaMessage() = default;

  // Replaces the message by the file's content; EBankingError when the file
  // cannot be read or holds no pain.001.001.02 message.
  virtual void Load(const QString& fileName) = 0;
  // Writes the message through the atomic-write helper; EBankingError on failure.
  virtual void Save(const QString& fileName) const = 0;
  // As Save, but never replaces a file: EBankingError when one exists, also
  // when it appeared while the message was being written.
  virtual void SaveNew(const QString& fileName) const = 0;

  virtual SepaAccount DebtorAccount() const = 0;
  virtual void SetDebtorAccount(const SepaAccount& account) = 0;
  void SetDebtorAccount(const BACAccount& account) { SetDebtorAccount(SepaAccount::From(account)); }

  // Attaches the order segment (replacing one attached before) and writes the
  // message into it.
  virtual void AttachSegment(const std::shared_ptr<BACSegment>& segment) = 0;
  // The attached segment, with the message as it stands; empty before one
  // was attached.
  virtual std::shared_ptr<BACSegment> OrderSegment() const = 0;

  virtual void AddCreditTransfer(const SepaCreditTransfer& transfer) = 0;
  virtual int CreditTransferCount() const = 0;

  // See evaluateSepaPath: "/pain.001.001.02/GrpHdr/CtrlSum".
  virtual QString XPathValue(const QString& path) const = 0;

  // One German line per broken rule, joined by CR LF; "" when the message is valid.
  virtual QString VerificationText() const = 0;
};

std::shared_ptr<BACSepaMessage> CreateBACSepaMessage();

}  // namespace platform::banking

#pragma once
// A SEPA credit-transfer message (ISO 20022 pain.001.001.09 as German banks
// take it): the ordering account as debtor and any number of credit
// transfers, one payment block per execution date. A new message takes its
// message ID, creation time and earliest execution date (today) from the
// clock when it is created. A loaded message (pain.001.001.09, or the older
// sepade pain.001.001.02 this program wrote before) keeps its bytes: saving
// it writes them unchanged, and it cannot be changed.
//
// Amounts cross this interface as int64 ten-thousandths of the currency unit.
//
// The order segment that sends the message to the bank is attached to it: the
// segment's element "SEPApainMessage1" holds the message's bytes as they are
// when the segment is attached, when a file is loaded and whenever
// OrderSegment() gives the segment back. The control sum ("Summenfeld1" / "Wert1"), its
// currency ("Summenfeld1" / "Waehrung1") and the schema name
// ("SEPADescriptor1") are the sender's to set on the segment given back.

#include "platform/AtomicFile.h"
#include "platform/banking/BACSegment.h"

#include <QDate>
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
  SepaAccount creditor;  // the agent is written only when there is a BIC
  qint64 amount = 0;  // ten-thousandths
  QString currency;
  QString remittanceText;  // written only when not blank
  // The day the bank is to execute the payment; an invalid day or one before
  // the message's creation day means that day.
  QDate executionDate;
};

// The formats a message can have. Paths name elements below Document.
struct SepaFormat {
  QString namespaceUri;
  QString messageElement;  // the child of Document
  QString descriptor;      // what the order segment's "SEPADescriptor1" names
  QString bicElement;      // below FinInstnId

  QString ControlSumPath() const { return QStringLiteral("/") + messageElement + QStringLiteral("/GrpHdr/CtrlSum"); }
  bool operator==(const SepaFormat& other) const { return namespaceUri == other.namespaceUri; }

  // The format every new message is written in.
  static const SepaFormat& Pain00100109();
  // The German format of the years before; loaded only.
  static const SepaFormat& SepadePain00100102();
};

class BACSepaMessage {
 public:
  virtual ~BACSepaMessage() = default;

  // Replaces the message by the file's content; EBankingError when the file
  // cannot be read or holds no message of either format.
  virtual void Load(const QString& fileName) = 0;
  // Writes the message through the atomic-write helper; EBankingError on failure.
  virtual void Save(const QString& fileName) const = 0;
  // As Save, but never replaces a file: EBankingError when one exists, also
  // when it appeared while the message was being written.
  virtual void SaveNew(const QString& fileName) const = 0;
  // As Save, with the atomic-write helper's options (never replacing a
  // file, a step just before the rename).
  virtual void Save(const QString& fileName, const AtomicFile::Options& options) const = 0;

  // Pain00100109 for a new message; a loaded one has the file's.
  virtual const SepaFormat& Format() const = 0;

  virtual SepaAccount DebtorAccount() const = 0;
  virtual void SetDebtorAccount(const SepaAccount& account) = 0;
  void SetDebtorAccount(const BACAccount& account) { SetDebtorAccount(SepaAccount::From(account)); }

  // Attaches the order segment (replacing one attached before) and writes the
  // message into it.
  virtual void AttachSegment(const std::shared_ptr<BACSegment>& segment) = 0;
  // The attached segment, with the message as it stands; empty before one
  // was attached.
  virtual std::shared_ptr<BACSegment> OrderSegment() const = 0;

  // Room for `count` transfers in all, made at once for a message about to
  // take many; changes nothing else.
  virtual void ReserveCreditTransfers(int count) = 0;
  virtual void AddCreditTransfer(const SepaCreditTransfer& transfer) = 0;
  virtual void AddCreditTransfer(SepaCreditTransfer&& transfer) = 0;
  virtual int CreditTransferCount() const = 0;

  // See evaluateSepaPath: "/CstmrCdtTrfInitn/GrpHdr/CtrlSum"; for either
  // format Format().ControlSumPath().
  virtual QString XPathValue(const QString& path) const = 0;

  // One German line per broken rule, joined by CR LF; "" when the message is valid.
  virtual QString VerificationText() const = 0;
};

std::shared_ptr<BACSepaMessage> CreateBACSepaMessage();

}  // namespace platform::banking

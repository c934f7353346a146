#pragma once
// The seam where a contact meets its bank. Synchronising a contact fetches
// the bank's parameters and the accounts the user may use; a session carries
// one dialog (begin, orders, end). A real transport plugs in here; everything
// above the dialog object stays as it is.

#include "platform/banking/ContactRecord.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace platform::banking {

class BACContact;

struct BankSynchronisation {
  QList<BankParameter> bankParameters;
  QList<AccountRecord> accounts;
};

// What the bank sent back for one order: its segments in the order they
// came, and the extra segments the line sent along with the order (numbered
// after it), which the answer may refer to.
struct BankAnswer {
  QList<BACSegment> sentWithOrder;
  QList<BACSegment> segments;
};

// One dialog's line to the bank. Each call raises EBankingError when the
// line fails.
class BankSession {
 public:
  virtual ~BankSession() = default;
  // The bank's reason for refusing the dialog; "" when it was begun.
  virtual QString Begin(int syncMode, const QString& customerId, int flags, const QString& pin) = 0;
  // Nothing when the bank did not answer.
  virtual std::optional<BankAnswer> Execute(const BACSegment& order, const QString& pin) = 0;
  virtual void End() = 0;
};

class BankConnection {
 public:
  virtual ~BankConnection() = default;
  // Why no bank at all can be reached from this program; "" when a transport
  // is installed. Every online action asks this first, before it asks for a
  // PIN or looks at the bank's parameters.
  virtual QString UnavailableReason() const { return {}; }
  // Raises EBankingError with the reason when the bank cannot be asked.
  virtual BankSynchronisation Synchronise(const BACContact& contact) = 0;
  // Why no dialog with the contact's bank can be had at all; "" when one can.
  // Asked before the user is asked for a PIN.
  virtual QString DialogUnavailableReason(const BACContact& contact) const = 0;
  // Raises EBankingError when the line cannot be opened.
  virtual std::unique_ptr<BankSession> OpenSession(const BACContact& contact) = 0;
};

// No bank server is reachable from here: every synchronisation fails and no
// dialog can be opened, all with the one reason.
class NoBankConnection final : public BankConnection {
 public:
  static const QString kNoDialogReason;

  QString UnavailableReason() const override;
  BankSynchronisation Synchronise(const BACContact& contact) override;
  QString DialogUnavailableReason(const BACContact& contact) const override;
  std::unique_ptr<BankSession> OpenSession(const BACContact& contact) override;
};

}  // namespace platform::banking

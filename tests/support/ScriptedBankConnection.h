#pragma once
// A bank for tests. Synchronising answers with the parameters and accounts it
// was given, or fails with the reason it was given. A dialog answers each
// order segment by its code as scripted: with segments, an exception, or no
// answer at all; opening, beginning and ending can be made to fail. It
// records what it received: the contacts that synchronised, the order
// segments with their elements, the begin arguments, the end calls and
// whether a PIN came (never the PIN itself).

#include "platform/banking/BankConnection.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace testsupport {

// One return value of a return segment: code, text and parameter.
struct ReturnValue {
  QString code;
  QString text;
  QString parameter;
};

// A return segment ("HIRMG" or "HIRMS") answering the segment numbered `reference`.
platform::banking::BACSegment returnSegment(const QString& code, int reference, const QList<ReturnValue>& values);
// A balance segment answering the segment numbered `reference`.
platform::banking::BACSegment balanceSegment(int reference, const QString& debitCredit, const QString& value);

class ScriptedBankConnection final : public platform::banking::BankConnection {
 public:
  struct Answer {
    QList<platform::banking::BACSegment> segments;
    // Extra segments the line sends along with the order, numbered after it.
    QList<platform::banking::BACSegment> sentWithOrder;
    // When set, executing raises it.
    QString raise;
  };
  struct BeginCall {
    int syncMode = 0;
    QString customerId;
    int flags = 0;
    bool operator==(const BeginCall&) const = default;
  };

  // Synchronisation.
  platform::banking::BankSynchronisation answer;
  // When set, every synchronisation fails with it.
  QString failure;
  // "bank code/user ID" of every contact that asked, in order.
  QStringList asked;

  // Dialogs. An order code without an answer gets none.
  QMap<QString, Answer> answers;
  QString unavailable;  // the reason no dialog can be had
  QString raiseAtOpen;
  QString raiseAtBegin;
  QString refuseBegin;
  QString raiseAtEnd;

  QList<platform::banking::BACSegment> received;
  QList<BeginCall> begins;
  int endCalls = 0;
  QList<bool> pinGiven;  // per begin: whether a PIN came

  platform::banking::BankSynchronisation Synchronise(const platform::banking::BACContact& contact) override;
  QString DialogUnavailableReason(const platform::banking::BACContact& contact) const override;
  std::unique_ptr<platform::banking::BankSession> OpenSession(const platform::banking::BACContact& contact) override;
};

}  // namespace testsupport

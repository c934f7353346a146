#pragma once
// A bank for tests: answers each synchronisation with the parameters and
// accounts it was given, or fails with the reason it was given, and records
// which contacts asked.

#include "platform/banking/BankConnection.h"

#include <QString>
#include <QStringList>

namespace testsupport {

class ScriptedBankConnection final : public platform::banking::BankConnection {
 public:
  platform::banking::BankSynchronisation answer;
  // When set, every synchronisation fails with it.
  QString failure;
  // "bank code/user ID" of every contact that asked, in order.
  QStringList asked;

  platform::banking::BankSynchronisation Synchronise(const platform::banking::BACContact& contact) override;
};

}  // namespace testsupport

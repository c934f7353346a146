/*
 * Answers bank calls from public fields that a test fills in beforehand and logs what arrives in
 * other fields of the same object. A session holds nothing but a reference to its connection, so
 * answers changed between two orders take effect at once and the logs run on from one session to
 * the next. Scripted failures are thrown as EBankingError after the call has been logged, except
 * at opening, which logs nothing.
 */
#include "support/ScriptedBankConnection.h"

#include "platform/banking/BACContact.h"
#include "platform/banking/BankingError.h"

namespace testsupport {

using platform::banking::BACSegment;
using platform::banking::BankAnswer;
using platform::banking::EBankingError;

// Elements are numbered from 1 in list order, so two values become Rueckmeldung1 and
// Rueckmeldung2; an empty list gives a segment without elements.
BACSegment returnSegment(const QString& code, int reference, const QList<ReturnValue>& values) {
  BACSegment segment(code, 2, 0, reference);
  int index = 0;
  for (const ReturnValue& value : values) {
    segment.AppendElement({QStringLiteral("Rueckmeldung%1").arg(++index),
                           {},
                           {{QStringLiteral("Rueckmeldungscode"), value.code},
                            {QStringLiteral("Bezugsdatenelement"), QString()},
                            {QStringLiteral("Rueckmeldungstext"), value.text},
                            {QStringLiteral("Rueckmeldungsparameter"), value.parameter}}});
  }
  return segment;
}

BACSegment balanceSegment(int reference, const QString& debitCredit, const QString& value) {
  BACSegment segment(QStringLiteral("HISAL"), 5, 0, reference);
  segment.SetElement(QStringLiteral("SaldoGebucht1"), QStringLiteral("SollHabenKennzeichen1"), debitCredit);
  segment.SetElement(QStringLiteral("SaldoGebucht1"), QStringLiteral("Wert1"), value);
  segment.SetElement(QStringLiteral("SaldoGebucht1"), QStringLiteral("Waehrung1"), QStringLiteral("EUR"));
  return segment;
}

namespace {

// Must not outlive the connection that opened it, since it reads and writes that object's fields.
class ScriptedSession final : public platform::banking::BankSession {
 public:
  explicit ScriptedSession(ScriptedBankConnection& bank) : bank_(bank) {}

  QString Begin(int syncMode, const QString& customerId, int flags, const QString& pin) override {
    bank_.begins.append({syncMode, customerId, flags});
    bank_.pinGiven.append(!pin.isEmpty());
    // The exception goes before the refusal when both are scripted.
    if (!bank_.raiseAtBegin.isEmpty()) throw EBankingError(bank_.raiseAtBegin);
    return bank_.refuseBegin;
  }

  std::optional<BankAnswer> Execute(const BACSegment& order, const QString&) override {
    bank_.received.append(order);
    const auto found = bank_.answers.constFind(order.Code());
    if (found == bank_.answers.cend()) return std::nullopt;
    if (!found->raise.isEmpty()) throw EBankingError(found->raise);
    // A copy, so the numbering below leaves the scripted answer unchanged for the next order with
    // this code. An order numbered 3 with two extra segments gives them 4 and 5.
    BankAnswer answer{found->sentWithOrder, found->segments};
    int number = order.Number();
    for (BACSegment& extra : answer.sentWithOrder) extra.SetNumber(++number);
    return answer;
  }

  void End() override {
    ++bank_.endCalls;
    if (!bank_.raiseAtEnd.isEmpty()) throw EBankingError(bank_.raiseAtEnd);
  }

 private:
  ScriptedBankConnection& bank_;
};

}  // namespace

platform::banking::BankSynchronisation ScriptedBankConnection::Synchronise(const platform::banking::BACContact& contact) {
  asked.append(contact.BankCode() + QLatin1Char('/') + contact.UserID());
  if (!failure.isEmpty()) throw EBankingError(failure);
  return answer;
}

QString ScriptedBankConnection::DialogUnavailableReason(const platform::banking::BACContact&) const {
  return unavailable;
}

std::unique_ptr<platform::banking::BankSession> ScriptedBankConnection::OpenSession(
    const platform::banking::BACContact&) {
  if (!raiseAtOpen.isEmpty()) throw EBankingError(raiseAtOpen);
  return std::make_unique<ScriptedSession>(*this);
}

}  // namespace testsupport

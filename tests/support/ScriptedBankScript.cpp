/*
 * Builds a bank connection from a JSON file, so that a program running on its own can be given
 * scripted answers. LoadScriptedBank reads the file once, fills a ScriptedBankConnection with
 * parameters, accounts and answers by order code, and puts it inside a ScriptedBankFromFile. That
 * wrapper passes synchronisation straight on but wraps each session it opens. The outer session
 * can hold the dialog, checks the PIN and writes orders down before it hands over to the inner
 * one.
 */
#include "support/ScriptedBankScript.h"

#include "platform/banking/BACDialog.h"
#include "support/ScriptedBankConnection.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <stdexcept>

#include <unistd.h>

namespace testsupport {
namespace {

using platform::banking::BACSegment;
using platform::banking::BankAnswer;

// Each entry is an array of code, text and parameter. Parts left out become empty strings, so
// ["0020", "Ausgeführt"] has an empty parameter, and a missing list gives no values at all.
QList<ReturnValue> returnValues(const QJsonValue& list) {
  QList<ReturnValue> values;
  for (const QJsonValue& entry : list.toArray()) {
    const QJsonArray parts = entry.toArray();
    values.append({parts.at(0).toString(), parts.at(1).toString(), parts.at(2).toString()});
  }
  return values;
}

// Tells the test on standard error that the dialog is about to begin, then
// waits until the test closes the program's standard input.
void holdUntilStandardInputEnds() {
  // Written with the system call, so the line reaches the test at once and does not wait in a
  // stdio buffer.
  static const char kHolding[] = "The scripted bank holds the dialog until its standard input ends.\n";
  (void)!::write(STDERR_FILENO, kHolding, sizeof kHolding - 1);
  char buffer[256];
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    // Bytes that arrive are thrown away and an interrupted read is repeated. Any other error ends
    // the wait like end of input does, otherwise an unreadable input would loop forever.
    if (n == 0 || (n < 0 && errno != EINTR)) return;
  }
}

// The scripted bank, refusing a dialog begun with another PIN and writing
// down every order it receives.
class ScriptedSessionFromFile final : public platform::banking::BankSession {
 public:
  ScriptedSessionFromFile(std::unique_ptr<platform::banking::BankSession> inner, QString pin, QString refusal,
                          QString record, bool holdAtBegin)
      : inner_(std::move(inner)),
        pin_(std::move(pin)),
        refusal_(std::move(refusal)),
        record_(std::move(record)),
        holdAtBegin_(holdAtBegin) {}

  QString Begin(int syncMode, const QString& customerId, int flags, const QString& pin) override {
    // The hold comes before the PIN check, so a dialog with a wrong PIN is held as well.
    if (holdAtBegin_) holdUntilStandardInputEnds();
    // A refused begin does not reach the inner session and so is missing from its log. A script
    // without a PIN lets only an empty one through.
    if (pin != pin_) return refusal_;
    return inner_->Begin(syncMode, customerId, flags, pin);
  }

  std::optional<BankAnswer> Execute(const BACSegment& order, const QString& pin) override {
    // The order is written before the inner session answers, so one that raises or gets no answer
    // is recorded too. The file is opened and closed for each order, which keeps the line even if
    // the program is killed right after. Appending also keeps lines from earlier runs, and a file
    // that cannot be opened does not stop the order.
    if (!record_.isEmpty()) {
      QFile file(record_);
      if (file.open(QIODevice::Append)) file.write((order.ToText() + QLatin1Char('\n')).toUtf8());
    }
    return inner_->Execute(order, pin);
  }

  void End() override { inner_->End(); }

 private:
  std::unique_ptr<platform::banking::BankSession> inner_;
  QString pin_;
  QString refusal_;
  QString record_;
  bool holdAtBegin_;
};

class ScriptedBankFromFile final : public platform::banking::BankConnection {
 public:
  // Inner sessions refer to this object without owning it, so the connection has to live as long
  // as its sessions.
  std::shared_ptr<ScriptedBankConnection> bank = std::make_shared<ScriptedBankConnection>();
  QString pin;
  QString refusal;
  QString record;
  bool holdAtBegin = false;

  platform::banking::BankSynchronisation Synchronise(const platform::banking::BACContact& contact) override {
    return bank->Synchronise(contact);
  }
  QString DialogUnavailableReason(const platform::banking::BACContact& contact) const override {
    return bank->DialogUnavailableReason(contact);
  }
  std::unique_ptr<platform::banking::BankSession> OpenSession(
      const platform::banking::BACContact& contact) override {
    // The session gets copies of the PIN and the other settings, so later changes to these fields
    // reach only sessions opened afterwards.
    return std::make_unique<ScriptedSessionFromFile>(bank->OpenSession(contact), pin, refusal, record,
                                                     holdAtBegin);
  }
};

}  // namespace

std::shared_ptr<platform::banking::BankConnection> LoadScriptedBank(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw std::runtime_error("The bank script cannot be read: " + path.toStdString());
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
  // Covers text that does not parse as well as valid JSON of another kind, such as an array.
  if (!document.isObject())
    throw std::runtime_error("The bank script is no JSON object: " + error.errorString().toStdString());
  const QJsonObject script = document.object();

  auto connection = std::make_shared<ScriptedBankFromFile>();
  connection->pin = script.value(QStringLiteral("pin")).toString();
  connection->refusal = script.value(QStringLiteral("pinRefusal")).toString(QStringLiteral("9931 PIN falsch."));
  connection->record = script.value(QStringLiteral("record")).toString();
  connection->holdAtBegin = script.value(QStringLiteral("holdAtBegin")).toBool();
  ScriptedBankConnection& bank = *connection->bank;
  for (const QJsonValue& entry : script.value(QStringLiteral("bankParameters")).toArray()) {
    const QJsonObject parameter = entry.toObject();
    // The version goes into both the parameter entry and its segment, and is 1 when the script
    // gives none.
    const int version = parameter.value(QStringLiteral("version")).toInt(1);
    const QString code = parameter.value(QStringLiteral("code")).toString();
    bank.answer.bankParameters.append({version, BACSegment(code, version)});
  }
  for (const QJsonValue& entry : script.value(QStringLiteral("accounts")).toArray()) {
    const QJsonObject values = entry.toObject();
    const auto text = [&](const char* name) { return values.value(QLatin1String(name)).toString(); };
    platform::banking::AccountRecord account;
    account.accountNumber = text("accountNumber");
    account.subAccountFeature = text("subAccountFeature");
    // Asks whether the key is there, not whether its text is empty: a script can set an empty
    // country code on purpose, and only a missing key gives the default. The currency works the
    // same way.
    account.countryCode = values.contains(QLatin1String("countryCode")) ? text("countryCode") : QStringLiteral("280");
    account.bankCode = text("bankCode");
    account.currency = values.contains(QLatin1String("currency")) ? text("currency") : QStringLiteral("EUR");
    account.holderName = text("holderName");
    account.accountType = text("accountType");
    account.iban = text("iban");
    account.bic = text("bic");
    // Derived, not read from the script: an account with an IBAN but no BIC counts as not
    // available.
    account.ibanBicAvailable = !account.iban.isEmpty() && !account.bic.isEmpty();
    bank.answer.accounts.append(account);
  }
  // Answers are built before any order arrives, so the return and balance segments refer to the
  // fixed number that BACDialog gives an order.
  const int order = platform::banking::BACDialog::kOrderSegmentNumber;
  const QJsonObject answers = script.value(QStringLiteral("answers")).toObject();
  for (auto it = answers.begin(); it != answers.end(); ++it) {
    const QJsonObject values = it.value().toObject();
    ScriptedBankConnection::Answer answer;
    answer.raise = values.value(QStringLiteral("raise")).toString();
    QList<ReturnValue> message = returnValues(values.value(QStringLiteral("messageReturns")));
    if (message.isEmpty()) message = {{QStringLiteral("0010"), QStringLiteral("Nachricht entgegengenommen."), {}}};
    // Reference 0 because these returns concern the whole message, while the HIRMS below refers to
    // the order. The HIRMS is added even without any returns, and then has no elements.
    answer.segments.append(returnSegment(QStringLiteral("HIRMG"), 0, message));
    answer.segments.append(
        returnSegment(QStringLiteral("HIRMS"), order, returnValues(values.value(QStringLiteral("returns")))));
    const QJsonObject balance = values.value(QStringLiteral("balance")).toObject();
    // A missing balance and an empty object both leave the balance segment out.
    if (!balance.isEmpty())
      answer.segments.append(balanceSegment(order, balance.value(QStringLiteral("debitCredit")).toString(),
                                            balance.value(QStringLiteral("value")).toString()));
    bank.answers.insert(it.key(), answer);
  }
  return connection;
}

}  // namespace testsupport

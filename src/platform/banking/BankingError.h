#pragma once
// The failure of a banking component's operation, with its German message.
// The platform layer stands below the program's exception classes; core
// passes the message on.

#include <QString>

#include <stdexcept>

namespace platform::banking {

class EBankingError : public std::runtime_error {
 public:
  explicit EBankingError(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}
  const QString& Message() const { return message_; }

 private:
  QString message_;
};

}  // namespace platform::banking

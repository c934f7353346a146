#pragma once
// Asks the user for a contact's PIN when a dialog with the bank is opened
// without one.

#include "platform/banking/DialogRunner.h"

#include <QString>

#include <optional>

namespace platform::banking {

class BACContact;

class PinPrompter {
 public:
  virtual ~PinPrompter() = default;
  // Nothing when the user cancelled.
  virtual std::optional<QString> AskPin(const BACContact& contact) = 0;
};

// Asks with the PIN dialog, run modally through the runner.
class PinDialogPrompter final : public PinPrompter {
 public:
  explicit PinDialogPrompter(DialogRunner runner = {}) : runner_(std::move(runner)) {}
  std::optional<QString> AskPin(const BACContact& contact) override;

 private:
  DialogRunner runner_;
};

// Never has a PIN: where nobody can answer (no display), a dialog that needs
// one is not begun.
class CancellingPinPrompter final : public PinPrompter {
 public:
  std::optional<QString> AskPin(const BACContact&) override { return std::nullopt; }
};

}  // namespace platform::banking

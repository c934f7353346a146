#pragma once
// Answers the PIN question with the PIN it was given, or cancels when it has
// none; counts how often it was asked.

#include "platform/banking/PinPrompter.h"

namespace testsupport {

class ScriptedPinPrompter final : public platform::banking::PinPrompter {
 public:
  explicit ScriptedPinPrompter(std::optional<QString> pin = std::nullopt) : pin(std::move(pin)) {}
  std::optional<QString> AskPin(const platform::banking::BACContact&) override {
    ++asked;
    return pin;
  }

  std::optional<QString> pin;
  int asked = 0;
};

}  // namespace testsupport

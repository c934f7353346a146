/*
 * Runs the PIN dialog through the runner and returns nothing unless the user accepted it.
 */
#include "platform/banking/PinPrompter.h"

#include "platform/banking/PinDialog.h"

namespace platform::banking {

std::optional<QString> PinDialogPrompter::AskPin(const BACContact& contact) {
  PinDialog dialog(contact);
  if (runDialog(runner_, dialog) != QDialog::Accepted) return std::nullopt;
  return dialog.TakePin();
}

}  // namespace platform::banking

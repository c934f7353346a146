#pragma once
// Asks the user for the PIN of a contact: shows the contact, its bank and
// user ID, and takes the PIN hidden. The contact's "MinPinLength",
// "MaxPinLength" and "PinOnlyNumeric" ("1") limit what OK accepts. The field
// is emptied whenever the dialog closes; an accepted PIN is taken out once.

#include "platform/banking/BACContact.h"

#include <QDialog>

#include <memory>

namespace Ui {
class PinDialog;
}

namespace platform::banking {

class PinDialog final : public QDialog {
  Q_OBJECT

 public:
  explicit PinDialog(const BACContact& contact, QWidget* parent = nullptr);
  ~PinDialog() override;

  void done(int result) override;
  // The accepted PIN; empty afterwards.
  QString TakePin();

 private:
  void updateOk();

  std::unique_ptr<Ui::PinDialog> ui_;
  int minLength_ = 0;
  QString pin_;
};

}  // namespace platform::banking

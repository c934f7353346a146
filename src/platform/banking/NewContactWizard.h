#pragma once
// The new-contact wizard of the banking components: the bank by its code
// (the bank directory shows its name, BIC and PIN/TAN address as the code is
// typed), the security procedure (PIN/TAN only), then user ID, customer ID
// and the contact's name. Finish commits the new contact to the store; the
// PIN is never asked here.

#include "platform/banking/BACContact.h"
#include "platform/banking/BlzInfo.h"
#include "platform/banking/ContactStore.h"

#include <QWizard>

#include <memory>

namespace Ui {
class NewContactWizard;
}

namespace platform::banking {

class NewContactWizard final : public QWizard {
  Q_OBJECT

 public:
  NewContactWizard(ContactStore store, std::shared_ptr<BlzInfo> directory, QWidget* parent = nullptr);
  ~NewContactWizard() override;

  // The committed contact once Finish succeeded; empty before and after Cancel.
  std::shared_ptr<BACContact> Contact() const { return contact_; }

  void accept() override;

 protected:
  void initializePage(int id) override;

 private:
  struct Bank {
    QString name;
    QString bic;
    QString pinTanAddress;
    QString pinTanVersion;
  };

  void lookUpBank(const QString& bankCode);
  bool bankUsable() const;
  bool userComplete() const;
  std::shared_ptr<BACContact> newContact() const;

  std::unique_ptr<Ui::NewContactWizard> ui_;
  ContactStore store_;
  std::shared_ptr<BlzInfo> directory_;
  Bank bank_;
  std::shared_ptr<BACContact> contact_;
};

}  // namespace platform::banking

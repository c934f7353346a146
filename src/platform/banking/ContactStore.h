#pragma once
// Hands out the component objects that live in one contact store: the
// contacts, new contacts and accounts, and the banking object's customer
// store. Contacts synchronise and open dialogs through the given bank
// connection; the banking object's dialogs run through the given runner
// (empty: exec()); a PIN is asked through the given prompter (empty: the PIN
// dialog through the runner).

#include "platform/banking/BACAccount.h"
#include "platform/banking/BACBanking.h"
#include "platform/banking/BACContact.h"
#include "platform/banking/BACContacts.h"
#include "platform/banking/BankConnection.h"
#include "platform/banking/ContactStoreFile.h"
#include "platform/banking/DialogRunner.h"
#include "platform/banking/PinPrompter.h"

#include <memory>

namespace platform::banking {

class ContactStore {
 public:
  ContactStore(std::shared_ptr<ContactStoreFile> file, std::shared_ptr<BankConnection> connection,
               DialogRunner dialogRunner = {}, std::shared_ptr<PinPrompter> pinPrompter = {});
  // The store at ContactStoreFile::DefaultPath(), without a bank server.
  static ContactStore Installed();

  // Not loaded yet.
  std::shared_ptr<BACContacts> CreateContacts() const;
  // A new contact with its own ID and "NeedSynchronisation" "1"; stored at its first commit.
  std::shared_ptr<BACContact> CreateContact() const;
  // An account without owner; SetOwner ties it to a contact of this store.
  std::shared_ptr<BACAccount> CreateAccount() const;
  std::shared_ptr<BACBanking> CreateBanking() const;

 private:
  std::shared_ptr<ContactStoreFile> file_;
  std::shared_ptr<BankConnection> connection_;
  DialogRunner dialogRunner_;
  std::shared_ptr<PinPrompter> pinPrompter_;
};

}  // namespace platform::banking

/*
 * This header gives banking tests a contact store in a temporary folder, a scripted bank and a
 * bank directory from the test data. A test writes contacts straight into the store, passes
 * setup() to the banking object under test, and both then work on the same store file and the same
 * bank. What was committed can be read back through contacts().
 */
#pragma once
// An online-banking object on a temporary contact store, the test bank
// directory and a scripted bank, installed as the program's own.

#include "core/banking/HBCIBanking.h"
#include "support/ScriptedBankConnection.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <utility>

namespace bankingtest {

inline QString fixtureDirectoryPath() { return QStringLiteral(ZAHLORA_TEST_DATA_DIR "/banking/banks.data"); }

// The directory is loaded at the first call and shared by later ones; the object around it is made
// anew per call.
inline std::shared_ptr<platform::banking::BlzInfo> fixtureBlzInfo() {
  static const auto directory = std::make_shared<const platform::banking::BankDirectory>(fixtureDirectoryPath());
  return platform::banking::CreateBlzInfo(directory);
}

struct AccountValues {
  QString number;
  QString bankCode;
  QString holder;  // names the account in the tests
  QString iban;
  QString type;
};

// The folder is declared first and so destroyed last, after the store and the file object that use
// it.
class TemporaryBanking {
 public:
  TemporaryBanking() {
    EXPECT_TRUE(dir.isValid());
    file = std::make_shared<platform::banking::ContactStoreFile>(dir.filePath(QStringLiteral("banking/contacts.xml")));
    bank = std::make_shared<testsupport::ScriptedBankConnection>();
    store = std::make_unique<platform::banking::ContactStore>(file, bank);
  }

  // Without an argument the scripted bank is used, so what a test sets on bank reaches the banking
  // object. Passing a connection replaces the bank but keeps the store file, so the same contacts
  // meet another bank.
  THBCIBankingSetup setup(std::shared_ptr<platform::banking::BankConnection> connection = nullptr) const {
    return {file, connection ? std::move(connection) : bank, [] { return fixtureBlzInfo(); }, fixtureDirectoryPath(),
            {}, {}};
  }

  // Commits a contact with these properties and accounts straight into the store.
  std::shared_ptr<platform::banking::BACContact> addContact(
      std::initializer_list<std::pair<const char*, const char*>> properties,
      std::initializer_list<AccountValues> accounts = {}) const {
    auto contact = store->CreateContact();
    for (const auto& [name, value] : properties)
      contact->SetProperty(QString::fromUtf8(name), QString::fromUtf8(value));
    for (const AccountValues& values : accounts) {
      auto account = store->CreateAccount();
      // The owner is set before the commit: the accounts have no commit of their own here and go
      // into the store with their contact.
      account->SetOwner(contact);
      account->SetAccountNumber(values.number);
      account->SetBankCode(values.bankCode);
      account->SetHolderName(values.holder);
      account->SetIBAN(values.iban);
      account->SetAccountType(values.type);
    }
    contact->Commit();
    return contact;
  }

  std::shared_ptr<platform::banking::BACContacts> contacts() const {
    // A new collection is loaded at every call, so it shows what was committed and not the state
    // of an object held earlier.
    auto loaded = store->CreateContacts();
    loaded->Load();
    return loaded;
  }

  QTemporaryDir dir;
  std::shared_ptr<platform::banking::ContactStoreFile> file;
  std::shared_ptr<testsupport::ScriptedBankConnection> bank;
  std::unique_ptr<platform::banking::ContactStore> store;
};

}  // namespace bankingtest

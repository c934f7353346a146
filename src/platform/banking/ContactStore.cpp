/*
 * Implements the contacts, accounts, contact list and banking object on top of one contact file.
 * Loading turns stored records into live objects; setters change only those objects, and Commit
 * turns a contact with its accounts back into a record and writes it. Synchronize replaces a
 * contact's parameters and accounts with the bank's answer and commits them itself. Each load
 * builds new objects, so two objects with the same ID do not see each other's uncommitted changes.
 * The objects work with the file, connection and dialogs passed along in StoreParts.
 */
#include "platform/banking/ContactStore.h"

#include "platform/banking/BACDialog.h"
#include "platform/banking/BankingError.h"
#include "platform/banking/BlzInfo.h"
#include "platform/banking/ContactsAdministrationDialog.h"
#include "platform/banking/NewContactWizard.h"

#include <QUuid>

namespace platform::banking {

namespace {

// Any code but 0 tells the caller that synchronising failed.
constexpr int kSynchronisationFailed = 1;

// Kept as a contact property with the text "1" for a new contact and "0" after a successful
// synchronisation.
const QString kNeedSynchronisation = QStringLiteral("NeedSynchronisation");

// What every object handed out by one store shares.
struct StoreParts {
  std::shared_ptr<ContactStoreFile> file;
  std::shared_ptr<BankConnection> connection;
  DialogRunner dialogRunner;
  std::shared_ptr<PinPrompter> pinPrompter;
};

// StoredAccount refers to its contact and the contact to its accounts; with only this declaration
// at hand, Owner and SetOwner have to be defined below StoredContact.
class StoredContact;

// An account that keeps its values directly in the record to be stored. It must be held by a
// shared_ptr, because SetOwner puts the account itself into the contact's list.
class StoredAccount final : public BACAccount, public std::enable_shared_from_this<StoredAccount> {
 public:
  explicit StoredAccount(const AccountRecord& record = {}) : record_(record) {}

  std::shared_ptr<BACContact> Owner() const override;
  void SetOwner(const std::shared_ptr<BACContact>& contact) override;
  // Sets the back reference only; adoptAccount calls it after it has seen to the list. SetOwner is
  // the call that keeps both sides in step.
  void SetOwnerFromStore(const std::shared_ptr<StoredContact>& contact) { owner_ = contact; }

  QString AccountNumber() const override { return record_.accountNumber; }
  void SetAccountNumber(const QString& value) override { record_.accountNumber = value; }
  QString SubAccountFeature() const override { return record_.subAccountFeature; }
  void SetSubAccountFeature(const QString& value) override { record_.subAccountFeature = value; }
  QString CountryCode() const override { return record_.countryCode; }
  void SetCountryCode(const QString& value) override { record_.countryCode = value; }
  QString BankCode() const override { return record_.bankCode; }
  void SetBankCode(const QString& value) override { record_.bankCode = value; }
  QString Currency() const override { return record_.currency; }
  void SetCurrency(const QString& value) override { record_.currency = value; }
  QString HolderName() const override { return record_.holderName; }
  void SetHolderName(const QString& value) override { record_.holderName = value; }
  QString HolderName2() const override { return record_.holderName2; }
  void SetHolderName2(const QString& value) override { record_.holderName2 = value; }
  QString AccountType() const override { return record_.accountType; }
  void SetAccountType(const QString& value) override { record_.accountType = value; }
  bool IbanBicAvailable() const override { return record_.ibanBicAvailable; }
  QString IBAN() const override { return record_.iban; }
  void SetIBAN(const QString& value) override { setBankValue(record_.iban, value); }
  QString BIC() const override { return record_.bic; }
  void SetBIC(const QString& value) override { setBankValue(record_.bic, value); }

  // No value means that the bank listed no version for the segment, which stays distinct from a
  // stored 0.
  std::optional<int> ParameterVersion(const QString& segmentCode) const override {
    const auto found = record_.parameterVersions.constFind(segmentCode);
    if (found == record_.parameterVersions.cend()) return std::nullopt;
    return *found;
  }

  const AccountRecord& Record() const { return record_; }

 private:
  // A value the program changes no longer came from the bank.
  void setBankValue(QString& field, const QString& value) {
    // Writing the same text again is no change and leaves ibanBicAvailable as it was.
    if (field == value) return;
    field = value;
    record_.ibanBicAvailable = false;
  }

  AccountRecord record_;
  // Weak, because the contact holds its accounts with shared pointers; a strong pointer back would
  // keep both alive forever.
  std::weak_ptr<StoredContact> owner_;
};

// A contact with its properties, bank parameters and accounts in memory. It must be held by a
// shared_ptr, since adoptAccount hands the contact itself to the account as owner.
class StoredContact final : public BACContact, public std::enable_shared_from_this<StoredContact> {
 public:
  explicit StoredContact(StoreParts parts) : parts_(std::move(parts)) {}

  // The accounts are adopted here and not in the constructor, because shared_from_this works only
  // once a shared_ptr holds the contact.
  static std::shared_ptr<StoredContact> FromRecord(const ContactRecord& record, const StoreParts& parts) {
    auto contact = std::make_shared<StoredContact>(parts);
    contact->id_ = record.id;
    contact->properties_ = record.properties;
    contact->parameters_ = record.bankParameters;
    for (const AccountRecord& account : record.accounts) contact->adoptAccount(std::make_shared<StoredAccount>(account));
    return contact;
  }

  void SetID(const QString& id) { id_ = id; }
  QString ID() const override { return id_; }

  // A missing property and one with an empty value both give "".
  QString Property(const QString& name) const override {
    for (const auto& [key, value] : properties_) {
      if (key == name) return value;
    }
    return {};
  }
  // An existing entry is changed in place, so the properties keep the order in which they were
  // first written.
  void SetProperty(const QString& name, const QString& value) override {
    for (auto& [key, stored] : properties_) {
      if (key == name) {
        stored = value;
        return;
      }
    }
    properties_.append({name, value});
  }
  // Bank code and user ID are ordinary properties, so SetProperty changes them too.
  QString BankCode() const override { return Property(QStringLiteral("BankCode")); }
  QString UserID() const override { return Property(QStringLiteral("UserID")); }

  int BankParameterCount() const override { return int(parameters_.size()); }
  // Hands out a new segment object, which stays usable after Synchronize has replaced the list.
  std::shared_ptr<const BACSegment> BankParameter(int index) const override {
    return std::make_shared<const BACSegment>(parameterAt(index).segment);
  }
  int BankParameterVersion(int index) const override { return parameterAt(index).listedVersion; }
  // Compares the version the bank lists the parameter under, not the one in the segment. The
  // result is an index for BankParameter and BankParameterVersion; -1 must be checked first, as
  // both raise an error for it.
  int FindBankParameter(const QString& name, int version) const override {
    for (qsizetype i = 0; i < parameters_.size(); ++i) {
      if (parameters_[i].segment.Code() == name && parameters_[i].listedVersion == version) return int(i);
    }
    return -1;
  }

  int AccountCount() const override { return int(accounts_.size()); }
  std::shared_ptr<BACAccount> Account(int index) const override {
    if (index < 0 || index >= accounts_.size()) {
      throw EBankingError(QStringLiteral("Der Kontakt hat kein Konto mit dem Index %1.").arg(index));
    }
    return accounts_[index];
  }

  // Accounts are compared by pointer: the same object is entered once, while two objects with
  // equal account numbers both stay.
  void adoptAccount(const std::shared_ptr<StoredAccount>& account) {
    if (!accounts_.contains(account)) accounts_.append(account);
    account->SetOwnerFromStore(shared_from_this());
  }
  // Leaves the account's back reference alone; SetOwner, which calls this, sets it anew right
  // afterwards.
  void releaseAccount(const std::shared_ptr<StoredAccount>& account) { accounts_.removeAll(account); }

  // Writes the whole contact under its ID, including all accounts now in its list. An
  // EBankingError from the file goes through to the caller.
  void Commit() override { parts_.file->Commit(record()); }

  // Returns 0 on success. An EBankingError becomes the code 1 with its message in LastErrorText;
  // other exceptions pass through. The bank is asked before anything is changed, so a failed
  // request leaves the contact's data as it was. A failure of Commit is reported the same way, but
  // the new data is then already in memory.
  int Synchronize() override {
    try {
      const BankSynchronisation answer = parts_.connection->Synchronise(*this);
      parameters_ = answer.bankParameters;
      // The accounts are replaced by new objects. One that a caller still holds is no longer in
      // the list and so is not stored with the contact.
      accounts_.clear();
      for (AccountRecord account : answer.accounts) {
        // The flag is worked out here from the values delivered: an IBAN without a BIC leaves it
        // false.
        account.ibanBicAvailable = !account.iban.isEmpty() && !account.bic.isEmpty();
        adoptAccount(std::make_shared<StoredAccount>(account));
      }
      // Set before Commit, so that the mark reaches the file together with the data it speaks of.
      SetProperty(kNeedSynchronisation, QStringLiteral("0"));
      Commit();
      lastError_.clear();
      return 0;
    } catch (const EBankingError& error) {
      lastError_ = error.Message();
      return kSynchronisationFailed;
    }
  }

  std::shared_ptr<BACDialog> OpenDialog(const QString& pin) override {
    return openDialog([&] { return std::optional<QString>(pin); });
  }
  std::shared_ptr<BACDialog> OpenDialogUI() override {
    return openDialog([&] { return parts_.pinPrompter->AskPin(*this); });
  }

  QString LastErrorText() const override { return lastError_; }

 private:
  // Common path of OpenDialog and OpenDialogUI, which differ only in where the PIN comes from. The
  // connection is checked first, so that nobody is asked for a PIN when no dialog can be opened. A
  // null result with an error text means that the connection is unavailable; a null result with an
  // empty text means that no PIN was given.
  template <typename AskPin>
  std::shared_ptr<BACDialog> openDialog(const AskPin& askPin) {
    lastError_ = parts_.connection->DialogUnavailableReason(*this);
    if (!lastError_.isEmpty()) return {};
    std::optional<QString> pin = askPin();
    if (!pin) return {};
    return std::make_shared<BACDialog>(parts_.connection->OpenSession(*this), std::move(*pin));
  }

  // The type is written with its namespace because the method BankParameter hides its name inside
  // this class.
  const platform::banking::BankParameter& parameterAt(int index) const {
    if (index < 0 || index >= parameters_.size()) {
      throw EBankingError(QStringLiteral("Der Kontakt hat keinen Bankparameter mit dem Index %1.").arg(index));
    }
    return parameters_[index];
  }

  // Gathers the present state for Commit; the accounts are asked for their records now, so changes
  // made through their setters are included.
  ContactRecord record() const {
    ContactRecord stored{id_, properties_, parameters_, {}};
    for (const auto& account : accounts_) stored.accounts.append(account->Record());
    return stored;
  }

  StoreParts parts_;
  QString id_;
  QList<std::pair<QString, QString>> properties_;
  QList<platform::banking::BankParameter> parameters_;
  QList<std::shared_ptr<StoredAccount>> accounts_;
  QString lastError_;
};

// Null for an account that was never assigned, and also once its contact no longer exists.
std::shared_ptr<BACContact> StoredAccount::Owner() const { return owner_.lock(); }

// Moves the account to another contact's list. A null contact fails the cast as well and raises
// the error, so an account cannot be detached this way.
void StoredAccount::SetOwner(const std::shared_ptr<BACContact>& contact) {
  auto stored = std::dynamic_pointer_cast<StoredContact>(contact);
  if (!stored) {
    throw EBankingError(QStringLiteral("Ein Konto kann nur einem Kontakt des Kontaktspeichers zugeordnet werden."));
  }
  // Holds the account while it changes lists; the previous contact may have had the only other
  // reference. Assigning the present owner again skips the release and keeps the account's place
  // in the list.
  const auto self = shared_from_this();
  if (auto previous = owner_.lock(); previous && previous != stored) previous->releaseAccount(self);
  stored->adoptAccount(self);
}

// The contacts as they were at the last Load; commits by others show up only after another Load.
class StoredContacts final : public BACContacts {
 public:
  explicit StoredContacts(StoreParts parts) : parts_(std::move(parts)) {}

  // The list is emptied before the file is read, so it stays empty when reading raises an error.
  // Contacts handed out earlier live on with their holders.
  void Load() override {
    contacts_.clear();
    for (const ContactRecord& record : parts_.file->Load()) contacts_.append(StoredContact::FromRecord(record, parts_));
  }
  int Count() const override { return int(contacts_.size()); }
  std::shared_ptr<BACContact> Item(int index) const override {
    if (index < 0 || index >= contacts_.size()) {
      throw EBankingError(QStringLiteral("Es gibt keinen Kontakt mit dem Index %1.").arg(index));
    }
    return contacts_[index];
  }

 private:
  StoreParts parts_;
  QList<std::shared_ptr<StoredContact>> contacts_;
};

// Finds, removes and synchronises customers and runs the dialogs. The indices it returns point
// into the list of the latest search, and each search replaces that list.
class StoredBanking final : public BACBanking {
 public:
  explicit StoredBanking(StoreParts parts) : parts_(std::move(parts)) {}

  std::shared_ptr<BACSegment> CreateSegment(const QString& code, int version) override {
    return std::make_shared<BACSegment>(code, version);
  }

  // The result is an index for Customer, or -1 with the reason in LastErrorText. A successful
  // search does not clear an older error text.
  int FindCustomer(int countryCode, const QString& bankCode, const QString& userId) override {
    const int index = find([&](const BACContact& contact) { return isCustomer(contact, countryCode, bankCode, userId); });
    if (index < 0) lastError_ = noCustomerText(countryCode, bankCode, userId);
    return index;
  }

  int FindCustomerByName(const QString& name) override {
    const int index = find([&](const BACContact& contact) { return contact.Property(QStringLiteral("Contact")) == name; });
    if (index < 0) lastError_ = QStringLiteral("Es gibt keinen Kunden mit dem Namen \"%1\".").arg(name);
    return index;
  }

  // Valid indices cover every contact of the latest search, not just the match; before the first
  // search there are none.
  std::shared_ptr<BACContact> Customer(int index) const override {
    if (index < 0 || index >= found_.size()) {
      throw EBankingError(QStringLiteral("Es gibt keinen Kunden mit dem Index %1.").arg(index));
    }
    return found_[index];
  }

  // Searches afresh, which renews the indices handed out before. Remove reads the file again under
  // its lock and returns false when another process has deleted the contact since the search. The
  // removed contact stays in found_ until the next search.
  bool RemoveCustomer(int countryCode, const QString& bankCode, const QString& userId) override {
    const int index = FindCustomer(countryCode, bankCode, userId);
    if (index < 0) return false;
    if (!parts_.file->Remove(found_[index]->ID())) {
      lastError_ = noCustomerText(countryCode, bankCode, userId);
      return false;
    }
    return true;
  }

  bool SynchronizeCustomer(const std::shared_ptr<BACContact>& customer) override {
    if (!customer) {
      lastError_ = QStringLiteral("Es wurde kein Kunde angegeben.");
      return false;
    }
    if (customer->Synchronize() != 0) {
      // Copied from the contact, so the caller finds the reason at the banking object.
      lastError_ = customer->LastErrorText();
      return false;
    }
    return true;
  }

  void RunContactsAdministration(QWidget* owner) override {
    // A list of its own, so that the dialog leaves found_ and the indices into it untouched.
    StoredContacts contacts(parts_);
    contacts.Load();
    ContactsAdministrationDialog dialog(contacts, parts_.file, owner);
    runDialog(parts_.dialogRunner, dialog);
  }

  std::shared_ptr<BACContact> RunNewContactWizard(QWidget* owner) override {
    // The wizard gets a store made of the same parts, so its new contact uses the same file and
    // connection as this object.
    NewContactWizard wizard(ContactStore(parts_.file, parts_.connection, parts_.dialogRunner, parts_.pinPrompter),
                            CreateBlzInfo(), owner);
    if (runDialog(parts_.dialogRunner, wizard) != QDialog::Accepted) return {};
    return wizard.Contact();
  }

  QString LastErrorText() const override { return lastError_; }

 private:
  static bool isCustomer(const BACContact& contact, int countryCode, const QString& bankCode, const QString& userId) {
    // The country code is compared as decimal text: 280 matches "280" but not "0280".
    return contact.Property(QStringLiteral("CountryCode")) == QString::number(countryCode) &&
           contact.BankCode() == bankCode && contact.UserID() == userId;
  }

  static QString noCustomerText(int countryCode, const QString& bankCode, const QString& userId) {
    // Bank code and user ID are filled in by one call, so a "%3" inside the bank code is not taken
    // for a placeholder.
    return QStringLiteral("Es gibt keinen Kunden mit Land %1, Bankleitzahl %2 und Benutzerkennung %3.")
        .arg(countryCode)
        .arg(bankCode, userId);
  }

  // Reads the file anew and keeps all its contacts, then returns the index of the first that
  // matches, or -1.
  template <typename Match>
  int find(const Match& matches) {
    found_.clear();
    for (const ContactRecord& record : parts_.file->Load()) found_.append(StoredContact::FromRecord(record, parts_));
    for (qsizetype i = 0; i < found_.size(); ++i) {
      if (matches(*found_[i])) return int(i);
    }
    return -1;
  }

  StoreParts parts_;
  QList<std::shared_ptr<StoredContact>> found_;
  QString lastError_;
};

}  // namespace

// The default prompter is built from the member dialogRunner_, as the parameter has already been
// moved from. This relies on dialogRunner_ being declared before pinPrompter_, since members are
// initialised in that order.
ContactStore::ContactStore(std::shared_ptr<ContactStoreFile> file, std::shared_ptr<BankConnection> connection,
                           DialogRunner dialogRunner, std::shared_ptr<PinPrompter> pinPrompter)
    : file_(std::move(file)),
      connection_(std::move(connection)),
      dialogRunner_(std::move(dialogRunner)),
      pinPrompter_(pinPrompter ? std::move(pinPrompter) : std::make_shared<PinDialogPrompter>(dialogRunner_)) {}

ContactStore ContactStore::Installed() {
  return ContactStore(std::make_shared<ContactStoreFile>(ContactStoreFile::DefaultPath()),
                      std::make_shared<NoBankConnection>());
}

std::shared_ptr<BACContacts> ContactStore::CreateContacts() const {
  return std::make_shared<StoredContacts>(StoreParts{file_, connection_, dialogRunner_, pinPrompter_});
}

// The ID is given at once, because Commit finds a contact in the file by it; the first commit
// finds none and appends.
std::shared_ptr<BACContact> ContactStore::CreateContact() const {
  auto contact = std::make_shared<StoredContact>(StoreParts{file_, connection_, dialogRunner_, pinPrompter_});
  contact->SetID(QUuid::createUuid().toString(QUuid::WithoutBraces));
  contact->SetProperty(kNeedSynchronisation, QStringLiteral("1"));
  return contact;
}

// All values start empty. No commit stores the account until SetOwner has put it into a contact's
// list.
std::shared_ptr<BACAccount> ContactStore::CreateAccount() const { return std::make_shared<StoredAccount>(); }

// Each banking object has its own search result and error text.
std::shared_ptr<BACBanking> ContactStore::CreateBanking() const {
  return std::make_shared<StoredBanking>(StoreParts{file_, connection_, dialogRunner_, pinPrompter_});
}

}  // namespace platform::banking

/*
 * Finds, creates and fills HBCI bank contacts and their accounts, and looks up bank data by bank
 * code or BIC. THBCIBanking builds its contact store from the setup it is given and creates the
 * banking object and the bank directory on first use. Directory answers come back as
 * THBCIBlzBankInfo, which holds the XML and evaluates a path for each value asked;
 * SetupPinTanContact copies some of these values into a contact. Lookups load the contacts afresh,
 * while the dialogs and the search by customer name work on the kept banking object.
 * THBCICustomerAdaptor wraps one contact and tolerates a null one.
 */
#include "core/banking/HBCIBanking.h"

#include "common/controls/ModalRunner.h"
#include "common/support/VantoUtils.h"
#include "core/iban/IbanBicLib.h"
#include "platform/ProgramInfo.h"
#include "platform/banking/BankingError.h"

#include <QDir>
#include <QFileInfo>

using platform::banking::BACContacts;
using platform::banking::BlzInfo;
using platform::banking::EBankingError;

namespace {

// German for "not assigned". SupportsPinTan compares the PTAN ID with this exact text, so it must
// not be translated or reworded.
const QString kNotAssigned = QStringLiteral("(nicht belegt)");

QString withoutBlanks(QString text) { return text.remove(QLatin1Char(' ')); }

// Accepts ASCII capitals and digits only. Lower case, blanks and the empty text are refused, so a
// caller has to pass the BIC in capitals; the length is not checked.
bool isPlainBic(const QString& bic) {
  if (bic.isEmpty()) return false;
  for (const QChar c : bic) {
    if (!((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))))
      return false;
  }
  return true;
}

bool sameText(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// The function-local static holds the one instance that GetHBCIBanking and SetHBCIBanking share.
// It stays null until one of them fills it.
std::unique_ptr<THBCIBanking>& installedBanking() {
  static std::unique_ptr<THBCIBanking> banking;
  return banking;
}

}  // namespace

// ------------------------------------------------------------ THBCIBlzBankInfo

THBCIBlzBankInfo::THBCIBlzBankInfo(std::shared_ptr<BlzInfo> blzInfo, QString xml)
    : blzInfo_(std::move(blzInfo)), xml_(std::move(xml)) {}

// Nothing is cached: each getter evaluates its path on the stored XML again. The shared pointer
// keeps the directory object alive for as long as this info exists, even when the THBCIBanking
// that made it is gone.
QString THBCIBlzBankInfo::value(const char* xpath) const {
  return blzInfo_->EvaluateXPath(xml_, QString::fromLatin1(xpath));
}

QString THBCIBlzBankInfo::GetBIC() const { return value("//BANK/BIC"); }
QString THBCIBlzBankInfo::GetBLZ() const { return value("//BANK/BLZ"); }
QString THBCIBlzBankInfo::GetName() const { return value("//BANK/NAME"); }
QString THBCIBlzBankInfo::GetHbciID() const { return value("//BANK/HBCI/ID"); }
QString THBCIBlzBankInfo::GetHbciIP() const { return value("//BANK/HBCI/IP"); }
QString THBCIBlzBankInfo::GetHbciSfx() const { return value("//BANK/HBCI/SFX"); }
QString THBCIBlzBankInfo::GetHbciUsr() const { return value("//BANK/HBCI/USR"); }
QString THBCIBlzBankInfo::GetHbciVer() const { return value("//BANK/HBCI/VER"); }
QString THBCIBlzBankInfo::GetPtanID() const { return value("//BANK/PTAN/ID"); }
QString THBCIBlzBankInfo::GetPtanSfx() const { return value("//BANK/PTAN/SFX"); }
QString THBCIBlzBankInfo::GetPtanURL() const { return value("//BANK/PTAN/URL"); }
QString THBCIBlzBankInfo::GetPtanUsr() const { return value("//BANK/PTAN/USR"); }
QString THBCIBlzBankInfo::GetPtanVer() const { return value("//BANK/PTAN/VER"); }

// Both conditions count: an entry with a URL but the ID "(nicht belegt)" gives false, while an
// entry with a URL and an empty ID gives true.
bool THBCIBlzBankInfo::SupportsPinTan() const { return !GetPtanURL().isEmpty() && GetPtanID() != kNotAssigned; }

QString THBCIBlzBankInfo::ToString() const {
  const QStringList lines{
      QStringLiteral("BLZ: ") + GetBLZ(),           QStringLiteral("NAME: ") + GetName(),
      QStringLiteral("BIC: ") + GetBIC(),           QStringLiteral("HBCI_IP: ") + GetHbciIP(),
      QStringLiteral("HBCI_SFX: ") + GetHbciSfx(),  QStringLiteral("HBCI_VER: ") + GetHbciVer(),
      QStringLiteral("HBCI_USR: ") + GetHbciUsr(),  QStringLiteral("HBCI_ID: ") + GetHbciID(),
      QStringLiteral("PTAN_URL: ") + GetPtanURL(),  QStringLiteral("PTAN_SFX: ") + GetPtanSfx(),
      QStringLiteral("PTAN_VER: ") + GetPtanVer(),  QStringLiteral("PTAN_USR: ") + GetPtanUsr(),
      QStringLiteral("PTAN_ID: ") + GetPtanID()};
  return lines.join(QStringLiteral("\r\n"));
}

// ------------------------------------------------------------ THBCIBanking

THBCIBankingSetup THBCIBankingSetup::Installed() {
  // The values are matched to the members of the setup by position, so their order has to follow
  // the declaration. The last member is left at its default.
  return {std::make_shared<platform::banking::ContactStoreFile>(platform::banking::ContactStoreFile::DefaultPath()),
          std::make_shared<platform::banking::NoBankConnection>(),
          [] { return platform::banking::CreateBlzInfo(); },
          QString::fromLatin1(platform::banking::BankDirectory::kInstalledPath),
          [](QDialog& dialog) { return controls::RunModal(dialog); },
          {}};
}

// The store is built from setup_ and not from the parameter, which has been moved from by then.
// This relies on setup_ being declared before store_, since members are initialised in the order
// of their declaration.
THBCIBanking::THBCIBanking(THBCIBankingSetup setup)
    : setup_(std::move(setup)),
      store_(setup_.contactFile, setup_.connection, setup_.dialogRunner, setup_.pinPrompter) {}

QString THBCIBanking::OnlineBankingUnavailableReason() const {
  return setup_.connection ? setup_.connection->UnavailableReason() : QString();
}

platform::banking::BACBanking& THBCIBanking::GetBanking() {
  // Created on first use and then kept, so later calls work on the same object. When CreateBanking
  // throws, banking_ stays null and the next call tries again.
  if (!banking_) banking_ = store_.CreateBanking();
  return *banking_;
}

std::shared_ptr<BlzInfo> THBCIBanking::GetBlzInfo() {
  if (!blzInfo_) blzInfo_ = setup_.createBlzInfo();
  return blzInfo_;
}

namespace {

// Shows what failed on the first line and the exception's reason below it, under the application's
// title.
void showDialogFailure(const QString& what, const QString& reason, QWidget* owner) {
  ShowMessageBox(platform::applicationTitle(), QString(), what + QStringLiteral("\r\n") + reason, mbiError, cbOK,
                 owner);
}

}  // namespace

void THBCIBanking::RunContactsCPL(QWidget* owner) {
  // GetBanking stands inside the try as well, so a failure to create the banking object is shown
  // to the user just like a failure of the dialog.
  try {
    GetBanking().RunContactsAdministration(owner);
  } catch (const std::exception& e) {
    showDialogFailure(QStringLiteral("Fehler beim Aufruf des Dialoges zur erweiterten HBCI-Einrichtung."),
                      QString::fromUtf8(e.what()), owner);
  }
}

THBCIBanking::ContactPtr THBCIBanking::RunNewContactWizard(QWidget* owner) {
  try {
    return GetBanking().RunNewContactWizard(owner);
  } catch (const std::exception& e) {
    showDialogFailure(QStringLiteral("Fehler beim Aufruf des Dialoges zur HBCI-Konto-Einrichtung."),
                      QString::fromUtf8(e.what()), owner);
    // After the message box the caller gets a null contact, so the result has to be tested before
    // use.
    return nullptr;
  }
}

std::shared_ptr<BACContacts> THBCIBanking::CreateContactStore() const {
  // Loads the contacts on every call instead of keeping them, so a lookup sees what is stored at
  // that moment. An exception from Load passes to the caller.
  auto contacts = store_.CreateContacts();
  contacts->Load();
  return contacts;
}

// Tries the keys from the most to the least specific: bank code with user ID, then the contact
// name, then the account number, then the customer name in the kept banking object. The first hit
// wins, so a contact with the right bank code and user ID is returned even if its name differs.
// Only when all of them fail and create is set is a new contact made.
THBCIBanking::ContactPtr THBCIBanking::GetContact(const QString& bankCode, const QString& userId, bool create,
                                                  const QString& accountNo, const QString& contactName) {
  {
    const auto contacts = CreateContactStore();
    for (int i = 0; i < contacts->Count(); ++i) {
      auto contact = contacts->Item(i);
      // Bank code and user ID are compared exactly, including case and leading zeros, unlike the
      // contact name and account number further down.
      if (contact->BankCode() == bankCode && contact->UserID() == userId) return contact;
    }
  }
  {
    const auto contacts = CreateContactStore();
    for (int i = 0; i < contacts->Count(); ++i) {
      auto contact = contacts->Item(i);
      if (sameText(contact->Property(QStringLiteral("Contact")), contactName)) return contact;
    }
  }
  {
    // The owner of the account GetAccount would find; an account does not
    // keep its contact alive, so the contact is taken while the store is held.
    const auto contacts = CreateContactStore();
    for (int i = 0; i < contacts->Count(); ++i) {
      auto contact = contacts->Item(i);
      if (GetContactAccount(contact, accountNo, bankCode)) return contact;
    }
  }
  auto& banking = GetBanking();
  const int index = banking.FindCustomerByName(contactName);
  if (index >= 0) return banking.Customer(index);
  // Passing false for lookUpFirst keeps the two methods from calling each other in a circle, as
  // CreateContact would otherwise come back here to search.
  if (create) return CreateContact(bankCode, userId, false, accountNo, contactName);
  return {};
}

// Makes a contact, fills it from the bank directory and commits it. An std::exception on the way
// is logged and answered with a null contact instead of being passed on.
THBCIBanking::ContactPtr THBCIBanking::CreateContact(const QString& bankCode, const QString& userId,
                                                     bool lookUpFirst, const QString& accountNo,
                                                     const QString& contactName) {
  if (lookUpFirst) {
    // The search runs with create off, so it can only find a contact and not start a second
    // creation.
    if (auto found = GetContact(bankCode, userId, false, accountNo, contactName)) return found;
  }
  // Declared outside the try so that the handler can tell how far the work got: it is still null
  // when the store failed to create the contact, and then there is nothing to take out.
  ContactPtr contact;
  try {
    contact = store_.CreateContact();
    EnsureContactData(contact, contactName, accountNo, bankCode, userId);
    return contact;
  } catch (const std::exception& error) {
    DebugLog(QStringLiteral("THBCIBanking.CreateContact ") + QString::fromStdString(error.what()));
    // Another customer may share bank code and user ID (an older contact
    // that still works): only the contact made here is taken out again.
    try {
      auto& banking = GetBanking();
      const int index = banking.FindCustomer(kHBCICountryGermany, bankCode, userId);
      // Finding a customer by bank code and user ID is not enough. The IDs must agree too before
      // RemoveCustomer, which goes by bank code and user ID, is called.
      if (contact && index >= 0 && banking.Customer(index)->ID() == contact->ID())
        banking.RemoveCustomer(kHBCICountryGermany, bankCode, userId);
    } catch (const std::exception& cleanupError) {
      DebugLog(QStringLiteral("THBCIBanking.CreateContact ") + QString::fromStdString(cleanupError.what()));
    }
    return {};
  }
}

// Commit comes last, after the directory lookup and all properties. If the lookup throws, the
// contact is left uncommitted and the exception reaches the caller; CreateContact catches it
// there.
void THBCIBanking::EnsureContactData(const ContactPtr& contact, const QString& contactName, const QString& accountNo,
                                     const QString& bankCode, const QString& userId) {
  if (!contact) return;
  contact->SetProperty(QStringLiteral("UserID"), userId);
  contact->SetProperty(QStringLiteral("BankCode"), bankCode);
  contact->SetProperty(QStringLiteral("CountryCode"), QString::number(kHBCICountryGermany));
  SetupPinTanContact(contact, bankCode, accountNo, contactName);
  contact->Commit();
}

void THBCIBanking::EnsureContactData(const ContactPtr& contact, const QString& contactName, const QString& accountNo,
                                     const QString& bankCode, const QString& userId, const QString& customerId) {
  if (!contact) return;
  // Set before the call below, whose Commit then covers the customer ID together with the other
  // properties.
  contact->SetProperty(QStringLiteral("CustomerID"), customerId);
  EnsureContactData(contact, contactName, accountNo, bankCode, userId);
}

// Fills in the PIN/TAN access data. Bank name, version and address come from the directory entry
// for bankCode, the remaining values are fixed. It does not commit, which is left to
// EnsureContactData, and it expects a contact that is not null.
void THBCIBanking::SetupPinTanContact(const ContactPtr& contact, const QString& bankCode,
                                      const QString& /*accountNo*/, const QString& contactName) {
  const auto info = GetInfomationForBLZ(bankCode);
  contact->SetProperty(QStringLiteral("Contact"), contactName);
  contact->SetProperty(QStringLiteral("SecurityProgID"), QStringLiteral("DataDesign.BACSecurityTAN"));
  contact->SetProperty(QStringLiteral("SecurityMediaType"), QStringLiteral("4"));
  contact->SetProperty(QStringLiteral("BankName"), info->GetName());
  contact->SetProperty(QStringLiteral("HBCIVersion"), info->GetPtanVer());
  contact->SetProperty(QStringLiteral("CommunicationsAddress"), info->GetPtanURL());
  contact->SetProperty(QStringLiteral("CommunicationsService"), QStringLiteral("3"));
  contact->SetProperty(QStringLiteral("CommunicationsAddressSuffix"), QStringLiteral("64"));
}

// Builds the account and ties it to the contact through SetOwner. Nothing is committed here, and
// the values are taken over without a check.
THBCIBanking::AccountPtr THBCIBanking::CreateAccount(const ContactPtr& contact, const QString& accountNo,
                                                     const QString& bankCode, const QString& holderName) {
  auto account = store_.CreateAccount();
  account->SetOwner(contact);
  account->SetHolderName(holderName);
  account->SetAccountNumber(accountNo);
  account->SetBankCode(bankCode);
  return account;
}

// Goes through the contacts in stored order and returns the first account that GetContactAccount
// accepts, or null when none does.
THBCIBanking::AccountPtr THBCIBanking::GetAccount(const QString& accountNoOrIban, const QString& bankCode) const {
  const auto contacts = CreateContactStore();
  for (int i = 0; i < contacts->Count(); ++i) {
    if (auto account = GetContactAccount(contacts->Item(i), accountNoOrIban, bankCode)) return account;
  }
  return {};
}

// Searches in up to two passes. With a bank code, the first pass wants number and bank code to
// agree, and the second drops the bank code, so an account stored under another code can still be
// found. Without a bank code, the single pass goes by the number alone. An IBAN match counts in
// either pass, whatever the bank code.
THBCIBanking::AccountPtr THBCIBanking::GetContactAccount(const ContactPtr& contact, const QString& accountNoOrIban,
                                                         const QString& bankCode) {
  if (!contact) return {};
  const bool isIban = IsIBANValid(accountNoOrIban);
  const auto search = [&](bool withBankCode) -> AccountPtr {
    for (int i = 0; i < contact->AccountCount(); ++i) {
      auto account = contact->Account(i);
      // The IBAN is compared only if the input is a valid IBAN, so an ordinary account number is
      // not held against this field.
      if (isIban && sameText(account->IBAN(), accountNoOrIban)) return account;
      if (SameAccountNo(account->AccountNumber(), accountNoOrIban) &&
          (!withBankCode || sameText(account->BankCode(), bankCode)))
        return account;
    }
    return {};
  };
  // The flag passed is withBankCode: true makes the pass strict, false accepts the number alone.
  if (auto account = search(!bankCode.isEmpty())) return account;
  if (!bankCode.isEmpty()) return search(false);
  return {};
}

THBCIBanking::AccountPtr THBCIBanking::GetGiroForContact(const ContactPtr& contact) {
  if (!contact) return {};
  for (int i = 0; i < contact->AccountCount(); ++i) {
    auto account = contact->Account(i);
    if (IsGiroAccountType(account->AccountType())) return account;
  }
  return {};
}

// Looks for a part of the text in capitals, so the spelling of the type does not matter:
// "Girokonto" becomes "GIROKONTO" and matches, "Sparkonto" does not.
bool THBCIBanking::IsGiroAccountType(const QString& accountType) {
  const QString upper = accountType.toUpper();
  return upper.contains(QLatin1String("GIRO")) || upper.contains(QLatin1String("KONTOKORRENTKONTO"));
}

// Account numbers may be padded to a fixed width. For "0012345" the count stops at 2 and "12345"
// is compared, so it equals "12345"; zeros at the end stay, so "12300" differs from "123".
bool THBCIBanking::SameAccountNo(const QString& a, const QString& b) {
  const auto withoutLeadingZeros = [](const QString& text) {
    qsizetype first = 0;
    while (first < text.size() && text[first] == QLatin1Char('0')) ++first;
    return text.mid(first);
  };
  return sameText(withoutLeadingZeros(a), withoutLeadingZeros(b));
}

QString THBCIBanking::FindBIC(const QString& ibanOrBankCode) {
  bool good = true;
  return FindBIC(ibanOrBankCode, good);
}

QString THBCIBanking::FindBIC(const QString& ibanOrBankCode, bool& good) {
  // Blanks are removed first, so an IBAN written in groups of four works as well.
  const QString key = withoutBlanks(ibanOrBankCode);
  if (key.isEmpty()) {
    good = false;
    return {};
  }
  good = true;
  return GetBlzInfo()->FindBIC(key, good);
}

std::unique_ptr<THBCIBlzBankInfo> THBCIBanking::GetInfomationForBLZ(const QString& bankCode) {
  auto blzInfo = GetBlzInfo();
  // The query has to run before blzInfo is moved into the result in the next statement.
  QString xml = blzInfo->GetBankInfo(bankCode);
  return std::make_unique<THBCIBlzBankInfo>(std::move(blzInfo), std::move(xml));
}

// Matches by prefix: an eight-character BIC such as "ABCDDEFF" also finds an entry stored as
// "ABCDDEFFXXX", but the long form does not find an entry stored in the short form. A BIC that
// isPlainBic refuses is turned into a lookup with an empty bank code, so the caller still gets an
// object and not null.
std::unique_ptr<THBCIBlzBankInfo> THBCIBanking::GetInfomationForBIC(const QString& bic) {
  // The BIC becomes part of a query: anything but letters and digits could
  // change the query, and an empty one would match the first bank.
  if (!isPlainBic(bic)) return GetInfomationForBLZ(QString());
  auto blzInfo = GetBlzInfo();
  QString xml = blzInfo->QueryBankInfo(QStringLiteral("//BANK[starts-with(BIC,'") + bic + QStringLiteral("')]"));
  return std::make_unique<THBCIBlzBankInfo>(std::move(blzInfo), std::move(xml));
}

// The text is tried as a bank code first and as a BIC only when that gives no name, so callers
// need not know which of the two they hold.
QString THBCIBanking::GetBankName(const QString& bicOrBankCode) {
  const QString name = GetInfomationForBLZ(bicOrBankCode)->GetName();
  return name.isEmpty() ? GetInfomationForBIC(bicOrBankCode)->GetName() : name;
}

// Returns an empty text when the checks pass, otherwise the reason of the first one that failed;
// later checks are then not made. The order is contact folder, loading the contacts, bank
// directory data.
QString THBCIBanking::EnsureDDBACFunctional() {
  QString fault;
  try {
    const QFileInfo folder(QFileInfo(setup_.contactFile->Path()).absolutePath());
    // A folder that does not exist yet is no fault. For an existing one the execute right is
    // tested too, since on Unix it is needed to reach the files inside.
    if (folder.exists() && (!folder.isDir() || !folder.isReadable() || !folder.isWritable() || !folder.isExecutable()))
      throw EBankingError(QStringLiteral("Der Ordner der Kontakte \"%1\" ist nicht benutzbar.")
                              .arg(QDir::toNativeSeparators(folder.filePath())));
    // The result is dropped: the call is made to see whether loading the contacts throws.
    CreateContactStore();
    if (!QFileInfo(setup_.directoryDataPath).isReadable())
      throw EBankingError(QStringLiteral("Das Bankverzeichnis \"%1\" fehlt (Paket %2).")
                              .arg(setup_.directoryDataPath, QString::fromLatin1(platform::banking::BankDirectory::kPackage)));
  } catch (const std::exception& error) {
    fault = QString::fromStdString(error.what());
    DebugLog(QStringLiteral("EnsureDDBACFunctional faulted with: ") + fault);
  }
  return fault;
}

THBCIBanking& GetHBCIBanking() {
  auto& banking = installedBanking();
  // The installed setup is used only if nothing was set before, so a different instance has to be
  // put in place ahead of the first use.
  if (!banking) banking = std::make_unique<THBCIBanking>(THBCIBankingSetup::Installed());
  return *banking;
}

// Replacing the instance destroys the earlier one, so references taken from GetHBCIBanking must
// not be used afterwards. After a null pointer, the next GetHBCIBanking builds the installed setup
// again.
void SetHBCIBanking(std::unique_ptr<THBCIBanking> banking) { installedBanking() = std::move(banking); }

// ------------------------------------------------------------ THBCICustomerAdaptor

THBCICustomerAdaptor::THBCICustomerAdaptor(THBCIBanking::ContactPtr contact) : contact_(std::move(contact)) {}

QString THBCICustomerAdaptor::property(const char* name) const {
  return contact_ ? contact_->Property(QString::fromLatin1(name)) : QString();
}

THBCIBanking::AccountPtr THBCICustomerAdaptor::GetAccount(const QString& accountNoOrIban,
                                                          const QString& bankCode) const {
  return THBCIBanking::GetContactAccount(contact_, accountNoOrIban, bankCode);
}

THBCIBanking::AccountPtr THBCICustomerAdaptor::GetGiroAccount() const {
  return THBCIBanking::GetGiroForContact(contact_);
}

// Changes the property in the contact only; Save commits it.
void THBCICustomerAdaptor::SetCustomerID(const QString& value) {
  if (contact_) contact_->SetProperty(QStringLiteral("CustomerID"), value);
}

void THBCICustomerAdaptor::SetUserID(const QString& value) {
  if (contact_) contact_->SetProperty(QStringLiteral("UserID"), value);
}

void THBCICustomerAdaptor::Save() {
  if (!contact_) return;
  // A failed commit ends in the debug log and is not reported to the caller.
  try {
    contact_->Commit();
  } catch (const std::exception& error) {
    DebugLog(QStringLiteral("THBCICustomerAdaptor.Save ") + QString::fromStdString(error.what()));
  }
}

bool THBCICustomerAdaptor::Synchronize() {
  if (!contact_) return false;
  // A result of 0 means success. For any other value the contact's last error text is logged, and
  // it can be read afterwards through LastErrorText.
  if (contact_->Synchronize() == 0) return true;
  DebugLog(QStringLiteral("THBCICustomerAdaptor.Synchronize ") + contact_->LastErrorText());
  return false;
}

QString THBCICustomerAdaptor::LastErrorText() const { return contact_ ? contact_->LastErrorText() : QString(); }

// Writes one "name : value" line per property in the fixed order of kOrder. With a null contact,
// the lines taken from property still appear, with empty values.
QString THBCICustomerAdaptor::ToString() const {
  static const char* const kOrder[] = {
      "Contact",         "SecurityProgID",        "SecurityMediaID",       "SecurityMediaType",
      "CustomerSystemStatus", "BankName",         "UserID",                "CustomerID",
      "BankUserID",      "CommunicationsService", "CommunicationsAddress", "CommunicationsAddressSuffix",
      "CustomerSystemID", "SignatureID",          "HBCIVersion",           "NeedSynchronisation",
      "ManualUPD",       "UPDVersion",            "BPDVersion",            "HKVVBVersion",
      "ManualITan",      "ITanSupported",         "ITANVerfahren",         "Sicherheitsfunktion",
      "ProductName",     "ProductVersion",        "SecurityMediaDescription", "MinPinLength",
      "MaxPinLength",    "PinOnlyNumeric",        "PinRequirements",       "CanChangeKeys",
      "CanUpgradeKeys"};
  QString text;
  for (const char* name : kOrder) {
    // This entry goes through its own getter and is written as True or False; the others show the
    // stored text unchanged.
    const QString value = qstrcmp(name, "NeedSynchronisation") == 0
                              ? (GetNeedSynchronisation() ? QStringLiteral("True") : QStringLiteral("False"))
                              : property(name);
    text += QString::fromLatin1(name) + QStringLiteral(" : ") + value + QStringLiteral("\r\n");
  }
  return text;
}

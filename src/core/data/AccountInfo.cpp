/*
 * Holds one row of the account table and binds it lazily to the banking components. Bank directory
 * entry, contact and account are looked up on first demand from the stored numbers and cached, so
 * the setters and loaders that change those numbers drop what was cached. Getters for bank name,
 * BIC and IBAN fall back to derived values when the stored one is empty, and validation for SEPA
 * works on these results. A process-wide current account is created on first access and kept until
 * it is freed.
 */
#include "core/data/AccountInfo.h"

#include "common/support/VantoStringUtils.h"
#include "core/database/DbComponents.h"
#include "core/database/DbConnection.h"
#include "core/database/DbUtils.h"
#include "core/iban/IbanBicLib.h"

namespace {

const QString kLineBreak = QStringLiteral("\r\n");

// #0..#32, "~", #127 and #160 around a value do not count.
bool isBlank(const QString& value) {
  static const QString kFill = [] {
    QString chars;
    for (char16_t c = 0; c <= 32; ++c) chars += QChar(c);
    chars += QLatin1Char('~');
    chars += QChar(char16_t(127));
    chars += QChar(char16_t(160));
    return chars;
  }();
  // A value of blanks and "~" counts as blank, while "~A" does not, because the "A" survives the
  // trimming.
  return TString::TrimCharSet(value, kFill, true, true, false).isEmpty();
}

QString trueFalse(bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); }

QString ibanWithoutBlanks(QString text) { return text.remove(QLatin1Char(' ')); }

// A function-local static is built on first call, so a source can be set at any point of program
// start.
std::function<int()>& lastAccountSource() {
  static std::function<int()> source;
  return source;
}

std::unique_ptr<TAccountData>& currentAccount() {
  static std::unique_ptr<TAccountData> account;
  return account;
}

}  // namespace

TAccountData::TAccountData() {
  tableName_ = QStringLiteral("Accounts");
  idFieldName_ = QStringLiteral("accID");
  nameFieldName_ = QStringLiteral("accName");
  defaultName_ = kTextAccount;
  TAccountData::Clear();
}

TAccountData::~TAccountData() = default;

void TAccountData::Clear() {
  clientName1_.clear();
  clientName2_.clear();
  address1_.clear();
  address2_.clear();
  accountNo_.clear();
  bankNo_.clear();
  bankName_.clear();
  iban_.clear();
  bic_.clear();
  onlineId_.clear();
  onlineUserId_.clear();
  onlineType_ = 0;
  currency_ = QStringLiteral("EUR");
  allowCurrencyChange_ = false;
  companyId_ = 0;
  stateId_ = 0;
  centralBank_ = false;
  freeBankingInfo();
  ResetHBCIInfo();
  TBaseData::Clear();
  // Set after the base's Clear, so that this name is the one that remains.
  SetName(kTextAccount);
}

void TAccountData::LoadFromDataSet(TVantoDataSet& pDataSet) {
  TBaseData::LoadFromDataSet(pDataSet);
  if (!HasID()) return;  // cleared by the base
  const auto text = [&](const char* column) { return pDataSet.FieldByName(QString::fromLatin1(column)).AsString(); };
  const auto number = [&](const char* column) { return pDataSet.FieldByName(QString::fromLatin1(column)).AsInteger(); };
  clientName1_ = text("accClientName1");
  clientName2_ = text("accClientName2");
  address1_ = text("accAddress1");
  address2_ = text("accAddress2");
  accountNo_ = text("accAccountNo");
  bankNo_ = text("accBankNo");
  bankName_ = text("accBankName");
  iban_ = text("accIBAN");
  bic_ = text("accBIC");
  onlineId_ = text("accOnlineID");
  onlineUserId_ = text("accOnlineUserID");
  onlineType_ = number("accOnlineType");
  currency_ = text("accCurrency");
  // Just the number 1 reads as true; any other value in the column gives false.
  allowCurrencyChange_ = number("accAllowCurrencyChange") == 1;
  companyId_ = number("accCompanyID");
  stateId_ = number("accStateID");
  centralBank_ = number("accCentralBank") == 1;
  // Directory entry, contact and account were found with the previous row's numbers, so they must
  // not outlive it.
  freeBankingInfo();
  ResetHBCIInfo();
}

void TAccountData::GetFieldAssignments(QStringList& pList) {
  TBaseData::GetFieldAssignments(pList);
  const auto add = [&](const char* column, const QString& literal) {
    pList.append(QString::fromLatin1(column) + QStringLiteral(" = ") + literal);
  };
  add("accClientName1", SQLString(clientName1_));
  add("accClientName2", SQLString(clientName2_));
  add("accAddress1", SQLString(address1_));
  add("accAddress2", SQLString(address2_));
  add("accAccountNo", SQLString(accountNo_));
  add("accBankNo", SQLString(bankNo_));
  // Unlike IBAN and BIC, which are written as stored, an empty bank name is filled from the bank
  // directory here. Saving can therefore trigger a lookup, and the name found is a stored value
  // after the next load.
  add("accBankName", SQLString(GetBankName()));
  add("accIBAN", SQLString(iban_));
  add("accBIC", SQLString(bic_));
  add("accOnlineID", SQLString(onlineId_));
  add("accOnlineUserID", SQLString(onlineUserId_));
  add("accOnlineType", QString::number(onlineType_));
  add("accCurrency", SQLString(currency_));
  add("accAllowCurrencyChange", SQLBoolean(allowCurrencyChange_));
  add("accCompanyID", QString::number(companyId_));
  add("accStateID", QString::number(stateId_));
  add("accCentralBank", SQLBoolean(centralBank_));
}

QString TAccountData::GetDebugData() {
  const QStringList lines{QStringLiteral("-- Account Data -- ID: ") + QString::number(ID()),
                          QStringLiteral("Name: ") + Name(),
                          QStringLiteral("ClientName1: ") + clientName1_,
                          QStringLiteral("ClientName2: ") + clientName2_,
                          QStringLiteral("Address1: ") + address1_,
                          QStringLiteral("Address2: ") + address2_,
                          QStringLiteral("AccountNo: ") + accountNo_,
                          QStringLiteral("BankNo: ") + bankNo_,
                          QStringLiteral("BankName: ") + GetBankName(),
                          QStringLiteral("IBAN: ") + iban_,
                          QStringLiteral("BIC: ") + bic_,
                          QStringLiteral("OnlineID: ") + onlineId_,
                          QStringLiteral("OnlineUserID: ") + onlineUserId_,
                          QStringLiteral("OnlineType: ") + QString::number(onlineType_),
                          QStringLiteral("Currency: ") + currency_,
                          QStringLiteral("AllowCurrencyChange: ") + trueFalse(allowCurrencyChange_),
                          QStringLiteral("CompanyID: ") + QString::number(companyId_),
                          QStringLiteral("StateID: ") + QString::number(stateId_),
                          QStringLiteral("CentralBank: ") + trueFalse(centralBank_)};
  return lines.join(kLineBreak);
}

void TAccountData::Delete() {
  // Without an ID there is no row that orders could refer to, so the base alone handles it.
  if (!HasID()) {
    TBaseData::Delete();
    return;
  }
  // The orders and the account row are deleted inside one transaction, committed after both
  // statements succeeded. The orders go first, while ID() still names the account.
  TVantoTransaction transaction(*Connection());
  TVantoDataSet dataSet(Connection());
  dataSet.SetSQLText(QStringLiteral("DELETE FROM Transactions WHERE traAccountID = ") + QString::number(ID()));
  dataSet.ExecSQL();
  dataSet.Close();
  TBaseData::Delete();
  transaction.Commit();
}

std::unique_ptr<TVantoDataSet> TAccountData::GetDataSet() {
  auto dataSet = std::make_unique<TVantoDataSet>(Connection());
  dataSet->SetSQLText(QStringLiteral("SELECT * FROM ") + tableName_ + QStringLiteral(" WHERE ") + idFieldName_ +
                      QStringLiteral("=") + QString::number(ID()));
  dataSet->Open();
  return dataSet;
}

void TAccountData::SetAccountNo(const QString& value) {
  // The contact is dropped along with the account, since the account number is also one of the
  // values it is looked up by.
  ResetHBCIInfo();
  accountNo_ = value;
}

void TAccountData::SetBankNo(const QString& value) {
  bankNo_ = value;
  // The directory entry belongs to the old bank code; the next BankingInfo() call looks up the new
  // one.
  freeBankingInfo();
}

void TAccountData::SetOnlineID(const QString& value) {
  // An unchanged value returns before the contact is looked up, so nothing is created or saved.
  if (value == onlineId_) return;
  // Assigned before GetHBCIContact(), so that a contact not yet cached is looked up with the new
  // ID.
  onlineId_ = value;
  THBCICustomerAdaptor& contact = GetHBCIContact();
  contact.SetUserID(value);
  contact.Save();
}

void TAccountData::SetOnlineUserID(const QString& value) {
  if (value == onlineUserId_) return;
  onlineUserId_ = value;
  THBCICustomerAdaptor& contact = GetHBCIContact();
  // The names cross over: the online ID becomes the contact's user ID, and the online user ID its
  // customer ID, which THBCIDialog::BeginDialog prefers.
  contact.SetCustomerID(value);
  contact.Save();
}

// The directory's name is returned but not copied to bankName_, so it follows a later change of
// the bank code.
QString TAccountData::GetBankName() { return bankName_.isEmpty() ? BankingInfo().GetName() : bankName_; }

QString TAccountData::GetBIC() { return bic_.isEmpty() ? BankingInfo().GetBIC() : bic_; }

QString TAccountData::GetIBAN() const {
  if (!iban_.isEmpty()) return iban_;
  // The lengths must match exactly and nothing is padded: account number "1234567" gives an empty
  // IBAN, "0001234567" a generated one.
  if (bankNo_.size() == 8 && accountNo_.size() == 10)
    return GenerateIBAN(QStringLiteral("DE"), bankNo_, accountNo_, QString());
  return {};
}

THBCIBlzBankInfo& TAccountData::BankingInfo() {
  // The returned reference is valid until the entry is dropped by SetBankNo, Clear or a load.
  if (!bankingInfo_) bankingInfo_ = GetHBCIBanking().GetInfomationForBLZ(bankNo_);
  return *bankingInfo_;
}

THBCICustomerAdaptor& TAccountData::GetHBCIContact() {
  // Callers must not keep the reference past ResetHBCIInfo(), which destroys the adaptor.
  if (!contact_) {
    contact_ = std::make_unique<THBCICustomerAdaptor>(
        GetHBCIBanking().GetContact(bankNo_, onlineId_, true, accountNo_, Name()));
  }
  return *contact_;
}

THBCIBanking::AccountPtr TAccountData::GetHBCIAccount() {
  if (account_) return account_;
  THBCICustomerAdaptor& contact = GetHBCIContact();
  THBCIBanking::AccountPtr account = contact.GetAccount(accountNo_, bankNo_);
  if (account) {
    // An account already known to the contact keeps its own IBAN and BIC; they are filled in just
    // when it reports them unavailable. The currency is set on newly created accounts alone.
    if (!account->IbanBicAvailable()) {
      account->SetBIC(GetBIC());
      // A stored IBAN may be grouped, so "DE12 3456" is passed on as "DE123456".
      account->SetIBAN(ibanWithoutBlanks(GetIBAN()));
    }
  } else {
    account = GetHBCIBanking().CreateAccount(contact.Contact(), accountNo_, bankNo_, clientName1_);
    account->SetBIC(GetBIC());
    account->SetIBAN(ibanWithoutBlanks(GetIBAN()));
    account->SetCurrency(currency_);
  }
  // Cached last, so that an exception above leaves account_ empty and the next call tries again.
  account_ = account;
  return account_;
}

void TAccountData::ResetHBCIInfo() {
  // Both go together because the account was found in, or created for, this contact.
  account_.reset();
  contact_.reset();
}

QString TAccountData::ValidateForTransaction(TTransactionType kind) {
  QStringList problems;
  // Checked for each kind, traUnknown included, for which it is the sole check.
  if (isBlank(clientName1_)) problems << kTextClientNameEmpty;
  const auto accountAndBankNumber = [&] {
    if (isBlank(accountNo_)) problems << kTextClientAccountNoEmpty;
    if (isBlank(bankNo_)) problems << kTextClientBankNoEmpty;
  };
  switch (kind) {
    case traEuStd:
      // The second address line alone decides; an empty first line is no problem here.
      if (isBlank(address2_)) problems << kTextClientAddressEmpty;
      accountAndBankNumber();
      break;
    case traSepa: {
      // The effective IBAN is tested, so an account without a stored one passes if its bank code
      // and account number yield a valid IBAN. An empty value is reported as missing, not as
      // invalid too.
      const QString iban = GetIBAN();
      if (isBlank(iban))
        problems << kTextClientIbanEmpty;
      else if (!IsIBANValid(iban))
        problems << kTextClientIbanInvalid;
      const QString bic = GetBIC();
      if (isBlank(bic))
        problems << kTextClientBicEmpty;
      else if (!IsBICValid(bic))
        problems << kTextClientBicInvalid;
      break;
    }
    case traDTA: accountAndBankNumber(); break;
    case traUnknown: break;
  }
  // With no problems the join gives "", which callers read as usable.
  return problems.join(kLineBreak);
}

QString OnlineTypeToText(int type) {
  switch (type) {
    case 1: return kTextPinTan;
    case 2: return kTextRdhOrChip;
    default: return kTextNotOnline;
  }
}

// The line index equals the type number, so the order 0, 1, 2 must stay.
QString OnlineTypeTexts() { return QStringList{OnlineTypeToText(0), OnlineTypeToText(1), OnlineTypeToText(2)}.join(kLineBreak); }

// Takes effect at the next creation of the current account; one already loaded is not reloaded.
void SetLastAccountSource(std::function<int()> source) { lastAccountSource() = std::move(source); }

TAccountData& CurrentAccount() {
  auto& account = currentAccount();
  if (!account) {
    account = std::make_unique<TAccountData>();
    const auto& source = lastAccountSource();
    // Without a source, -1 is passed as the ID.
    account->Load(source ? source() : -1);
  }
  return *account;
}

// References obtained from CurrentAccount() dangle after this. The next call builds a new object
// and asks the source for the ID again.
void FreeCurrentAccount() { currentAccount().reset(); }

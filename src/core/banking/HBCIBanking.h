#pragma once
// The program's door to the banking components: finds, creates and sets up
// contacts and their accounts, reads the bank directory and wraps a contact
// for the windows; sends payment files and asks for balances, one dialog
// with the bank per order, and turns the bank's return values into one code
// and one text.

#include "platform/banking/BACAccount.h"
#include "platform/banking/BACBanking.h"
#include "platform/banking/BACContact.h"
#include "platform/banking/BACContacts.h"
#include "platform/banking/BACMessage.h"
#include "platform/banking/BankConnection.h"
#include "platform/banking/BlzInfo.h"
#include "platform/banking/ContactStore.h"
#include "platform/banking/ContactStoreFile.h"
#include "platform/banking/DialogRunner.h"
#include "platform/banking/PinPrompter.h"

#include <QString>

#include <functional>
#include <memory>

// German bank contacts carry this country code.
inline constexpr int kHBCICountryGermany = 280;

// One answer of the bank directory for a bank code or a BIC; its values are
// empty when the directory knows nothing.
class THBCIBlzBankInfo {
 public:
  THBCIBlzBankInfo(std::shared_ptr<platform::banking::BlzInfo> blzInfo, QString xml);

  const QString& Xml() const { return xml_; }

  QString GetBIC() const;
  QString GetBLZ() const;
  QString GetName() const;
  QString GetHbciID() const;
  QString GetHbciIP() const;
  QString GetHbciSfx() const;
  QString GetHbciUsr() const;
  QString GetHbciVer() const;
  QString GetPtanID() const;
  QString GetPtanSfx() const;
  QString GetPtanURL() const;
  QString GetPtanUsr() const;
  QString GetPtanVer() const;

  // The directory data hold no PIN/TAN ID, so the ID alone would rule out
  // every bank: a PIN/TAN address counts, unless the ID says "(nicht belegt)".
  bool SupportsPinTan() const;
  QString ToString() const;

 private:
  QString value(const char* xpath) const;

  std::shared_ptr<platform::banking::BlzInfo> blzInfo_;
  QString xml_;
};

// What the online-banking object is made of.
struct THBCIBankingSetup {
  std::shared_ptr<platform::banking::ContactStoreFile> contactFile;
  std::shared_ptr<platform::banking::BankConnection> connection;
  // Makes the bank directory on its first use; may raise.
  std::function<std::shared_ptr<platform::banking::BlzInfo>()> createBlzInfo;
  // The directory's data file, checked at start-up.
  QString directoryDataPath;
  // How the components' own dialogs run modally.
  platform::banking::DialogRunner dialogRunner;
  // Asks for a PIN; empty: the PIN dialog through the dialog runner.
  std::shared_ptr<platform::banking::PinPrompter> pinPrompter;

  // The installed contact store and bank directory, without a bank server.
  static THBCIBankingSetup Installed();
};

class THBCIBanking {
 public:
  using ContactPtr = std::shared_ptr<platform::banking::BACContact>;
  using AccountPtr = std::shared_ptr<platform::banking::BACAccount>;
  using SegmentPtr = std::shared_ptr<platform::banking::BACSegment>;
  using ResponsePtr = std::shared_ptr<platform::banking::BACMessage>;

  // Result codes of an order; codes below kOrderFailedFrom count as success.
  static constexpr int kOrderDone = 10;
  static constexpr int kOrderDoneWithWarnings = 3060;
  static constexpr int kOrderFailed = 9050;
  static constexpr int kOrderFailedFrom = 9000;

  explicit THBCIBanking(THBCIBankingSetup setup);
  THBCIBanking(const THBCIBanking&) = delete;
  THBCIBanking& operator=(const THBCIBanking&) = delete;

  // Cached from the first use; a failure to make one is raised and nothing is cached.
  platform::banking::BACBanking& GetBanking();
  std::shared_ptr<platform::banking::BlzInfo> GetBlzInfo();

  // A freshly loaded contact store.
  std::shared_ptr<platform::banking::BACContacts> CreateContactStore() const;

  // In order: bank code and user ID (exact), contact name (without case), the
  // owner of the account with that number, the customer store's customer of
  // that name; then, when asked to, a new contact.
  ContactPtr GetContact(const QString& bankCode, const QString& userId, bool create, const QString& accountNo,
                        const QString& contactName);
  // A new committed contact, or empty when that failed; only a contact this
  // call stored is taken out again.
  ContactPtr CreateContact(const QString& bankCode, const QString& userId, bool lookUpFirst,
                           const QString& accountNo, const QString& contactName);
  void EnsureContactData(const ContactPtr& contact, const QString& contactName, const QString& accountNo,
                         const QString& bankCode, const QString& userId);
  void EnsureContactData(const ContactPtr& contact, const QString& contactName, const QString& accountNo,
                         const QString& bankCode, const QString& userId, const QString& customerId);
  void SetupPinTanContact(const ContactPtr& contact, const QString& bankCode, const QString& accountNo,
                          const QString& contactName);

  // Uncommitted: stored with the contact's next commit.
  AccountPtr CreateAccount(const ContactPtr& contact, const QString& accountNo, const QString& bankCode,
                           const QString& holderName);
  AccountPtr GetAccount(const QString& accountNoOrIban, const QString& bankCode) const;
  static AccountPtr GetContactAccount(const ContactPtr& contact, const QString& accountNoOrIban,
                                      const QString& bankCode);
  static AccountPtr GetGiroForContact(const ContactPtr& contact);
  static bool IsGiroAccountType(const QString& accountType);
  static bool SameAccountNo(const QString& a, const QString& b);

  QString FindBIC(const QString& ibanOrBankCode);
  QString FindBIC(const QString& ibanOrBankCode, bool& good);
  std::unique_ptr<THBCIBlzBankInfo> GetInfomationForBLZ(const QString& bankCode);
  std::unique_ptr<THBCIBlzBankInfo> GetInfomationForBIC(const QString& bic);
  QString GetBankName(const QString& bicOrBankCode);

  // The components' contact administration and new-contact wizard; a failure
  // is shown as an error box and the wizard then gives no contact.
  void RunContactsCPL(QWidget* owner = nullptr);
  ContactPtr RunNewContactWizard(QWidget* owner = nullptr);

  // ---- Orders and balances. An empty PIN: the user is asked for it.

  // Why no online action can be carried out at all (no bank can be reached
  // from this program); "" when the bank connection can try. Online actions
  // ask this first and fail with it at once.
  QString OnlineBankingUnavailableReason() const;

  // The version of the business transaction the bank allows: the account's
  // parameter entry, else the bank's parameters listed under 9 down to 1,
  // else the version of a parameter segment listed under 0; -1 when none.
  int GetSegmentVersion(const ContactPtr& contact, const AccountPtr& account, const QString& segmentCode) const;
  bool SupportesTransactionSegment(const ContactPtr& contact, const QString& segmentCode) const;
  // Empty when the bank does not allow the business transaction.
  SegmentPtr CreateSegment(const ContactPtr& contact, const AccountPtr& account, const QString& segmentCode);
  // Raises EInvalidOperation without account or segment.
  static void SetOrderingAccount(const AccountPtr& account, const SegmentPtr& segment);

  // Send a payment file as one order. False with the reason in `message`;
  // failures while loading the file or building the order are raised.
  bool SendDTA(const ContactPtr& contact, const AccountPtr& account, const QString& fileName, QString& message,
               const QString& pin);
  bool SendDTAZV(const ContactPtr& contact, const AccountPtr& account, const QString& fileName, QString& message,
                 const QString& pin);
  bool SendSepaFile(const ContactPtr& contact, const AccountPtr& account, const QString& fileName,
                    QString& message, const QString& pin);
  bool SendSegment(const ContactPtr& contact, const SegmentPtr& segment, const QString& pin, int& code,
                   QString& message);
  // Runs one dialog for the segment; the dialog's failures become False and
  // the message.
  bool ExecuteInDialog(const ContactPtr& contact, const SegmentPtr& segment, const QString& pin, int& code,
                       ResponsePtr& response, QString& message);

  // Evaluates the response to the sent segment into `message` and `code`
  // and writes both to the debug log.
  static void ReportDialogResult(const platform::banking::BACMessage& response, const SegmentPtr& segment,
                                 QString& message, int& code);
  static void EvaluateTransactionResult(const platform::banking::BACMessage& response, const SegmentPtr& segment,
                                        int& code, QString& text);
  // The return values 2 to 100 of one return segment, up to the first empty
  // code: texts of codes from `threshold` on (but 3060 and 9050) are
  // appended, the highest such code is kept; an HIRMS 3040 with a parameter
  // gives the continuation point instead.
  static void CollectReturnValues(const platform::banking::BACSegment& segment, int threshold,
                                  QString& continuation, int& code, QString& text);
  static void CollectMessageReturnValues(const platform::banking::BACMessage& response, int threshold, int& code,
                                         QString& text);
  // Appends with one blank between; an empty addition changes nothing.
  static void AppendWithSpace(QString& text, const QString& addition);

  // The booked balances of the account, one line each, or the failure's
  // message; empty when the bank offers no balance.
  QString GetAccountBalance(const ContactPtr& contact, const AccountPtr& account, const QString& pin);
  // The same, telling whether the balance was had.
  QString GetAccountBalance(const ContactPtr& contact, const AccountPtr& account, const QString& pin,
                            bool& success);

  // The start-up check of the contact store's folder and file and of the bank
  // directory's data. Returns the fault ("" when none), also written to the
  // debug log; start-up goes on either way.
  QString EnsureDDBACFunctional();

 private:
  THBCIBankingSetup setup_;
  platform::banking::ContactStore store_;
  std::shared_ptr<platform::banking::BACBanking> banking_;
  std::shared_ptr<platform::banking::BlzInfo> blzInfo_;
};

// The one online-banking object, made from the installed setup on first use
// unless one was set.
THBCIBanking& GetHBCIBanking();
// Replaces the online-banking object (nothing: the installed one on next use).
void SetHBCIBanking(std::unique_ptr<THBCIBanking> banking);

// One contact of the components for the windows; may hold none.
class THBCICustomerAdaptor {
 public:
  explicit THBCICustomerAdaptor(THBCIBanking::ContactPtr contact);

  const THBCIBanking::ContactPtr& Contact() const { return contact_; }

  THBCIBanking::AccountPtr GetAccount(const QString& accountNoOrIban, const QString& bankCode) const;
  THBCIBanking::AccountPtr GetGiroAccount() const;

  QString GetBankName() const { return property("BankName"); }
  QString GetBankUserID() const { return property("BankUserID"); }
  QString GetBPDVersion() const { return property("BPDVersion"); }
  QString GetCanChangeKeys() const { return property("CanChangeKeys"); }
  QString GetCanUpgradeKeys() const { return property("CanUpgradeKeys"); }
  QString GetCommunicationsAddress() const { return property("CommunicationsAddress"); }
  QString GetCommunicationsAddressSuffix() const { return property("CommunicationsAddressSuffix"); }
  QString GetCommunicationsService() const { return property("CommunicationsService"); }
  QString GetContact() const { return property("Contact"); }
  QString GetCustomerID() const { return property("CustomerID"); }
  QString GetCustomerSystemID() const { return property("CustomerSystemID"); }
  QString GetCustomerSystemStatus() const { return property("CustomerSystemStatus"); }
  QString GetHBCIVersion() const { return property("HBCIVersion"); }
  QString GetHKVVBVersion() const { return property("HKVVBVersion"); }
  QString GetITanSupported() const { return property("ITanSupported"); }
  QString GetITANVerfahren() const { return property("ITANVerfahren"); }
  QString GetManualITan() const { return property("ManualITan"); }
  QString GetManualUPD() const { return property("ManualUPD"); }
  QString GetMaxPinLength() const { return property("MaxPinLength"); }
  QString GetMinPinLength() const { return property("MinPinLength"); }
  // Only "1" counts as True.
  bool GetNeedSynchronisation() const { return property("NeedSynchronisation") == QLatin1String("1"); }
  QString GetPinOnlyNumeric() const { return property("PinOnlyNumeric"); }
  QString GetPinRequirements() const { return property("PinRequirements"); }
  QString GetProductName() const { return property("ProductName"); }
  QString GetProductVersion() const { return property("ProductVersion"); }
  QString GetSecurityMediaDescription() const { return property("SecurityMediaDescription"); }
  QString GetSecurityMediaID() const { return property("SecurityMediaID"); }
  QString GetSecurityMediaType() const { return property("SecurityMediaType"); }
  QString GetSecurityProgID() const { return property("SecurityProgID"); }
  QString GetSicherheitsfunktion() const { return property("Sicherheitsfunktion"); }
  QString GetSignatureID() const { return property("SignatureID"); }
  QString GetUPDVersion() const { return property("UPDVersion"); }
  QString GetUserID() const { return property("UserID"); }

  // Nothing without a contact.
  void SetCustomerID(const QString& value);
  void SetUserID(const QString& value);
  // Commits the contact; a failure goes to the debug log only.
  void Save();
  // Fetches bank parameters and accounts from the bank; False when that
  // failed (the reason goes to the debug log) or there is no contact.
  bool Synchronize();
  // Why the last synchronisation failed; empty without a contact.
  QString LastErrorText() const;
  QString ToString() const;

 private:
  QString property(const char* name) const;

  THBCIBanking::ContactPtr contact_;
};

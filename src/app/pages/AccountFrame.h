#pragma once
// The accounts page: the list of sender accounts and the editor of the
// current one. Bank code, account number, IBAN, BIC and bank name complete
// each other from the bank directory while the user types; the online-banking
// group binds the account to its contact, synchronises it with the bank and
// asks for its balance.

#include "app/entry/BaseValFrame.h"

#include <QString>

#include <memory>

namespace Ui {
class TAccountFrame;
}

class ActionList;
class QAction;
class QMenu;
class QToolBar;
class THBCICustomerAdaptor;

inline const QString kTextAccountBankCodeLength = QStringLiteral("The bank code has to be exactly 8 digits");
inline const QString kTextAccountBankCodeUnknown = QStringLiteral("The bank code has to be known to the system");
inline const QString kTextAccountNumberLength =
    QStringLiteral("The account number has to be between 2 and 10 digits");
inline const QString kTextAccountOnlineIdEmpty = QStringLiteral("The online id has to be set");
inline const QString kTextAccountNotFound = QStringLiteral("No account was found with the given settings");
inline const QString kTextAccountSyncFailed = QStringLiteral(
    "The given account could not be synchronized correctly. Please ensure that your settings and password are "
    "correct");
inline const QString kTextAccountUseGiro = QStringLiteral(
    "No account was found for the given account number.\r\nThe system found a giro account with the number "
    "%1.\r\nDo you wish to use this account?");
inline const QString kTextAccountNoneFound = QStringLiteral(
    "No account or giro account was found for the given account number. \r\nPlease ensure that your settings are "
    "correct");
inline const QString kTextAccountOwnerMismatch = QStringLiteral(
    "The name of the account owner (%1) does not match the owner registered by the bank (%2).\r\nDo you wish to "
    "use the account owner set by the bank?");
inline const QString kTextAccountNeedsSync =
    QStringLiteral("The given contact requires to be synchronized. Do you wish to do this now?");
inline const QString kTextAccountBalance = QStringLiteral("The balance for account %1\r\n\r\n%2 %3");
inline const QString kTextAccountBalanceCanceled = QStringLiteral("The balance request for account %1 was canceled");
inline const QString kTextAccountCityRequired = QStringLiteral("The DTAZV standard requires the setting of a city.");

class TAccountFrame : public TBaseValidationFrame {
  Q_OBJECT

 public:
  explicit TAccountFrame(QWidget* pParent = nullptr);
  ~TAccountFrame() override;

  void SetActionManager(ActionManager* pActionManager) override;
  QList<QMenu*> GetMainMenu() override;
  void LoadData() override;
  void SaveData() override;
  void ShowFrame() override;
  bool HideFrame() override;
  void PostData(const QString& pDataKind, const QString& pData) override;

  ActionList* Actions() const { return actions_; }

  void InitControls();
  void RefreshAccountList();
  void SelectFirstAccount();
  void MarkAccountModified();
  void UpdateOnlineBankingControls();
  bool ValidateOnlineBankingSettings();
  void ApplySynchronizedAccountData(THBCICustomerAdaptor& pContact);

  // The actions' handlers.
  void NewAccount();
  void SaveAccount();
  void DeleteAccount();
  void Synchronize();
  void AdvancedOptions();
  void AccountBalance();
  void ViewAvailableTransactions();

  // The controls' handlers.
  void AccountListClick();
  void BankCodeChange();
  void AccountNoChange();
  void IbanChange();
  void BicChange();
  void AccountNoEnter();
  void AccountNoExit();
  void OwnerNameEnter();
  void OnlineBankingTypeChange();
  void AllowCurrencyChooseClick();
  void BankCodeValidate(QObject* Sender, int& State);
  void CityValidate(QObject* Sender, int& State);

 private:
  // Fills the currency list and selects pCurrency, adding it when the list lacks it.
  void SelectCurrency(const QString& pCurrency);

  std::unique_ptr<Ui::TAccountFrame> ui;
  ActionList* actions_ = nullptr;
  QToolBar* toolBar_ = nullptr;
  QMenu* accountMenu_ = nullptr;
  QMenu* onlineMenu_ = nullptr;
  QAction* newAction_ = nullptr;
  QAction* saveAction_ = nullptr;
  QAction* deleteAction_ = nullptr;
  QAction* synchronizeAction_ = nullptr;
  QAction* advancedAction_ = nullptr;
  QAction* balanceAction_ = nullptr;
  QAction* viewTransactionsAction_ = nullptr;
  QStringList currencies_;
  // The account number when its edit was entered, trimmed.
  QString enteredAccountNo_;
};

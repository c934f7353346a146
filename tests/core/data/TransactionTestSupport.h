#pragma once
// The fixture of the order tests: a program database with one sender
// account, the test bank directory, a fixed "today" and German number and
// date notation.

#include "core/banking/BankingTestSupport.h"
#include "core/data/AccountInfo.h"
#include "core/data/TransactionInfo.h"
#include "core/database/DatabaseTestSupport.h"
#include "core/iban/IbanBicLib.h"
#include "platform/Clock.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace ordertest {

class TransactionTest : public dbtest::PrimaryDatabaseTest {
 protected:
  void SetUp() override {
    PrimaryDatabaseTest::SetUp();
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    db = openPrimary();
    SetHBCIBanking(std::make_unique<THBCIBanking>(banking.setup()));
    accountId = addAccount(QStringLiteral("Haupt"));
  }
  void TearDown() override {
    SetHBCIBanking(nullptr);
    QLocale::setDefault(QLocale::c());
    PrimaryDatabaseTest::TearDown();
  }

  int addAccount(const QString& name) {
    TAccountData account;
    account.SetName(name);
    account.Save();
    return account.ID();
  }

  // A valid German IBAN of the test bank directory's bank 22222222 (BIC TESTDEFF222).
  static QString ibanOfKnownBank(const QString& accountNo = QStringLiteral("1234")) {
    return GenerateIBAN(QStringLiteral("DE"), QStringLiteral("22222222"), accountNo, QString());
  }

  // Saves an order of the account and returns its ID.
  int addOrder(TTransactionType kind, const QString& recipient, std::int64_t cents = 1000, int account = 0,
               bool isTemplate = true) {
    TTransactionData order;
    order.traKind = kind;
    order.SetAccountID(account ? account : accountId);
    order.SetRecipientName1(recipient);
    order.traAmount = Currency::fromCents(cents);
    order.traTemplate = isTemplate;
    order.SetIBAN(ibanOfKnownBank());
    order.Save();
    return order.ID();
  }

  int count(const QString& condition) {
    return QueryInteger(db, QStringLiteral("SELECT COUNT(*) FROM Transactions WHERE ") + condition, -1);
  }

  platform::ScopedFixedClock clock{QDateTime(QDate(2010, 6, 15), QTime(9, 30))};
  bankingtest::TemporaryBanking banking;
  TVantoConnection* db = nullptr;
  int accountId = 0;
};

// A sender account whose orders every payment file takes: owner, address,
// account and bank numbers, IBAN and BIC in euros. Not saved yet.
inline void FillSenderAccount(TAccountData& account, const QString& name) {
  account.SetName(name);
  account.SetClientName1(QStringLiteral("Müller Handel GmbH"));
  account.SetAddress1(QStringLiteral("Hohe Straße 1"));
  account.SetAddress2(QStringLiteral("50667 Köln"));
  account.SetAccountNo(QStringLiteral("532013000"));
  account.SetBankNo(QStringLiteral("37040044"));
  account.SetIBAN(QStringLiteral("DE89370400440532013000"));
  account.SetBIC(QStringLiteral("COBADEFFXXX"));
  account.SetCurrency(QStringLiteral("EUR"));
  account.SetStateID(5);
  account.SetCompanyID(4711);
}

}  // namespace ordertest

/*
 * Collects the data of a new bank contact over several pages and commits it on finish. Each change
 * of the bank code runs lookUpBank, which refills bank_; the bank page's completeness, the
 * suggested contact name and several stored properties are all taken from there. accept() checks
 * both conditions again, has newContact() build the contact from the fields and bank_, and commits
 * it.
 */
#include "platform/banking/NewContactWizard.h"

#include "platform/Prompter.h"
#include "platform/banking/BankingError.h"
#include "ui_NewContactWizard.h"

#include <QAbstractButton>
#include <QRegularExpressionValidator>

namespace platform::banking {

namespace {

constexpr int kUserPage = 1;
constexpr int kBankCodeLength = 8;

}  // namespace

NewContactWizard::NewContactWizard(ContactStore store, std::shared_ptr<BlzInfo> directory, QWidget* parent)
    : QWizard(parent), ui_(std::make_unique<Ui::NewContactWizard>()), store_(std::move(store)),
      directory_(std::move(directory)) {
  ui_->setupUi(this);
  setButtonText(QWizard::BackButton, QStringLiteral("< &Zurück"));
  setButtonText(QWizard::NextButton, QStringLiteral("&Weiter >"));
  setButtonText(QWizard::FinishButton, QStringLiteral("&Fertig stellen"));
  setButtonText(QWizard::CancelButton, QStringLiteral("Abbrechen"));

  ui_->edtBankCode->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,8}")), ui_->edtBankCode));
  connect(ui_->edtBankCode, &QLineEdit::textChanged, this, &NewContactWizard::lookUpBank);
  ui_->pageBank->SetCompleteWhen([this] { return bankUsable(); });
  ui_->pageUser->SetCompleteWhen([this] { return userComplete(); });
  // textChanged also fires for setText, so the name suggested by initializePage updates the page's
  // buttons just as typing does.
  connect(ui_->edtUserID, &QLineEdit::textChanged, ui_->pageUser, &ContactWizardPage::CheckComplete);
  connect(ui_->edtContact, &QLineEdit::textChanged, ui_->pageUser, &ContactWizardPage::CheckComplete);
}

NewContactWizard::~NewContactWizard() = default;

void NewContactWizard::lookUpBank(const QString& bankCode) {
  // Emptied first, so deleting one digit of a found code also removes the old bank and makes the
  // page incomplete again.
  bank_ = {};
  QString state;
  if (bankCode.size() == kBankCodeLength) {
    const QString record = directory_->GetBankInfo(bankCode);
    // The values follow the member order of Bank: name, BIC, address, version.
    bank_ = {directory_->EvaluateXPath(record, QStringLiteral("//BANK/NAME")),
             directory_->EvaluateXPath(record, QStringLiteral("//BANK/BIC")),
             directory_->EvaluateXPath(record, QStringLiteral("//BANK/PTAN/URL")),
             directory_->EvaluateXPath(record, QStringLiteral("//BANK/PTAN/VER"))};
    // An empty name stands for a code that was not found. A bank found without an address still
    // shows its name and BIC, but bankUsable() stays false and the text tells why. Shorter codes
    // get no message.
    if (bank_.name.isEmpty()) {
      state = QStringLiteral("Die Bankleitzahl ist im Bankenverzeichnis nicht enthalten.");
    } else if (bank_.pinTanAddress.isEmpty()) {
      state = QStringLiteral("Für dieses Kreditinstitut ist kein PIN/TAN-Zugang bekannt.");
    }
  }
  ui_->txtBankName->setText(bank_.name);
  ui_->txtBic->setText(bank_.bic);
  ui_->txtPinTanAddress->setText(bank_.pinTanAddress);
  ui_->txtBankState->setText(state);
  ui_->pageBank->CheckComplete();
}

bool NewContactWizard::bankUsable() const { return !bank_.name.isEmpty() && !bank_.pinTanAddress.isEmpty(); }

// Blanks alone do not count as input. The customer ID is not required.
bool NewContactWizard::userComplete() const {
  return !ui_->edtUserID->text().trimmed().isEmpty() && !ui_->edtContact->text().trimmed().isEmpty();
}

void NewContactWizard::initializePage(int id) {
  QWizard::initializePage(id);
  // Suggests the bank's name only while the field is empty, so a name already entered survives a
  // return to this page.
  if (id == kUserPage && ui_->edtContact->text().isEmpty()) ui_->edtContact->setText(bank_.name);
}

void NewContactWizard::accept() {
  if (!bankUsable() || !userComplete()) return;
  try {
    auto contact = newContact();
    contact->Commit();
    // Set only after Commit has succeeded, so Contact() stays empty after a failure. The wizard
    // then remains open, and another attempt builds a fresh contact.
    contact_ = std::move(contact);
  } catch (const EBankingError& error) {
    Prompt failure;
    failure.title = windowTitle();
    failure.instruction = QStringLiteral("Der Kontakt konnte nicht gespeichert werden.");
    failure.content = error.Message();
    failure.icon = PromptIcon::Error;
    failure.buttons = {PromptButton::Ok};
    failure.owner = this;
    Prompter::current().ask(failure);
    return;
  }
  QWizard::accept();
}

// Trims the typed texts, in line with userComplete(). The bank code needs no trimming, as its
// validator admits digits only.
std::shared_ptr<BACContact> NewContactWizard::newContact() const {
  auto contact = store_.CreateContact();
  const QString userId = ui_->edtUserID->text().trimmed();
  contact->SetProperty(QStringLiteral("Contact"), ui_->edtContact->text().trimmed());
  contact->SetProperty(QStringLiteral("BankCode"), ui_->edtBankCode->text());
  contact->SetProperty(QStringLiteral("CountryCode"), QStringLiteral("280"));
  contact->SetProperty(QStringLiteral("UserID"), userId);
  contact->SetProperty(QStringLiteral("CustomerID"), ui_->edtCustomerID->text().trimmed());
  contact->SetProperty(QStringLiteral("BankName"), bank_.name);
  contact->SetProperty(QStringLiteral("HBCIVersion"), bank_.pinTanVersion);
  contact->SetProperty(QStringLiteral("CommunicationsAddress"), bank_.pinTanAddress);
  return contact;
}

}  // namespace platform::banking

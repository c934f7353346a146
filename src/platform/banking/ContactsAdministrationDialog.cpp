/*
 * Lets the user edit and delete contacts through a list with a detail area beside it. The rows of
 * lstContacts, contacts_ and changed_ are parallel: one index means the same contact in all three,
 * so they must grow and shrink together. A row change leads to showContact, which refills the
 * details; typing goes through takeEdit straight into the contact object and marks it changed.
 * accept() later commits the marked contacts, while a deletion goes to the store file at once.
 */
#include "platform/banking/ContactsAdministrationDialog.h"

#include "platform/Prompter.h"
#include "platform/banking/BACAccount.h"
#include "platform/banking/BankingError.h"
#include "ui_ContactsAdministrationDialog.h"

#include <QHeaderView>
#include <QPushButton>

namespace platform::banking {

ContactsAdministrationDialog::ContactsAdministrationDialog(const BACContacts& contacts,
                                                           std::shared_ptr<ContactStoreFile> file, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::ContactsAdministrationDialog>()), file_(std::move(file)) {
  ui_->setupUi(this);
  ui_->buttonBox->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
  ui_->buttonBox->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
  connect(ui_->buttonBox, &QDialogButtonBox::accepted, this, &ContactsAdministrationDialog::accept);
  connect(ui_->buttonBox, &QDialogButtonBox::rejected, this, &ContactsAdministrationDialog::reject);

  editedProperties_ = {{ui_->edtContact, QStringLiteral("Contact")},
                       {ui_->edtUserID, QStringLiteral("UserID")},
                       {ui_->edtCustomerID, QStringLiteral("CustomerID")},
                       {ui_->edtCommunicationsAddress, QStringLiteral("CommunicationsAddress")},
                       {ui_->edtHBCIVersion, QStringLiteral("HBCIVersion")}};
  for (const EditedProperty& property : editedProperties_) {
    // textEdited fires for typing only, not for setText or clear, so filling the fields in
    // showContact does not mark a contact as changed. The property is captured by value because
    // the loop's reference ends with the iteration.
    connect(property.edit, &QLineEdit::textEdited, this, [this, property](const QString& value) { takeEdit(property, value); });
  }
  ui_->tblAccounts->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  ui_->tblBankParameters->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  ui_->tblBankParameters->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);

  // Filled before currentRowChanged is connected, so showContact does not run on half-built lists.
  for (int i = 0; i < contacts.Count(); ++i) {
    contacts_.append(contacts.Item(i));
    changed_.append(false);
    ui_->lstContacts->addItem(listText(*contacts_.last()));
  }
  connect(ui_->lstContacts, &QListWidget::currentRowChanged, this, &ContactsAdministrationDialog::showContact);
  connect(ui_->btnDelete, &QPushButton::clicked, this, &ContactsAdministrationDialog::deleteShownContact);
  ui_->lstContacts->setCurrentRow(contacts_.isEmpty() ? -1 : 0);
  // With no contacts the row stays at -1 and no signal is sent, so this call is what disables the
  // details and the delete button.
  showContact(ui_->lstContacts->currentRow());
}

ContactsAdministrationDialog::~ContactsAdministrationDialog() = default;

// Commits in list order and stops at the first failure, leaving the dialog open. Flags are cleared
// one by one, so a second OK does not repeat what is already stored: if contacts 0, 1 and 2 are
// changed and 1 fails, the next attempt starts with 1.
void ContactsAdministrationDialog::accept() {
  for (qsizetype i = 0; i < contacts_.size(); ++i) {
    if (!changed_[i]) continue;
    try {
      contacts_[i]->Commit();
      changed_[i] = false;
    } catch (const EBankingError& error) {
      // Selects the failing contact, so its data is on view behind the error message.
      ui_->lstContacts->setCurrentRow(int(i));
      showError(QStringLiteral("Der Kontakt \"%1\" konnte nicht gespeichert werden.").arg(listText(*contacts_[i])),
                error.Message());
      return;
    }
  }
  QDialog::accept();
}

// Any row outside the list, such as -1 for no selection, empties and disables the details.
void ContactsAdministrationDialog::showContact(int row) {
  const bool shown = row >= 0 && row < contacts_.size();
  ui_->grpContact->setEnabled(shown);
  ui_->tabDetails->setEnabled(shown);
  ui_->btnDelete->setEnabled(shown);
  ui_->tblAccounts->setRowCount(0);
  ui_->tblBankParameters->setRowCount(0);
  if (!shown) {
    ui_->txtBankCode->clear();
    for (const EditedProperty& property : editedProperties_) property.edit->clear();
    return;
  }
  const BACContact& contact = *contacts_[row];
  const QString bankName = contact.Property(QStringLiteral("BankName"));
  // Code "10020030" with the name "Musterbank" shows as "10020030 (Musterbank)"; without a name
  // the code stands alone.
  ui_->txtBankCode->setText(bankName.isEmpty() ? contact.BankCode()
                                               : QStringLiteral("%1 (%2)").arg(contact.BankCode(), bankName));
  for (const EditedProperty& property : editedProperties_) property.edit->setText(contact.Property(property.name));
  showAccounts(contact);
  showBankParameters(contact);
}

void ContactsAdministrationDialog::showAccounts(const BACContact& contact) {
  QTableWidget& table = *ui_->tblAccounts;
  // The rows must exist before setItem can fill them; the table then owns the items. The order of
  // the cells below decides their columns.
  table.setRowCount(contact.AccountCount());
  for (int i = 0; i < contact.AccountCount(); ++i) {
    const auto account = contact.Account(i);
    const QStringList cells{account->AccountNumber(), account->SubAccountFeature(), account->BankCode(),
                            account->Currency(),      account->HolderName(),        account->AccountType(),
                            account->IBAN(),          account->BIC()};
    for (int column = 0; column < cells.size(); ++column) table.setItem(i, column, new QTableWidgetItem(cells[column]));
  }
}

void ContactsAdministrationDialog::showBankParameters(const BACContact& contact) {
  QTableWidget& table = *ui_->tblBankParameters;
  table.setRowCount(contact.BankParameterCount());
  for (int i = 0; i < contact.BankParameterCount(); ++i) {
    const auto segment = contact.BankParameter(i);
    // Turns the segment's lines into one cell: a header line followed by "a" and "b" becomes "a;
    // b". Empty parts, such as the one after a final line break, are dropped. removeFirst needs at
    // least one line, so this relies on ToText giving its header.
    QStringList elements = segment->ToText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    elements.removeFirst();  // the header line repeats code and version
    table.setItem(i, 0, new QTableWidgetItem(segment->Code()));
    table.setItem(i, 1, new QTableWidgetItem(QString::number(contact.BankParameterVersion(i))));
    table.setItem(i, 2, new QTableWidgetItem(elements.join(QStringLiteral("; "))));
  }
}

void ContactsAdministrationDialog::takeEdit(const EditedProperty& property, const QString& value) {
  const int row = ui_->lstContacts->currentRow();
  if (row < 0) return;
  contacts_[row]->SetProperty(property.name, value);
  changed_[row] = true;
  // The row's text is built from the contact's name or its user ID, both editable here, so it is
  // renewed with every edit.
  ui_->lstContacts->item(row)->setText(listText(*contacts_[row]));
}

void ContactsAdministrationDialog::deleteShownContact() {
  const int row = ui_->lstContacts->currentRow();
  if (row < 0) return;
  Prompt question;
  question.title = QStringLiteral("Kontakt löschen");
  question.instruction = QStringLiteral("Soll der Kontakt \"%1\" gelöscht werden?").arg(listText(*contacts_[row]));
  question.content = QStringLiteral("Der Kontakt wird mit seinen Konten und Bankparametern entfernt.");
  question.icon = PromptIcon::Question;
  question.buttons = {PromptButton::Yes, PromptButton::No};
  question.defaultButton = PromptButton::No;
  question.owner = this;
  const PromptReply reply = Prompter::current().ask(question);
  // Only a plain Yes goes on; a custom button or any other answer keeps the contact.
  if (reply.customButton >= 0 || reply.button != PromptButton::Yes) return;

  try {
    // The store comes first: if removal throws, the lists are still untouched and the contact
    // stays visible.
    file_->Remove(contacts_[row]->ID());
  } catch (const EBankingError& error) {
    showError(QStringLiteral("Der Kontakt \"%1\" konnte nicht gelöscht werden.").arg(listText(*contacts_[row])),
              error.Message());
    return;
  }
  // All three lists lose the same index to stay parallel. takeItem gives up ownership of the item,
  // hence the delete.
  contacts_.removeAt(row);
  changed_.removeAt(row);
  delete ui_->lstContacts->takeItem(row);
  // Needed because the row number can stay the same while another contact moves up to it: after
  // deleting row 0 of three, row 0 is the former row 1. When the list is empty, this clears the
  // details.
  showContact(ui_->lstContacts->currentRow());
}

void ContactsAdministrationDialog::showError(const QString& instruction, const QString& reason) {
  Prompt error;
  error.title = windowTitle();
  error.instruction = instruction;
  error.content = reason;
  error.icon = PromptIcon::Error;
  error.buttons = {PromptButton::Ok};
  error.owner = this;
  Prompter::current().ask(error);
}

// Falls back to bank code and user ID, so a contact without a name can still be told apart.
QString ContactsAdministrationDialog::listText(const BACContact& contact) {
  const QString name = contact.Property(QStringLiteral("Contact"));
  if (!name.isEmpty()) return name;
  return QStringLiteral("%1 / %2").arg(contact.BankCode(), contact.UserID());
}

}  // namespace platform::banking

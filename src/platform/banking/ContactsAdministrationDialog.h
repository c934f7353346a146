#pragma once
// The contacts administration of the banking components: lists the contacts
// of the store, edits their access data, shows their accounts and bank
// parameters, and deletes a contact once the user has confirmed it. Edits
// are committed when the dialog is closed with OK; a deletion takes effect
// at its confirmation.

#include "platform/banking/BACContact.h"
#include "platform/banking/BACContacts.h"
#include "platform/banking/ContactStoreFile.h"

#include <QDialog>
#include <QList>

#include <memory>

class QLineEdit;

namespace Ui {
class ContactsAdministrationDialog;
}

namespace platform::banking {

class ContactsAdministrationDialog final : public QDialog {
  Q_OBJECT

 public:
  // `contacts` is loaded; a deleted contact is removed from `file`.
  ContactsAdministrationDialog(const BACContacts& contacts, std::shared_ptr<ContactStoreFile> file,
                               QWidget* parent = nullptr);
  ~ContactsAdministrationDialog() override;

  void accept() override;

 private:
  struct EditedProperty {
    QLineEdit* edit;
    QString name;
  };

  void showContact(int row);
  void showAccounts(const BACContact& contact);
  void showBankParameters(const BACContact& contact);
  void takeEdit(const EditedProperty& property, const QString& value);
  void deleteShownContact();
  void showError(const QString& instruction, const QString& reason);
  static QString listText(const BACContact& contact);

  std::unique_ptr<Ui::ContactsAdministrationDialog> ui_;
  std::shared_ptr<ContactStoreFile> file_;
  QList<std::shared_ptr<BACContact>> contacts_;
  QList<bool> changed_;
  QList<EditedProperty> editedProperties_;
};

}  // namespace platform::banking

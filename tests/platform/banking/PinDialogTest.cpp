#include "support/LayoutFit.h"
#include "platform/banking/PinDialog.h"

#include "platform/banking/ContactStore.h"
#include "platform/banking/PinPrompter.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace platform::banking;

QLineEdit* pinEdit(QDialog& dialog) { return dialog.findChild<QLineEdit*>(QStringLiteral("edtPin")); }

QPushButton* button(QDialog& dialog, QDialogButtonBox::StandardButton which) {
  return dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(which);
}

class PinDialogTest : public ::testing::Test {
 protected:
  std::shared_ptr<BACContact> contact(const QString& minLength, const QString& maxLength, const QString& onlyNumeric) {
    ContactStore store(std::make_shared<ContactStoreFile>(dir.filePath(QStringLiteral("contacts.xml"))),
                       std::make_shared<NoBankConnection>());
    auto created = store.CreateContact();
    created->SetProperty(QStringLiteral("Contact"), QStringLiteral("Girokonto Müller"));
    created->SetProperty(QStringLiteral("BankName"), QStringLiteral("Commerzbank Köln"));
    created->SetProperty(QStringLiteral("BankCode"), QStringLiteral("37040044"));
    created->SetProperty(QStringLiteral("UserID"), QStringLiteral("mueller01"));
    created->SetProperty(QStringLiteral("MinPinLength"), minLength);
    created->SetProperty(QStringLiteral("MaxPinLength"), maxLength);
    created->SetProperty(QStringLiteral("PinOnlyNumeric"), onlyNumeric);
    return created;
  }

  QTemporaryDir dir;
};

TEST_F(PinDialogTest, ShowsTheContactAndHidesThePin) {
  PinDialog dialog(*contact(QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("1")));
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("PIN-Eingabe"));
  EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("txtContact"))->text(), QStringLiteral("Girokonto Müller"));
  EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("txtBank"))->text(), QStringLiteral("Commerzbank Köln (37040044)"));
  EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("txtUserID"))->text(), QStringLiteral("mueller01"));
  EXPECT_EQ(pinEdit(dialog)->echoMode(), QLineEdit::Password);
  EXPECT_EQ(button(dialog, QDialogButtonBox::Cancel)->text(), QStringLiteral("Abbrechen"));

  dialog.show();
  QTest::keyClicks(pinEdit(dialog), QStringLiteral("12a34"));
  EXPECT_FALSE(button(dialog, QDialogButtonBox::Ok)->isEnabled()) << "four digits are below the minimum";
  const QString screenshots = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
  QDir().mkpath(screenshots);
  EXPECT_TRUE(dialog.grab().save(screenshots + QStringLiteral("/PinDialog.png")));
  layoutfit::expectFieldsWholeAtBothSizes(&dialog, QStringLiteral("PinDialog"));
  QTest::keyClicks(pinEdit(dialog), QStringLiteral("5678"));
  EXPECT_EQ(pinEdit(dialog)->text(), QStringLiteral("123456")) << "digits only, at most six";
  EXPECT_TRUE(button(dialog, QDialogButtonBox::Ok)->isEnabled());
}

TEST_F(PinDialogTest, ThePrompterGivesTheTypedPinAndEmptiesTheField) {
  struct Case {
    const char* name;
    const char* minLength;
    const char* onlyNumeric;
    const char* typed;
    bool clickOk;
    std::optional<QString> expected;
  };
  const Case cases[] = {
      {"letters allowed", "0", "0", "ab-12", true, QStringLiteral("ab-12")},
      {"no limits, empty", "", "", "", true, QString()},
      {"cancel", "0", "0", "4711", false, std::nullopt},
      {"too short: OK does nothing", "5", "0", "4711", true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QString fieldAfterClose = QStringLiteral("not closed");
    PinDialogPrompter prompter([&](QDialog& dialog) {
      QTest::keyClicks(pinEdit(dialog), QString::fromUtf8(c.typed));
      if (c.clickOk) {
        dialog.accept();  // what OK does, also while the button is disabled
        if (dialog.result() != QDialog::Accepted) dialog.reject();  // refused: the user gives up
      } else {
        button(dialog, QDialogButtonBox::Cancel)->click();
      }
      fieldAfterClose = pinEdit(dialog)->text();
      return dialog.result();
    });
    EXPECT_EQ(prompter.AskPin(*contact(QString::fromUtf8(c.minLength), QString(), QString::fromUtf8(c.onlyNumeric))),
              c.expected);
    EXPECT_EQ(fieldAfterClose, QString());
  }
}

}  // namespace

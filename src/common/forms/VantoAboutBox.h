#pragma once
// The about box: the product's name, version and icon, the maker's logo and
// links for mail support, the support page, the maker's home page and the
// product's page. A window creates a TVantoAboutBox, sets it up and calls
// Execute.

#include "common/forms/VantoForm.h"

#include <QIcon>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

class QLabel;
class TUrlLabel;

namespace Ui {
class TVantoAboutForm;
}

// The program's own icon.
QIcon ProgramIcon();

// "mailto:<address>?subject=Help request for <title> version <file version>",
// percent-encoded.
QUrl SupportMailUrl(const QString& address);
// The maker's support page below WebAddress with the article and version
// numbers; empty without a web address.
QUrl SupportPageUrl(const QString& WebAddress, int ArticleNumber, const QString& FileVersion);
// "Copyright © <year of the clock> Vanto Software GmbH".
QString AboutCopyrightLine();

class TVantoAboutForm : public TVantoForm {
  Q_OBJECT

 public:
  // WebAddress: the maker's home page (empty: its two links are hidden).
  explicit TVantoAboutForm(QWidget* parent = nullptr, const QString& WebAddress = QString());
  ~TVantoAboutForm() override;

  void SetEMail(const QString& address);
  // Either text stands in for the other when empty; with both empty the
  // product page's line is hidden.
  void SetProductHome(QString label, QString url);
  void SetAdditionalCopyrights(const QString& lines);

 private:
  // Shows the line of a link with the caption and the target, or hides it
  // when either is empty.
  static void setLink(QLabel* label, TUrlLabel* link, const QString& caption, const QUrl& url);

  std::unique_ptr<Ui::TVantoAboutForm> ui_;
};

class TVantoAboutBox : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString EMail MEMBER EMail)
  Q_PROPERTY(QString ProductHomeLabel MEMBER ProductHomeLabel)
  Q_PROPERTY(QString ProductHomeUrl MEMBER ProductHomeUrl)

 public:
  explicit TVantoAboutBox(QObject* owner = nullptr) : QObject(owner) {}

  QString EMail;
  QString ProductHomeLabel;
  QString ProductHomeUrl;
  QString AdditionalCopyrights;

  // The dialog set up as Execute shows it, over the owner's window.
  std::unique_ptr<TVantoAboutForm> CreateForm() const;
  // Shows the dialog modally (through controls::RunModal).
  void Execute();
};

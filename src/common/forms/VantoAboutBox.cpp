#include "common/forms/VantoAboutBox.h"

#include "common/controls/ModalRunner.h"
#include "common/controls/UrlLabel.h"
#include "common/shell/Nuvex.h"
#include "common/support/VantoUtils.h"
#include "common/support/VantoVersion.h"
#include "platform/BuildInfo.h"
#include "platform/Clock.h"
#include "platform/ProgramInfo.h"
#include "ui_VantoAboutForm.h"

#include <QUrlQuery>

// Q_INIT_RESOURCE must not be used inside a namespace, so this function stays outside the
// anonymous one below.
static void initAboutResources() { Q_INIT_RESOURCE(VantoForms); }

namespace {

QString fileVersion() { return TVersion::GetFileInfo(fiFileVersion, QString()); }

}  // namespace

QIcon ProgramIcon() {
  initAboutResources();
  return QIcon(QStringLiteral(":/icons/zahlora.svg"));
}

QUrl SupportMailUrl(const QString& address) {
  QUrl url;
  url.setScheme(QStringLiteral("mailto"));
  url.setPath(address);
  QUrlQuery query;
  // Both values go into one arg call, so a "%2" inside the application title is kept as text and
  // not replaced by the version.
  query.addQueryItem(QStringLiteral("subject"), QStringLiteral("Help request for %1 version %2")
                                                    .arg(platform::applicationTitle(), fileVersion()));
  url.setQuery(query);
  return url;
}

QUrl SupportPageUrl(const QString& WebAddress, int ArticleNumber, const QString& FileVersion) {
  if (WebAddress.isEmpty()) return {};
  QUrl url(WebAddress);
  // Trailing slashes go first so that none is doubled: the path "/en/" gives
  // "/en/customers/contact.php", and "/" becomes empty and gives "/customers/contact.php".
  QString path = url.path();
  while (path.endsWith(u'/')) path.chop(1);
  url.setPath(path + QStringLiteral("/customers/contact.php"));
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("language"), QStringLiteral("EN"));
  query.addQueryItem(QStringLiteral("article_no"), QString::number(ArticleNumber));
  query.addQueryItem(QStringLiteral("version_no"), FileVersion);
  url.setQuery(query);
  return url;
}

QString AboutCopyrightLine() {
  return QStringLiteral("Copyright \u00A9 %1 Vanto Software GmbH").arg(platform::Clock::current().today().year());
}

TVantoAboutForm::TVantoAboutForm(QWidget* parent, const QString& WebAddress)
    : TVantoForm(parent), ui_(std::make_unique<Ui::TVantoAboutForm>()) {
  initAboutResources();
  ui_->setupUi(this);
  // With bsDialog the behaviour fixes the size before showing and stores no placement at closing.
  SetBorderStyle(bsDialog);
  SetUseSystemIconFont(true);
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  setPalette(white);
  setAutoFillBackground(true);

  const QString title = platform::applicationTitle();
  setWindowTitle(QStringLiteral("About %1").arg(title));
  setWindowIcon(ProgramIcon());
  ui_->ProgramIcon->setPixmap(ProgramIcon().pixmap(64, 64));
  ui_->Logo->setPixmap(QIcon(QStringLiteral(":/icons/vanto-wordmark.svg")).pixmap(150, 42));

  QFont nameFont = ui_->ProductName->font();
  nameFont.setBold(true);
  nameFont.setPixelSize(19);
  ui_->ProductName->setFont(nameFont);
  ui_->ProductName->setText(title);
  ui_->Version->setText(QStringLiteral("Version ") + TVersion::GetFileInfo(fiVersionAll, QString()));
  QFont bold = ui_->OutDatedLabel->font();
  bold.setBold(true);
  ui_->OutDatedLabel->setFont(bold);
  ui_->Copyright->setText(AboutCopyrightLine());

  setLink(ui_->LabelSupport, ui_->Support, QStringLiteral("Contact support"),
          SupportPageUrl(WebAddress, ArticleNumber(), fileVersion()));
  setLink(ui_->LabelWWW, ui_->WWW, WebAddress, QUrl(WebAddress));
  // Empty values hide these lines until the caller sets real ones.
  SetEMail(QString());
  SetProductHome(QString(), QString());
  SetAdditionalCopyrights(QString());

  ui_->CloseBtn->setFocus();
  connect(ui_->CloseBtn, &QPushButton::clicked, this, &QDialog::accept);
}

// Defined here because unique_ptr needs the complete Ui::TVantoAboutForm to delete it, and the
// header only declares that class.
TVantoAboutForm::~TVantoAboutForm() = default;

void TVantoAboutForm::setLink(QLabel* label, TUrlLabel* link, const QString& caption, const QUrl& url) {
  const bool shown = !caption.isEmpty() && !url.isEmpty();
  link->setText(shown ? caption : QString());
  link->SetURL(shown ? QString::fromUtf8(url.toEncoded()) : QString());
  link->setToolTip(shown ? url.toDisplayString() : QString());
  label->setVisible(shown);
  link->setVisible(shown);
}

// With an empty address the mailto URL still carries a subject and is not empty; it is the empty
// caption that makes setLink hide the line.
void TVantoAboutForm::SetEMail(const QString& address) {
  setLink(ui_->LabelEMail, ui_->EMail, address, SupportMailUrl(address));
}

void TVantoAboutForm::SetProductHome(QString label, QString url) {
  if (label.isEmpty()) label = url;
  if (url.isEmpty()) url = label;
  setLink(ui_->ProductHomeLabel, ui_->ProductHomeLink, label, QUrl(url));
}

void TVantoAboutForm::SetAdditionalCopyrights(const QString& lines) {
  ui_->AdditionalCopyrightsMemo->setPlainText(lines);
  ui_->AdditionalCopyrightsMemo->setVisible(!lines.trimmed().isEmpty());
}

std::unique_ptr<TVantoAboutForm> TVantoAboutBox::CreateForm() const {
  // An owner that is no widget, or none at all, leaves the main form as the parent.
  QWidget* owner = qobject_cast<QWidget*>(parent());
  auto form = std::make_unique<TVantoAboutForm>(owner ? owner : TApplicationState::MainForm(),
                                                QString::fromUtf8(platform::build::kVendorWebAddress));
  form->SetEMail(EMail);
  form->SetProductHome(ProductHomeLabel, ProductHomeUrl);
  form->SetAdditionalCopyrights(AdditionalCopyrights);
  return form;
}

void TVantoAboutBox::Execute() {
  const std::unique_ptr<TVantoAboutForm> form = CreateForm();
  controls::RunModal(*form);
}

#include "common/forms/VantoAboutBox.h"
#include "platform/Clock.h"
#include "platform/ProgramInfo.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

QLabel* label(const QWidget& form, const char* name) {
  auto* found = form.findChild<QLabel*>(QLatin1String(name));
  EXPECT_NE(found, nullptr) << name;
  return found;
}

// The target of a link label, as a click hands it on.
QString linkTarget(const QLabel* link) {
  const QString text = link->text();
  const qsizetype start = text.indexOf(QStringLiteral("href=\"")) + 6;
  return text.mid(start, text.indexOf(u'"', start) - start).replace(QStringLiteral("&amp;"), QStringLiteral("&"));
}

class UrlCatcher : public QObject {
  Q_OBJECT

 public:
  UrlCatcher() {
    for (const char* scheme : {"mailto", "https"}) QDesktopServices::setUrlHandler(QLatin1String(scheme), this, "open");
  }
  ~UrlCatcher() override {
    for (const char* scheme : {"mailto", "https"}) QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
  }
  QList<QUrl> opened;

 public slots:
  void open(const QUrl& url) { opened << url; }
};

}  // namespace

TEST(AboutBox, ShowsTheProgramTheVersionAndTheMakersCopyright) {
  platform::ScopedFixedClock clock(QDateTime(QDate(2031, 5, 6), QTime(12, 0)));
  TVantoAboutBox box;
  box.EMail = QStringLiteral("support@example.com");
  box.ProductHomeUrl = QStringLiteral("https://www.example.com/zahlora");
  const std::unique_ptr<TVantoAboutForm> form = box.CreateForm();
  const QString fileVersion = platform::programVersionInfo().fileVersion;
  EXPECT_EQ(form->windowTitle(), QStringLiteral("About Zahlora"));
  EXPECT_EQ(label(*form, "ProductName")->text(), QStringLiteral("Zahlora"));
  EXPECT_EQ(label(*form, "Version")->text(), QStringLiteral("Version ") + platform::programVersionInfo().productVersion +
                                                 QStringLiteral("   (") + fileVersion + QStringLiteral(")"));
  EXPECT_EQ(label(*form, "Copyright")->text(), QStringLiteral("Copyright \u00A9 2031 Vanto Software GmbH"));
  EXPECT_EQ(label(*form, "LabelCompany")->text(), QStringLiteral("Vanto Software GmbH"));
  EXPECT_FALSE(label(*form, "ProgramIcon")->pixmap().isNull());
  EXPECT_FALSE(label(*form, "Logo")->pixmap().isNull());
  EXPECT_FALSE(form->findChild<QPlainTextEdit*>(QStringLiteral("AdditionalCopyrightsMemo"))->isVisibleTo(form.get()));

  const QUrl mail = QUrl::fromEncoded(linkTarget(label(*form, "EMail")).toUtf8());
  EXPECT_EQ(mail.scheme(), QStringLiteral("mailto"));
  EXPECT_EQ(mail.path(), QStringLiteral("support@example.com"));
  EXPECT_FALSE(mail.toEncoded().contains(' '));
  EXPECT_EQ(QUrlQuery(mail).queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
            QStringLiteral("Help request for Zahlora version ") + fileVersion);
  EXPECT_EQ(label(*form, "EMail")->property("text").toString().contains(QStringLiteral(">support@example.com<")), true);

  UrlCatcher catcher;
  emit label(*form, "ProductHomeLink")->linkActivated(linkTarget(label(*form, "ProductHomeLink")));
  EXPECT_EQ(catcher.opened, QList<QUrl>{QUrl(QStringLiteral("https://www.example.com/zahlora"))});

  form->show();
  const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
  QDir().mkpath(folder);
  EXPECT_TRUE(form->grab().save(folder + QStringLiteral("/AboutBox.png")));
}

TEST(AboutBox, TheProductPageLineFollowsWhatIsGiven) {
  const struct {
    QString label, url;
    bool shown;
    QString caption, target;
  } cases[] = {
      {QString(), QStringLiteral("https://p.example/z"), true, QStringLiteral("https://p.example/z"),
       QStringLiteral("https://p.example/z")},
      {QStringLiteral("Zahlora online"), QStringLiteral("https://p.example/z"), true, QStringLiteral("Zahlora online"),
       QStringLiteral("https://p.example/z")},
      {QStringLiteral("https://p.example/only-label"), QString(), true, QStringLiteral("https://p.example/only-label"),
       QStringLiteral("https://p.example/only-label")},
      {QString(), QString(), false, QString(), QString()},
  };
  for (const auto& c : cases) {
    TVantoAboutBox box;
    box.ProductHomeLabel = c.label;
    box.ProductHomeUrl = c.url;
    const std::unique_ptr<TVantoAboutForm> form = box.CreateForm();
    const QLabel* link = label(*form, "ProductHomeLink");
    EXPECT_EQ(label(*form, "ProductHomeLabel")->isVisibleTo(form.get()), c.shown) << c.label.toStdString();
    EXPECT_EQ(link->isVisibleTo(form.get()), c.shown);
    if (c.shown) {
      EXPECT_TRUE(link->text().contains(u'>' + c.caption + u'<')) << link->text().toStdString();
      EXPECT_EQ(linkTarget(link), c.target);
    }
  }
}

TEST(AboutBox, TheSupportPageCarriesArticleAndVersionAndWithoutAnAddressNoLinkIsShown) {
  EXPECT_EQ(SupportPageUrl(QStringLiteral("https://www.example.com/"), 4711, QStringLiteral("2.2.0.22")).toString(),
            QStringLiteral("https://www.example.com/customers/contact.php?language=EN&article_no=4711&version_no=2.2.0.22"));
  EXPECT_TRUE(SupportPageUrl(QString(), 4711, QStringLiteral("2.2.0.22")).isEmpty());

  const TVantoAboutForm withAddress(nullptr, QStringLiteral("https://www.example.com"));
  EXPECT_TRUE(label(withAddress, "Support")->isVisibleTo(&withAddress));
  EXPECT_TRUE(linkTarget(label(withAddress, "Support")).startsWith(QStringLiteral("https://www.example.com/customers/contact.php?")));
  EXPECT_EQ(linkTarget(label(withAddress, "WWW")), QStringLiteral("https://www.example.com"));
  const TVantoAboutForm withoutAddress;
  for (const char* name : {"LabelSupport", "Support", "LabelWWW", "WWW"}) {
    EXPECT_FALSE(label(withoutAddress, name)->isVisibleTo(&withoutAddress)) << name;
  }
}

TEST(AboutBox, EnterAndEscapeClose) {
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
    TVantoAboutBox box;
    const std::unique_ptr<TVantoAboutForm> form = box.CreateForm();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QTest::keyClick(QApplication::focusWidget(), key);
    EXPECT_FALSE(form->isVisible()) << key;
    EXPECT_EQ(form->result(), key == Qt::Key_Return ? QDialog::Accepted : QDialog::Rejected);
  }
}

TEST(AboutBox, AdditionalCopyrightLinesAreShownWhenTheyHoldText) {
  TVantoAboutBox box;
  box.AdditionalCopyrights = QStringLiteral("   \n ");
  const std::unique_ptr<TVantoAboutForm> blank = box.CreateForm();
  EXPECT_FALSE(blank->findChild<QPlainTextEdit*>(QStringLiteral("AdditionalCopyrightsMemo"))->isVisibleTo(blank.get()));
  box.AdditionalCopyrights = QStringLiteral("Icons: our own");
  const std::unique_ptr<TVantoAboutForm> form = box.CreateForm();
  const auto* memo = form->findChild<QPlainTextEdit*>(QStringLiteral("AdditionalCopyrightsMemo"));
  EXPECT_TRUE(memo->isVisibleTo(form.get()));
  EXPECT_EQ(memo->toPlainText(), QStringLiteral("Icons: our own"));
}

#include "VantoAboutBoxTest.moc"

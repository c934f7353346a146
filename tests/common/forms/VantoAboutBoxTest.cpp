/*
 * Checks the about dialog: which texts and links it shows for given properties, how it closes, and
 * how its layout fits. Most tests fill a TVantoAboutBox and let CreateForm build the form, so they
 * can inspect it without a modal loop; a few construct TVantoAboutForm directly with a web
 * address. Widgets are found by object name, which makes those names part of what the form has to
 * keep.
 */
#include "common/forms/VantoAboutBox.h"

#include "common/controls/ControlsTestSupport.h"
#include "common/controls/UrlLabel.h"
#include "support/LayoutFit.h"
#include "platform/Clock.h"
#include "platform/ProgramInfo.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

using controlstest::ScopedModalRunner;

namespace {

// A missing widget records a failure that names it, but the test goes on with a null pointer.
QLabel* label(const QWidget& form, const char* name) {
  auto* found = form.findChild<QLabel*>(QLatin1String(name));
  EXPECT_NE(found, nullptr) << name;
  return found;
}

// The link type is needed for Target, URL and Click. A link can also be found through label, which
// serves where only its visibility matters.
TUrlLabel* link(const QWidget& form, const char* name) {
  auto* found = form.findChild<TUrlLabel*>(QLatin1String(name));
  EXPECT_NE(found, nullptr) << name;
  return found;
}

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
  // Both versions come from the program's own information, so a new release does not break the
  // test.
  EXPECT_EQ(label(*form, "Version")->text(), QStringLiteral("Version ") + platform::programVersionInfo().productVersion +
                                                 QStringLiteral("   (") + fileVersion + QStringLiteral(")"));
  EXPECT_EQ(label(*form, "Copyright")->text(), QStringLiteral("Copyright \u00A9 2031 Vanto Software GmbH"));
  EXPECT_EQ(label(*form, "LabelCompany")->text(), QStringLiteral("Vanto Software GmbH"));
  EXPECT_FALSE(label(*form, "ProgramIcon")->pixmap().isNull());
  EXPECT_FALSE(label(*form, "Logo")->pixmap().isNull());
  // The form has not been shown yet, so isVisible would be false for every child. isVisibleTo asks
  // whether the memo would appear once the form does.
  EXPECT_FALSE(form->findChild<QPlainTextEdit*>(QStringLiteral("AdditionalCopyrightsMemo"))->isVisibleTo(form.get()));

  TUrlLabel* mailLink = link(*form, "EMail");
  EXPECT_EQ(mailLink->text(), QStringLiteral("support@example.com"));
  // The address sits in the path of the mailto URL and the subject in its query. The subject
  // contains spaces, which must be encoded in the URL and come back when the query is decoded.
  const QUrl mail = mailLink->Target();
  EXPECT_EQ(mail.scheme(), QStringLiteral("mailto"));
  EXPECT_EQ(mail.path(), QStringLiteral("support@example.com"));
  EXPECT_FALSE(mail.toEncoded().contains(' '));
  EXPECT_EQ(QUrlQuery(mail).queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
            QStringLiteral("Help request for Zahlora version ") + fileVersion);
  EXPECT_TRUE(mailLink->font().underline());
  EXPECT_EQ(mailLink->font().family(), form->font().family());

  // Records the addresses that the clicks open, so it has to exist before the first click.
  controlstest::ScopedUrlRecorder catcher;
  mailLink->Click();
  link(*form, "ProductHomeLink")->Click();
  // Stops the test on a wrong count, because the entries are read by index next.
  ASSERT_EQ(catcher.opened.size(), 2);
  EXPECT_EQ(catcher.opened[0], mail);
  EXPECT_EQ(catcher.opened[1], QUrl(QStringLiteral("https://www.example.com/zahlora")));

  // The address, not the mail link, is what "Copy" puts on the clipboard.
  mailLink->findChild<QAction*>(QStringLiteral("Copy"))->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("support@example.com"));

  // The dialog is as high as its contents: the Close button follows the last link line.
  form->show();
  const auto* close = form->findChild<QPushButton*>(QStringLiteral("CloseBtn"));
  // bottom() is the last pixel row inside the link, so adding 1 gives the first row below it. The
  // button may start at most 20 pixels further down.
  EXPECT_LE(close->y() - (link(*form, "ProductHomeLink")->geometry().bottom() + 1), 20);
  EXPECT_EQ(form->height(), form->sizeHint().height());
  controlstest::saveScreenshot(form.get(), QStringLiteral("AboutBox"));
}

TEST(AboutBox, ExecuteShowsTheDialogModally) {
  TVantoAboutBox box;
  box.EMail = QStringLiteral("support@example.com");
  QString title;
  // Execute does not return until the dialog closes, so the code that presses Close must be in
  // place before the call.
  ScopedModalRunner runner([&](QDialog& dialog) {
    title = dialog.windowTitle();
    dialog.findChild<QPushButton*>(QStringLiteral("CloseBtn"))->click();
    return dialog.result();
  });
  box.Execute();
  EXPECT_EQ(runner.runs, 1);
  EXPECT_EQ(title, QStringLiteral("About Zahlora"));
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
    const TUrlLabel* productLink = link(*form, "ProductHomeLink");
    EXPECT_EQ(label(*form, "ProductHomeLabel")->isVisibleTo(form.get()), c.shown) << c.label.toStdString();
    EXPECT_EQ(productLink->isVisibleTo(form.get()), c.shown);
    if (c.shown) {
      EXPECT_EQ(productLink->text(), c.caption);
      EXPECT_EQ(productLink->Target(), QUrl(c.target));
    }
  }
}

TEST(AboutBox, TheSupportPageCarriesArticleAndVersionAndWithoutAnAddressNoLinkIsShown) {
  // The slash at the end of the base address must not be doubled. The form below gets the address
  // without one and has to arrive at the same path.
  EXPECT_EQ(SupportPageUrl(QStringLiteral("https://www.example.com/"), 4711, QStringLiteral("2.2.0.22")).toString(),
            QStringLiteral("https://www.example.com/customers/contact.php?language=EN&article_no=4711&version_no=2.2.0.22"));
  // An empty address gives an empty URL rather than one that consists of the path alone.
  EXPECT_TRUE(SupportPageUrl(QString(), 4711, QStringLiteral("2.2.0.22")).isEmpty());

  const TVantoAboutForm withAddress(nullptr, QStringLiteral("https://www.example.com"));
  EXPECT_TRUE(label(withAddress, "Support")->isVisibleTo(&withAddress));
  EXPECT_TRUE(link(withAddress, "Support")->URL().startsWith(QStringLiteral("https://www.example.com/customers/contact.php?")));
  EXPECT_EQ(link(withAddress, "WWW")->Target(), QUrl(QStringLiteral("https://www.example.com")));
  const TVantoAboutForm withoutAddress;
  // Captions and links are checked together, so no caption may stay behind without its link.
  for (const char* name : {"LabelSupport", "Support", "LabelWWW", "WWW"}) {
    EXPECT_FALSE(label(withoutAddress, name)->isVisibleTo(&withoutAddress)) << name;
  }
}

TEST(AboutBox, ScreenshotWithEveryLine) {
  // Fills every optional line, so the fit check meets the form with its most content.
  TVantoAboutForm form(nullptr, QStringLiteral("https://www.example.com"));
  form.SetEMail(QStringLiteral("support@example.com"));
  form.SetProductHome(QStringLiteral("Zahlora online"), QStringLiteral("https://www.example.com/zahlora"));
  form.SetAdditionalCopyrights(QStringLiteral("Icons: our own\nHelp pages: our own"));
  form.show();
  QApplication::processEvents();  // the memo lays out its text
  controlstest::saveScreenshot(&form, QStringLiteral("AboutBox-every-line"));
  layoutfit::expectFieldsWholeAtBothSizes(&form, QStringLiteral("AboutBox"));
}

TEST(AboutBox, EnterAndEscapeClose) {
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
    TVantoAboutBox box;
    const std::unique_ptr<TVantoAboutForm> form = box.CreateForm();
    form->show();
    // The key goes to the widget that has the focus, and there is one only after the window has
    // become active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QTest::keyClick(QApplication::focusWidget(), key);
    EXPECT_FALSE(form->isVisible()) << key;
    // Both keys close the dialog but differ in the result: Return accepts, Escape rejects.
    EXPECT_EQ(form->result(), key == Qt::Key_Return ? QDialog::Accepted : QDialog::Rejected);
  }
}

TEST(AboutBox, AdditionalCopyrightLinesAreShownWhenTheyHoldText) {
  TVantoAboutBox box;
  // Blanks and line breaks alone count as no text, so the memo stays hidden.
  box.AdditionalCopyrights = QStringLiteral("   \n ");
  const std::unique_ptr<TVantoAboutForm> blank = box.CreateForm();
  EXPECT_FALSE(blank->findChild<QPlainTextEdit*>(QStringLiteral("AdditionalCopyrightsMemo"))->isVisibleTo(blank.get()));
  // The same box is used again, so CreateForm has to read the property anew for each form.
  box.AdditionalCopyrights = QStringLiteral("Icons: our own");
  const std::unique_ptr<TVantoAboutForm> form = box.CreateForm();
  const auto* memo = form->findChild<QPlainTextEdit*>(QStringLiteral("AdditionalCopyrightsMemo"));
  EXPECT_TRUE(memo->isVisibleTo(form.get()));
  EXPECT_EQ(memo->toPlainText(), QStringLiteral("Icons: our own"));
}


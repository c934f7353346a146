// Every window's help: each help context and keyword a form names opens a
// page of its own, and the help window opens above the asking window (a
// modal dialog too) and inside the screen.

#include "app/dialogs/ListSelectionDlg.h"
#include "app/dialogs/PrintSetupDlg.h"
#include "common/controls/ControlsTestSupport.h"
#include "common/forms/VantoHelp.h"
#include "core/options/GOptions.h"
#include "platform/banking/BankConnection.h"
#include "platform/banking/ContactStore.h"
#include "platform/banking/ContactStoreFile.h"
#include "platform/banking/PinDialog.h"

#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

const QString kHelpTestSourceDir = QStringLiteral(ZAHLORA_TEST_DATA_DIR "/../../src");

QString helpTestFileText(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The help topics the program's sources name, each with where it is named:
// the forms' dynamic properties, the properties set in code, and the import
// wizard's context constant.
std::map<QString, THelpTopic> helpTopicsNamedInSources() {
  static const QRegularExpression uiProperty(
      QStringLiteral(R"re(<property name="help(Keyword|Context)"[^>]*>\s*<(?:string|number)[^>]*>([^<]*)<)re"));
  static const QRegularExpression codeProperty(
      QStringLiteral(R"re(setProperty\("help(Keyword|Context)",\s*(?:QStringLiteral\("([^"]*)"\)|(\d+)))re"));
  static const QRegularExpression contextConstant(QStringLiteral(R"re(constexpr int k\w*HelpContext = (\d+);)re"));
  std::map<QString, THelpTopic> topics;
  QDirIterator it(kHelpTestSourceDir, {QStringLiteral("*.ui"), QStringLiteral("*.cpp")}, QDir::Files,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QString text = helpTestFileText(path);
    const QString where = QDir(kHelpTestSourceDir).relativeFilePath(path);
    int n = 0;
    const auto add = [&](const QString& kind, const QString& value) {
      THelpTopic topic;
      if (kind == QLatin1String("Context"))
        topic.context = value.toInt();
      else
        topic.keyword = value;
      topics[where + QStringLiteral(" #") + QString::number(++n)] = topic;
    };
    for (const auto& m : (path.endsWith(QLatin1String(".ui")) ? uiProperty : codeProperty).globalMatch(text))
      add(m.captured(1), m.captured(2).isEmpty() ? m.captured(3) : m.captured(2));
    for (const auto& m : contextConstant.globalMatch(text)) add(QStringLiteral("Context"), m.captured(1));
  }
  return topics;
}

TEST(HelpPages, EveryTopicAFormNamesOpensAPageOfItsOwn) {
  const std::map<QString, THelpTopic> topics = helpTopicsNamedInSources();
  ASSERT_GE(topics.size(), 20u) << "the sources were found";
  for (const auto& [where, topic] : topics) {
    SCOPED_TRACE(where.toStdString());
    const QString page = THelpMap::program().pageFor(topic);
    EXPECT_NE(page, QStringLiteral("index.html")) << topic.keyword.toStdString() << " " << topic.context;
    const QString html = helpTestFileText(HelpPagePath(page));
    EXPECT_TRUE(html.contains(QStringLiteral("<h1>"))) << page.toStdString();
  }
  // Every window a user meets names its topic (the main window shows the
  // pages' topics and the contents).
  QDirIterator forms(kHelpTestSourceDir, {QStringLiteral("*.ui")}, QDir::Files, QDirIterator::Subdirectories);
  while (forms.hasNext()) {
    const QString path = forms.next();
    if (path.endsWith(QLatin1String("Zahlora2MainForm.ui"))) continue;
    const QString relative = QDir(kHelpTestSourceDir).relativeFilePath(path);
    const bool named = std::any_of(topics.begin(), topics.end(),
                                   [&](const auto& entry) { return entry.first.startsWith(relative + u' '); }) ||
                       path.endsWith(QLatin1String("PropertyDialog.ui"));  // named in its code
    EXPECT_TRUE(named) << relative.toStdString();
  }
  // Every page the map names is compiled in and leads back to the contents.
  for (const auto& [keyword, page] : THelpMap::program().keywordPages()) {
    EXPECT_TRUE(QFile::exists(HelpPagePath(page))) << keyword.toStdString() << " -> " << page.toStdString();
  }
}

// The help window drawn over the asking window, at their places on the
// screen: what the user sees.
QPixmap helpOverWindowPicture(QWidget& under, QWidget& over) {
  QRect area = under.frameGeometry().united(over.frameGeometry());
  QPixmap picture(area.size());
  picture.fill(Qt::darkGray);
  QPainter painter(&picture);
  painter.drawPixmap(under.geometry().topLeft() - area.topLeft(), under.grab());
  painter.drawPixmap(over.geometry().topLeft() - area.topLeft(), over.grab());
  return picture;
}

class HelpWindowPlacement : public ::testing::Test {
 protected:
  void TearDown() override {
    if (QTextBrowser* help = HelpWindow()) {
      help->hide();
      help->setParent(nullptr);
    }
  }
  // F1 in the dialog's focused field; the help window must stand above it.
  void expectHelpAbove(QWidget& dialog, QWidget* field, const QString& page) {
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    field->setFocus();
    QTest::keyClick(field, Qt::Key_F1);
    QTextBrowser* help = HelpWindow();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_TRUE(help->source().path().endsWith(page)) << help->source().toString().toStdString();
    EXPECT_TRUE(help->isWindow());
    EXPECT_EQ(help->parentWidget(), &dialog) << "a window of the modal dialog takes input while it runs";
    const QRect screen = dialog.screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(help->frameGeometry()))
        << help->frameGeometry().x() << "," << help->frameGeometry().y() << " " << help->width() << "x"
        << help->height();
  }
};

TEST_F(HelpWindowPlacement, OpensAboveAModalFormAndInsideTheScreenWhereverTheFormIs) {
  TPrintSetupDlg dialog(*GetGlobalOptions().ReportOptions());
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  dialog.move(screen.topLeft() + QPoint(40, 40));
  expectHelpAbove(dialog, dialog.findChild<QWidget*>(QStringLiteral("PrinterCombo")), QStringLiteral("print_setup.html"));
  controlstest::saveScreenshot(helpOverWindowPicture(dialog, *HelpWindow()), QStringLiteral("HelpOverModalPrintSetup"));
  if (screen.width() >= dialog.frameGeometry().right() + HelpWindow()->width() + 40) {
    EXPECT_FALSE(HelpWindow()->geometry().intersects(dialog.geometry())) << "beside the dialog where there is room";
  }

  // In the bottom right corner the help window still fits the screen.
  HelpWindow()->hide();
  dialog.hide();
  dialog.move(screen.bottomRight() - QPoint(dialog.width(), dialog.height()));
  expectHelpAbove(dialog, dialog.findChild<QWidget*>(QStringLiteral("PrinterCombo")), QStringLiteral("print_setup.html"));
}

TEST_F(HelpWindowPlacement, TheBankingComponentsDialogsHaveTheirPageToo) {
  QTemporaryDir dir;
  platform::banking::ContactStore store(
      std::make_shared<platform::banking::ContactStoreFile>(dir.filePath(QStringLiteral("contacts.xml"))),
      std::make_shared<platform::banking::NoBankConnection>());
  auto contact = store.CreateContact();
  contact->SetProperty(QStringLiteral("BankCode"), QStringLiteral("37040044"));
  // The program's forms exist in the program before any banking dialog.
  TListSelectionDlg owner;
  platform::banking::PinDialog dialog(*contact);
  dialog.move(QGuiApplication::primaryScreen()->availableGeometry().topLeft() + QPoint(40, 40));
  expectHelpAbove(dialog, dialog.findChild<QLineEdit*>(QStringLiteral("edtPin")), QStringLiteral("pin_dialog.html"));
  controlstest::saveScreenshot(helpOverWindowPicture(dialog, *HelpWindow()), QStringLiteral("HelpOverModalPinDialog"));
}

}  // namespace

/*
 * Checks how a help topic is found for a control and turned into a page, and how pages are shown.
 * HelpTopicOf() reads the helpContext and helpKeyword properties of an object and, if it has no
 * usable topic, those of its parents; pageFor() then looks the topic up in a map. The first test
 * uses a small map of its own, the second the program's map and the single help window.
 */
#include "common/forms/VantoHelp.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFrame>
#include <QLineEdit>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Built from the JSON on first use and kept for the rest of the run.
const THelpMap& fixtureMap() {
  static const THelpMap map = THelpMap::fromJson(R"({
    "contexts": {"100": "orders.html", "200": "settings.html"},
    "keywords": {"IBAN": "iban.html"}
  })");
  return map;
}

}  // namespace

TEST(Help, EachControlShowsItsOwnTopicOrTheNearestOneAboveIt) {
  QWidget form;
  form.setProperty("helpContext", 200);
  auto* panel = new QFrame(&form);
  panel->setProperty("helpContext", 100);
  auto* inPanel = new QLineEdit(panel);
  auto* ownKeyword = new QLineEdit(panel);
  // The control's own keyword wins over context 100 of the panel around it.
  ownKeyword->setProperty("helpKeyword", QStringLiteral("IBAN"));
  auto* negative = new QLineEdit(&form);
  // A negative context counts as none, so the search moves up to the form and its 200.
  negative->setProperty("helpContext", -4);
  auto* namingAPage = new QLineEdit(&form);
  namingAPage->setProperty("helpKeyword", QStringLiteral("index.html"));
  auto* unknownKeyword = new QLineEdit(&form);
  unknownKeyword->setProperty("helpKeyword", QStringLiteral("nothing.html"));
  auto* unknownContext = new QLineEdit(&form);
  // A topic that is set but not in the map leads to the index page; the search does not go on to
  // the form's 200.
  unknownContext->setProperty("helpContext", 999);
  QWidget lonely;
  QAction action;
  action.setProperty("helpContext", 100);
  QAction zeroAction;
  // The negative context is skipped here too, which lets the keyword of the same object count.
  zeroAction.setProperty("helpContext", -1);
  zeroAction.setProperty("helpKeyword", QStringLiteral("IBAN"));

  const struct {
    const char* name;
    QObject* sender;
    QString page;
  } cases[] = {
      {"control inside a panel", inPanel, QStringLiteral("orders.html")},
      {"panel", panel, QStringLiteral("orders.html")},
      {"own keyword", ownKeyword, QStringLiteral("iban.html")},
      {"negative context: the form's", negative, QStringLiteral("settings.html")},
      {"keyword naming a page", namingAPage, QStringLiteral("index.html")},
      {"unknown keyword", unknownKeyword, QStringLiteral("index.html")},
      {"unknown context", unknownContext, QStringLiteral("index.html")},
      {"no topic anywhere", &lonely, QStringLiteral("index.html")},
      {"action", &action, QStringLiteral("orders.html")},
      {"action with a negative context and a keyword", &zeroAction, QStringLiteral("iban.html")},
  };
  for (const auto& c : cases) EXPECT_EQ(fixtureMap().pageFor(HelpTopicOf(c.sender)), c.page) << c.name;
}

TEST(Help, TheProgramsPagesAreCompiledInAndShownInOneWindow) {
  EXPECT_EQ(THelpMap::program().pageFor({}), QStringLiteral("index.html"));
  EXPECT_TRUE(QFile::exists(HelpPagePath(QStringLiteral("index.html"))));
  ShowHelpPage(QStringLiteral("index.html"));
  QTextBrowser* window = HelpWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->toPlainText().contains(QStringLiteral("Zahlora")));
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Zahlora – Hilfe / Help"));
  ShowHelpPage(QStringLiteral("index.html"));
  // The second call must reuse the window, so a pointer from HelpWindow() stays good across pages.
  EXPECT_EQ(HelpWindow(), window);
  window->hide();
}

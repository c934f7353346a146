/*
 * Plays the main window for pages derived from TBaseFrame and checks the order of calls between
 * them. A page is adopted once, then shown and left; its menus stand in the menu bar only between
 * a Show and a successful Leave.
 */
#include "app/pages/ActionManager.h"
#include "app/pages/BaseFrameU.h"

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

namespace {

// The main window's side of the page protocol, reduced to its calling order.
class PageHost {
 public:
  PageHost() {
    window.setCentralWidget(new QWidget);
    window.menuBar()->addMenu(QStringLiteral("File"));
    window.menuBar()->addMenu(QStringLiteral("Edit"));
    // Kept as the anchor: page menus are inserted before it, so Help stays last.
    help = window.menuBar()->addMenu(QStringLiteral("Help"));
  }

  // The window becomes the page's parent and would delete it. The tests declare the page after the
  // host, so the page is destroyed first and detaches itself.
  void Adopt(TBaseFrame* page) {
    page->setParent(window.centralWidget());
    page->hide();
    page->SetActionManager(&manager);
  }
  void Show(TBaseFrame* page) {
    page->raise();
    page->show();
    page->setEnabled(true);
    page->ShowFrame();
    // Inserting each menu directly before Help keeps the page's menus in the order of its list.
    for (QMenu* menu : page->GetMainMenu()) window.menuBar()->insertMenu(help->menuAction(), menu);
  }
  bool Leave(TBaseFrame* page) {
    // The page is asked before anything changes, so a refusal leaves it shown, enabled and with
    // its menus in place.
    if (!page->HideFrame()) return false;
    page->setEnabled(false);
    page->hide();
    for (QMenu* menu : page->GetMainMenu()) window.menuBar()->removeAction(menu->menuAction());
    return true;
  }
  QStringList MenuTitles() const {
    QStringList titles;
    for (const QAction* action : window.menuBar()->actions()) titles.append(action->text());
    return titles;
  }

  QMainWindow window;
  QMenu* help;
  ActionManager manager;
};

TEST(PageProtocol, BasePageCanAlwaysBeLeftAndLeavesTheMenuAlone) {
  PageHost host;
  TBaseFrame page;
  host.Adopt(&page);
  EXPECT_EQ(page.GetActionManager(), &host.manager);
  const QStringList before = host.MenuTitles();

  host.Show(&page);
  EXPECT_EQ(host.MenuTitles(), before);
  page.PostData(cDataKindClipboard, QStringLiteral("DE02120300000000202051"));
  EXPECT_TRUE(host.Leave(&page));
  EXPECT_FALSE(page.isVisible());
  EXPECT_EQ(host.MenuTitles(), before);
}

class PageWithMenu : public TBaseFrame {
 public:
  QList<QMenu*> GetMainMenu() override { return {&orders}; }
  bool HideFrame() override { return mayLeave; }

  QMenu orders{QStringLiteral("Orders")};
  bool mayLeave = false;
};

TEST(PageProtocol, OwnMenuStandsBeforeHelpWhileShownAndStaysWhenLeavingIsRefused) {
  PageHost host;
  PageWithMenu page;
  host.Adopt(&page);
  // A child widget counts as visible only when its window is shown too, and the check after the
  // refused Leave depends on that.
  host.window.show();

  host.Show(&page);
  EXPECT_EQ(host.MenuTitles(), QStringList({"File", "Edit", "Orders", "Help"}));
  EXPECT_FALSE(host.Leave(&page));
  EXPECT_TRUE(page.isVisible());
  EXPECT_TRUE(page.isEnabled());

  page.mayLeave = true;
  EXPECT_TRUE(host.Leave(&page));
  EXPECT_EQ(host.MenuTitles(), QStringList({"File", "Edit", "Help"}));
  EXPECT_FALSE(page.isVisible());
}

}  // namespace

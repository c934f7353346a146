/*
 * Opens the help window afresh and checks that its size stays within the primary screen yet leaves
 * enough room for a page.
 */
#include "common/forms/VantoHelp.h"
#include "support/LayoutFit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTextBrowser>

#include <algorithm>

#include <gtest/gtest.h>

TEST(HelpWindow, OpensWithRoomForAPageAndWithinTheScreen) {
  delete HelpWindow();  // a fresh window, whatever an earlier test did with it
  ShowHelpPage(QStringLiteral("index.html"));
  QTextBrowser* window = HelpWindow();
  ASSERT_NE(window, nullptr);
  const QSize available = QGuiApplication::primaryScreen()->availableGeometry().size();
  EXPECT_LE(window->width(), available.width());
  EXPECT_LE(window->height(), available.height());
  // On a small screen the minimum gives way: with 500 pixels available, min(640, 450) asks for 450
  // only.
  EXPECT_GE(window->width(), std::min(640, available.width() * 9 / 10));
  EXPECT_GE(window->height(), std::min(480, available.height() * 9 / 10));
  layoutfit::expectFieldsWholeAtBothSizes(window, QStringLiteral("HelpWindow"));
  delete window;
}

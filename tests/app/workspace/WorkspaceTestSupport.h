#pragma once
// The workspace as the widget tests drive it: shown as a window, its
// controls and actions found by object name, text typed into the entry
// frame's edits key by key.

#include "app/pages/ActionList.h"
#include "app/workspace/TransactionManagerU.h"
#include "common/controls/ControlsTestSupport.h"
#include "common/controls/VantoListBox.h"
#include "common/controls/VantoValidationEdit.h"

#include <QAction>
#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace workspacetest {

class WorkspaceDriver {
 protected:
  TTransactionMgr& show() {
    ws = std::make_unique<TTransactionMgr>();
    ws->resize(1100, 700);
    ws->show();
    ws->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(ws.get()));
    ws->ShowFrame();
    return *ws;
  }

  template <class W = QWidget>
  W* get(const char* name) {
    W* widget = ws->findChild<W*>(QString::fromLatin1(name));
    EXPECT_TRUE(widget) << name;
    return widget;
  }
  QAction* action(const QString& name) { return get<QAction>(name.toLatin1().constData()); }
  TVantoListBox* list() { return get<TVantoListBox>("TransactionsList"); }
  QStringList shownRows() {
    QStringList rows;
    for (int i = 0; i < list()->count(); ++i) rows << TVantoListBox::DisplayText(list()->item(i)->text());
    return rows;
  }
  // Types into a control of the entry frame.
  void type(const char* name, const QString& text) {
    QWidget* w = get(name);
    if (auto* v = qobject_cast<TVantoValidationEdit*>(w)) w = v->Edit();
    w->setFocus();
    controlstest::typeText(w, text);
  }
  void runUpdates() { ws->Actions()->UpdateActions(); }

  std::unique_ptr<TTransactionMgr> ws;
};

}  // namespace workspacetest

#pragma once
// The base of every page the main window can host and of every part-page
// nested in one. The main window drives a page only through these operations:
//   create, parent to the client area, SetActionManager;
//   each time it becomes the current view: raise, show, enable, ShowFrame,
//   merge GetMainMenu;
//   each time it stops being the current view: HideFrame, and only on true
//   disable, hide, unmerge GetMainMenu.
// Pages are deleted without a further HideFrame. PostData goes only to the
// current view; a page ignores data kinds it does not know.

#include "app/pages/ActionManager.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QMenu;

// Data kinds of PostData.
inline const QString cDataKindEC = QStringLiteral("EC-DATA");
inline const QString cDataKindClipboard = QStringLiteral("CLIPBOARD-DATA");

class TBaseFrame : public QWidget {
  Q_OBJECT

 public:
  explicit TBaseFrame(QWidget* pParent = nullptr);

  // Called once, after the page is parented and before it is first shown.
  // The manager is the main window's; the page does not own it.
  virtual void SetActionManager(ActionManager* pActionManager);
  // The page's own top-level menus, merged into the main window's menu
  // between "Edit" and "Help" while the page is shown; empty when it has
  // none. Asked at every show and hide, so always the same objects.
  virtual QList<QMenu*> GetMainMenu();
  // Fill the controls from the page's data object, and store them back into
  // it (not into the database).
  virtual void LoadData();
  virtual void SaveData();
  // The page has just been made visible and enabled.
  virtual void ShowFrame();
  // The page is about to be hidden or the window to close; false refuses.
  // Before true, pending changes are stored or discarded and the page's
  // actions suspended.
  virtual bool HideFrame();
  // Outside input for the current view.
  virtual void PostData(const QString& pDataKind, const QString& pData);

  ActionManager* GetActionManager() const { return actionManager_; }

 private:
  QPointer<ActionManager> actionManager_;
};

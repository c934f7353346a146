/*
 * Connects a page's actions to their handlers and keeps their enabled state current. A trigger
 * passes through Run, which calls the handler and then asks the manager for a pass; that pass
 * comes back later as UpdateActions. The suspended flag gates both paths.
 */
#include "app/pages/ActionList.h"

#include "app/pages/ActionManager.h"
#include "common/support/VantoEurekaLog.h"

#include <QAction>
#include <QWidget>

ActionList::ActionList(QWidget* pPage, ActionManager* pManager) : QObject(pPage), page_(pPage) {
  SetActionManager(pManager);
}

ActionList::~ActionList() {
  // The guarded pointer is null if the manager was destroyed first, so either may go before the
  // other.
  if (manager_) manager_->Unregister(this);
}

void ActionList::SetActionManager(ActionManager* pManager) {
  if (manager_ == pManager) return;
  if (manager_) manager_->Unregister(this);
  manager_ = pManager;
  if (manager_) {
    manager_->Register(this);
    manager_->RequestUpdate();
  }
}

QAction* ActionList::Add(QAction* pAction, Execute pExecute, Update pUpdate) {
  page_->addAction(pAction);
  // The enabled state is recorded before the next line may clear it, so an action added during
  // suspension gets its own state back on resume.
  Entry entry{pAction, std::move(pUpdate), pAction->isEnabled()};
  if (suspended_) pAction->setEnabled(false);
  entries_.append(std::move(entry));
  connect(pAction, &QAction::triggered, this, [this, execute = std::move(pExecute)] { Run(execute); });
  if (manager_) manager_->RequestUpdate();
  return pAction;
}

QList<QAction*> ActionList::Actions() const {
  QList<QAction*> actions;
  for (const Entry& entry : entries_) {
    if (entry.action) actions.append(entry.action);
  }
  return actions;
}

void ActionList::SetSuspended(bool pValue) {
  if (pValue == suspended_) return;
  suspended_ = pValue;
  for (Entry& entry : entries_) {
    if (!entry.action) continue;
    if (suspended_) {
      entry.enabledBeforeSuspension = entry.action->isEnabled();
      entry.action->setEnabled(false);
    } else {
      entry.action->setEnabled(entry.enabledBeforeSuspension);
    }
  }
  // This must follow the restoring loop, so that update functions have the last word over the
  // remembered states.
  if (!suspended_) UpdateActions();
}

void ActionList::UpdateActions() {
  if (suspended_) return;
  // By index and by copy: an update function may add actions.
  for (qsizetype i = 0; i < entries_.size(); ++i) {
    const Entry entry = entries_.at(i);
    if (!entry.action || !entry.update) continue;
    QAction* action = entry.action;
    guarded([&] { entry.update(*action); })();
  }
}

void ActionList::Run(const Execute& pExecute) {
  if (suspended_) return;
  guarded([&] { pExecute(); })();
  if (manager_) manager_->RequestUpdate();
}

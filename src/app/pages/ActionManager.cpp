/*
 * Gathers update requests from watched application events and from the action lists, and answers
 * them with one run over the registered lists. RequestUpdate merely starts a zero-interval timer;
 * its timeout, or an earlier runPendingUpdates, leads to RunUpdates. Requests raised by update
 * functions during a pass are dropped, which keeps a pass from scheduling its own successor
 * endlessly.
 */
#include "app/pages/ActionManager.h"

#include "app/pages/ActionList.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace {

bool isInputOrFocusEvent(QEvent::Type pType) {
  switch (pType) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchEnd:
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
      return true;
    default:
      return false;
  }
}

// A window shown, hidden (a dialog closed) or changing its state.
bool isWindowEvent(QObject* pWatched, QEvent::Type pType) {
  if (pType != QEvent::Show && pType != QEvent::Hide && pType != QEvent::WindowStateChange) return false;
  // The type check must come first, because the cast is valid for widgets only.
  return pWatched->isWidgetType() && static_cast<QWidget*>(pWatched)->isWindow();
}

}  // namespace

ActionManager::ActionManager(QObject* pOwner) : QObject(pOwner) {
  timer_.setSingleShot(true);
  timer_.setInterval(0);
  connect(&timer_, &QTimer::timeout, this, &ActionManager::RunUpdates);
  qApp->installEventFilter(this);
}

ActionManager::~ActionManager() { qApp->removeEventFilter(this); }

void ActionManager::RequestUpdate() {
  if (running_ || timer_.isActive()) return;
  timer_.start();
}

void ActionManager::runPendingUpdates() {
  if (!timer_.isActive()) return;
  // Without the stop, the timer would still fire and run a second pass.
  timer_.stop();
  RunUpdates();
}

bool ActionManager::eventFilter(QObject* pWatched, QEvent* pEvent) {
  if (isInputOrFocusEvent(pEvent->type()) || isWindowEvent(pWatched, pEvent->type())) RequestUpdate();
  // Returning false lets the event travel on to its receiver; the filter only observes.
  return false;
}

void ActionManager::Register(ActionList* pList) {
  if (!lists_.contains(pList)) lists_.append(pList);
}

void ActionManager::Unregister(ActionList* pList) { lists_.removeAll(pList); }

void ActionManager::RunUpdates() {
  if (running_) return;
  running_ = true;
  lists_.removeAll(nullptr);
  // Update functions may register or remove lists, so the loop walks a copy, whose guarded
  // pointers turn null if a list is deleted meanwhile.
  const QList<QPointer<ActionList>> lists = lists_;
  for (const QPointer<ActionList>& list : lists) {
    if (list && !list->Suspended()) list->UpdateActions();
  }
  running_ = false;
}

#pragma once
// The main window's action manager: it keeps the action lists of the pages
// and runs their update functions in one coalesced pass after a burst of
// events. Input, focus and window events seen by an application event filter,
// every action run and every closed dialog ask for a pass; a zero timer runs
// it once control returns to the event loop, before the next input is handled.
// There is never more than one pass pending, a pass never runs inside another,
// and nothing polls.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

class ActionList;

class ActionManager : public QObject {
  Q_OBJECT

 public:
  explicit ActionManager(QObject* pOwner = nullptr);
  ~ActionManager() override;

  // Schedules a pass unless one is pending or running.
  void RequestUpdate();
  // Runs the pending pass now, if there is one.
  void runPendingUpdates();
  bool UpdatePending() const { return timer_.isActive(); }

  bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

 private:
  friend class ActionList;
  void Register(ActionList* pList);
  void Unregister(ActionList* pList);
  void RunUpdates();

  QTimer timer_;
  QList<QPointer<ActionList>> lists_;
  bool running_ = false;
};

#pragma once
// One page's actions. Each action runs its handler and, in every update pass
// of the manager, its optional update function (which typically enables or
// checks it). The actions are added only to the page widget (and, by the
// page, to its own menus), so a shortcut belongs to the page that is shown:
// two pages' Ctrl+S never meet. A suspended list disables its actions, skips
// their updates and ignores their triggers. Handlers and update functions run
// inside guarded().

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class ActionManager;
class QAction;
class QWidget;

class ActionList : public QObject {
  Q_OBJECT

 public:
  using Execute = std::function<void()>;
  using Update = std::function<void(QAction&)>;

  // The list belongs to pPage; pManager may be null until the page gets one.
  ActionList(QWidget* pPage, ActionManager* pManager);
  ~ActionList() override;

  void SetActionManager(ActionManager* pManager);

  // Adds pAction to the page and wires it to pExecute; returns pAction.
  QAction* Add(QAction* pAction, Execute pExecute, Update pUpdate = {});
  QList<QAction*> Actions() const;

  bool Suspended() const { return suspended_; }
  // Suspending disables every action; resuming restores their enabling and
  // runs the update functions at once.
  void SetSuspended(bool pValue);

  // Runs the update functions (nothing while suspended).
  void UpdateActions();

 private:
  struct Entry {
    QPointer<QAction> action;
    Update update;
    bool enabledBeforeSuspension = true;
  };
  void Run(const Execute& pExecute);

  QWidget* page_;
  QPointer<ActionManager> manager_;
  QList<Entry> entries_;
  bool suspended_ = false;
};

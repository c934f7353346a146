#pragma once
// The link that ties shell controls to one shared selection list, and the
// small base classes of the maker's components and dialogs.

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class TVantoSelectionList;
class TVantoShellLink;

class TVantoBaseComponent : public QObject {
  Q_OBJECT

 public:
  explicit TVantoBaseComponent(QObject* aOwner = nullptr) : QObject(aOwner) {}
  virtual bool Enabled() const { return fEnabled; }
  virtual void SetEnabled(bool Value) { fEnabled = Value; }

 protected:
  bool fEnabled = false;
};

class TVantoBaseDialog : public QObject {
  Q_OBJECT

 public:
  explicit TVantoBaseDialog(QObject* aOwner = nullptr) : QObject(aOwner) {}

 signals:
  void OnShow();
  void OnClose();
};

// A shell control as the link sees it.
class IVantoShellControl {
 public:
  // Null unlinks the control.
  virtual void SetShellLink(TVantoShellLink* Link) = 0;
  // Shows the link's selection anew.
  virtual void RefreshControl() = 0;

 protected:
  ~IVantoShellControl() = default;
};

class TVantoShellLink : public TVantoBaseComponent {
  Q_OBJECT

 public:
  using TNotifyEvent = std::function<void(TVantoShellLink* Sender)>;

  explicit TVantoShellLink(QObject* aOwner = nullptr);
  // Unlinks every control, from the last to the first.
  ~TVantoShellLink() override;

  // The class name and the component version; writing is ignored.
  QString Version() const;
  void SetVersion(const QString&) {}
  TVantoSelectionList* SelectionList() const { return fSelectionList; }
  // Frees the present list and takes the new one.
  void SetSelectionList(TVantoSelectionList* Value);
  bool ShowParentFolderItem() const { return fShowParentFolderItem; }
  void SetShowParentFolderItem(bool Value) { fShowParentFolderItem = Value; }
  void SetOnChange(TNotifyEvent Handler) { fOnChange = std::move(Handler); }

  // While enabled, refreshes every linked control other than Sender.
  void SmartRefresh(IVantoShellControl* Sender = nullptr);

 private:
  QList<IVantoShellControl*> fVantoShellControlList;
  TNotifyEvent fOnChange;
  TVantoSelectionList* fSelectionList = nullptr;
  bool fShowParentFolderItem = true;
};

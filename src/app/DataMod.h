#pragma once
// What the windows share: the image lists of the validation states and the
// order kinds, the menu and toolbar icons, and the edit actions with their
// popup menu. One instance, made before the main window; DataMod points to it
// while it lives.

#include "app/GlobalImages.h"

#include <QList>
#include <QObject>

class QAction;
class QMenu;
class QWidget;
class TImageList;

// Indexes into TransactionTypes.
enum TTransactionImage : int {
  tiEuStandard = 0,
  tiSepa = 1,
  tiDomesticCredit = 2,
  tiDomesticDebit = 3,
};

class TDataMod : public QObject {
  Q_OBJECT

 public:
  explicit TDataMod(QObject* pOwner = nullptr);
  ~TDataMod() override;

  // The five validation state icons, in state order (controls::ValidationState).
  TImageList* ValidationImages() const { return validationImages_; }
  // One icon per order kind, indexed by TTransactionImage.
  TImageList* TransactionTypes() const { return transactionTypes_; }
  const TGlobalImages& GlobalImages() const { return globalImages_; }

  // The standard edit actions. Each acts on the focused widget of the
  // application by sending it the key of its command, so a control's own
  // handling runs (a filtered paste never writes the clipboard).
  QAction* EditUndo1() const { return editUndo1_; }
  QAction* EditCut1() const { return editCut1_; }
  QAction* EditCopy1() const { return editCopy1_; }
  QAction* EditPaste1() const { return editPaste1_; }
  QAction* EditSelectAll1() const { return editSelectAll1_; }
  // In menu order: Undo, Cut, Copy, Paste, Select All.
  QList<QAction*> EditActions() const;
  // Undo, separator, Cut, Copy, Paste, separator, Select All.
  QMenu* EditPopup() const { return editPopup_; }
  // Fills pMenu with the edit actions in the popup's order.
  void AddEditActionsTo(QMenu* pMenu) const;

  // Enables the edit actions for pFocus from what the widget holds in memory;
  // pClipboardHasText stands in for the clipboard, which is never read here.
  void UpdateEditActions(QWidget* pFocus, bool pClipboardHasText) const;

 private:
  TImageList* validationImages_;
  TImageList* transactionTypes_;
  TGlobalImages globalImages_;
  QAction* editUndo1_;
  QAction* editCut1_;
  QAction* editCopy1_;
  QAction* editPaste1_;
  QAction* editSelectAll1_;
  QMenu* editPopup_;
};

extern TDataMod* DataMod;

#pragma once
// What the windows share: the image lists of the validation states and the
// order kinds, and the menu and toolbar icons. One instance, made before the
// main window; DataMod points to it while it lives.

#include "app/GlobalImages.h"

#include <QObject>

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

 private:
  TImageList* validationImages_;
  TImageList* transactionTypes_;
  TGlobalImages globalImages_;
};

extern TDataMod* DataMod;

#pragma once
// The transactions workspace: one payment order of the current account in
// the entry frame of its kind, the account's open orders in a sidebar, and
// the actions on orders.

#include "app/pages/BaseFrameU.h"

class TTransactionMgr : public TBaseFrame {
  Q_OBJECT

 public:
  explicit TTransactionMgr(QWidget* pParent = nullptr);
  ~TTransactionMgr() override;
};

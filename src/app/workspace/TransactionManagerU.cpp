#include "app/workspace/TransactionManagerU.h"

TTransactionMgr::TTransactionMgr(QWidget* pParent) : TBaseFrame(pParent) {
  setObjectName(QStringLiteral("TransactionMgr"));
}

TTransactionMgr::~TTransactionMgr() = default;

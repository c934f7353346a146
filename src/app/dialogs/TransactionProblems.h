#pragma once
// What keeps an order from being processed, in lines: the order's own
// problems, then those of its sender account for the order's kind.

#include <QStringList>

class TTransactionData;

QStringList TransactionProblems(TTransactionData& pOrder);

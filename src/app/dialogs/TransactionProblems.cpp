/*
 * Joins the two validation texts of an order into one flat list without blank lines; empty when
 * neither check reports anything.
 */
#include "app/dialogs/TransactionProblems.h"

#include "core/data/AccountInfo.h"
#include "core/data/TransactionInfo.h"

#include <QRegularExpression>

QStringList TransactionProblems(TTransactionData& pOrder) {
  static const QRegularExpression lineBreaks(QStringLiteral("[\r\n]+"));
  QStringList lines;
  for (const QString& part : {pOrder.ValidateData(), pOrder.GetAccount().ValidateForTransaction(pOrder.traKind)})
    lines << part.split(lineBreaks, Qt::SkipEmptyParts);
  return lines;
}

#pragma once
// The two kinds of a payment order. The order kind is stored as an integer in
// traKind and by its name in the program settings (the kind of the last new
// order), so its meta-object names must stay as they are.

#include <QObject>

namespace TransactionKinds {
Q_NAMESPACE

enum TTransactionType : int {
  traUnknown = 0,
  traEuStd = 1,  // EU standard transfer, exported as DTAZV
  traSepa = 2,   // SEPA credit transfer
  traDTA = 3,    // German domestic order, exported as DTAUS
};
Q_ENUM_NS(TTransactionType)

// The kind of a domestic order, stored as its five-character DTAUS text key.
enum TExtendedTransactionType : int {
  xtraCredit = 0,        // "51000", transfer
  xtraSalary = 1,        // "53000", salary or pension payment
  xtraVermLeist = 2,     // "5400" + last digit of the year, capital-forming payment
  xtraDebit = 3,         // "05000", debit
  xtraDebitMandate = 4,  // "04000", debit by order to debit
};
Q_ENUM_NS(TExtendedTransactionType)

}  // namespace TransactionKinds

using TTransactionType = TransactionKinds::TTransactionType;
using TExtendedTransactionType = TransactionKinds::TExtendedTransactionType;
using enum TransactionKinds::TTransactionType;
using enum TransactionKinds::TExtendedTransactionType;

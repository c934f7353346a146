#pragma once
// The kind of a payment order, stored as an integer in traKind.

enum TTransactionType : int {
  traUnknown = 0,
  traEuStd = 1,  // EU standard transfer, exported as DTAZV
  traSepa = 2,   // SEPA credit transfer
  traDTA = 3,    // German domestic order, exported as DTAUS
};

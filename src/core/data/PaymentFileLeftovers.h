#pragma once
// What a killed export can leave beside its payment file: the atomic-write
// helper's temporary file ".NAME.XXXXXX", and from earlier versions, which
// moved a replaced file aside while the new one was written,
// ".NAME.XXXXXX.old". Before the next export into the folder (under the
// order claim, so no other export is writing there), an old file whose real
// name is missing or empty is put back, and every other leftover is removed:
// a temporary file never held orders that were marked processed, and an old
// file whose real name holds a file was replaced with the user's consent.

#include <QString>

// Returns the text that tells the user about a file put back; "" when none was.
QString RecoverInterruptedPaymentFile(const QString& target);

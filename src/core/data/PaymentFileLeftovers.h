#pragma once
// What a killed export can leave beside its payment file: the atomic-write
// helper's temporary file (".NAME.zahlora-XXXXXX.tmp"). It never held orders
// that were marked processed, so the next export into the folder (under the
// order claim, so no other export is writing there) removes it. Nothing else
// in the folder is touched, whatever its name.

#include <QString>

void RemovePaymentFileLeftovers(const QString& target);

#pragma once
// Taking a QLockFile that a killed process may have left behind.

#include <QLockFile>
#include <QString>

namespace platform {

// Takes `lockFile` (made for `lockPath`), waiting up to `waitMs`. A lock whose
// owner is gone is taken over, also one its owner was killed before filling in.
bool acquireLockFile(QLockFile& lockFile, const QString& lockPath, int waitMs);

}  // namespace platform

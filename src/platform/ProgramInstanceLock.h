#pragma once
// Marks the program as running for installers and packagers: the file
// "<application title>.lock" in the user's runtime folder ($XDG_RUNTIME_DIR),
// mode 0600, held with a shared flock(2) from the first window until the
// process ends. Any number of instances share it; an installer that cannot
// take it exclusively (`flock -n -x`) knows an instance is running. The file
// is never deleted: removing it would let a new instance lock another file.

#include <QString>

namespace platform {

class ProgramInstanceLock {
 public:
  ProgramInstanceLock() = delete;

  // Takes the shared lock once per process; later calls only report whether
  // it is held. False when the file could not be opened or locked.
  static bool acquire();
  static QString filePath();
};

}  // namespace platform

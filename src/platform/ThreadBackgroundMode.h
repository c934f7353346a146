#pragma once
// Background processing for the calling thread: the lowest CPU share (nice
// 19) and the idle I/O class. Leaving restores the scheduling the thread had
// before, as far as Linux lets an unprivileged thread raise it again.

#include <QString>

namespace platform {

struct ThreadScheduling {
  int nice = 0;
  int ioPriority = 0;  // as ioprio_get returns it
};

// The calling thread's present scheduling; false with the reason in `error`.
bool readThreadScheduling(ThreadScheduling& scheduling, QString& error);
// Switches the calling thread to nice 19 and the idle I/O class.
bool enterThreadBackgroundMode(QString& error);
// Gives the calling thread `scheduling` back. A raise of the CPU share that
// the system refuses (no privilege) is a failure with its reason.
bool restoreThreadScheduling(const ThreadScheduling& scheduling, QString& error);

}  // namespace platform

#pragma once
// Alternate signal stacks for the crash reporter's fatal-signal handler. A
// thread whose stack overflowed cannot run a handler on that stack; without
// an alternate stack of its own the process ends without a report. Every
// thread needs its own: a new thread starts without one.

namespace platform {

// Gives the calling thread an alternate signal stack unless it already has
// one of ours. The stack is released when the thread ends, and whatever
// alternate stack the thread had before (a sanitizer's) is put back then.
void installAltSignalStackOnThisThread();

// From now on every thread the process starts, by whatever means (QThread,
// std::thread, a library's own threads), installs one before it runs.
void installAltSignalStackOnNewThreads();

}  // namespace platform

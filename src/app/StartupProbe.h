#pragma once
// Start-up timing for the start-up benchmark: with ZAHLORA_STARTUP_PROBE set
// in the environment, the program notes how long each start-up phase took
// and, after the main window's first paint, writes one line to standard
// error and quits:
//   "startup probe: settings 12 ms, database 40 ms, ..., first paint 310 ms"
// Without the variable every call does nothing.

#include <QString>

namespace startupprobe {

bool Enabled();
// Ends the phase named `phase` (the time since the previous mark, or since
// the process's start for the first).
void Mark(const char* phase);
// The line with every phase so far; the total runs from the process's start.
QString Report();

}  // namespace startupprobe

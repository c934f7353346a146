#pragma once
// The process's file-creation mask, read from /proc/self/status. Setting the
// mask to read it back would race with files created on other threads.

#include <sys/types.h>

namespace platform {

mode_t processUmask();

}  // namespace platform

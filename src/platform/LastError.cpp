/*
 * Keeps one error code per thread, 0 until set.
 */
#include "platform/LastError.h"

namespace platform {
namespace {
thread_local int lastError = 0;
}

int GetLastError() { return lastError; }
void SetLastError(int code) { lastError = code; }

}  // namespace platform

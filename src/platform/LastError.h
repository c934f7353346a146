#pragma once
// The calling thread's last Windows error code. Some operations report their
// outcome as a Boolean and leave the reason here, as the Windows API does with
// its per-thread last error.

namespace platform {

int GetLastError();
void SetLastError(int code);

}  // namespace platform

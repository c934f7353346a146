#pragma once
// Whether the test program runs with AddressSanitizer's run-time. The tests'
// own code is compiled without instrumentation, so the compiler's macros do
// not tell; the run-time's entry point does.

#include <dlfcn.h>

namespace testsupport {

inline bool runsUnderAddressSanitizer() { return dlsym(RTLD_DEFAULT, "__asan_init") != nullptr; }

}  // namespace testsupport

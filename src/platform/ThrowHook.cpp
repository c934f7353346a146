// The throw point of every C++ exception passes here: the thread's stack is
// recorded (platform/CallStack.h) before the exception leaves the throwing
// function, then the next __cxa_throw takes over: the C++ runtime's or, in a
// sanitizer build, the sanitizer runtime's, which calls the C++ runtime's.
//
// The program's own definition takes precedence over those of the shared
// libraries, but a member of a static library is linked only while one of its
// symbols is still wanted, and a sanitizer runtime comes first on the link
// line with a __cxa_throw of its own. CallStack.cpp therefore refers to
// runtimeCxaThrow() below, which brings this file along wherever throw points
// are read.
//
// This file includes no C++ library header: those declare __cxa_throw with
// types of their own, and C linkage ignores the parameter types anyway.

#include <dlfcn.h>
#include <execinfo.h>
#include <stdlib.h>

namespace platform::callstack::detail {
void recordThrow(void* object, const void* typeInfo, void* const* frames, int count);
int callerFrameIndex(void* const* frames, int count, const void* returnAddress);

void* runtimeCxaThrow() {
  static void* const next = ::dlsym(RTLD_NEXT, "__cxa_throw");
  return next;
}
}  // namespace platform::callstack::detail

extern "C" [[noreturn]] void __cxa_throw(void* object, void* typeInfo, void (*destructor)(void*)) {
  using namespace platform::callstack::detail;
  constexpr int kMaxFrames = 64;
  void* frames[kMaxFrames];
  const int count = ::backtrace(frames, kMaxFrames);
  // Recorded from the frame in this function on (a sanitizer's backtrace
  // adds one of its own before it), so the function that threw comes next.
  const int thrower = callerFrameIndex(frames, count, __builtin_return_address(0));
  const int first = thrower > 0 ? thrower - 1 : 0;
  recordThrow(object, typeInfo, frames + first, count - first);
  using CxaThrow = void (*)(void*, void*, void (*)(void*));
  const auto next = reinterpret_cast<CxaThrow>(runtimeCxaThrow());
  if (!next) abort();
  next(object, typeInfo, destructor);
  __builtin_unreachable();
}

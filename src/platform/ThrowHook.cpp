// The throw point of every C++ exception passes here: the thread's stack is
// recorded (platform/CallStack.h) before the exception leaves the throwing
// function, then the C++ runtime's own __cxa_throw takes over.
//
// This file includes no C++ library header: those declare __cxa_throw with
// types of their own, and C linkage ignores the parameter types anyway.

#include <execinfo.h>
#include <stdlib.h>

namespace platform::callstack::detail {
void recordThrow(void* object, const void* typeInfo, void* const* frames, int count);
void* runtimeCxaThrow();
}  // namespace platform::callstack::detail

extern "C" [[noreturn]] void __cxa_throw(void* object, void* typeInfo, void (*destructor)(void*)) {
  constexpr int kMaxFrames = 64;
  void* frames[kMaxFrames];
  // frames[0] lies here, in the throw itself; frames[1] in the function that threw.
  const int count = ::backtrace(frames, kMaxFrames);
  platform::callstack::detail::recordThrow(object, typeInfo, frames, count);
  using CxaThrow = void (*)(void*, void*, void (*)(void*));
  const auto runtime = reinterpret_cast<CxaThrow>(platform::callstack::detail::runtimeCxaThrow());
  if (!runtime) abort();
  runtime(object, typeInfo, destructor);
  __builtin_unreachable();
}

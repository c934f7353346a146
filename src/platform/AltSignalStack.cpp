#include "platform/AltSignalStack.h"

#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace platform {
namespace {

// Room for the crash reporter's handler (it unwinds the stack and writes the
// report), with a guard page below it.
constexpr size_t kStackSize = 64 * 1024;

class ThreadAltSignalStack {
 public:
  ThreadAltSignalStack() = default;
  ThreadAltSignalStack(const ThreadAltSignalStack&) = delete;
  ThreadAltSignalStack& operator=(const ThreadAltSignalStack&) = delete;
  ~ThreadAltSignalStack() { release(); }

  void install() {
    if (mapping_) return;
    const auto page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    void* mapping = ::mmap(nullptr, page + kStackSize, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (mapping == MAP_FAILED) return;
    ::mprotect(mapping, page, PROT_NONE);
    stack_t stack{};
    stack.ss_sp = static_cast<char*>(mapping) + page;
    stack.ss_size = kStackSize;
    if (::sigaltstack(&stack, &previous_) != 0) {
      ::munmap(mapping, page + kStackSize);
      return;
    }
    mapping_ = mapping;
    mappingSize_ = page + kStackSize;
  }

 private:
  void release() {
    if (!mapping_) return;
    stack_t restore{};
    if (previous_.ss_flags & SS_DISABLE) {
      restore.ss_flags = SS_DISABLE;
    } else {
      restore.ss_sp = previous_.ss_sp;
      restore.ss_size = previous_.ss_size;
    }
    if (::sigaltstack(&restore, nullptr) == 0) ::munmap(mapping_, mappingSize_);
    mapping_ = nullptr;
  }

  void* mapping_ = nullptr;
  size_t mappingSize_ = 0;
  stack_t previous_{};
};

thread_local ThreadAltSignalStack tAltSignalStack;

std::atomic<bool> gOnNewThreads{false};

struct StartRoutine {
  void* (*start)(void*);
  void* argument;
};

void* startWithAltSignalStack(void* data) {
  const StartRoutine routine = *static_cast<StartRoutine*>(data);
  std::free(data);
  installAltSignalStackOnThisThread();
  return routine.start(routine.argument);
}

using PthreadCreate = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

PthreadCreate nextPthreadCreate() {
  static const auto next = reinterpret_cast<PthreadCreate>(::dlsym(RTLD_NEXT, "pthread_create"));
  return next;
}

}  // namespace

void installAltSignalStackOnThisThread() { tAltSignalStack.install(); }

void installAltSignalStackOnNewThreads() {
  (void)nextPthreadCreate();
  gOnNewThreads = true;
}

}  // namespace platform

// Every thread of the process is started here, also by the C++ library and Qt:
// this definition takes precedence over the C library's (and a sanitizer
// runtime's), which it then calls. Linked wherever the crash reporter is,
// through installAltSignalStackOnNewThreads().
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*),
                              void* argument) noexcept {
  using namespace platform;
  const PthreadCreate next = nextPthreadCreate();
  if (!next) return EAGAIN;
  if (!gOnNewThreads) return next(thread, attributes, start, argument);
  auto* routine = static_cast<StartRoutine*>(std::malloc(sizeof(StartRoutine)));
  if (!routine) return EAGAIN;
  *routine = {start, argument};
  const int result = next(thread, attributes, startWithAltSignalStack, routine);
  if (result != 0) std::free(routine);
  return result;
}

#pragma once
// Call stacks of the running process: return addresses from backtrace(3),
// names from the program's own ELF symbol table (so functions of the
// executable are named without exporting them) and, for shared libraries,
// from dladdr(3). Every C++ exception records the stack at its throw point,
// so a crash report shows where an exception came from, not where it was
// caught. Source lines are not known: the program carries no line reader.

#include <QString>

#include <cstdint>
#include <typeinfo>
#include <vector>

namespace platform::callstack {

using Address = std::uintptr_t;

// The return addresses of the calling thread, innermost first: element 0 lies
// in the function that called capture(). `skip` drops that many more.
std::vector<Address> capture(int skip = 0);

struct Frame {
  Address address = 0;
  QString modulePath;  // empty when the address lies in no loaded module
  Address moduleBase = 0;
  QString function;  // demangled; empty when no symbol covers the address
  Address functionAddress = 0;
};

Frame resolve(Address address);

// Splits a demangled C++ name into its class (scope) part and its own name:
// "ns::Klass::method(int) const" gives "ns::Klass" and "method". Return type
// and parameters are dropped.
void splitFunctionName(const QString& demangled, QString& scope, QString& name);

// The demangled form of a mangled name (unchanged when it is not one).
QString demangle(const char* name);

// What the last C++ exception thrown on this thread was. The message is the
// what() text of a std::exception, copied when it was thrown.
struct ThrownException {
  const void* object = nullptr;  // the exception object (gone once handled)
  const std::type_info* type = nullptr;
  QString typeName;  // demangled
  bool isStdException = false;
  QString message;
  // Element 0 lies in the throw itself (__cxa_throw), element 1 in the
  // function that threw.
  std::vector<Address> stack;
};

// The thread's last thrown exception, if any exception was thrown on it.
bool lastThrown(ThrownException& out);
// Makes `exception` the thread's last thrown exception (a crash reporter does
// this for an exception that came from another thread).
void setLastThrown(const ThrownException& exception);
// Forgets the thread's last thrown exception.
void clearLastThrown();

// --- For fatal-signal handlers: no allocation, no locks. ---

// Loads the symbol table and the unwinder so that the two calls below work
// inside a signal handler. Call once, outside any handler.
void prepareForSignalHandlers();
// Writes a zero-terminated text in full (retrying short writes).
void writeSignalSafe(int fd, const char* text);
// Writes one line per frame of the current thread's stack: address, module
// and raw symbol name with offset.
void writeStackSignalSafe(int fd, int skip);

}  // namespace platform::callstack

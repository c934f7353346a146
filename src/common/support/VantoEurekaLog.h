#pragma once
// The program's crash reporter: what happens to an exception nobody handled,
// the call stacks of the current thread and of the last exception, and the
// call location of debug-log lines.

#include <QString>

#include <source_location>

class TEurekaUtils {
 public:
  TEurekaUtils() = delete;

  // "<file>:<line> <function>" of a source location; DebugLog passes the
  // location of its caller.
  static QString GetCallLocation(std::source_location Location = std::source_location::current());

  // The class and message of the last exception raised on this thread, or
  // "Unknown last exception class name!"; with pCallstackSize 0 or more the
  // exception's call stack (trimmed to that many rows, 0: all) follows.
  static QString LastErrorLogMessage(int pCallstackSize);
};

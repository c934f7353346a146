#pragma once
// The program's layer over its crash reporter (platform/CrashReporter.h):
// the reporter's configuration and texts, the hook that sees every reported
// exception, and TEurekaUtils for the call location of debug-log lines, the
// text of the last exception, the report log and switching reporting off.
//
// Qt lets no exception through its event loop: every slot that can throw is
// wrapped in guarded(), and TCrashReportingApplication catches what still
// reaches QApplication::notify. Both hand the exception to the reporter and
// the program goes on.

#include "platform/CrashReporter.h"

#include <QApplication>
#include <QString>

#include <functional>
#include <source_location>
#include <type_traits>
#include <utility>

using platform::TEurekaDebugDetail;
using platform::TEurekaExceptionRecord;
using platform::TEurekaModuleOptions;
using platform::TEurekaStackList;
using platform::TEurekaStackRow;

// Unit start-up: activates the reporter, configures it and installs the hook.
void InitializeVantoEurekaLog();

// The program's settings of the reporter's options (when it is active).
void ConfigureCrashReporting();
// The program's texts in every text slot (when the reporter is active).
void LocalizeCrashReportTexts();
// Sees every reported exception before a dialog is shown: running out of
// memory with a visible main window gets only a message box; builds older
// than 180 days send no mail; everything else goes to the event log.
void HandleCrashReportException(TEurekaExceptionRecord& ExcRecord);

class TEurekaUtils {
 public:
  TEurekaUtils() = delete;

  // "<file>:<line> <function>" of a source location; DebugLog passes the
  // location of its caller.
  static QString GetCallLocation(std::source_location Location = std::source_location::current());
  // "$" and the address in hexadecimal; where a procedure is known, followed
  // by " in <module> <class>.<procedure> line: <line> [<offset>]".
  static QString GetSourceLocation(platform::callstack::Address pAddress);
  // The calling thread's stack (row 0: the caller of CurrentCallStack after
  // one trimming pass), trimmed by TrimCallstack with pLevel and pSize.
  static TEurekaStackList CurrentCallStack(int pLevel, int pSize);
  // pLevel >= 0: pLevel + 1 passes that drop the innermost rows (rows without
  // any detail, a row inside a procedure, then one more row); never the last
  // row. pSize > 0: keep at most that many innermost rows.
  static void TrimCallstack(TEurekaStackList* pCallstack, int pLevel, int pSize);
  static QString CallStackAsString(const TEurekaStackList& pCallstack);
  // The stack of the last exception, trimmed with level 0 and pSize.
  static QString LastErrorCallstackAsString(int pSize);
  // The class and message of the last exception raised on this thread, or
  // "Unknown last exception class name!"; with pCallstackSize 0 or more its
  // call stack follows (pCallstackSize rows, 0: all).
  static QString LastErrorLogMessage(int pCallstackSize);
  // Deletes the reporter's log file.
  static void DeleteLogFile();
  static bool IsEurekaLogAvailable();
  // No dialog and no mail from now on; reports still reach the hook.
  static void TurnOffEurekaLog();
};

// Hands the exception being handled to the crash reporter. Call only inside
// a catch block. Never throws.
void ReportUnhandledException() noexcept;

// Wraps a callable so that an exception escaping it goes to the crash
// reporter instead of up into Qt's event loop; the wrapper then returns a
// default value. Use for every slot that can throw:
//   connect(button, &QPushButton::clicked, this, guarded([this] { save(); }));
template <class F>
auto guarded(F f) {
  // The constraint lets Qt find how many of a signal's arguments F takes.
  return [f = std::move(f)](auto&&... args) mutable noexcept
    requires std::is_invocable_v<F&, decltype(args)...>
  {
    using Result = std::invoke_result_t<F&, decltype(args)...>;
    try {
      return std::invoke(f, std::forward<decltype(args)>(args)...);
    } catch (...) {
      ReportUnhandledException();
      if constexpr (!std::is_void_v<Result>) return Result{};
    }
  };
}

// The program's application object: exceptions that reach the event loop
// are reported, and the event loop goes on.
class TCrashReportingApplication : public QApplication {
 public:
  TCrashReportingApplication(int& argc, char** argv) : QApplication(argc, argv) {}
  bool notify(QObject* receiver, QEvent* event) override;
};

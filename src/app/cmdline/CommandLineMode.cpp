#include "app/cmdline/CommandLineMode.h"

TCommandLineRun ProcessCommandLine(const QStringList& /*arguments*/, const TCommandLineHost& /*host*/) {
  return {};
}

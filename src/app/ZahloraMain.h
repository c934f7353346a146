#pragma once
// The program's main block as a function, so that the test executable with
// the scripted bank runs the very same start and end as `zahlora`.

#include "platform/ShownArguments.h"

#include <functional>
#include <memory>

namespace platform::banking {
class BankConnection;
}

struct ZahloraStartHooks {
  // Runs after the unit initialisations, before the settings and the
  // database are touched.
  std::function<void()> afterInitialisation;
  // The line to the bank for this run; empty: the installed one (which
  // reaches no bank server). Asked once, after afterInitialisation.
  std::function<std::shared_ptr<platform::banking::BankConnection>()> bankConnection;
};

// The arguments of the process taken over by the program before any Qt
// object exists: the returned copy holds them, and a PIN among them is
// blanked in `argv`, where other local users and a core file would find it.
// The first statements of main, with dumps forbidden before them:
//   platform::ForbidProcessDumps();
//   platform::ArgumentCopy arguments = TakeOverArguments(argc, argv);
//   return RunZahlora(arguments.count(), arguments.values());
platform::ArgumentCopy TakeOverArguments(int argc, char** argv);

int RunZahlora(int argc, char* argv[], const ZahloraStartHooks& hooks = {});

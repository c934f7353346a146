#pragma once
// The program's main block as a function, so that the test executable with
// the scripted bank runs the very same start and end as `zahlora`.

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

int RunZahlora(int argc, char* argv[], const ZahloraStartHooks& hooks = {});

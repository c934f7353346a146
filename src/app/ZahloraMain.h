#pragma once
// The program's main block as a function, so that the test executable with
// the scripted bank runs the very same start and end as `zahlora`.

#include <functional>

struct ZahloraStartHooks {
  // Runs after the unit initialisations, before the settings and the
  // database are touched (the scripted-bank executable installs its bank
  // connection here).
  std::function<void()> afterInitialisation;
};

int RunZahlora(int argc, char* argv[], const ZahloraStartHooks& hooks = {});

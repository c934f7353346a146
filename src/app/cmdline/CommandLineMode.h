#pragma once
// Command-line mode: at most one payment operation for the current account,
// carried out before (and instead of) the main window.

#include <QStringList>

#include <functional>

// What the command line needs of the main window.
struct TCommandLineHost {
  // Shows the settings dialog modally ("/SETTINGS").
  std::function<void()> showSettingsDialog;
};

struct TCommandLineRun {
  // A switch was carried out: the window stays hidden and the program ends.
  bool done = false;
  // The program's exit status when done.
  int exitStatus = 0;
};

// `arguments` are the program's arguments without the program itself.
TCommandLineRun ProcessCommandLine(const QStringList& arguments, const TCommandLineHost& host);

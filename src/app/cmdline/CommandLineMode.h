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
  // The program's exit status when done; when not done, 1 tells that a
  // requested switch was not carried out (the window starts all the same).
  int exitStatus = 0;
};

// `arguments` are the program's arguments without the program itself.
// Results go to the installed platform::ResultSink; the exit status is 1
// when one of them is a failure ("-ERR ..."). A requested write, import or
// balance that is not carried out (a folder that cannot be made, a missing
// import file, a write switch that is not the first argument, a switch after
// an account that was not found) is such a failure. Without a window to show
// (the switch NOGUI, or no display) a run that carries out nothing ends too,
// with status 1 and a line on standard error.
TCommandLineRun ProcessCommandLine(const QStringList& arguments, const TCommandLineHost& host);

// Whether the arguments name anything for the command line to carry out.
bool CommandLineHasWork(const QStringList& arguments);


#pragma once
// The banking components' own dialogs run modally through a runner: the
// program hands in its own modal run, a test one that works the dialog
// without an event loop.

#include <functional>

class QDialog;

namespace platform::banking {

// Runs the dialog modally and returns what exec() would have returned.
using DialogRunner = std::function<int(QDialog&)>;

// The runner's answer; an empty runner runs exec().
int runDialog(const DialogRunner& runner, QDialog& dialog);

}  // namespace platform::banking

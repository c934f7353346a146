#pragma once
// Every modal dialog of the program runs through here, so that a test can
// take the place of the user: it gets the prepared dialog, works it, and
// returns the result that exec() would have returned.

#include <functional>

class QDialog;

namespace controls {

using ModalRunner = std::function<int(QDialog&)>;

// Runs the dialog modally (exec()) or hands it to the installed runner.
int RunModal(QDialog& dialog);
// Installs a runner for the whole process; an empty one restores exec().
void SetModalRunner(ModalRunner runner);

}  // namespace controls

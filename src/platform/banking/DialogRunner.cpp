/*
 * Lets callers replace a dialog's modal run, with exec() as the fallback.
 */
#include "platform/banking/DialogRunner.h"

#include <QDialog>

namespace platform::banking {

int runDialog(const DialogRunner& runner, QDialog& dialog) { return runner ? runner(dialog) : dialog.exec(); }

}  // namespace platform::banking

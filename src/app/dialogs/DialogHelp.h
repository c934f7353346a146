#pragma once
// The help pages of the workspace dialogs, compiled into the program.

#include <QString>

// Shows one of the dialogs' help pages in the help window.
void ShowDialogHelp(const QString& page);

#pragma once
// The help pages of the workspace dialogs, compiled into the program.

#include <QString>

class QWidget;

// Shows one of the dialogs' help pages in the help window, above `owner`.
void ShowDialogHelp(const QString& page, QWidget* owner);

#pragma once
// A PIN or password held in a QString is overwritten where it lies before it
// goes: QString shares its buffer between copies and never clears memory it
// frees, so emptying or assigning a string leaves the characters in the heap.

#include <QString>

class QLineEdit;

namespace platform {

// Overwrites the characters of `secret` in its buffer (in every copy that
// shares it, and in the buffer's unused room) and empties it.
void WipeSecretText(QString& secret);

// Overwrites the text of a line edit where the edit keeps it, then empties
// the edit and its undo history.
void WipeLineEdit(QLineEdit& edit);

// The process may not be dumped (no core file, no tracing by other processes
// of the user), as it holds PINs: from the first statement of main on. Debug
// mode allows it again, for the user who debugs the program.
void ForbidProcessDumps();
void AllowProcessDumps();

}  // namespace platform

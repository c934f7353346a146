#pragma once
// The program's arguments as crash reports and logs show them. A value that
// can be a PIN is blanked in the process's own argument memory once it has
// been read (any local user can read /proc/PID/cmdline) and is shown as "***".

#include <QList>
#include <QStringList>

namespace platform {

// `argv` as the application object left it (argv[i + 1] holds arguments[i]);
// the arguments at `secretIndexes` are overwritten with blanks in place and
// shown as "***" from now on.
void ConcealSecretArguments(char** argv, const QStringList& arguments, const QList<qsizetype>& secretIndexes);

// The arguments without the program, as they may be shown.
QStringList ShownArguments();

}  // namespace platform

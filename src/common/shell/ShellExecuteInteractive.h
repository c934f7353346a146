#pragma once
// Opening a document, folder, web page or program for the user, only while
// the program shows a user interface.

#include <QString>

class QWidget;

// Results in the Windows form: above 32 success, -1 nothing done because no
// user interface is shown, 2 file not found, 31 no way to carry out pOperation.
constexpr int kShellExecuteSuccess = 42;
constexpr int SE_ERR_FNF = 2;
constexpr int SE_ERR_NOASSOC = 31;

// pOperation empty, "open" or "explore" opens; others ("print", "runas" ...)
// have no counterpart here. A program gets pParameters (split as a shell
// would) and starts in pDirectory; anything else goes to the desktop's
// default application. pWindow and pShowCmd have no effect on Linux.
int ShellExecuteInteractive(QWidget* pWindow, const QString& pOperation, const QString& pFile,
                            const QString& pParameters, const QString& pDirectory, int pShowCmd);

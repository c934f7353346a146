#pragma once
// The program's arguments as crash reports and logs show them, and the
// program's own copy of them. Any local user can read the arguments a process
// was started with (/proc/PID/cmdline), and a core file holds them: a value
// that can be a PIN is blanked there before anything else runs, and the
// program works on its copy. Shown, such a value is "***".

#include <QList>
#include <QStringList>

#include <vector>

namespace platform {

// The arguments in memory of the program's own, in the shape the
// application object takes them (its count may be shortened by it).
class ArgumentCopy {
 public:
  ArgumentCopy(int argc, char** argv);

  int& count() { return count_; }
  char** values() { return pointers_.data(); }
  // The arguments without the program, read as QCoreApplication reads them.
  QStringList arguments() const;

 private:
  std::vector<std::vector<char>> texts_;
  std::vector<char*> pointers_;
  int count_ = 0;
};

// Overwrites the arguments at `indexes` (counted without the program: index
// i is argv[i + 1]) with blanks where they lie.
void BlankArguments(int argc, char** argv, const QList<qsizetype>& indexes);

// From now on the arguments are shown as `arguments` with those at
// `secretIndexes` as "***".
void SetShownArguments(const QStringList& arguments, const QList<qsizetype>& secretIndexes);

// The arguments without the program, as they may be shown.
QStringList ShownArguments();

}  // namespace platform

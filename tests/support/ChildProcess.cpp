/*
 * Keeps a table of named functions, filled during static initialisation, and starts the executable
 * again so that one of them runs in a second process.
 */
#include "support/ChildProcess.h"

#include <QCoreApplication>
#include <QString>

#include <map>
#include <string>

namespace testsupport {
namespace {
std::map<std::string, ChildMain>& children() {
  // Static inside the function, so the table exists whichever source file registers first.
  static std::map<std::string, ChildMain> m;
  return m;
}
}  // namespace

bool registerChild(const char* name, ChildMain entry) {
  children()[name] = std::move(entry);
  return true;
}

bool runChildIfRequested(int argc, char** argv, int& exitCode) {
  if (argc < 3 || std::string(argv[1]) != "--child") return false;
  const auto it = children().find(argv[2]);
  // An unknown name still counts as handled, so the caller does not take the child for an ordinary
  // run.
  if (it == children().end()) {
    exitCode = 127;
    return true;
  }
  QStringList args;
  for (int i = 3; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  exitCode = it->second(args);
  return true;
}

void startChild(QProcess& process, const QString& name, const QStringList& args) {
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--child"), name} + args);
}

}  // namespace testsupport

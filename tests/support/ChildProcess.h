#pragma once
// Tests that need a second process (concurrent writers, a crash) run the test
// executable itself again in child mode: "--child NAME ARGS...". A test file
// registers its child entry points with ZAHLORA_TEST_CHILD.

#include <QProcess>
#include <QStringList>

#include <functional>

namespace testsupport {

using ChildMain = std::function<int(const QStringList& args)>;

bool registerChild(const char* name, ChildMain entry);
// Runs the child named in argv when the process was started in child mode;
// returns true and sets `exitCode` then.
bool runChildIfRequested(int argc, char** argv, int& exitCode);
// Starts this executable in child mode (not waited for).
void startChild(QProcess& process, const QString& name, const QStringList& args = {});

}  // namespace testsupport

#define ZAHLORA_TEST_CHILD_CONCAT2(a, b) a##b
#define ZAHLORA_TEST_CHILD_CONCAT(a, b) ZAHLORA_TEST_CHILD_CONCAT2(a, b)
#define ZAHLORA_TEST_CHILD(name, fn) \
  static const bool ZAHLORA_TEST_CHILD_CONCAT(kChildRegistered_, __LINE__) = testsupport::registerChild(name, fn)

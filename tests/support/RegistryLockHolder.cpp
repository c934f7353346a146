/*
 * Starts a child that takes the registry's lock file, learns from a line of its output that the
 * lock is held, and ends it by closing its input.
 */
#include "support/RegistryLockHolder.h"

#include "platform/Registry.h"
#include "support/ChildProcess.h"

#include <QDir>
#include <QLockFile>

#include <cstdio>

namespace testsupport {
namespace {

// Child: takes the lock of the registry in args[0] and holds it until its
// standard input is closed.
int holdRegistryLock(const QStringList& args) {
  if (args.size() != 1) return 2;
  platform::Registry::setRootDirectories(args[0], {});
  QDir().mkpath(platform::Registry::directory(platform::RegRoot::CurrentUser));
  QLockFile lock(platform::Registry::filePath(platform::RegRoot::CurrentUser) + QStringLiteral(".lock"));
  if (!lock.tryLock(10000)) return 3;
  std::fputs("locked\n", stdout);
  // Output to a pipe is buffered, so without the flush the parent would wait in vain for the line.
  std::fflush(stdout);
  char buffer[64];
  while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
  }
  return 0;
}
ZAHLORA_TEST_CHILD("registry-lock-holder", holdRegistryLock);

}  // namespace

RegistryLockHolder::RegistryLockHolder(const QString& folder) {
  startChild(process_, QStringLiteral("registry-lock-holder"), {folder});
  holds_ = process_.waitForReadyRead(30000) && process_.readLine().startsWith("locked");
}

RegistryLockHolder::~RegistryLockHolder() { release(); }

void RegistryLockHolder::release() {
  holds_ = false;
  if (process_.state() == QProcess::NotRunning) return;
  // End of input ends the child's read loop, and its QLockFile unlocks on destruction. A second
  // call returns early once the child has stopped.
  process_.closeWriteChannel();
  process_.waitForFinished(30000);
}

}  // namespace testsupport

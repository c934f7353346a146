#pragma once
// Another process holding the registry's lock file, as a second copy of the
// program does while it writes the registry.

#include <QProcess>
#include <QString>

namespace testsupport {

class RegistryLockHolder {
 public:
  // Starts the holder for the registry in `folder` and waits until it holds the lock.
  explicit RegistryLockHolder(const QString& folder);
  ~RegistryLockHolder();
  RegistryLockHolder(const RegistryLockHolder&) = delete;
  RegistryLockHolder& operator=(const RegistryLockHolder&) = delete;

  bool holds() const { return holds_; }
  // Ends the holder, which gives the lock back.
  void release();

 private:
  QProcess process_;
  bool holds_ = false;
};

}  // namespace testsupport

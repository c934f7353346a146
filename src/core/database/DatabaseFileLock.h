#pragma once
// An advisory lock beside an SQLite database file ("FILE-lock"). Every open
// connection to the file holds it shared; compaction, which replaces the file
// by a rewritten copy, needs it exclusively, so it never swaps the file away
// under a connection of this or another process (whose later writes would go
// to the replaced file and be lost).
//
// The lock is a separate file on purpose: closing any descriptor of the
// database file itself would drop the POSIX locks SQLite holds on it. It lies
// beside the file that symbolic links lead to, so a link and the file meet
// the same lock; a second mount of the file (a bind mount) does not.

#include <QString>

class TDatabaseFileLock {
 public:
  enum class Mode { Shared, Exclusive };

  TDatabaseFileLock() = default;
  ~TDatabaseFileLock() { Release(); }
  TDatabaseFileLock(const TDatabaseFileLock&) = delete;
  TDatabaseFileLock& operator=(const TDatabaseFileLock&) = delete;

  enum class Result {
    Acquired,
    Busy,         // another holder stood in the way for the whole wait
    Unavailable,  // the lock file cannot be created (a read-only folder)
  };
  // Tries for up to waitMs milliseconds (0: once).
  Result TryAcquire(const QString& databaseFile, Mode mode, int waitMs = 0);
  void Release();
  bool Held() const { return fd_ >= 0; }
  // The file whose lock TryAcquire takes: the file links lead to (the path
  // itself while it does not exist).
  static QString LockedFile(const QString& databaseFile);

 private:
  int fd_ = -1;
};

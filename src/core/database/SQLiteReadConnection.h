#pragma once
// More readers of the program database than its one connection: a worker
// thread reads through a read-only SQLite connection of its own to the same
// file, while a snapshot keeps every such reader on the same state of the
// file.

#include <QString>

struct sqlite3;
class TVantoConnection;

class TSQLiteReadConnection {
 public:
  // Opens `file` read-only, with what its schema needs registered; raises
  // EDatabaseError when SQLite cannot. The connection may be used by one
  // thread at a time, not necessarily the one that opened it.
  explicit TSQLiteReadConnection(const QString& file);
  ~TSQLiteReadConnection();
  TSQLiteReadConnection(const TSQLiteReadConnection&) = delete;
  TSQLiteReadConnection& operator=(const TSQLiteReadConnection&) = delete;

  sqlite3* Handle() const { return handle_; }

  // Keeps at most `pages` pages of the file in this connection's cache
  // (SQLite's default is about 2 MB). A reader that passes over each page
  // once gains nothing from more: each page it kept would only be memory
  // touched once.
  void LimitCacheTo(int pages);

  // The file of `connection` when other connections may read it alongside
  // and see what it sees: a file (not a database in memory) with a rollback
  // journal (not in WAL mode), and no transaction open on `connection` (whose
  // changes no other connection would see yet). "" otherwise.
  static QString SharedReadableFile(const TVantoConnection& connection);

 private:
  sqlite3* handle_ = nullptr;
};

// A read transaction held on a connection of its own: while it lasts no
// connection can commit a change to the file, so readers that start
// meanwhile all see the same state.
class TSQLiteReadSnapshot {
 public:
  // Raises EDatabaseError when the file cannot be read.
  explicit TSQLiteReadSnapshot(const QString& file);
  ~TSQLiteReadSnapshot();
  TSQLiteReadSnapshot(const TSQLiteReadSnapshot&) = delete;
  TSQLiteReadSnapshot& operator=(const TSQLiteReadSnapshot&) = delete;

 private:
  TSQLiteReadConnection connection_;
};

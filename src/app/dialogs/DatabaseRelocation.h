#pragma once
// Moving the program database to another folder while the program runs.
// The main window's pages hold data sets on the open connection, so the move
// goes through the window: it leaves the current page (which may ask to save
// an order), frees its pages before the connection closes, learns when the
// database has opened again and shows its pages once more.

#include <QString>

class QWidget;

class TDatabase;
class TDatabaseOptions;

class IDatabaseRelocationHost {
 public:
  virtual ~IDatabaseRelocationHost() = default;
  // Hides the current page with its save question; false: the user cancelled.
  virtual bool LeaveCurrentPage() = 0;
  // Frees the pages (without hiding them again) before the connection closes.
  virtual void FreePages() = 0;
  // The database is open again, the new one or, after a failure, the old
  // one: reload what the window keeps of it (the current account by its ID).
  virtual void DatabaseReopened() = 0;
  // Creates and shows the current page again.
  virtual void ShowPages() = 0;
};

// For a settings dialog without a main window: nothing to leave or show.
class TNoPagesRelocationHost final : public IDatabaseRelocationHost {
 public:
  bool LeaveCurrentPage() override { return true; }
  void FreePages() override {}
  void DatabaseReopened() override {}
  void ShowPages() override {}
};

enum class TRelocationResult {
  Unchanged,  // the folder is the database's folder already
  Moved,      // the database of the new folder is open and its path stored
  Cancelled,  // the user stopped it; nothing changed
  Failed,     // an error was shown; the old database is open, its path kept
};

// Makes pNewFolder/"eu.mdb" the program database. Without that file the
// current database is copied there (compacted, its permissions kept); an
// existing one is used after the user agreed. The old file always stays.
// After the current page was left, the pages are shown again on every path.
TRelocationResult RelocateProgramDatabase(TDatabase& pDatabase, TDatabaseOptions& pOptions,
                                          const QString& pNewFolder, IDatabaseRelocationHost& pHost,
                                          QWidget* pOwner = nullptr);

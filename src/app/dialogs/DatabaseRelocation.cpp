/*
 * Switches the running program to a database in another folder and goes back to the old path when
 * the new one does not open. Whatever can be refused or fail early, such as the folder check, the
 * copy and the user's answer, happens while the old connection is still open. Only then are the
 * pages freed, the connection closed, the path stored and the database opened again. The host is
 * told of a reopened database before its pages are shown, so that they are built on the new
 * connection.
 */
#include "app/dialogs/DatabaseRelocation.h"

#include "common/files/PathDelimiters.h"
#include "common/files/VantoPathUtils.h"
#include "common/shell/Nuvex.h"
#include "common/support/VantoUtils.h"
#include "core/database/DbConnection.h"
#include "core/database/DbUtils.h"
#include "core/database/VantoDBUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <utility>

#include <unistd.h>

namespace {

const QString kTextFolderNotWritable = QStringLiteral(
    "The folder \"%1\" cannot be created or is not writable. Please choose a folder in which you may create "
    "files.");
const QString kTextUseExisting = QStringLiteral(
    "The folder \"%1\" already holds a program database. Use it? Your current database stays in \"%2\".");
const QString kTextCopyFailed = QStringLiteral(
    "The database could not be copied to the folder \"%1\". Your database stays in \"%2\".\r\n\r\n%3");
const QString kTextOpenFailed = QStringLiteral(
    "The database in the folder \"%1\" could not be opened. Your database stays in \"%2\".\r\n\r\n%3");

void showError(const QString& text, QWidget* owner) {
  ShowMessageBox(QString(), QString(), text, mbiError, cbOK, owner);
}

// A folder that cannot be made counts as not writable, whether ForceDirectoriesEx returns false or
// throws, so the caller has one error to show.
bool makeWritableFolder(const QString& folder) {
  try {
    if (!QFileInfo(folder).isDir() && !ForceDirectoriesEx(folder)) return false;
  } catch (const std::exception&) {
    return false;
  }
  const QFileInfo info(folder);
  // Creating a file in a folder needs the search permission as well as the write permission, hence
  // both flags.
  return info.isDir() && ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
}

// Stores a path without the copy and the reopen that a change of the options
// brings: the relocation copies and opens on its own terms.
void storePathQuietly(TDatabaseOptions& options, const QString& tokenPath) {
  // The handler is taken out for the call and put back on both ways out; otherwise later changes
  // of the options would go unnoticed.
  auto onChange = std::exchange(options.OnChange, nullptr);
  try {
    options.SetFilePath(tokenPath);
  } catch (...) {
    options.OnChange = std::move(onChange);
    throw;
  }
  options.OnChange = std::move(onChange);
}

}  // namespace

TRelocationResult RelocateProgramDatabase(TDatabase& pDatabase, TDatabaseOptions& pOptions,
                                          const QString& pNewFolder, IDatabaseRelocationHost& pHost,
                                          QWidget* pOwner) {
  const QString oldFile = pOptions.GetExpandedFilePath();
  const QString oldFolder = QFileInfo(oldFile).absolutePath();
  const QString newFolder = pathtext::withoutTrailingSlash(QDir::cleanPath(pNewFolder));
  const QString newFile = pathtext::withTrailingSlash(newFolder) + kProgramDatabaseFileName;
  // The old path is cleaned too, so "/a/./eu.mdb" and "/a/eu.mdb" count as the same file. This
  // returns before the host is asked anything.
  if (!oldFile.isEmpty() && QDir::cleanPath(oldFile) == newFile) return TRelocationResult::Unchanged;

  if (!pHost.LeaveCurrentPage()) return TRelocationResult::Cancelled;
  // From here on the pages come back on every path.

  if (!makeWritableFolder(newFolder)) {
    showError(kTextFolderNotWritable.arg(newFolder), pOwner);
    pHost.ShowPages();
    return TRelocationResult::Failed;
  }
  // Only a missing file leads to a copy. Any other kind of file goes to the question, so nothing
  // already there is overwritten.
  if (TMDBUtils::GetFileKind(newFile) == TDatabaseFileKind::Missing) {
    try {
      TMDBUtils::CopyMDBFile(oldFile, newFile);
    } catch (const std::exception& e) {
      // One arg() call fills all the places at once, so a "%2" inside a folder name is not taken
      // for a placeholder.
      showError(kTextCopyFailed.arg(newFolder, oldFolder, ExceptionMessage(e)), pOwner);
      pHost.ShowPages();
      return TRelocationResult::Failed;
    }
  } else if (ShowMessageBox(QString(), QString(), kTextUseExisting.arg(newFolder, oldFolder), mbiQuestion,
                            cbYes | cbNo, pOwner) != mbrYes) {
    pHost.ShowPages();
    return TRelocationResult::Cancelled;
  }

  // Taken before the new path is stored, and in its stored form rather than expanded, so going
  // back restores exactly what the options held.
  const QString oldTokenPath = pOptions.FilePath();
  pHost.FreePages();
  pDatabase.CloseDatabase();
  try {
    storePathQuietly(pOptions, TPath::NormalizeSpecialFolder(newFile));
    pDatabase.OpenDatabase(&pOptions);
  } catch (const std::exception& e) {
    QString reason = ExceptionMessage(e);
    // Back to the database that worked; a second failure is named as well.
    try {
      // The failed attempt may have got as far as opening, so the connection is closed before the
      // old path returns.
      pDatabase.CloseDatabase();
      storePathQuietly(pOptions, oldTokenPath);
      pDatabase.OpenDatabase(&pOptions);
      pHost.DatabaseReopened();
    } catch (const std::exception& again) {
      reason += QStringLiteral("\r\n\r\n") + ExceptionMessage(again);
    }
    pHost.ShowPages();
    showError(kTextOpenFailed.arg(newFolder, oldFolder, reason), pOwner);
    return TRelocationResult::Failed;
  }
  pHost.DatabaseReopened();
  pHost.ShowPages();
  return TRelocationResult::Moved;
}

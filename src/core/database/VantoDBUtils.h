#pragma once
// Small database services without state: quoting of table and column names,
// parts of connection strings, creating and compacting the program's database
// file, and the driver behind an ODBC data source.

#include <QString>

#include <functional>

class TVantoConnection;

class TDbUtils {
 public:
  TDbUtils() = delete;

  // The name ready for an SQL text: bracketed for the program database
  // (Jet/ACE provider), back-quoted for MySQL through ODBC, else in double
  // quotes. A name already enclosed in the chosen quotes comes back unchanged.
  static QString GetQuotedName(const QString& pName, const TVantoConnection* pConnection, bool pAlwaysQuote,
                               bool pReplaceCharacters);
  // "." -> ",", "!" -> "|", "[" -> "(", "]" -> ")", '"' and '`' -> "'", and
  // every control character below code 31 -> "_".
  static QString ReplaceInvalidSQLChars(const QString& pName);
};

class TADOUtils {
 public:
  TADOUtils() = delete;

  // The value of ";Data Source=".
  static QString GetServerNameByConnectionString(const QString& pConStr);
  // The value that follows the first (case-sensitive) occurrence of
  // pPartString: up to the next ";" or the end, or the text inside double
  // quotes when it begins with one. Empty when pPartString is not found.
  static QString GetPartOfConnectionString(const QString& pConStr, const QString& pPartString);
  // A value ready to stand after "Key=" in a connection string: in double
  // quotes when it holds ";" (a folder named "a;b"), else unchanged. A value
  // with both ";" and a double quote cannot be written: EDatabaseError.
  static QString ConnectionStringValue(const QString& pValue);
};

// Where a database file stands, judged by its first bytes.
enum class TDatabaseFileKind {
  Missing,     // no file at the path
  Empty,       // a file of 0 bytes: SQLite takes it as an empty database
  SQLite,      // "SQLite format 3"
  Access,      // a Jet or ACE (Access) file
  Unreadable,  // exists but cannot be read
  Other,       // anything else (also a folder): not ours to open
};

class TMDBUtils {
 public:
  TMDBUtils() = delete;

  // Creates an empty SQLite database file (mode 0600) unless a file exists at
  // the path, and returns its connection string. An existing SQLite file is
  // not touched; an existing Access or other file is refused (EDatabaseError).
  // pLatestVersion chose between Access file formats and has no meaning for
  // SQLite. A failure to create the file is logged and the connection string
  // still returned when pCatchEOleSysError is True; otherwise it is raised.
  static QString CreateMDBFile(const QString& pFilePath, bool pLatestVersion, bool pCatchEOleSysError,
                               const QString& pDatabasePassword);
  // Rewrites the file compacted (VACUUM INTO a temporary ".$$$" file, whose
  // bytes then replace the original through the atomic-write helper), after
  // copying it to ".bak" when asked (through the same helper). Any failure or
  // a kill leaves the original whole and an earlier backup whole or replaced
  // by a complete one. A file SQLite finds damaged (PRAGMA quick_check) is
  // neither copied to ".bak" nor compacted: EDatabaseDamaged, naming the file
  // and its backup. Returns True when compacted; raises on failure.
  static bool CompactMDBFile(const QString& pAccessFile, bool pCreateBackupPriorCompact,
                             const QString& pDatabasePassword);

  // Writes a compacted copy of the SQLite file pSource to pTarget, which must
  // not exist yet: VACUUM INTO a temporary file beside the target, synced,
  // with the source's permissions, then renamed into place without ever
  // replacing a file. Raises EDatabaseError on any failure and leaves no
  // temporary file behind.
  static void CopyMDBFile(const QString& pSource, const QString& pTarget);

  static TDatabaseFileKind GetFileKind(const QString& pFilePath);
  // Raises EDatabaseError with a clear message unless the path holds an SQLite
  // database (an empty file counts as one).
  static void CheckIsSQLiteFile(const QString& pFilePath);

  // Steps of a compaction, for tests that stop a compaction between steps.
  enum class CompactStep { BackupWritten, CompactedCopyWritten, Replaced };
  using CompactStepHook = std::function<void(CompactStep)>;
  static void SetCompactStepHook(CompactStepHook hook);
};

class TODBCUtils {
 public:
  TODBCUtils() = delete;

  // The driver of an ODBC data source as unixODBC keeps it: the entry of the
  // data source in section [ODBC Data Sources], else the Driver key of its own
  // section; the user's file ($ODBCINI or ~/.odbc.ini) first, then the
  // system's ($ODBCSYSINI/odbc.ini or /etc/odbc.ini). Empty when not found.
  static QString GetDriverNameForDSN(const QString& pDSN);
};

#include "core/database/VantoDBUtils.h"

#include "common/support/VantoUtils.h"
#include "core/database/DbComponents.h"
#include "core/database/DbUtils.h"
#include "core/database/UnicodeNoCase.h"
#include "platform/AtomicFile.h"
#include "platform/ProgramInfo.h"
#include "platform/WinError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <stdio.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kDbUtilsSQLiteDriver = QStringLiteral("QSQLITE");

// ---------------------------------------------------------------- files

// "eu.mdb" -> "eu.bak": the extension of the file name replaced or added.
QString changeFileExt(const QString& path, const QString& ext) {
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
  return (dot > slash ? path.left(dot) : path) + ext;
}

QString osErrorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Creates a new empty file with mode 0600; fails when one exists.
void createPrivateFile(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw EDatabaseError(QStringLiteral("Could not create the file '%1': %2").arg(path, osErrorText(errno)));
  ::close(fd);
}

void removeIfExists(const QString& path) {
  if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
    throw EDatabaseError(QStringLiteral("Could not delete the file '%1': %2").arg(path, osErrorText(errno)));
}

mode_t fileMode(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0)
    throw EDatabaseError(QStringLiteral("Could not read '%1': %2").arg(path, osErrorText(errno)));
  return st.st_mode & 07777;
}

// Copies a file through the atomic-write helper: an earlier file at `target`
// is replaced only by a complete copy, and the copy gets `mode` (an earlier
// backup made with other permissions becomes as private as the database). The
// helper clones the file where the file system can.
void copyFileAtomically(const QString& source, const QString& target, mode_t mode) {
  platform::AtomicFile::Options options;
  options.newFileMode = mode;
  const int code = platform::copyFileAtomically(source, target, options);
  if (code != 0)
    throw EDatabaseError(QStringLiteral("Could not copy '%1' to '%2': %3 (%4)")
                             .arg(source, target, platform::GetSystemErrorText(code))
                             .arg(code));
  if (::chmod(QFile::encodeName(platform::AtomicFile(target).targetPath()).constData(), mode) != 0)
    throw EDatabaseError(QStringLiteral("Could not set the permissions of '%1': %2").arg(target, osErrorText(errno)));
}

void syncFolderOf(const QString& path) {
  const int dirFd =
      ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
}

// Gives a finished temporary file `mode` and puts it on the disk, so that a
// rename can make it the target whole.
void syncWithMode(const QString& tempPath, mode_t mode) {
  const int fd = ::open(QFile::encodeName(tempPath).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || ::fchmod(fd, mode) != 0 || ::fsync(fd) != 0) {
    const int error = errno;
    if (fd >= 0) ::close(fd);
    throw EDatabaseError(QStringLiteral("Could not write the file '%1': %2").arg(tempPath, osErrorText(error)));
  }
  ::close(fd);
}

QString plainErrorText(const QSqlError& error) {
  const QString text = error.text().trimmed();
  return text.isEmpty() ? QStringLiteral("Unknown database error") : text;
}

// SQLite's result codes for a file whose content is damaged.
bool isDamage(const QSqlError& error) {
  const int code = error.nativeErrorCode().toInt() & 0xff;
  return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

// A plain SQLite connection of its own, for creating and compacting files
// (which must not take the shared lock a TVantoConnection holds).
class ScopedSQLite {
 public:
  explicit ScopedSQLite(const QString& file) {
    static std::atomic<int> counter{0};
    name_ = QStringLiteral("zahlora-file-%1").arg(++counter);
    QSqlDatabase db = QSqlDatabase::addDatabase(kDbUtilsSQLiteDriver, name_);
    db.setDatabaseName(file);
    try {
      if (!db.open()) throw EDatabaseError(plainErrorText(db.lastError()));
      // A compaction copies the indexes, which need the collation.
      RegisterUnicodeNoCase(db);
    } catch (...) {
      db = QSqlDatabase();
      close();
      throw;
    }
  }
  ~ScopedSQLite() { close(); }
  ScopedSQLite(const ScopedSQLite&) = delete;
  ScopedSQLite& operator=(const ScopedSQLite&) = delete;

  QSqlDatabase database() const { return QSqlDatabase::database(name_, false); }

  void exec(const QString& statement) {
    QSqlQuery query(database());
    if (!query.exec(statement)) throw EDatabaseError(plainErrorText(query.lastError()));
  }

  // What SQLite finds wrong with the file (a quick check of its schema and
  // every page), or nothing when it is whole. Failures that say
  // nothing about the file (a busy or unreadable file) raise.
  std::optional<QString> findDamage() {
    QSqlQuery query(database());
    QStringList problems;
    if (query.exec(QStringLiteral("PRAGMA quick_check"))) {
      while (query.next()) problems.append(query.value(0).toString());
    }
    const QSqlError error = query.lastError();
    if (error.type() != QSqlError::NoError) {
      if (isDamage(error)) return plainErrorText(error);
      throw EDatabaseError(plainErrorText(error));
    }
    if (problems == QStringList{QStringLiteral("ok")}) return std::nullopt;
    if (problems.isEmpty()) return QStringLiteral("the check gave no answer");
    return problems.mid(0, 3).join(QStringLiteral("; "));
  }

 private:
  void close() {
    {
      QSqlDatabase db = QSqlDatabase::database(name_, false);
      db.close();
    }
    QSqlDatabase::removeDatabase(name_);
  }

  QString name_;
};

QString damagedFileMessage(const QString& file, const QString& backup, const QString& problem) {
  if (QFileInfo::exists(backup))
    return QStringLiteral(
               "The database file '%1' is damaged (%2). It was not compacted, and its backup '%3' was "
               "left as it was. Please close the program and put the backup in the place of the damaged "
               "file.")
        .arg(file, problem, backup);
  return QStringLiteral(
             "The database file '%1' is damaged (%2). It was not compacted. There is no backup '%3' to "
             "put in its place.")
      .arg(file, problem, backup);
}

TMDBUtils::CompactStepHook& compactStepHook() {
  static TMDBUtils::CompactStepHook hook;
  return hook;
}

void reachedStep(TMDBUtils::CompactStep step) {
  if (compactStepHook()) compactStepHook()(step);
}

// ---------------------------------------------------------------- ODBC ini files

// The value of `key` in `section` of an odbc.ini file; names compare without case.
QString iniValue(const QString& file, const QString& section, const QString& key) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return QString();
  bool inSection = false;
  while (!f.atEnd()) {
    const QString line = QString::fromUtf8(f.readLine()).trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#'))) continue;
    if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
      inSection = line.mid(1, line.size() - 2).trimmed().compare(section, Qt::CaseInsensitive) == 0;
      continue;
    }
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (inSection && eq > 0 && line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0)
      return line.mid(eq + 1).trimmed();
  }
  return QString();
}

QString driverInIniFile(const QString& file, const QString& dsn) {
  QString driver = iniValue(file, QStringLiteral("ODBC Data Sources"), dsn);
  if (driver.isEmpty()) driver = iniValue(file, dsn, QStringLiteral("Driver"));
  return driver;
}

}  // namespace

// ---------------------------------------------------------------- TDbUtils

QString TDbUtils::GetQuotedName(const QString& pName, const TVantoConnection* pConnection, bool pAlwaysQuote,
                                bool pReplaceCharacters) {
  QString open = QStringLiteral("\"");
  QString close = open;
  if (pConnection) {
    const QString provider = pConnection->Provider();
    if (pConnection->HasFileProvider()) {
      open = QStringLiteral("[");
      close = QStringLiteral("]");
    } else if (provider.startsWith(QLatin1String("MSDASQL"), Qt::CaseInsensitive)) {
      if (pConnection->DataSourceDriver().contains(QLatin1String("MySQL"), Qt::CaseInsensitive) ||
          pConnection->ConnectionString().contains(QLatin1String("MySQL"), Qt::CaseInsensitive)) {
        open = close = QStringLiteral("`");
      }
    }
  }
  // Already quoted: the first closing quote after the opening one ends the name.
  if (pName.size() >= 2 && pName.startsWith(open) && pName.indexOf(close, 1) == pName.size() - 1) return pName;
  QString result = pReplaceCharacters ? ReplaceInvalidSQLChars(pName) : pName;
  if (pAlwaysQuote || pName.contains(QLatin1Char(' '))) result = open + result + close;
  return result;
}

QString TDbUtils::ReplaceInvalidSQLChars(const QString& pName) {
  QString result = pName;
  for (QChar& c : result) {
    switch (c.unicode()) {
      case '.': c = QLatin1Char(','); break;
      case '!': c = QLatin1Char('|'); break;
      case '[': c = QLatin1Char('('); break;
      case ']': c = QLatin1Char(')'); break;
      case '"':
      case '`': c = QLatin1Char('\''); break;
      default:
        if (c.unicode() < 31) c = QLatin1Char('_');
    }
  }
  return result;
}

// ---------------------------------------------------------------- TADOUtils

QString TADOUtils::GetServerNameByConnectionString(const QString& pConStr) {
  return GetPartOfConnectionString(pConStr, QStringLiteral(";Data Source="));
}

QString TADOUtils::GetPartOfConnectionString(const QString& pConStr, const QString& pPartString) {
  const qsizetype at = pConStr.indexOf(pPartString);
  if (at < 0 || pPartString.isEmpty()) return QString();
  const qsizetype start = at + pPartString.size();
  if (start < pConStr.size() && pConStr[start] == QLatin1Char('"')) {
    const qsizetype closing = pConStr.indexOf(QLatin1Char('"'), start + 1);
    return closing < 0 ? pConStr.mid(start + 1) : pConStr.mid(start + 1, closing - start - 1);
  }
  const qsizetype semi = pConStr.indexOf(QLatin1Char(';'), start);
  return semi < 0 ? pConStr.mid(start) : pConStr.mid(start, semi - start);
}

QString TADOUtils::ConnectionStringValue(const QString& pValue) {
  if (!pValue.contains(QLatin1Char(';')) && !pValue.startsWith(QLatin1Char('"'))) return pValue;
  if (pValue.contains(QLatin1Char('"')))
    throw EDatabaseError(
        QStringLiteral("The value '%1' holds both ';' and '\"' and cannot be written into a connection string.")
            .arg(pValue));
  return QLatin1Char('"') + pValue + QLatin1Char('"');
}

// ---------------------------------------------------------------- TMDBUtils

TDatabaseFileKind TMDBUtils::GetFileKind(const QString& pFilePath) {
  const QFileInfo info(pFilePath);
  if (!info.exists()) return TDatabaseFileKind::Missing;
  if (!info.isFile()) return TDatabaseFileKind::Other;
  QFile file(pFilePath);
  if (!file.open(QIODevice::ReadOnly)) return TDatabaseFileKind::Unreadable;
  const QByteArray head = file.read(32);
  if (head.isEmpty())
    return file.error() == QFileDevice::NoError ? TDatabaseFileKind::Empty : TDatabaseFileKind::Unreadable;
  if (head.startsWith(QByteArray("SQLite format 3\0", 16))) return TDatabaseFileKind::SQLite;
  const QByteArray signature = head.mid(4, 15);
  if (signature == "Standard Jet DB" || signature == "Standard ACE DB") return TDatabaseFileKind::Access;
  return TDatabaseFileKind::Other;
}

void TMDBUtils::CheckIsSQLiteFile(const QString& pFilePath) {
  switch (GetFileKind(pFilePath)) {
    case TDatabaseFileKind::Empty:
    case TDatabaseFileKind::SQLite: return;
    case TDatabaseFileKind::Missing: throw EDatabaseError(QStringLiteral("Could not find file '%1'.").arg(pFilePath));
    case TDatabaseFileKind::Unreadable:
      throw EDatabaseError(QStringLiteral("The database file '%1' cannot be read.").arg(pFilePath));
    case TDatabaseFileKind::Access:
      throw EDatabaseError(QStringLiteral("The file '%1' is an Access database. %2 keeps its data in an SQLite "
                                          "database and neither opens, overwrites nor compacts an Access file. "
                                          "Please move the file away or choose another database file.")
                               .arg(pFilePath, platform::applicationTitle()));
    case TDatabaseFileKind::Other: break;
  }
  throw EDatabaseError(QStringLiteral("The file '%1' is not an SQLite database. It is neither opened, overwritten "
                                      "nor compacted. Please move the file away or choose another database file.")
                           .arg(pFilePath));
}

QString TMDBUtils::CreateMDBFile(const QString& pFilePath, bool pLatestVersion, bool pCatchEOleSysError,
                                 const QString& pDatabasePassword) {
  QString result =
      QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + TADOUtils::ConnectionStringValue(pFilePath);
  QString localeText = QStringLiteral(";LANGID=0x0409;CP=1252;COUNTRY=0");
  const int options = pLatestVersion ? 64 : 32;
  if (!pDatabasePassword.isEmpty()) {
    result += QStringLiteral(";Jet OLEDB:Database Password=\"") + pDatabasePassword + QLatin1Char('"');
    localeText += QStringLiteral(";pwd=") + pDatabasePassword;
  }
  DebugLog(QStringLiteral("CreateMDBFile (DBConnection Result): ") + HidePasswords(result));
  DebugLog(QStringLiteral("CreateMDBFile (MDBCreateOptions): ") + HidePasswords(localeText) + QStringLiteral(" V ") +
           QStringLiteral("%1").arg(options, 2, 16, QLatin1Char('0')).toUpper());

  if (GetFileKind(pFilePath) != TDatabaseFileKind::Missing) {
    CheckIsSQLiteFile(pFilePath);  // a file that is not ours is refused, never replaced
    DebugLog(QStringLiteral("CreateMDBFile (File %1 already exists --> exit): ").arg(pFilePath));
    return result;
  }
  try {
    DebugLog(QStringLiteral("CreateMDBFile (Create DbEngine)"));
    if (!QSqlDatabase::isDriverAvailable(kDbUtilsSQLiteDriver))
      throw EDatabaseError(QStringLiteral("The SQLite driver of Qt (QSQLITE) is not installed."));
    DebugLog(QStringLiteral("CreateMDBFile (Create File)"));
    createPrivateFile(pFilePath);
    try {
      // Writing the header turns the empty file into an SQLite database.
      ScopedSQLite db(pFilePath);
      db.exec(QStringLiteral("PRAGMA user_version = 0"));
    } catch (...) {
      QFile::remove(pFilePath);
      throw;
    }
    DebugLog(QStringLiteral("Created new MDB-file."));
  } catch (const EDatabaseError& e) {
    if (!pCatchEOleSysError) throw;
    DebugLog(e.Message());
  }
  return result;
}

bool TMDBUtils::CompactMDBFile(const QString& pAccessFile, bool pCreateBackupPriorCompact,
                               const QString& /*pDatabasePassword: SQLite files carry none*/) {
  CheckIsSQLiteFile(pAccessFile);
  // A link stays a link: the file it leads to is locked, compacted and
  // replaced by its compacted copy.
  const QString realFile = TDatabaseFileLock::LockedFile(pAccessFile);
  TDatabaseFileLock lock;
  switch (lock.TryAcquire(realFile, TDatabaseFileLock::Mode::Exclusive)) {
    case TDatabaseFileLock::Result::Acquired: break;
    case TDatabaseFileLock::Result::Busy:
      throw EDatabaseError(
          QStringLiteral("The database file '%1' is in use and is not compacted now.").arg(pAccessFile));
    case TDatabaseFileLock::Result::Unavailable:
      throw EDatabaseError(QStringLiteral("The database file '%1' cannot be locked for compacting (read-only folder?).")
                               .arg(pAccessFile));
  }
  // A link turned to another file meanwhile leads to a file whose lock is not held.
  if (TDatabaseFileLock::LockedFile(pAccessFile) != realFile)
    throw EDatabaseError(
        QStringLiteral("The database file '%1' changed while it was locked and is not compacted now.").arg(pAccessFile));
  const mode_t mode = fileMode(realFile);
  const QString backupPath = changeFileExt(pAccessFile, QStringLiteral(".bak"));
  const QString tempPath = changeFileExt(realFile, QStringLiteral(".$$$"));
  removeIfExists(tempPath);
  {
    // Opening the file rolls back what a crashed writer left in its journal,
    // so the backup and the compacted copy both see a consistent database.
    ScopedSQLite source(realFile);
    // A damaged file is neither compacted (which could drop what is left of
    // the damaged part) nor copied over the backup, which may be the last
    // good copy.
    if (const std::optional<QString> damage = source.findDamage())
      throw EDatabaseDamaged(damagedFileMessage(pAccessFile, backupPath, *damage));
    if (pCreateBackupPriorCompact) {
      copyFileAtomically(realFile, backupPath, mode);
      reachedStep(CompactStep::BackupWritten);
    }
    // VACUUM INTO fills an existing empty file: created private first.
    createPrivateFile(tempPath);
    try {
      source.exec(QStringLiteral("VACUUM INTO ") + SQLString(tempPath));
      syncWithMode(tempPath, mode);
    } catch (...) {
      QFile::remove(tempPath);
      throw;
    }
  }
  reachedStep(CompactStep::CompactedCopyWritten);
  // No connection holds the file (the lock above says so), and every later
  // one opens it by name after taking the lock: the rename replaces it whole.
  if (::rename(QFile::encodeName(tempPath).constData(), QFile::encodeName(realFile).constData()) != 0) {
    const int error = errno;
    QFile::remove(tempPath);
    throw EDatabaseError(QStringLiteral("Could not replace '%1' by its compacted copy: %2")
                             .arg(pAccessFile, osErrorText(error)));
  }
  syncFolderOf(realFile);
  reachedStep(CompactStep::Replaced);
  return true;
}

void TMDBUtils::CopyMDBFile(const QString& pSource, const QString& pTarget) {
  CheckIsSQLiteFile(pSource);
  if (GetFileKind(pTarget) != TDatabaseFileKind::Missing)
    throw EDatabaseError(QStringLiteral("The file '%1' already exists and is not overwritten.").arg(pTarget));
  const mode_t mode = fileMode(pSource);
  const QString tempPath = changeFileExt(pTarget, QStringLiteral(".$$$"));
  removeIfExists(tempPath);
  createPrivateFile(tempPath);
  try {
    {
      ScopedSQLite source(pSource);
      source.exec(QStringLiteral("VACUUM INTO ") + SQLString(tempPath));
    }
    syncWithMode(tempPath, mode);
    const QByteArray temp = QFile::encodeName(tempPath);
    // Never over a file that appeared meanwhile; file systems without the
    // flag get a plain rename after one more look.
    const QByteArray target = QFile::encodeName(pTarget);
    if (::renameat2(AT_FDCWD, temp.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) != 0) {
      int error = errno;
      if (error == EINVAL || error == ENOSYS) {
        error = QFileInfo::exists(pTarget) ? EEXIST : (::rename(temp.constData(), target.constData()) == 0 ? 0 : errno);
      }
      if (error != 0)
        throw EDatabaseError(
            QStringLiteral("Could not copy '%1' to '%2': %3").arg(pSource, pTarget, osErrorText(error)));
    }
  } catch (...) {
    QFile::remove(tempPath);
    throw;
  }
  // The new name reaches the disk with the folder.
  syncFolderOf(pTarget);
}

void TMDBUtils::SetCompactStepHook(CompactStepHook hook) { compactStepHook() = std::move(hook); }

// ---------------------------------------------------------------- TODBCUtils

QString TODBCUtils::GetDriverNameForDSN(const QString& pDSN) {
  if (pDSN.isEmpty()) return QString();
  QString userFile = qEnvironmentVariable("ODBCINI");
  if (userFile.isEmpty()) userFile = QDir::homePath() + QStringLiteral("/.odbc.ini");
  QString driver = driverInIniFile(userFile, pDSN);
  if (driver.isEmpty()) {
    const QString systemDir = qEnvironmentVariable("ODBCSYSINI", QStringLiteral("/etc"));
    driver = driverInIniFile(systemDir + QStringLiteral("/odbc.ini"), pDSN);
  }
  return driver;
}

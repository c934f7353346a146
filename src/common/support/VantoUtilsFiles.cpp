/*
 * Answers questions about paths, links, file access and account names, often by reshaping a string
 * or asking the system once. The path helpers lean on TPath and the mount table:
 * ExpandUniversalFileName normalizes a name and passes a local result on to GetUniversalName.
 * Account names come from one process-wide cache guarded by its own mutex, and each look-up also
 * sets the thread's last error. BufferedWrite and FlushBuffer work on a stream the caller owns, so
 * the caller must flush once more at the end or the bytes below the threshold stay unwritten.
 */
#include "common/support/VantoUtilsFiles.h"
#include "common/files/PathDelimiters.h"

#include "common/files/VantoFileUtils.h"
#include "common/files/VantoPathUtils.h"
#include "common/support/Exceptions.h"
#include "common/support/VantoStringUtils.h"
#include "common/support/VantoUtils.h"
#include "platform/LastError.h"
#include "platform/MountTable.h"
#include "platform/ProgramInfo.h"
#include "platform/UserAccounts.h"
#include "platform/WinError.h"

#include <QFile>
#include <QMutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace {

using pathtext::withTrailingSlash;
using pathtext::withoutTrailingSlash;

// The result keeps its dot: "a/b.txt" gives ".txt". The dot must follow the last slash, so
// "v1.2/readme" has no extension; with neither character both positions are -1 and the result is
// empty as well.
QString extensionOf(const QString& fileName) {
  QString name = fileName;
  if (name.endsWith(QLatin1Char('/'))) name.chop(1);
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
  return dot > slash ? name.mid(dot) : QString();
}

// An empty extension stays empty, so HasExtension(name, "") asks whether the name has none.
QString dotted(const QString& ext) {
  return ext.isEmpty() || ext.startsWith(QLatin1Char('.')) ? ext : QLatin1Char('.') + ext;
}


// CLOCK_BOOTTIME goes on counting during suspend and does not jump when the wall clock is set, so
// cache ages stay true.
qint64 millisecondsSinceBoot() {
  timespec ts{};
  ::clock_gettime(CLOCK_BOOTTIME, &ts);
  return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

// Account names of security identifiers, kept for a day.
class TSID2Username {
 public:
  static constexpr qint64 kLifeTime = 86'400'000;

  // The lock is not held during the account look-up, so a slow name service does not block other
  // threads. Two threads may therefore miss together and both append the same identifier; the
  // search runs from the newest entry, so the later one answers.
  QString Lookup(const TSid& sid) {
    {
      QMutexLocker lock(&lock_);
      for (auto it = entries_.crbegin(); it != entries_.crend(); ++it) {
        if (it->sid == sid) {
          platform::SetLastError(it->code);  // an unknown account stays unknown
          return it->name;
        }
      }
    }
    int code = platform::ERROR_SUCCESS;
    QString name = lookUpAccount(sid, code);
    if (code != platform::ERROR_SUCCESS) name = SidToText(sid);
    // Failed look-ups (ERROR_NONE_MAPPED) are stored too, with the text form as name, so an
    // account added later shows up only after the next clearing. Kinds of identifier that
    // lookUpAccount does not handle are not stored; they never reach the name service.
    if (code != platform::ERROR_INVALID_PARAMETER) {
      QMutexLocker lock(&lock_);
      const qint64 now = millisecondsSinceBoot();
      // Age is checked only when an entry is about to be added, and then the whole cache goes at
      // once. Hits never check it, so an entry can outlive the day while no look-up misses.
      if (now > kLifeTime && now - lastClear_ > kLifeTime) {
        entries_.clear();
        lastClear_ = now;
      }
      entries_.push_back({sid, name, code});
    }
    platform::SetLastError(code);
    return name;
  }

 private:
  struct Entry {
    TSid sid;
    QString name;
    int code;  // of the lookup
  };

  // The name of the account on this computer. Accounts of other computers
  // are not reachable through the name service, so an identifier no local
  // account has stays unmapped (1332).
  static QString lookUpAccount(const TSid& sid, int& code) {
    uid_t uid = 0;
    gid_t gid = 0;
    QString name;
    if (sid.IsUser(&uid)) name = platform::accounts::userName(uid);
    else if (sid.IsGroup(&gid)) name = platform::accounts::groupName(gid);
    else if (sid.IsEveryone()) name = QStringLiteral("Everyone");
    else if (sid == TSid(3, {0})) name = QStringLiteral("CREATOR OWNER");
    else if (sid == TSid(3, {1})) name = QStringLiteral("CREATOR GROUP");
    else {
      code = platform::ERROR_INVALID_PARAMETER;
      return {};
    }
    code = name.isEmpty() ? platform::ERROR_NONE_MAPPED : platform::ERROR_SUCCESS;
    return name;
  }

  QMutex lock_;
  std::vector<Entry> entries_;
  qint64 lastClear_ = millisecondsSinceBoot();
};

TSID2Username& sidCache() {
  static TSID2Username cache;
  return cache;
}

}  // namespace

bool ContainsWildcards(const QString& S) { return TString::ContainsAnyChar(S, QStringLiteral("*?")); }

// High is widened before the shift, since shifting a 32-bit value by 32 is undefined. Low 1 and
// High 1 give 4294967297.
qint64 MakeInt64(quint32 Low, quint32 High) { return static_cast<qint64>((quint64(High) << 32) | quint64(Low)); }

QString GetModulePath() { return platform::runningExecutablePath(); }

QString GetWindowsDir() { return GetWindowsFolder(); }

QString GetComputerNameText() { return platform::accounts::computerName(); }

bool HasExtension(const QString& FileName, const QString& Ext) {
  return extensionOf(FileName).compare(dotted(Ext), Qt::CaseInsensitive) == 0;
}

QString EnsureExtension(const QString& FileName, const QString& Ext) {
  if (FileName.isEmpty()) return FileName;
  if (HasExtension(FileName, Ext)) return FileName;
  // The extension is added, not exchanged: "report.pdf" with "txt" becomes "report.pdf.txt", and
  // "report.." becomes "report.txt".
  QString result = FileName;
  while (result.endsWith(QLatin1Char('.'))) result.chop(1);
  return result + dotted(Ext);
}

QString GetUNCServerName(const QString& Path) {
  if (!IsUNCPath(Path)) return {};
  // For "//srv/share" the slash is found at 5, so 3 characters are taken. Without a further slash
  // the length -1 takes the rest.
  const qsizetype end = Path.indexOf(QLatin1Char('/'), 2);
  return Path.mid(2, end < 0 ? -1 : end - 2);
}

QString GetUniversalName(const QString& Path) {
  if (!TPath::IsLocalPath(Path)) return Path;
  const QString clean = TPath::Canonicalize(Path);
  const auto mount = platform::MountTable::mountOf(clean);
  if (!mount || !mount->isNetwork()) return Path;
  const QString root = mount->universalRoot();
  if (root.isEmpty()) return Path;
  // The extra 1 skips the slash after the mount point: "/mnt/data/a" below "/mnt/data" leaves "a".
  // The mount point "/" is itself that slash. When the path is the mount point, nothing is left
  // and the share root is returned.
  const QString rest = mount->mountPoint == QLatin1String("/") ? clean.mid(1) : clean.mid(mount->mountPoint.size() + 1);
  return rest.isEmpty() ? root : root + QLatin1Char('/') + rest;
}

QString ExpandUniversalFileName(const QString& FileName) {
  const QString expanded = TPath::Normalize(FileName);
  return TPath::IsLocalPath(expanded) ? GetUniversalName(expanded) : expanded;
}

bool IsReparsePoint(const QString& Path) {
  if (Path.isEmpty()) return false;
  struct stat st {};
  // A trailing slash would make lstat follow the link and describe its target, so it is removed
  // first.
  const QByteArray native = QFile::encodeName(TPath::GetUnicodeAPICallPath(withoutTrailingSlash(Path)));
  return ::lstat(native.constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

QString ReadReparsePointTarget(const QString& Path) {
  if (Path.isEmpty()) return {};
  const QByteArray native = QFile::encodeName(TPath::GetUnicodeAPICallPath(withoutTrailingSlash(Path)));
  std::vector<char> buffer(16384);
  const ssize_t n = ::readlink(native.constData(), buffer.data(), buffer.size());
  // readlink neither terminates the text nor reports truncation, so a completely filled buffer
  // counts as a failure.
  if (n < 1 || n >= static_cast<ssize_t>(buffer.size())) return {};
  return QFile::decodeName(QByteArray(buffer.data(), n));
}

TVantoShellFolder GetSpecialFolderOfPath(const QString& Path) {
  TVantoShellFolder best = SF_FILESYSTEMFOLDER;
  qsizetype bestLength = -1;
  for (int k = 0; k < kShellFolderCount; ++k) {
    const auto kind = static_cast<TVantoShellFolder>(k);
    const QString folder = withoutTrailingSlash(GetSpecialFolderPath(kind));
    if (folder.isEmpty() || folder.size() <= bestLength) continue;
    // The slash check keeps "/home/u/Docs2" out of "/home/u/Docs". The index is valid because a
    // path that starts with the folder but differs from it is longer.
    if (Path == folder || (Path.startsWith(folder) && Path.at(folder.size()) == QLatin1Char('/'))) {
      best = kind;
      bestLength = folder.size();
    }
  }
  return best;
}

QString GetApplicationDataDir(const QString& AppName, bool Common) { return TPath::GetAppDataPath(AppName, Common); }

QString GetSpecialFolderAppDir(TVantoShellFolder Kind, const QString& AppName, bool Create) {
  const QString path = GetSpecialFolderPath(Kind);
  if (path.isEmpty()) return {};
  const QString name = AppName == QLatin1String("APPLICATION.TITLE") ? platform::applicationTitle() : AppName;
  QString result = TPath::Combine(path, QStringLiteral("Vanto Software/") + name);
  if (!result.endsWith(QLatin1Char('/'))) result += QLatin1Char('/');
  if (Create && !TDirectory::Exists(result)) TDirectory::Force(result, QString());
  return result;
}

bool CheckFileAccess(const QString& FileName, quint32 Mode) {
  DebugLog(QStringLiteral("Check Privileges (%1) for file: %2").arg(Mode).arg(FileName));
  constexpr quint32 kCreate = 0xFF00;
  int flags = O_CLOEXEC;
  // Only a Mode with all eight bits of 0xFF00 set asks for creation. The file is then really
  // created along with its folder and remains after the check; without O_TRUNC an existing file
  // keeps its content.
  if ((Mode & kCreate) == kCreate) {
    flags |= O_RDWR | O_CREAT;
    const QString folder = TPath::ExtractFilePath(FileName);
    if (!folder.isEmpty()) TDirectory::Force(folder, QString());
  } else {
    switch (Mode & 3) {
      case 1: flags |= O_WRONLY; break;
      case 2: flags |= O_RDWR; break;
      default: flags |= O_RDONLY; break;
    }
  }
  const int fd = FileName.isEmpty() ? -1 : ::open(QFile::encodeName(FileName).constData(), flags, 0666);
  struct stat st {};
  // A directory can be opened for reading, so the type is checked as well.
  const bool ok = fd >= 0 && ::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
  if (fd >= 0) ::close(fd);
  DebugLog(ok ? QStringLiteral("Check Privileges: Success") : QStringLiteral("Check Privileges: Failed"));
  return ok;
}

TAccessControlList GetFileAcl(const QString& Path) {
  TAccessControlList list;
  try {
    TNTFileObject object(Path);
    if (object.GetDacl(list)) return list;
  } catch (const EOSError&) {
  }
  throw EVantoOSError(platform::ERROR_INVALID_ACL);
}

void SetFileAcl(const QString& Path, const TAccessControlList& List) { TNTFileObject(Path).SetDacl(List); }

// If the flush throws, Data is already in the buffer: try again with FlushBuffer, as a second
// BufferedWrite would add it twice.
void BufferedWrite(THandleStreamBuffer& Stream, const char* Data, qint64 Length) {
  if (Length <= 0) return;
  Stream.Buffer.append(Data, Length);
  Stream.BufferedCount += Length;
  if (Stream.BufferedCount >= Stream.Threshold) FlushBuffer(Stream);
}

void FlushBuffer(THandleStreamBuffer& Stream) {
  qsizetype written = 0;
  while (written < Stream.Buffer.size()) {
    const ssize_t n = ::write(Stream.Handle, Stream.Buffer.constData() + written, Stream.Buffer.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The code is taken from errno before the buffer calls below can change it. A write of 0
      // bytes sets no errno and gets a fixed code.
      const int code = n < 0 ? platform::winErrorFromErrno(errno) : platform::ERROR_WRITE_FAULT;
      // Only the unwritten rest is kept: if 60 of 100 bytes went out, the next flush starts with
      // the remaining 40.
      Stream.Buffer.remove(0, written);
      Stream.BufferedCount = Stream.Buffer.size();
      throw EVantoOSError(code);
    }
    written += n;
  }
  Stream.Buffer.clear();
  Stream.BufferedCount = 0;
}

QString SidToText(const TSid& Sid) {
  QString text = QStringLiteral("S-1-%1").arg(Sid.Authority() & 0xFF);
  for (quint32 sub : Sid.SubAuthorities()) text += QStringLiteral("-%1").arg(sub);
  return text;
}

QString SIDToUserName(const TSid& Sid, const QString& FileName) {
  Q_UNUSED(FileName);  // the name service knows only this computer's accounts
  return sidCache().Lookup(Sid);
}

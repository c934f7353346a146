#pragma once
// File and folder operations on path strings. Operations that change
// something return a Windows error code (0 = success, see platform/WinError.h);
// predicates return Booleans; exceptions are raised only where stated.
//
// Linux forms of the Windows notions used here:
// - "read-only" means no write permission bit is set; clearing it gives the
//   owner write permission back.
// - Whether an entry can be deleted depends on the folder that holds it, so a
//   forced delete lifts the read-only state and takes over that folder.
// - Acts Linux has no meaning for (WOW64 redirection, delete at the next
//   restart, alternate data streams, creation times that can be set) give
//   their "not possible" result.

#include "common/files/VantoFileTime.h"

#include <QDateTime>
#include <QString>

#include <set>

class TAccessControlList;
class TSid;

enum TLinkType : int { ltHardLink = 0, ltSymbolicLink = 1, ltShortCut = 2, ltAuto = 3, ltNone = 4 };

// Which time of a file (shared with the file-age statistics).
enum TDateType : int { dtLastAccess = 0, dtLastChange = 1, dtCreation = 2, dtLastSave = 3, dtNone = 4 };
using TDateTypes = std::set<TDateType>;

// Access, sharing, disposition and attribute values of TFile::CreateFile, as
// the Windows API numbers them.
namespace FileAccess {
constexpr quint32 GENERIC_READ = 0x80000000u;
constexpr quint32 GENERIC_WRITE = 0x40000000u;
constexpr quint32 GENERIC_EXECUTE = 0x20000000u;
constexpr quint32 GENERIC_ALL = 0x10000000u;
constexpr quint32 FILE_WRITE_ATTRIBUTES = 0x100u;
constexpr quint32 FILE_SHARE_READ = 1;
constexpr quint32 FILE_SHARE_WRITE = 2;
constexpr quint32 FILE_SHARE_DELETE = 4;
constexpr quint32 CREATE_NEW = 1;
constexpr quint32 CREATE_ALWAYS = 2;
constexpr quint32 OPEN_EXISTING = 3;
constexpr quint32 OPEN_ALWAYS = 4;
constexpr quint32 TRUNCATE_EXISTING = 5;
constexpr quint32 FILE_ATTRIBUTE_READONLY = 0x1;
constexpr quint32 FILE_ATTRIBUTE_HIDDEN = 0x2;
constexpr quint32 FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr quint32 FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr quint32 FILE_ATTRIBUTE_SPARSE_FILE = 0x200;
constexpr quint32 FILE_ATTRIBUTE_REPARSE_POINT = 0x400;
constexpr quint32 FILE_ATTRIBUTE_COMPRESSED = 0x800;
constexpr quint32 FILE_FLAG_BACKUP_SEMANTICS = 0x02000000u;
constexpr quint32 FILE_FLAG_OPEN_REPARSE_POINT = 0x00200000u;
constexpr quint32 FILE_FLAG_WRITE_THROUGH = 0x80000000u;
constexpr quint32 MOVEFILE_REPLACE_EXISTING = 1;
constexpr quint32 MOVEFILE_COPY_ALLOWED = 2;
constexpr quint32 MOVEFILE_DELAY_UNTIL_REBOOT = 4;
constexpr quint32 MOVEFILE_WRITE_THROUGH = 8;
constexpr int INVALID_HANDLE_VALUE = -1;
}  // namespace FileAccess

// Version kinds of TFile::GetVersion.
enum TAppVersionType : int { avtFileVersion = 1, avtProductVersion = 2, avtProductAndFileVersion = 3 };

class TFile {
 public:
  TFile() = delete;

  // There is no file-system redirection on Linux: redirection is never off
  // and reverting only confirms a state that was already off.
  static bool DisableWow64FsRedirection();
  static bool RevertWow64FsRedirection(bool pOldValue);

  // A file (not a folder) exists under the name; a symbolic link counts by
  // what it points to.
  static bool Exists(const QString& pFileName);

  // Opens or creates a file and returns its descriptor, -1 on failure (the
  // code is then the thread's last error). pShareMode has no effect: Linux
  // has no sharing locks. pPermissions, when given, becomes the access list
  // of a newly created file. pTemplateFileHandle is not used.
  static int CreateFile(const QString& pFileName, quint32 pDesiredAccess, quint32 pShareMode,
                        const TAccessControlList* pPermissions, quint32 pCreationDisposition,
                        quint32 pFlagsAndAttributes, int pTemplateFileHandle);
  // As above; the result is the code after the call, which is 183 when
  // OPEN_ALWAYS or CREATE_ALWAYS met an existing file, also on success.
  static int CreateFile(const QString& pFileName, quint32 pDesiredAccess, quint32 pShareMode,
                        const TAccessControlList* pPermissions, quint32 pCreationDisposition,
                        quint32 pFlagsAndAttributes, int pTemplateFileHandle, int& pFileHandle);

  static int Delete(const QString& pFileName, bool pForce);
  // With pDeleteEmptyFolders, the folders left empty above the file are
  // removed too and counted in pDeletedFoldersCount (untouched otherwise).
  static int DeleteEx(const QString& pFileName, bool pForce, bool pDeleteEmptyFolders, int& pDeletedFoldersCount);
  // Linux cannot schedule a delete for the next start: always false.
  static bool DeleteAfterReboot(const QString& pFileName);

  // Size of the file (of what a symbolic link points to). A missing file
  // raises EVantoOSError when pRaiseExceptionOnError, else gives 0.
  static qint64 GetSize(const QString& pFileName, bool pRaiseExceptionOnError);
  // Bytes the file occupies on disk; -1 when it cannot be read.
  static qint64 GetCompressedFileSize(const QString& pFileName);
  static int GetNumberOfHardLinks(int pFileHandle, int pDefaultValue);
  // Linux files have no alternate data streams: always false.
  static bool GetAlternateStreamSizes(int pFileHandle, qint64& pSize);
  // The number of hard links of the file (1 when it cannot be read);
  // pADSIncluded is always false.
  static int GetHardLinksAndAlternateDataStreams(const QString& pFileName, qint64& pSize, bool& pADSIncluded);

  // Last access, last change or creation time (creation only where the file
  // system records it). A missing object raises EVantoOSError.
  static bool GetTime(const QString& pFullPath, FILETIME& pFileTime, TDateType pFileTimeType);
  // Sets last access and last change time; asking for the creation time
  // gives false and changes nothing, because Linux cannot set it.
  static bool SetTime(const QString& pFullPath, const FILETIME& pFileTime, const TDateTypes& pFileTimeTypes,
                      bool pCreateIfNotExist, bool pDoRaiseOSError);
  // Last-change time in local time; a missing file raises EVantoOSError.
  static QDateTime CompilationDate(const QString& pFileName);
  static QString GetVersion(int pVersionType, const QString& pPath, bool pPreserveLastAccessTime);
  // Major.minor and the third part of the file version as one number
  // (2.1.0.5 gives 2.10), -1 when the file has no version information.
  static double GetVersionFloat(const QString& pFileName, bool pPreserveLastAccessTime);

  // Copies content, permission bits and last-change time through a
  // temporary file beside the target. With pPreservePermissions also owner
  // and access list. Empty names raise EInvalidPathException.
  static int Copy(const QString& pFromFile, const QString& pToFile, bool pFailIfExists, bool pPreservePermissions);
  static int Move(const QString& pFileName, const QString& pNewFileName);
  static int Rename(const QString& pFileName, const QString& pNewFileName);
  // Moves a file or folder, creating the target's folder. pFlags are the
  // MOVEFILE_ values; with 0 an existing target gives 183 and a file may move
  // to another file system (a folder may not: 17).
  static int MoveEx(const QString& pFileName, const QString& pNewFileName, quint32 pFlags, bool pPreserveCreationDate,
                    bool pPreservePermissions, TLinkType pCreateLinkType, bool pDeleteEmptyFolders,
                    int& pDeletedFolderCount);

  static bool CreateLink(const QString& pLinkFileName, const QString& pDestinationFileName, TLinkType pLinkType);
  static bool CreateHardLink(const QString& pLinkFileName, const QString& pDestinationFileName);
  static bool CreateSymbolicLink(const QString& pLinkFileName, const QString& pDestinationFileName,
                                 bool pLinkTargetIsDirectory);
  // A desktop entry (".desktop") that opens pDestinationFileName: a link for
  // documents and folders, an application entry for programs or when
  // arguments are given. pShowCmd has no meaning here.
  static bool CreateShellShortcut(const QString& pShortCutFileName, const QString& pDestinationFileName,
                                  const QString& pArguments, int pShowCmd, const QString& pDescription);

  // Clears attribute bits; of the Windows attributes only read-only (1) can
  // be cleared on Linux. True when it was set and is now cleared.
  static bool RemoveAttribute(const QString& pFileName, quint32 pAttribute);
  static bool RemoveReadOnlyAttribute(const QString& pFileName);

  // The owner's account name; the code of the look-up (0 on success).
  static int GetOwner(const QString& pFileName, QString& pOwner);
  // The owner's account name, or the text of the error that hid it.
  static QString GetOwner(const QString& pFileName);
  static bool SetOwner(const QString& pFilePath, const QString& pOwner);
  static bool SetOwner(const QString& pFilePath, const TSid& pOwnerSID);
  // Makes the current user owner of pPath and grants them full access.
  static bool Capture(const QString& pPath);

  // Rotating copies "<name>.bak<i><ext>", i from 0 (oldest) to N-1.
  static int Backup(const QString& pFilename, int pNumberOfBackups);
};

class TDirectory {
 public:
  TDirectory() = delete;

  static bool Exists(const QString& pFolderName);
  // Creates the folder with all missing parents; each new folder takes the
  // permission bits of its template (pTemplateFolder, else its parent),
  // never fewer rights for the owner than read, write and enter.
  static int Force(const QString& pFolderName, const QString& pTemplateFolder);
  // As above; applies pPermissions (may be null) to the new folder. On
  // failure the code is the thread's last error.
  static bool Force(const QString& pFolderName, const TAccessControlList* pPermissions);
  static int RemoveDir(const QString& pFolderName);
  static int RemoveDirEx(const QString& pFolderName, bool pDeleteEmptyFolders, int& pDeletedFolderCount);
  // Removes the folder when empty and, with pRecursive, every ancestor that
  // becomes empty; returns the number removed.
  static int DeleteIfEmpty(const QString& pFolderName, bool pRecursive);
  static int Delete(const QString& pFolderName, bool pForce);
  // Deletes the folder with everything in it. A symbolic link is removed
  // itself and never followed, wherever it points. A drive root (a mount
  // point) is emptied but kept, after the user confirmed.
  static int DeleteEx(const QString& pFolderName, bool pForce, bool pDeleteEmptyFolders, int& pDeletedFoldersCount);
};

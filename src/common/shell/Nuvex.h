#pragma once
// The special-folder kinds with their folders, and the path predicates of the
// shell layer. Paths are native POSIX paths: "/" separates elements, the mount
// point that holds a path is its drive part, "//server/share" is the network
// (UNC) form, and comparisons of paths are case-sensitive and element-wise.

#include "common/support/Exceptions.h"

#include <QString>

class QFont;
class QLineEdit;

// The special-folder kinds. Their names are also the text of the special-folder
// tokens ("%SF_APPDATA%") and so part of the settings file format.
enum TVantoShellFolder : int {
  SF_FILESYSTEMFOLDER = 0,
  SF_BITBUCKET = 1,
  SF_CONTROLS = 2,
  SF_DESKTOP = 3,
  SF_DESKTOPDIRECTORY = 4,
  SF_DRIVES = 5,
  SF_FONTS = 6,
  SF_NETHOOD = 7,
  SF_NETWORK = 8,
  SF_PERSONAL = 9,
  SF_PRINTERS = 10,
  SF_PROGRAMS = 11,
  SF_RECENT = 12,
  SF_SENDTO = 13,
  SF_STARTMENU = 14,
  SF_STARTUP = 15,
  SF_TEMPLATES = 16,
  SF_FAVORITES = 17,
  SF_COMMON_STARTMENU = 18,
  SF_COMMON_STARTUP = 19,
  SF_COMMON_DESKTOPDIRECTORY = 20,
  SF_APPDATA = 21,
  SF_PRINTHOOD = 22,
  SF_COMMON_FAVORITES = 23,
  SF_INTERNET_CACHE = 24,
  SF_COOKIES = 25,
  SF_HISTORY = 26,
  SF_COMMON_PROGRAMS = 27,
  SF_ALTSTARTUP = 28,
  SF_COMMON_APPDATA = 29,
  SF_COMMON_DOCUMENTS = 30,
  SF_INTERNET = 31,
  SF_LOCAL_APPDATA = 32,
  SF_MYPICTURES = 33,
  SF_PROGRAM_FILES = 34,
  SF_SYSTEM = 35,
  SF_PROGRAM_FILES_COMMON = 36,
  SF_WINDOWS = 37,
  SF_PROGRAM_FILESX86 = 38,
  SF_PROGRAM_FILES_COMMONX86 = 39,
  SF_SYSTEMX86 = 40,
  SF_INVALID = 41,
};

constexpr int kShellFolderCount = 42;

ZAHLORA_EXCEPTION_CLASS(ENuvexError, Exception);

// The enumeration name of a kind ("SF_APPDATA"); empty for a value out of range.
QString ShellFolderName(TVantoShellFolder pKind);
// The Windows CSIDL number of a kind (-1 for SF_INVALID), as stored forms know it.
int ShellFolderCsidl(TVantoShellFolder pKind);

// The folder of a kind, absolute and without trailing "/", or empty where the
// kind is virtual (drives, network, printers...) or has no Linux counterpart
// (the Windows and system folders). Read from the XDG folders on every call.
QString GetSpecialFolderPath(TVantoShellFolder pKind);

// The profile folder ($HOME) with a trailing "/".
QString GetUserProfilePath();
// There is no Windows folder on Linux: always empty, never "/".
QString GetWindowsFolder();
// The temporary folder with a trailing "/".
QString GetTempFolder();

// The mount point that holds an absolute path ("/" at least), or
// "//server/share" of a network-form path; empty for a relative path.
QString GetDrivePart(const QString& pPath);

// Path predicates.
bool IsDriveRoot(const QString& pPath);        // a mount point, or "//server/share"
bool IsDrivePath(const QString& pPath);        // an absolute local path: "/" first, not "//"
bool IsUNCPath(const QString& pPath);          // "//server/share..."
bool IsQualifiedPath(const QString& pPath);    // IsDrivePath or IsUNCPath
bool IsUNCServerPath(const QString& pPath);    // "//server" alone
bool IsNetworkPath(const QString& pPath);      // UNC form or on a network file system
bool SamePath(const QString& a, const QString& b);  // equal once a trailing "/" is removed
bool StartsWithText(const QString& pText, const QString& pPrefix);  // case-insensitive; empty prefix: false
bool IsStrictSubPath(const QString& pParent, const QString& pPath);  // below pParent, element-wise
bool IsDotOrDotDot(const QString& pName);
bool IsReparsePointAttr(quint32 pAttributes);
bool IsDriveReady(const QString& pPath);
bool PathExists(const QString& pPath);
qint64 GetFileSizeOfPath(const QString& pPath);  // -1 when nothing is found

// Creates the folder with all missing parents. Raises ENuvexError for an empty path.
bool ForceDirectoriesEx(const QString& pPath);

// One-based position of pSubStr in pText at or after pStart, 0 when absent.
int PosFrom(const QString& pSubStr, const QString& pText, int pStart);

// Switches completion of folder and file names on an edit; URL history has no
// source on Linux, so asking for it alone gives false. With both off the
// completion is removed.
bool SetEditAutoComplete(QLineEdit* pEdit, bool pFileSystem, bool pURLs);
// Gives the font the system's font for icon titles (the item-view font).
void SetIconTitleFont(QFont& pFont);


#pragma once
// Path strings: joining and canonicalising, existence as an error code, the
// program's application-data folder and the special-folder tokens with which
// stored settings name folders independently of user and machine.
//
// Paths are native POSIX paths ("/" between elements); the drive part of a
// path is the mount point that holds it, "//server/share" is the network form.
// Comparisons are case-sensitive and element-wise.

#include "common/shell/Nuvex.h"
#include "common/support/Exceptions.h"

#include <QString>

ZAHLORA_EXCEPTION_CLASS(EInvalidPathException, Exception);

class TPath {
 public:
  TPath() = delete;

  // Joins a relative path below an absolute base and canonicalises the
  // result. A rooted pRelativePath replaces the base; a relative, non-empty
  // base raises EInvalidPathException.
  static QString Combine(const QString& pBasePath, const QString& pRelativePath);
  // Removes "." and ".." elements (".." never climbs above the root) and
  // doubled "/"; a trailing "/" stays.
  static QString Canonicalize(const QString& pPath);
  // Absolute and canonical: a relative path is taken below the current folder.
  static QString Normalize(const QString& pPath);
  // The folder part: the last element and the "/" before it removed, a root
  // keeps its "/"; a bare name gives an empty string.
  static QString ExtractFilePath(const QString& pFileName);
  // pFilePath without pExtension at its end (compared without case).
  static QString RemoveFileExtension(const QString& pFilePath, const QString& pExtension);

  static bool IsRelative(const QString& pPath);
  static bool IsRooted(const QString& pPath);
  // An absolute local path ("/..."), as opposed to the "//server/share" form.
  static bool IsLocalPath(const QString& pPath);
  // A local path that is itself a drive root (a mount point, "/" included).
  static bool IsLocalDrive(const QString& pPath);
  // Both paths lie on the same drive (mount point, or server and share).
  static bool RootEquals(const QString& pPath1, const QString& pPath2);
  // pSubPath lies strictly below pPath (element-wise); false for an empty side.
  static bool IsSubPathOf(const QString& pPath, const QString& pSubPath);
  // An existing folder without entries; false for a missing one.
  static bool IsDirectoryEmpty(const QString& pPath);

  static QString GetCurrentDir();
  static QString GetCurrentDrive();
  // The form handed to the operating system: POSIX has no long-path prefix,
  // so every path is passed unchanged.
  static QString GetUnicodeAPICallPath(const QString& pPath);
  // 0 when a file (not a folder) exists under the name, else a Windows code
  // (2 file not found, 3 path not found, 5 access denied ...).
  static int FileExists(const QString& pFileName);

  // Replaces the special folder at the start of pPath by its token
  // ("%SF_APPDATA%/Vanto Software/..."): the longest folder that is a prefix at
  // an element boundary, compared case-sensitively. The folders are those seen
  // at the first call.
  static QString NormalizeSpecialFolder(const QString& pPath);
  // Replaces a token at the start of pPath by the kind's current folder. A
  // path that starts with the token of a kind without folder on this system
  // gives an empty path.
  static QString ExpandSpecialFolder(const QString& pPath);

  // The folder "<SF_APPDATA or SF_COMMON_APPDATA>/Vanto Software/<pAppName or
  // the application title>/"; not created here, but by the first file
  // written into it.
  static QString GetAppDataPath(const QString& pAppName, bool pAllUserPath);
  // The per-user folder of this program, computed once.
  static QString GetAppDataPath();

  // The token of a kind: "%" + its name + "%".
  static QString SpecialFolderToken(TVantoShellFolder pKind);
};

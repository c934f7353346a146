#pragma once
// General helpers for files, folders and paths, and the names of security
// identifiers.

#include "common/shell/Nuvex.h"
#include "common/support/unitNTSecurity.h"

#include <QByteArray>
#include <QString>

// Names and numbers.
bool ContainsWildcards(const QString& S);  // "*" or "?"
qint64 MakeInt64(quint32 Low, quint32 High);

// Files, folders, paths.
QString GetModulePath();         // the running executable
QString GetWindowsDir();         // no Windows folder on Linux: empty
QString GetComputerNameText();   // empty when it cannot be read
// The extension of FileName (a trailing "/" ignored) equals Ext, which gets a
// leading "." unless it has one or is empty; letters compare without case.
bool HasExtension(const QString& FileName, const QString& Ext);
// FileName with Ext appended unless it already has it; trailing dots go first.
QString EnsureExtension(const QString& FileName, const QString& Ext);
// "server" of "//server/share/..."; empty for any other path.
QString GetUNCServerName(const QString& Path);
// The "//server/share/..." form of a path on a network file system, taken
// from the mount table; any other path unchanged.
QString GetUniversalName(const QString& Path);
// The absolute, canonical name; for a local path its universal name.
QString ExpandUniversalFileName(const QString& FileName);
// Path is a symbolic link.
bool IsReparsePoint(const QString& Path);
// What the symbolic link Path stores; empty when it is none or cannot be read.
QString ReadReparsePointTarget(const QString& Path);
// The special folder that holds Path: the deepest one of which it is, element
// by element, a part; SF_FILESYSTEMFOLDER when none does.
TVantoShellFolder GetSpecialFolderOfPath(const QString& Path);
// "<SF_APPDATA or SF_COMMON_APPDATA>/Vanto Software/<AppName or title>/", created.
QString GetApplicationDataDir(const QString& AppName, bool Common);
// "<folder of Kind>/Vanto Software/<name>/"; AppName "APPLICATION.TITLE" stands
// for the application title. Empty when the kind has no folder.
QString GetSpecialFolderAppDir(TVantoShellFolder Kind, const QString& AppName, bool Create);
// The access list of a file or folder; raises EVantoOSError 1336 when it
// cannot be read.
TAccessControlList GetFileAcl(const QString& Path);
// Writes the access list; raises EVantoOSError when it cannot be written.
void SetFileAcl(const QString& Path, const TAccessControlList& List);

// A stream on a file descriptor that collects text and writes it in blocks of
// Threshold bytes.
struct THandleStreamBuffer {
  int Handle = -1;
  QByteArray Buffer;
  qint64 BufferedCount = 0;
  qint64 Threshold = 64 * 1024;
};
// Appends Length bytes of Data; flushes when Threshold is reached.
void BufferedWrite(THandleStreamBuffer& Stream, const char* Data, qint64 Length);
// Writes the buffer and empties it; a failed write raises EVantoOSError and
// keeps the buffer.
void FlushBuffer(THandleStreamBuffer& Stream);

// Security identifiers.
// "S-1-" + the last byte of the authority, then "-" + each sub-authority.
QString SidToText(const TSid& Sid);
// The account name of an identifier through a process-wide cache; the text
// form of the identifier when no account has it. FileName names the place of
// the look-up. The thread's last error holds the look-up's code.
QString SIDToUserName(const TSid& Sid, const QString& FileName);

/*
 * Turns the errno of a failed Linux call into a Windows error number, and such numbers into
 * English text. One switch does the errno mapping, with the caller's context settling the values
 * that have two Windows codes. The path variant looks at the disk to settle ENOENT and hands the
 * other cases to that switch. The text function is independent of both and accepts a code from any
 * source. Nothing here reads the global errno: the caller passes the value it saved right after
 * the failing call, before another call could overwrite it.
 */
#include "platform/WinError.h"

#include <QFileInfo>

#include <cerrno>

namespace platform {

// The mapping is many to one, so the errno cannot be recovered from the result: EACCES, EPERM and
// EISDIR all give 5. Code that must tell them apart has to look at errno before converting.
int winErrorFromErrno(int errnoValue, ErrnoContext context) {
  switch (errnoValue) {
    case 0: return ERROR_SUCCESS;
    case ENOENT:
      // CreateFile behaves like General here and gives 2; only MissingPath turns the answer into
      // 3.
      return context == ErrnoContext::MissingPath ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND;
    // An element in the middle of the path is not a folder, as in "/a/file.txt/b", so the path is
    // at fault and not its last name.
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    // 80 is kept for creating a file; in the other two contexts, such as making a folder, the
    // answer is 183.
    case EEXIST: return context == ErrnoContext::CreateFile ? ERROR_FILE_EXISTS : ERROR_ALREADY_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EBUSY:
    // ETXTBSY arises when a running program's file is opened for writing, which Windows too
    // reports as a sharing violation.
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    case ENOSPC:
    case EFBIG:
    // A full disk, a file over the size limit and a used-up quota share 112;
    // ERROR_HANDLE_DISK_FULL (39) is not produced by this function.
    case EDQUOT: return ERROR_DISK_FULL;
    case EROFS: return ERROR_WRITE_PROTECT;
    // rename() fails this way between two mounted file systems, even if both lie on one disk.
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EBADF: return ERROR_INVALID_HANDLE;
    case EISDIR: return ERROR_ACCESS_DENIED;  // as Windows answers opening a folder as a file
    case ELOOP: return ERROR_CANT_RESOLVE_FILENAME;
    case EIO: return ERROR_GEN_FAILURE;
    case ENOSYS:
    // On Linux ENOTSUP has the same value as EOPNOTSUPP, so it is covered too; a case of its own
    // would be a duplicate label and not compile.
    case EOPNOTSUPP: return ERROR_NOT_SUPPORTED;
    // EWOULDBLOCK is the same number on Linux, so a non-blocking lock attempt that finds the file
    // locked ends here.
    case EAGAIN: return ERROR_LOCK_VIOLATION;
    case ENXIO:
    case ENODEV: return ERROR_NOT_READY;
    case EPIPE: return ERROR_BROKEN_PIPE;
    // Shares 31 with EIO, so an unlisted errno reads as a device failure in the text below.
    default: return ERROR_GEN_FAILURE;
  }
}

int winErrorFromErrnoForPath(int errnoValue, const QString& path, ErrnoContext context) {
  // With MissingPath the caller already knows that a folder is missing, so the disk is not asked
  // and the switch answers 3.
  if (errnoValue == ENOENT && context != ErrnoContext::MissingPath) {
    // For "/a/b/c.txt" the parent is "/a/b": 2 if that is a folder, 3 if it is missing or a file.
    // A relative path is resolved against the current directory, so that must not have changed
    // since the failure. The check sees the disk as it is now, not as it was when the operation
    // failed.
    const QFileInfo parent(QFileInfo(path).absolutePath());
    return parent.isDir() ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
  }
  return winErrorFromErrno(errnoValue, context);
}

// Each WinError value has a case here, including ones the errno mapping does not yield, such as
// ERROR_CANCELLED. The switch runs on an int, so the compiler does not warn when a newly added
// enumerator lacks its text.
QString GetSystemErrorText(int code) {
  switch (code) {
    case ERROR_SUCCESS: return QStringLiteral("The operation completed successfully.");
    case ERROR_INVALID_FUNCTION: return QStringLiteral("Incorrect function.");
    case ERROR_FILE_NOT_FOUND: return QStringLiteral("The system cannot find the file specified.");
    case ERROR_PATH_NOT_FOUND: return QStringLiteral("The system cannot find the path specified.");
    case ERROR_TOO_MANY_OPEN_FILES: return QStringLiteral("The system cannot open the file.");
    case ERROR_ACCESS_DENIED: return QStringLiteral("Access is denied.");
    case ERROR_INVALID_HANDLE: return QStringLiteral("The handle is invalid.");
    case ERROR_NOT_ENOUGH_MEMORY: return QStringLiteral("Not enough memory resources are available to process this command.");
    case ERROR_INVALID_DRIVE: return QStringLiteral("The system cannot find the drive specified.");
    case ERROR_CURRENT_DIRECTORY: return QStringLiteral("The directory cannot be removed.");
    case ERROR_NOT_SAME_DEVICE: return QStringLiteral("The system cannot move the file to a different disk drive.");
    case ERROR_NO_MORE_FILES: return QStringLiteral("There are no more files.");
    case ERROR_WRITE_PROTECT: return QStringLiteral("The media is write protected.");
    case ERROR_NOT_READY: return QStringLiteral("The device is not ready.");
    case ERROR_WRITE_FAULT: return QStringLiteral("The system cannot write to the specified device.");
    case ERROR_READ_FAULT: return QStringLiteral("The system cannot read from the specified device.");
    case ERROR_GEN_FAILURE: return QStringLiteral("A device attached to the system is not functioning.");
    case ERROR_SHARING_VIOLATION: return QStringLiteral("The process cannot access the file because it is being used by another process.");
    case ERROR_LOCK_VIOLATION: return QStringLiteral("The process cannot access the file because another process has locked a portion of the file.");
    case ERROR_HANDLE_EOF: return QStringLiteral("Reached the end of the file.");
    case ERROR_HANDLE_DISK_FULL: return QStringLiteral("The disk is full.");
    case ERROR_NOT_SUPPORTED: return QStringLiteral("The request is not supported.");
    case ERROR_BAD_NETPATH: return QStringLiteral("The network path was not found.");
    case ERROR_FILE_EXISTS: return QStringLiteral("The file exists.");
    case ERROR_CANNOT_MAKE: return QStringLiteral("The directory or file cannot be created.");
    case ERROR_INVALID_PARAMETER: return QStringLiteral("The parameter is incorrect.");
    case ERROR_BROKEN_PIPE: return QStringLiteral("The pipe has been ended.");
    case ERROR_DISK_FULL: return QStringLiteral("There is not enough space on the disk.");
    case ERROR_CALL_NOT_IMPLEMENTED: return QStringLiteral("This function is not supported on this system.");
    case ERROR_INSUFFICIENT_BUFFER: return QStringLiteral("The data area passed to a system call is too small.");
    case ERROR_INVALID_NAME: return QStringLiteral("The filename, directory name, or volume label syntax is incorrect.");
    case ERROR_DIR_NOT_EMPTY: return QStringLiteral("The directory is not empty.");
    case ERROR_BUSY: return QStringLiteral("The requested resource is in use.");
    case ERROR_ALREADY_EXISTS: return QStringLiteral("Cannot create a file when that file already exists.");
    case ERROR_FILENAME_EXCED_RANGE: return QStringLiteral("The filename or extension is too long.");
    case ERROR_DIRECTORY: return QStringLiteral("The directory name is invalid.");
    case ERROR_CANCELLED: return QStringLiteral("The operation was canceled by the user.");
    case ERROR_PRIVILEGE_NOT_HELD: return QStringLiteral("A required privilege is not held by the client.");
    case ERROR_CANT_ACCESS_FILE: return QStringLiteral("The file cannot be accessed by the system.");
    case ERROR_CANT_RESOLVE_FILENAME: return QStringLiteral("The name of the file cannot be resolved by the system.");
    case ERROR_OPERATION_ABORTED: return QStringLiteral("The I/O operation has been aborted because of either a thread exit or an application request.");
    case ERROR_NONE_MAPPED: return QStringLiteral("No mapping between account names and security IDs was done.");
    case ERROR_INVALID_ACL: return QStringLiteral("The access control list (ACL) structure is invalid.");
    case ERROR_INVALID_SID: return QStringLiteral("The security ID structure is invalid.");
    // A success although the code is not 0; a caller that only compares with ERROR_SUCCESS would
    // take it for a failure.
    case ERROR_SUCCESS_REBOOT_REQUIRED: return QStringLiteral("The requested operation is successful. Changes will not be effective until the system is rebooted.");
    case ERROR_NOT_A_REPARSE_POINT: return QStringLiteral("The file or directory is not a reparse point.");
    // Keeps the number visible for codes outside the enum: 9999 gives "Unknown error (9999).".
    default: return QStringLiteral("Unknown error (%1).").arg(code);
  }
}

}  // namespace platform

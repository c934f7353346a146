#pragma once
// Windows error codes as the program reports them. File operations on Linux
// fail with errno; callers keep the Windows numbers in their results.

#include <QString>

namespace platform {

enum WinError : int {
  ERROR_SUCCESS = 0,
  ERROR_INVALID_FUNCTION = 1,
  ERROR_FILE_NOT_FOUND = 2,
  ERROR_PATH_NOT_FOUND = 3,
  ERROR_TOO_MANY_OPEN_FILES = 4,
  ERROR_ACCESS_DENIED = 5,
  ERROR_INVALID_HANDLE = 6,
  ERROR_NOT_ENOUGH_MEMORY = 8,
  ERROR_INVALID_DRIVE = 15,
  ERROR_CURRENT_DIRECTORY = 16,
  ERROR_NOT_SAME_DEVICE = 17,
  ERROR_NO_MORE_FILES = 18,
  ERROR_WRITE_PROTECT = 19,
  ERROR_NOT_READY = 21,
  ERROR_WRITE_FAULT = 29,
  ERROR_READ_FAULT = 30,
  ERROR_GEN_FAILURE = 31,
  ERROR_SHARING_VIOLATION = 32,
  ERROR_LOCK_VIOLATION = 33,
  ERROR_HANDLE_EOF = 38,
  ERROR_HANDLE_DISK_FULL = 39,
  ERROR_NOT_SUPPORTED = 50,
  ERROR_BAD_NETPATH = 53,
  ERROR_FILE_EXISTS = 80,
  ERROR_CANNOT_MAKE = 82,
  ERROR_INVALID_PARAMETER = 87,
  ERROR_BROKEN_PIPE = 109,
  ERROR_DISK_FULL = 112,
  ERROR_CALL_NOT_IMPLEMENTED = 120,
  ERROR_INSUFFICIENT_BUFFER = 122,
  ERROR_INVALID_NAME = 123,
  ERROR_DIR_NOT_EMPTY = 145,
  ERROR_BUSY = 170,
  ERROR_ALREADY_EXISTS = 183,
  ERROR_FILENAME_EXCED_RANGE = 206,
  ERROR_DIRECTORY = 267,
  ERROR_NOT_A_REPARSE_POINT = 4390,
  ERROR_CANT_ACCESS_FILE = 1920,
  ERROR_CANT_RESOLVE_FILENAME = 1921,
  ERROR_PRIVILEGE_NOT_HELD = 1314,
  ERROR_CANCELLED = 1223,
  ERROR_OPERATION_ABORTED = 995,
  ERROR_NONE_MAPPED = 1332,
  ERROR_INVALID_SID = 1337,
  ERROR_INVALID_ACL = 1336,
  ERROR_SUCCESS_REBOOT_REQUIRED = 3010,
};

// Where an errno arose; ENOENT and EEXIST have two Windows codes each.
enum class ErrnoContext {
  General,      // ENOENT -> 2, EEXIST -> 183
  MissingPath,  // ENOENT -> 3 (a folder of the path is missing)
  CreateFile,   // EEXIST -> 80
};

// The Windows code for an errno value; 0 stays 0, unknown values become 31.
int winErrorFromErrno(int errnoValue, ErrnoContext context = ErrnoContext::General);

// As above for a failed operation on `path`: ENOENT is 2 when the parent folder
// exists (only the last element is missing), else 3.
int winErrorFromErrnoForPath(int errnoValue, const QString& path,
                             ErrnoContext context = ErrnoContext::General);

// Our English text for a Windows code, without a trailing line break.
QString GetSystemErrorText(int code);

}  // namespace platform

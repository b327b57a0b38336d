/*
 * Holds one error number per thread and translates POSIX errno values into that numbering. A
 * wrapper whose call failed has errno translated and stored, and its caller reads the number back
 * on the same thread.
 */
#include "platform/kernel/last_error.h"

#include <cerrno>

#include "platform/kernel/error_codes.h"

namespace {
// Each thread starts at ERROR_SUCCESS and never sees another's failures.
thread_local DWORD t_lastError = ERROR_SUCCESS;
}

DWORD GetLastError() {
    return t_lastError;
}

void SetLastError(DWORD error) {
    t_lastError = error;
}

namespace platform {

DWORD Win32ErrorFromErrno(int error) {
    // Several errno values share one result, so the translation cannot be reversed: EACCES, EPERM
    // and EROFS are all ERROR_ACCESS_DENIED.
    switch (error) {
        case 0:
            return ERROR_SUCCESS;
        case ENOENT:
            return ERROR_FILE_NOT_FOUND;
        case ENOTDIR:
            return ERROR_PATH_NOT_FOUND;
        case EMFILE:
        case ENFILE:
            return ERROR_TOO_MANY_OPEN_FILES;
        case EACCES:
        case EPERM:
        case EROFS:
            return ERROR_ACCESS_DENIED;
        case EBADF:
            return ERROR_INVALID_HANDLE;
        case ENOMEM:
        case EAGAIN:
            return ERROR_NOT_ENOUGH_MEMORY;
        case EEXIST:
            return ERROR_ALREADY_EXISTS;
        case EINVAL:
            return ERROR_INVALID_PARAMETER;
        case ENOSPC:
            return ERROR_DISK_FULL;
        case ENAMETOOLONG:
            return ERROR_FILENAME_EXCED_RANGE;
        case ENOEXEC:
            return ERROR_BAD_EXE_FORMAT;
        case EPIPE:
            return ERROR_BROKEN_PIPE;
        case ETIMEDOUT:
            return ERROR_TIMEOUT;
        case ENOTSUP:
            return ERROR_NOT_SUPPORTED;
        case EIO:
            return ERROR_WRITE_FAULT;
        default:
            return ERROR_INVALID_FUNCTION;
    }
}

void SetLastErrorFromErrno() {
    // Any call made before this one could overwrite errno.
    SetLastError(Win32ErrorFromErrno(errno));
}

}  // namespace platform

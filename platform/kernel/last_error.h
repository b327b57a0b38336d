#pragma once

// The calling thread's last system error, as the plug-in's wrappers over POSIX leave it.

#include "platform/kernel/basic_types.h"

DWORD GetLastError();
void SetLastError(DWORD error);

namespace platform {

// The system error number that stands for a POSIX errno value (ERROR_INVALID_FUNCTION when none fits).
DWORD Win32ErrorFromErrno(int error);

// Sets the last error from errno; wrappers call it right after a failing POSIX call.
void SetLastErrorFromErrno();

}  // namespace platform

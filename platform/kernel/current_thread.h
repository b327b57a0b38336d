#pragma once

// The calling thread's identifier as the system numbers threads (the kernel's thread id).

#include <sys/syscall.h>
#include <unistd.h>

#include "platform/kernel/basic_types.h"

inline DWORD GetCurrentThreadId() {
    return static_cast<DWORD>(::syscall(SYS_gettid));
}

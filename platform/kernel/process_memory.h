#pragma once

#include <sys/types.h>

#include <cstdint>

namespace platform {

// Resident bytes of a process, from /proc (readable for any process of the same user, sandboxed or not);
// -1 when it cannot be read.
std::int64_t ResidentBytes(pid_t pid);

}  // namespace platform

#pragma once

// The names in /dev/shm that a set of processes hold: every creator of a region (and of its frame lock)
// keeps a shared flock on it for its life, so the kernel's table of locks tells whose each name is.

#include <sys/types.h>

#include <string>
#include <vector>

namespace tools {

// The shared-memory names (without the leading "/") on which one of `pids` holds a flock now.
std::vector<std::string> SharedMemoryHeldBy(const std::vector<pid_t>& pids);

}  // namespace tools

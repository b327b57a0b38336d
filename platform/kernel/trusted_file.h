#pragma once

// Whether a file may tell this process which program to run. Only if nobody but this user (or root)
// could have written it: the file and every folder above it belong to this user or to root, and neither
// group nor others may write to them. A folder that others may write to but that has the sticky bit
// (/tmp) passes, since nobody can replace another's entry in it.

#include <filesystem>
#include <string>

namespace platform {

// Why the file open at `fd` (opened through `path`) is not to be trusted; empty when it is.
std::string WhyNotTrusted(int fd, const std::filesystem::path& path);

}  // namespace platform

#pragma once

// The renderer's own switch "page-memory-limit": how many MiB of resident memory a region-mode page
// process may hold before it is ended and its page loaded again.

#include <cstdint>

#include "renderer/engine/command_line.h"

namespace renderer {

// Well above what a title page needs (a full-motion 1080p page holds about 150 MiB), well below what a
// leaking page reaches within a minute.
inline constexpr std::int64_t kDefaultPageMemoryLimitMiB = 1024;
inline constexpr std::int64_t kLargestPageMemoryLimitMiB = std::int64_t{1} << 20;  // 1 TiB

// Absent or empty: the default; 0: no limit. A value that is not a whole number of MiB up to the
// largest gives the default, and a line says so.
std::int64_t PageMemoryLimitMiB(const engine::CommandLine& commandLine);

}  // namespace renderer

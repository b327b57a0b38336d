#pragma once

// A program looked up on PATH as a shell would, for benchmarks that run another project's tools beside
// ours and must say plainly when they are not installed.

#include <optional>
#include <string>
#include <string_view>

namespace tools {

// The full path of the first executable `program` in a PATH folder (absolute folders only), or nothing.
std::optional<std::string> FindInPath(std::string_view program);

}  // namespace tools

#pragma once

// The renderer's own switch "frame-rate": the host's picture rate, in pictures a second, which a
// region-mode browser paints at instead of the engine's default windowless frame rate.

#include <optional>

#include "renderer/engine/command_line.h"

namespace renderer {

inline constexpr double kSlowestFrameRate = 0.1;
inline constexpr double kFastestFrameRate = 1000;

// Absent or empty: none. A value that is not a number from the slowest to the fastest rate gives none,
// and a line says so.
std::optional<double> HostFrameRate(const engine::CommandLine& commandLine);

}  // namespace renderer

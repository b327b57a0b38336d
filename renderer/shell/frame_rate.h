#pragma once

// The renderer's own switch "frame-rate": the host's picture rate, in pictures a second, which a
// region-mode browser paints at instead of the engine's default windowless frame rate.

#include <optional>

#include "renderer/engine/command_line.h"

namespace renderer {

// Absent or empty: none. A rate outside the range both programs keep to is brought into it, exactly as
// the element's tick brings it (frame::PictureRate), so that the two stay on one grid; a value that is
// no rate at all gives none. A line says what was done with a value that was not taken as it stands.
std::optional<double> HostFrameRate(const engine::CommandLine& commandLine);

}  // namespace renderer

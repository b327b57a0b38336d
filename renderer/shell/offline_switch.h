#pragma once

// The renderer's own switch "offline": an offline run (common/offline_run.h) instead of pictures on the
// wall clock.

#include <optional>

#include "common/offline_run.h"
#include "renderer/engine/command_line.h"

namespace renderer {

// Absent or empty: none. A value that is no run is one line, and gives none.
std::optional<frame::OfflineRun> OfflineRunOf(const engine::CommandLine& commandLine);

}  // namespace renderer

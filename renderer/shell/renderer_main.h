#pragma once

#include <unistd.h>

namespace renderer {

// The renderer's entry: runs the engine's sub-process role, or starts the engine with the application
// object, runs its message loop and shuts it down. Returns the process exit code. In region mode the
// element's actions are read from `actionFd` (-1: none are read).
int RunRenderer(int argc, char** argv, int actionFd = STDIN_FILENO);

}  // namespace renderer

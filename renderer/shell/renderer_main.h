#pragma once

namespace renderer {

// The renderer's entry: runs the engine's sub-process role, or starts the engine with the application
// object, runs its message loop and shuts it down. Returns the process exit code.
int RunRenderer(int argc, char** argv);

}  // namespace renderer

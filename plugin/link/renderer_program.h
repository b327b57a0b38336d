#pragma once

// Finding and starting the renderer program.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/offline_run.h"
#include "platform/kernel/process.h"

namespace plugin::link {

// The environment variable that names the renderer program to start instead of looking for it (tests,
// and installations that keep the renderer elsewhere). Its value is a path, used as it is.
inline constexpr const char* kRendererVariable = "QUENVAR_RENDERER";

// The renderer program: the path in kRendererVariable when that is set; else the renderer's file name in
// the folder of the module that holds this code (the server program, or a host that links the element
// in); else the first match in an absolute folder of PATH. Empty when there is none.
std::string FindRenderer();

// The rule of FindRenderer with its inputs given: the variable's value (null when unset), the module's
// folder and the PATH text.
std::string FindRenderer(const char* chosen, const std::filesystem::path& moduleFolder,
                         std::string_view path);

// The folder of the module this code is linked into: a shared library's, or the program's.
std::filesystem::path ModuleFolder();

// Starts the renderer on a region: the renderer's command line for the region, the task, the host's
// picture rate and the engine (empty: the renderer's default), split into arguments as the renderer
// splits it, with the program found by FindRenderer in place of its first word. Throws std::system_error
// (ENOENT when there is no program, or the errno of a start that failed).
// `input` becomes the writing end of the renderer's standard input, where the page's actions go.
platform::Process StartRenderer(const std::string& regionName, std::int32_t regionSize,
                                const std::string& task, double framesPerSecond, const std::string& engine,
                                platform::UniqueFd& input,
                                const std::optional<frame::OfflineRun>& offline = std::nullopt);

}  // namespace plugin::link

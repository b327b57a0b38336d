#pragma once

// The headless shell of Debian's Chromium, started as our child: it speaks the DevTools protocol over a
// socket at its descriptors 3 and 4 (no port of the network is opened), lives in a process group of its
// own that is killed with it, and is killed by the kernel when the renderer ends, however it ends.

#include <optional>
#include <string>
#include <vector>

#include "platform/kernel/process.h"
#include "platform/kernel/unique_fd.h"

namespace engine::chromium {

// The setting that names the shell's program instead of the one found on PATH.
inline constexpr char kShellProgramVariable[] = "VITREL_CHROMIUM";
inline constexpr char kShellProgramName[] = "chromium-headless-shell";
inline constexpr char kDebianShellProgram[] = "/usr/lib/chromium/chromium-headless-shell";

// The shell's program: the setting's path, else Debian's, else chromium-headless-shell found on PATH;
// nothing when none names an executable file.
std::optional<std::string> FindShellProgram();

// The shell's Chromium version ("156.0.8078.159"), as `program --version` says it; nothing when it says
// nothing within two seconds.
std::optional<std::string> ShellVersion(const std::string& program);

struct ShellOptions {
    std::string program;
    bool noSandbox = false;
    // The shell's own output passes to our standard error; otherwise it is dropped.
    bool verbose = false;
    // Switches for the engine, as given to the renderer ("--name=value").
    std::vector<std::string> engineSwitches;
};

struct StartedShell {
    platform::Process process;
    platform::UniqueFd protocol;  // our end: commands written, answers and events read
};

// Throws std::system_error when the program cannot be started.
StartedShell StartShell(const ShellOptions& options);

// The switches every shell is started with, beside the protocol's own.
std::vector<std::string> ShellArguments(const ShellOptions& options);

}  // namespace engine::chromium

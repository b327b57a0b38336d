/*
 * Finds the renderer program and starts it with arguments built from the region, task, picture
 * rate and engine. The search takes the environment variable first, then the folder of the module
 * holding this code, then PATH, and StartRenderer puts the result in place of the command line's
 * first word.
 */
#include "plugin/link/renderer_program.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "common/renderer_command_line.h"

namespace plugin::link {

namespace {

// access() also grants X_OK on folders that can be entered, hence the regular-file test; the
// error_code form makes a missing path false instead of an exception.
bool IsProgram(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) && access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::filesystem::path ModuleFolder() {
    Dl_info info{};
    link_map* module = nullptr;
    // Looks up the module by the address of this very function, so a shared library gets its own
    // folder and not that of the program that loaded it.
    if (dladdr1(reinterpret_cast<void*>(&ModuleFolder), &info, reinterpret_cast<void**>(&module),
                RTLD_DL_LINKMAP) != 0 &&
        module != nullptr && module->l_name != nullptr && module->l_name[0] != '\0') {
        return std::filesystem::path(module->l_name).parent_path();
    }
    // The program itself has no name in the module list.
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : program.parent_path();
}

std::string FindRenderer() {
    const char* path = std::getenv("PATH");
    // A string_view can't be built from null, so an unset PATH becomes an empty one.
    return FindRenderer(std::getenv(kRendererVariable), ModuleFolder(), path != nullptr ? path : "");
}

std::string FindRenderer(const char* chosen, const std::filesystem::path& moduleFolder,
                         std::string_view path) {
    // Taken without a check: a wrong path shows up only when the start fails, and nothing else is
    // searched.
    if (chosen != nullptr && chosen[0] != '\0') return chosen;

    const std::string_view program = frame::kRendererProgram;
    if (!moduleFolder.empty()) {
        if (const std::filesystem::path beside = moduleFolder / program; IsProgram(beside))
            return beside.string();
    }
    // Relative folders (the empty one included) would make the program depend on the current folder.
    while (!path.empty()) {
        // "/usr/bin::bin:/opt" yields "/usr/bin", "", "bin" and "/opt", of which the first and
        // last are searched. Without a colon the rest is one folder and the loop ends.
        const std::size_t colon = path.find(':');
        const std::filesystem::path folder(path.substr(0, colon));
        path = colon == std::string_view::npos ? std::string_view() : path.substr(colon + 1);
        if (!folder.is_absolute()) continue;
        if (const std::filesystem::path candidate = folder / program; IsProgram(candidate))
            return candidate.string();
    }
    return {};
}

platform::Process StartRenderer(const std::string& regionName, std::int32_t regionSize,
                                const std::string& task, double framesPerSecond, const std::string& engine,
                                platform::UniqueFd& input, const std::optional<frame::OfflineRun>& offline) {
    std::vector<std::string> arguments = frame::SplitCommandLine(
        frame::BuildRendererCommandLine(regionName, regionSize, task, framesPerSecond, engine));
    std::string program = FindRenderer();
    if (program.empty()) {
        throw std::system_error(ENOENT, std::generic_category(),
                                "no " + std::string(frame::kRendererProgram) + " program found");
    }
    // Replaced after the split, so a program path with spaces stays one argument; the offline
    // switch is appended here for the same reason.
    arguments.at(0) = std::move(program);
    if (offline)
        arguments.push_back("--" + std::string(frame::kOfflineSwitch) + "=" +
                            frame::FormatOfflineRun(*offline));
    return platform::Process::Start(arguments, input);
}

}  // namespace plugin::link

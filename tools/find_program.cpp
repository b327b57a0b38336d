/*
 * Walks the PATH folders from left to right and returns the first candidate that access() reports
 * as executable. A missing variable falls back to the two standard folders, while one that is set
 * but empty finds nothing.
 */
#include "tools/find_program.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace tools {

std::optional<std::string> FindInPath(std::string_view program) {
    const char* path = std::getenv("PATH");
    std::string_view rest = path != nullptr ? path : "/usr/bin:/bin";
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string_view folder = rest.substr(0, colon);
        // `rest` shrinks before the checks below, so that `continue` still moves on to the next
        // folder.
        rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
        if (folder.empty() || folder.front() != '/') continue;
        const std::filesystem::path candidate = std::filesystem::path(folder) / program;
        if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return std::nullopt;
}

}  // namespace tools

/*
 * Turns the text of the memory limit switch into a number of MiB, falling back to the default for
 * anything it does not accept.
 */
#include "renderer/shell/page_memory_limit.h"

#include <charconv>
#include <string>

#include "renderer/shell/report_line.h"

namespace renderer {

std::int64_t PageMemoryLimitMiB(const engine::CommandLine& commandLine) {
    const std::string text = commandLine.GetSwitchValue("page-memory-limit");
    if (text.empty()) return kDefaultPageMemoryLimitMiB;
    std::int64_t value = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text has to be used up: "512MB" stops at the "M" and is refused, and so is "-5",
    // which parses but is negative. A number too large for 64 bits comes back as an error.
    if (error != std::errc() || end != text.data() + text.size() || value < 0 ||
        value > kLargestPageMemoryLimitMiB) {
        ReportLine("--page-memory-limit=" + text + " is not a number of MiB from 0 to " +
                   std::to_string(kLargestPageMemoryLimitMiB) + "; the limit stays " +
                   std::to_string(kDefaultPageMemoryLimitMiB) + " MiB");
        return kDefaultPageMemoryLimitMiB;
    }
    return value;
}

}  // namespace renderer

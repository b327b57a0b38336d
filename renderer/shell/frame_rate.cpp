#include "renderer/shell/frame_rate.h"

#include <charconv>
#include <cstdio>
#include <string>

#include "common/renderer_command_line.h"
#include "renderer/engine/runtime.h"
#include "renderer/shell/report_line.h"

namespace renderer {

std::optional<double> HostFrameRate(const engine::CommandLine& commandLine) {
    const std::string text = commandLine.GetSwitchValue(frame::kFrameRateSwitch);
    if (text.empty()) return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The negated test also refuses a value that is not a number.
    if (error != std::errc() || end != text.data() + text.size() ||
        !(value >= kSlowestFrameRate && value <= kFastestFrameRate)) {
        char range[64];
        std::snprintf(range, sizeof range, "from %g to %g; pictures stay at %g", kSlowestFrameRate,
                      kFastestFrameRate, engine::kDefaultWindowlessFrameRate);
        ReportLine("--" + std::string(frame::kFrameRateSwitch) + "=" + text +
                   " is not a number of pictures a second " + range + " a second");
        return std::nullopt;
    }
    return value;
}

}  // namespace renderer

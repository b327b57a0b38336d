/*
 * Parses the switch, passes the number through PictureRate and reports a line whenever the outcome
 * differs from what was given.
 */
#include "renderer/shell/frame_rate.h"

#include <charconv>
#include <cstdio>
#include <string>

#include "common/picture_clock.h"
#include "common/renderer_command_line.h"
#include "renderer/engine/runtime.h"
#include "renderer/shell/report_line.h"

namespace renderer {

std::optional<double> HostFrameRate(const engine::CommandLine& commandLine) {
    const std::string text = commandLine.GetSwitchValue(frame::kFrameRateSwitch);
    if (text.empty()) return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up: "25fps" parses as 25 but stops at "f", so it gives no rate.
    const std::optional<double> rate =
        error == std::errc() && end == text.data() + text.size() ? frame::PictureRate(value) : std::nullopt;
    // An empty optional never equals a number, so a refused value goes on to be reported, as does
    // one PictureRate has changed.
    if (rate == value) return rate;
    char said[96];
    if (rate) {
        std::snprintf(said, sizeof said, " is outside %g to %g a second; pictures are made at %g",
                      frame::kSlowestPictureRate, frame::kFastestPictureRate, *rate);
    } else {
        std::snprintf(said, sizeof said, " is not a number of pictures a second; pictures stay at %g",
                      engine::kDefaultWindowlessFrameRate);
    }
    ReportLine("--" + std::string(frame::kFrameRateSwitch) + "=" + text + said);
    return rate;
}

}  // namespace renderer

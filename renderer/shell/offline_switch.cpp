#include "renderer/shell/offline_switch.h"

#include <string>

#include "renderer/shell/report_line.h"

namespace renderer {

std::optional<frame::OfflineRun> OfflineRunOf(const engine::CommandLine& commandLine) {
    const std::string text = commandLine.GetSwitchValue(frame::kOfflineSwitch);
    if (text.empty()) return std::nullopt;
    std::optional<frame::OfflineRun> run = frame::ParseOfflineRun(text);
    if (!run)
        ReportLine("--" + std::string(frame::kOfflineSwitch) + "=" + text +
                   " is no offline run (RATE/DENOMINATOR,START_US,PICTURES,FIRST): pictures follow the wall "
                   "clock");
    return run;
}

}  // namespace renderer

/*
 * Splits a failure mark's message at its first colon and reports the two halves as one line,
 * returning true to claim the message.
 */
#include "renderer/shell/action_failure_reporter.h"

#include "renderer/shell/page_call_script.h"
#include "renderer/shell/report_line.h"

namespace renderer {

bool ActionFailureReporter::OnConsoleMessage(const engine::RefPtr<engine::Browser>&,
                                             engine::ConsoleLevel level, const std::string& message) {
    if (level != engine::ConsoleLevel::Error || !message.starts_with(kActionFailedMark)) return false;
    const std::string rest = message.substr(kActionFailedMark.size());
    // Later colons belong to the message: "call:a: b" gives the action "call" and the message "a:
    // b".
    const std::size_t colon = rest.find(':');
    if (colon == std::string::npos) return false;
    ReportLine("action " + OneLine(rest.substr(0, colon)) + " failed: " + OneLine(rest.substr(colon + 1)));
    return true;
}

}  // namespace renderer

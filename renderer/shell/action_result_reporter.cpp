/*
 * Matches console messages against the three marks and passes the text behind them to the matching
 * answer function, returning true for those it claims.
 */
#include "renderer/shell/action_result_reporter.h"

#include "renderer/shell/action_answers.h"
#include "renderer/shell/page_call_script.h"

namespace renderer {

bool ActionResultReporter::OnConsoleMessage(const engine::RefPtr<engine::Browser>&,
                                            engine::ConsoleLevel level, const std::string& message) {
    // Accepted at whatever console level, since the call script writes it with console.debug;
    // failures must come as errors.
    if (message.starts_with(kActionDoneMark)) {
        AnswerDone(message.substr(kActionDoneMark.size()));
        return true;
    }
    if (message == kDisposedMark) {
        AnswerDisposed();
        return true;
    }
    if (level != engine::ConsoleLevel::Error || !message.starts_with(kActionFailedMark)) return false;
    const std::string rest = message.substr(kActionFailedMark.size());
    const std::size_t colon = rest.find(':');
    if (colon == std::string::npos) return false;
    AnswerFailed(rest.substr(0, colon), rest.substr(colon + 1));
    return true;
}

}  // namespace renderer

// Offline runs: the run the next renderer makes, and the host's actions timed on its page time.

#include <cmath>
#include <variant>

#include "platform/kernel/utf8.h"
#include "plugin/element/ext_rt_plug_in.h"

namespace element {

namespace {

// Seconds of page time as the run counts them; none for what is no time of a run.
std::optional<std::int64_t> Microseconds(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0 ||
        seconds > static_cast<double>(frame::kMaxOfflineStartUs) / 1e6)
        return std::nullopt;
    return std::llround(seconds * 1e6);
}

}  // namespace

HRESULT CVqTMExtRTPlugIn::SetOffline(LONG rateNumerator, LONG rateDenominator, double startSeconds,
                                     LONG pictures) {
    std::optional<frame::OfflineRun> run;
    if (rateNumerator != 0 || rateDenominator != 0) {
        const std::optional<std::int64_t> start = Microseconds(startSeconds);
        run = frame::OfflineRun{rateNumerator, rateDenominator, start.value_or(-1), pictures, 0};
        if (const std::string problem = frame::OfflineRunError(*run); !problem.empty())
            return ReportError(L"SetOffline: " + platform::FromUtf8(problem), E_INVALIDARG, true);
    }
    // Under the launch's lock, as the engine: the next launch takes it, from its first picture.
    std::lock_guard lock(m_lock);
    m_offline = run;
    m_offlineTaken = 0;
    return S_OK;
}

HRESULT CVqTMExtRTPlugIn::AskAt(double seconds, BSTR line, ULONGLONG* id) {
    if (id == nullptr) return E_POINTER;
    *id = 0;
    const std::optional<std::int64_t> at = Microseconds(seconds);
    if (!at) return ReportError(L"AskAt: the time must be 0 to 24 hours of page time", E_INVALIDARG, true);
    std::variant<frame::PageAction, std::string> parsed =
        frame::ParseActionLine(platform::ToUtf8(com::BstrView(line)));
    if (const std::string* problem = std::get_if<std::string>(&parsed))
        return ReportError(L"AskAt: " + platform::FromUtf8(*problem), E_INVALIDARG, true);
    return QueueAction(std::get<frame::PageAction>(parsed), id, *at);
}

bool CVqTMExtRTPlugIn::MakesOfflineRun() const {
    return m_runsOffline;
}

}  // namespace element

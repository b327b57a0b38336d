/*
 * Works out, from how long the last run lasted and how many ends came in a row, how long to wait
 * before the next start and whether to report this end.
 */
#include "plugin/link/restart_pacing.h"

#include <algorithm>
#include <cstdint>

namespace plugin::link {

RestartPacing::Decision RestartPacing::Ended(const platform::ExitStatus& status, Clock::time_point now) {
    return Ended(status.Describe(), now);
}

RestartPacing::Decision RestartPacing::Ended(const std::string& kind, Clock::time_point now) {
    if (now - m_started >= kSteadyRun) {
        m_endsInARow = 0;
        m_reported.clear();
    }
    // Doubling stops at the cap, long before the shift could overflow.
    const int doublings = std::min(m_endsInARow, 16);
    ++m_endsInARow;
    // Ends in a row give 250, 500, 1000 and so on up to 16000 ms; the eighth would give 32000 and
    // is held at 30000.
    const std::chrono::milliseconds pause =
        std::min<std::chrono::milliseconds>(kFirstPause * (std::int64_t{1} << doublings), kLongestPause);
    const bool report = std::find(m_reported.begin(), m_reported.end(), kind) == m_reported.end();
    if (report) m_reported.push_back(kind);
    return {pause, report};
}

}  // namespace plugin::link

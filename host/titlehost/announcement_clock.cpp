#include "host/titlehost/announcement_clock.h"

#include <chrono>
#include <string>

namespace host {

void AnnouncementClock::WaitForTick(std::int64_t tick) {
    // The stop flag is a signal's and wakes nobody: it is looked at between short waits.
    constexpr std::chrono::milliseconds kLook{50};
    const auto since = std::chrono::steady_clock::now();
    while (!m_source.WaitForAnnouncement(static_cast<std::uint64_t>(tick), kLook)) {
        if (m_stop.load() || !m_source.Problem().empty()) return;
        if (!m_said && std::chrono::steady_clock::now() - since >= kLongWait) {
            m_said = true;
            m_say("picture " + std::to_string(tick) + " of the offline run has not come in " +
                  std::to_string(kLongWait.count()) +
                  " s (only the chromium engine makes offline runs; see the renderer's lines)");
        }
    }
}

}  // namespace host

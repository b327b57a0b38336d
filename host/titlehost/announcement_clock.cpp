#include "host/titlehost/announcement_clock.h"

#include <chrono>

namespace host {

void AnnouncementClock::WaitForTick(std::int64_t tick) {
    // The stop flag is a signal's and wakes nobody: it is looked at between short waits.
    constexpr std::chrono::milliseconds kLook{50};
    while (!m_source.WaitForAnnouncement(static_cast<std::uint64_t>(tick), kLook))
        if (m_stop.load() || !m_source.Problem().empty()) return;
}

}  // namespace host

#include "host/tick_clock.h"

#include <thread>

namespace host {

void SteadyTickClock::WaitForTick(std::int64_t tick) {
    if (!m_started) {
        m_start = std::chrono::steady_clock::now();
        m_started = true;
    }
    // Every tick is placed from the start, not from the previous one, so rounding never accumulates.
    const auto offset = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(m_rate.SecondsAt(tick)));
    std::this_thread::sleep_until(m_start + offset);
}

}  // namespace host

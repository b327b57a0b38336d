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
    const auto due = m_start + offset;
    // A long tick (a low rate) is slept in slices, so a stop is noticed within one.
    constexpr auto kSlice = std::chrono::milliseconds(50);
    while (std::chrono::steady_clock::now() + kSlice < due) {
        if (m_stop != nullptr && m_stop->load()) return;
        std::this_thread::sleep_for(kSlice);
    }
    std::this_thread::sleep_until(due);
}

}  // namespace host

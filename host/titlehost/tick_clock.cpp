#include "host/titlehost/tick_clock.h"

#include <thread>

#include "common/picture_clock.h"

namespace host {

void SteadyTickClock::WaitForTick(std::int64_t tick) {
    if (!m_started) {
        // The run starts on the picture grid the renderer paints on. The element announces each picture
        // half a period after the grid, and the host takes it then: its ticks on the grid itself are as
        // far as can be from the announcements, so no tick meets one in the scheduler's jitter (and sees
        // two pictures, or none). Below one picture a second the wait could be long: the run starts now.
        m_start = std::chrono::steady_clock::now();
        if (m_rate.PerSecond() >= 1) m_start = frame::PictureClock(m_rate.PerSecond()).NextTick(m_start);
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

#include "renderer/engine/picture_clock.h"

#include <cmath>

namespace engine {

PictureClock::PictureClock(double picturesPerSecond) : m_periodNs(1e9 / picturesPerSecond) {}

PictureClock::Clock::time_point PictureClock::NextTick(Clock::time_point now) const {
    // Tick k is at k periods from the clock's epoch; long double keeps the product exact to well under a
    // nanosecond for any uptime.
    const auto nowNs = static_cast<long double>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count());
    const long double period = m_periodNs;
    long double tick = std::ceil(nowNs / period);
    auto at = [&](long double k) { return std::llround(k * period); };
    if (at(tick) < nowNs) tick += 1;
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(at(tick))));
}

}  // namespace engine

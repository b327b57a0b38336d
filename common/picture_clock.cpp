#include "common/picture_clock.h"

#include <algorithm>
#include <cmath>

namespace frame {

std::optional<double> PictureRate(double requested) {
    // The negated test also refuses a value that is not a number.
    if (!(requested > 0)) return std::nullopt;
    return std::clamp(requested, kSlowestPictureRate, kFastestPictureRate);
}

PictureClock::PictureClock(double picturesPerSecond, double phase)
    : m_periodNs(1e9 / picturesPerSecond), m_phaseNs(phase * m_periodNs) {}

PictureClock::Clock::time_point PictureClock::NextTick(Clock::time_point now) const {
    // Tick k is at k periods (and the phase) from the clock's epoch; long double keeps the product exact
    // to well under a nanosecond for any uptime.
    const auto nowNs = static_cast<long double>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count());
    const long double period = m_periodNs, phase = m_phaseNs;
    long double tick = std::ceil((nowNs - phase) / period);
    auto at = [&](long double k) { return std::llround(k * period + phase); };
    if (at(tick) < nowNs) tick += 1;
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(at(tick))));
}

PictureClock::Clock::time_point PictureClock::PaintMoment(Clock::time_point now,
                                                          Clock::time_point lastPainted,
                                                          double lateShare) const {
    const auto lateness = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double, std::nano>(std::clamp(lateShare, 0.0, 1.0) * m_periodNs));
    const Clock::time_point passed = NextTick(now - lateness);
    if (passed <= now && lastPainted < passed) return now;
    return NextTick(now);
}

}  // namespace frame

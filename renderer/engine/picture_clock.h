#pragma once

// The beat a windowless browser paints on: ticks one picture period apart on a fixed grid of the steady
// clock. Each tick is computed from its number, never by adding periods, so a rate that is no whole
// number of milliseconds (29.97, 59.94) keeps its average over any run; and however long painting pauses,
// pictures come back on the same beat.

#include <chrono>

namespace engine {

class PictureClock {
public:
    using Clock = std::chrono::steady_clock;

    // `picturesPerSecond` must be finite and above 0.
    explicit PictureClock(double picturesPerSecond);

    // The first tick at or after `now`.
    Clock::time_point NextTick(Clock::time_point now) const;
    double PeriodNanoseconds() const { return m_periodNs; }

private:
    double m_periodNs;
};

}  // namespace engine

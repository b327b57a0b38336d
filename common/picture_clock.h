#pragma once

// The beat pictures are made and taken on: ticks one picture period apart on a fixed grid of the steady
// clock, the same in every process. Each tick is computed from its number, never by adding periods, so a
// rate that is no whole number of milliseconds (29.97, 59.94) keeps its average over any run; however long
// a beat pauses, it comes back on the same grid. The renderer paints on the grid itself; the element's
// work thread looks for a new picture half a period later, as far as can be from both of the renderer's
// neighbouring ticks.

#include <chrono>
#include <optional>

namespace frame {

// The picture rates both programs keep to, in pictures a second. A host may ask for any rate above 0:
// slower than a picture every ten seconds is no beat worth keeping, and a millisecond is the finest wait
// either program's timers have.
inline constexpr double kSlowestPictureRate = 0.1;
inline constexpr double kFastestPictureRate = 1000;

// The rate the element's tick and the renderer's paints keep to for a requested rate: the request brought
// into the range above. Both programs go through here, so whatever a host asks for, they share one grid.
// Nothing for a request that is no rate at all (not a number, 0 or less).
std::optional<double> PictureRate(double requested);

class PictureClock {
public:
    using Clock = std::chrono::steady_clock;

    // `picturesPerSecond` must be finite and above 0; `phase`, a share of a period from 0 to 1, shifts
    // every tick by that much.
    explicit PictureClock(double picturesPerSecond, double phase = 0);

    // The first tick at or after `now`.
    Clock::time_point NextTick(Clock::time_point now) const;
    // When a picture that is ready at `now` is painted, the last one having been painted at
    // `lastPainted`: at the next tick, unless a tick passed less than `lateShare` of a period ago with
    // nothing painted since; that tick's picture came late, and is painted at once, so that it is there
    // when the element looks for it half a period after the tick instead of a period later.
    Clock::time_point PaintMoment(Clock::time_point now, Clock::time_point lastPainted,
                                  double lateShare) const;
    double PeriodNanoseconds() const { return m_periodNs; }

private:
    double m_periodNs;
    double m_phaseNs;
};

}  // namespace frame

/*
 * Converts between frame numbers and running times by whole-number arithmetic counted from frame
 * 0, so rounding never adds up, and separately picks the steady-clock moment to take a picture.
 */
#include "gst/frame_schedule.h"

#include <algorithm>
#include <cmath>

namespace quenvarsrc {

namespace {
// Wide enough that no frame number or running time a pipeline reaches overflows a product.
using Wide = unsigned __int128;
constexpr Wide kNanosecondsPerSecond = 1'000'000'000;
}  // namespace

FrameSchedule::FrameSchedule(std::int32_t numerator, std::int32_t denominator)
    : m_numerator(static_cast<std::uint64_t>(numerator)),
      m_denominator(static_cast<std::uint64_t>(denominator)) {}

std::uint64_t FrameSchedule::Start(std::uint64_t frame) const {
    // Multiplies before the one division, which rounds down: at 30000/1001, frame 1 starts at
    // 33366666 ns.
    return static_cast<std::uint64_t>(Wide{frame} * m_denominator * kNanosecondsPerSecond / m_numerator);
}

std::uint64_t FrameSchedule::Next(std::uint64_t inTurn, std::uint64_t now) const {
    if (now == kNone) return inTurn;
    const auto present =
        static_cast<std::uint64_t>(Wide{now} * m_numerator / (m_denominator * kNanosecondsPerSecond));
    // The maximum keeps an early clock from repeating a frame: at 25/1 and 100 ms, present is 2,
    // so inTurn 1 skips to 2 but inTurn 3 stays.
    return std::max(inTurn, present);
}

std::chrono::steady_clock::time_point TakeMoment(const frame::PictureClock& grid,
                                                 std::chrono::steady_clock::time_point now,
                                                 std::chrono::steady_clock::time_point start,
                                                 std::chrono::steady_clock::time_point due) {
    const auto period = std::chrono::nanoseconds(std::llround(grid.PeriodNanoseconds()));
    // The extra nanosecond leaves out a tick exactly one period before the start.
    const auto before = grid.NextTick(start - period + std::chrono::nanoseconds(1));
    if (before >= now) return before;
    const auto next = grid.NextTick(now);
    // With a 40 ms period and the next tick 25 ms away, due must be at least 35 ms away to wait
    // for it.
    return next + period / 4 <= due ? next : now;
}

}  // namespace quenvarsrc

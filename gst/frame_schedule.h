#pragma once

// The frames of a live source on the pipeline's running time: frame n starts at n / rate and lasts until
// frame n + 1 starts, so the times never drift however long the pipeline runs. A source that has fallen
// more than a frame behind (a stalled downstream, a busy machine) goes on with the frame of the present
// instead of catching up with a burst of stale pictures.

#include <chrono>
#include <cstdint>

#include "common/picture_clock.h"

namespace quenvarsrc {

class FrameSchedule {
public:
    static constexpr std::uint64_t kNone = ~std::uint64_t{0};

    // `numerator` / `denominator` frames a second, both above 0.
    FrameSchedule(std::int32_t numerator, std::int32_t denominator);

    // Running time of the start of `frame`, in nanoseconds.
    std::uint64_t Start(std::uint64_t frame) const;
    std::uint64_t Duration(std::uint64_t frame) const { return Start(frame + 1) - Start(frame); }
    // The frame to make after `inTurn` - 1 when the running time is `now` (kNone: not known): `inTurn`,
    // or the later frame whose time `now` falls into.
    std::uint64_t Next(std::uint64_t inTurn, std::uint64_t now) const;

private:
    const std::uint64_t m_numerator;
    const std::uint64_t m_denominator;
};

// When to take the picture of a frame that starts at `start` and is due downstream at `due` (its start and
// the latency), on the steady clock at `now`: at the renderer's picture grid's tick in the period before the
// start, half a period from the element's announcements, so that none meets one in the scheduler's jitter
// (and a picture is taken twice, or not at all). A streaming thread that comes back after that tick (a sink
// on the same thread waits for the frame before, and that wait ends at this frame's start) takes at the next
// tick instead, if that leaves a quarter of a period before the frame is due; otherwise at once, which is
// then less than a quarter of a period after a tick.
std::chrono::steady_clock::time_point TakeMoment(const frame::PictureClock& grid,
                                                 std::chrono::steady_clock::time_point now,
                                                 std::chrono::steady_clock::time_point start,
                                                 std::chrono::steady_clock::time_point due);

}  // namespace quenvarsrc

#pragma once

// The frames of a live source on the pipeline's running time: frame n starts at n / rate and lasts until
// frame n + 1 starts, so the times never drift however long the pipeline runs. A source that has fallen
// more than a frame behind (a stalled downstream, a busy machine) goes on with the frame of the present
// instead of catching up with a burst of stale pictures.

#include <cstdint>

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

}  // namespace quenvarsrc

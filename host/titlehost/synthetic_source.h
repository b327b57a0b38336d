#pragma once

// A picture source without an element: a thread of its own paints a moving test picture at a rate of its
// own and announces each one, as the element does. It lets the host and its outputs be run and looked
// at (e.g. piped into a player) on a machine without the element.
//
// The picture is transparent except for a band over its lower third: a half-transparent dark strap, a
// white block crossing it once a second, and the picture's number in 16 squares (green 1, red 0, the
// highest bit on the left) along the strap's top.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "host/basics/picture_source.h"

namespace host {

// Paints picture number `number` of a source running at `perSecond` into `pixels` (bottom-up B, G, R, A).
void PaintTestPicture(std::uint64_t number, double perSecond, std::int32_t width, std::int32_t height,
                      std::vector<std::uint8_t>& pixels);

class SyntheticSource final : public PictureSource {
public:
    SyntheticSource(std::int32_t width, std::int32_t height, double perSecond);
    ~SyntheticSource() override;

    std::uint64_t Announced() const override { return m_announced.load(); }
    PictureSize FrameSize() override { return {m_width, m_height}; }
    PullResult Pull(std::uint8_t* pixels, std::int64_t capacity) override;

private:
    void Paint(std::stop_token stop);

    const std::int32_t m_width;
    const std::int32_t m_height;
    const double m_perSecond;
    std::atomic<std::uint64_t> m_announced{0};
    std::mutex m_mutex;  // guards m_picture between the painter and Pull
    std::vector<std::uint8_t> m_picture;
    std::jthread m_painter;  // last: it stops and is joined before the picture goes
};

}  // namespace host

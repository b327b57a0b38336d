#pragma once

// The run as a raw YUV4MPEG2 stream: one frame per host tick, at the host's rate, so a player or an
// encoder reading it keeps the run's timing. A tick without a new picture repeats the previous frame;
// the ticks before the first picture are black.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "host/basics/frame_rate.h"
#include "host/titlehost/run_loop.h"
#include "host/titlehost/yuv_frame.h"

namespace host {

// "YUV4MPEG2 W.. H.. F<num>:<den> Ip A1:1 C444|C420jpeg XCOLORRANGE=LIMITED\n": the pictures are BT.601
// limited range, and a reader that is not told so may take them for full range.
std::string Y4mHeader(std::int32_t width, std::int32_t height, FrameRate rate, Chroma chroma);

class Y4mOutput final : public PictureOutput {
public:
    // Writes the header at once. Every frame has `width` x `height`, whatever size the pictures have.
    Y4mOutput(std::ostream& out, std::int32_t width, std::int32_t height, FrameRate rate, Chroma chroma);

    void OnTick(const TickReport& report) override;

private:
    std::ostream& m_out;
    const std::int32_t m_width;
    const std::int32_t m_height;
    const Chroma m_chroma;
    std::vector<std::uint8_t> m_frame;
    bool m_converted = false;
};

}  // namespace host

#pragma once

// The run as raw B, G, R, A pictures on a stream: one picture per host tick, top line first, nothing
// between them, which is what ffmpeg reads with "-f rawvideo -pix_fmt bgra -video_size WxH -framerate R",
// alpha included. Alpha is straight (what ffmpeg's bgra means) or premultiplied as the element gives it.
// A tick without a new picture repeats the previous one; the ticks before the first picture are
// transparent; a picture of another size sits top-left over transparency.

#include <cstdint>
#include <ostream>
#include <vector>

#include "host/basics/picture_copy.h"
#include "host/titlehost/run_loop.h"

namespace host {

class RawOutput final : public PictureOutput {
public:
    RawOutput(std::ostream& out, std::int32_t width, std::int32_t height, AlphaForm form);

    void OnTick(const TickReport& report) override;

private:
    std::ostream& m_out;
    const std::int32_t m_width;
    const std::int32_t m_height;
    const AlphaForm m_form;
    std::vector<std::uint8_t> m_frame;
    bool m_converted = false;  // m_frame holds the picture on air
};

}  // namespace host

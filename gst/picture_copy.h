#pragma once

// A picture of the element on its way into a GStreamer video frame: the element's pictures are B, G, R, A
// with premultiplied alpha, rows bottom-up; a video/x-raw BGRA frame is rows top-down with a stride of
// its own, and GStreamer's elements (compositor, the encoders, pngenc) take its alpha as straight.

#include <cstddef>
#include <cstdint>

namespace quenvarsrc {

enum class AlphaForm {
    kStraight,       // colour not multiplied by alpha: what GStreamer's BGRA means
    kPremultiplied,  // as the element gives it, for a consumer that wants it so (and saves the division)
};

// Copies a `pictureWidth` x `pictureHeight` element picture into a top-down frame of `frameWidth` x
// `frameHeight` pixels, `frameStride` bytes a line. What of the picture the frame cannot hold is left out;
// what of the frame the picture does not cover is transparent.
void CopyToFrame(const std::uint8_t* picture, std::int32_t pictureWidth, std::int32_t pictureHeight,
                 std::uint8_t* frame, std::int32_t frameWidth, std::int32_t frameHeight,
                 std::size_t frameStride, AlphaForm form);

}  // namespace quenvarsrc

#pragma once

// A picture of the element on its way out to the world's B, G, R, A frames: the element's pictures have
// premultiplied alpha and rows bottom-up; a GStreamer video/x-raw BGRA frame or ffmpeg's rawvideo bgra is
// rows top-down, and their consumers (compositors, encoders, PNG writers) take alpha as straight.

#include <cstddef>
#include <cstdint>

namespace host {

enum class AlphaForm {
    kStraight,       // colour not multiplied by alpha: what GStreamer's and ffmpeg's BGRA mean
    kPremultiplied,  // as the element gives it, for a consumer that wants it so (and saves the division)
};

// Copies a `pictureWidth` x `pictureHeight` element picture into a top-down frame of `frameWidth` x
// `frameHeight` pixels, `frameStride` bytes a line. What of the picture the frame cannot hold is left out;
// what of the frame the picture does not cover is transparent. `pictureForm`: the picture's own form
// (common/frame_form.h), when the element was asked for another than its own; a picture already straight
// is not made straight again.
void CopyToFrame(const std::uint8_t* picture, std::int32_t pictureWidth, std::int32_t pictureHeight,
                 std::uint8_t* frame, std::int32_t frameWidth, std::int32_t frameHeight,
                 std::size_t frameStride, AlphaForm form, std::int32_t pictureForm = 0);

}  // namespace host

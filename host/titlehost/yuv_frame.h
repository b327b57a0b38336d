#pragma once

// A host picture as a video frame: BT.601 Y'CbCr, limited range (Y 16..235, Cb and Cr 16..240), planes
// Y, Cb, Cr one after the other, top line first. The picture is composited over black; with
// premultiplied alpha that is its colour values as they stand.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/basics/picture_source.h"

namespace host {

enum class Chroma {
    k444,  // a Cb and a Cr for every pixel
    k420,  // one Cb and one Cr for every 2 x 2 pixels, sited between them; odd sides round up
};

std::size_t YuvFrameBytes(std::int32_t width, std::int32_t height, Chroma chroma);

// Converts `picture` into a frame of `width` x `height` in `frame` (resized to YuvFrameBytes). A picture
// of another size is placed at the top left and cut, or surrounded by black; no picture gives black.
void ConvertToYuv(const Picture* picture, std::int32_t width, std::int32_t height, Chroma chroma,
                  std::vector<std::uint8_t>& frame);

}  // namespace host

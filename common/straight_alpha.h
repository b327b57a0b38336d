#pragma once

// Premultiplied B, G, R, A pixels (each colour already multiplied by alpha, as the browser engine paints
// them) made straight, as GStreamer's and ffmpeg's BGRA and PNG take them: round(c * 255 / a), at most 255
// (a renderer's rounding can leave c a little above a), and no colour where nothing shows.

#include <cstddef>
#include <cstdint>

namespace frame {

// `from` and `to` may be the same memory, not otherwise overlapping.
void StraightenPixels(const std::uint8_t* from, std::uint8_t* to, std::size_t pixels);

}  // namespace frame

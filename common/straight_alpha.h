#pragma once

// Premultiplied B, G, R, A pixels (each colour already multiplied by alpha, as the browser engine paints
// them) made straight, as GStreamer's and ffmpeg's BGRA and PNG take them: round(c * 255 / a), at most 255
// (a renderer's rounding can leave c a little above a), and no colour where nothing shows.

#include <cstddef>
#include <cstdint>

namespace frame {

// `from` and `to` may be the same memory, not otherwise overlapping.
// SSE2 on x86-64, StraightenPixelsPlain elsewhere; the two give the same bytes.
void StraightenPixels(const std::uint8_t* from, std::uint8_t* to, std::size_t pixels);

// One pixel after another (runs of eight opaque ones copied whole), through a table of every alpha and
// colour.
void StraightenPixelsPlain(const std::uint8_t* from, std::uint8_t* to, std::size_t pixels);

}  // namespace frame

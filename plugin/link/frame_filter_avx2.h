#pragma once

// The picture filters with both directions on, written for AVX2. Each pass over the source writes
// kLinesPerPass output lines, so the lines smoothed along them stay in registers: per output line only
// the source is read and the output written, where a line at a time also stores and reloads its smoothed
// lines (the copy is bound by the processor's loads and stores, not by its arithmetic).

#include <cstddef>
#include <cstdint>

namespace plugin::link {

// The narrowest line it takes: one 32-byte vector.
inline constexpr std::size_t kAvx2LineBytes = 32;

// Smooths along each line and then across the lines, bit for bit as the portable loops do. `lineBytes` is
// a multiple of 4 of at least kAvx2LineBytes; `scratch` holds two lines. Only for a processor with AVX2.
void SmoothBothAvx2(const std::uint8_t* source, std::uint8_t* destination, std::size_t lineBytes,
                    std::size_t lines, std::uint8_t* scratch);

}  // namespace plugin::link

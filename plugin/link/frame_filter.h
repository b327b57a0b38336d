#pragma once

// The picture hand-over's copy: straight, or smoothed with a (1, 2, 1) / 4 kernel per byte, first along
// the lines, then across them, edges repeating their outermost pixel.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace plugin::link {

// (a + 2b + c) >> 2 for each of the four bytes separately.
inline std::uint32_t SmoothPixel(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    std::uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const std::uint32_t sum = ((a >> shift) & 0xFF) + 2 * ((b >> shift) & 0xFF) + ((c >> shift) & 0xFF);
        result |= (sum >> 2) << shift;
    }
    return result;
}

// Copies a width x height picture of 4-byte pixels (stride width x 4) from `source` to `destination`,
// smoothing horizontally and/or vertically. `scratch` holds three filtered lines between calls, so a
// caller that keeps it allocates nothing after the first picture of a size. Source and destination
// must not overlap.
void CopyFrame(const std::uint8_t* source, std::uint8_t* destination, int width, int height, bool hFilter,
               bool vFilter, std::vector<std::uint8_t>& scratch);

// The same copy into a picture of another form: `topDown`, its lines in the other order (the source's
// last line first); `straight`, its colours divided by alpha (common/straight_alpha.h). Unsmoothed, each
// line is read once and written once; a smoothed picture goes through `smoothed` (a whole picture, kept
// between calls like `scratch`) on its way.
void CopyFrameAs(const std::uint8_t* source, std::uint8_t* destination, int width, int height, bool hFilter,
                 bool vFilter, bool topDown, bool straight, std::vector<std::uint8_t>& scratch,
                 std::vector<std::uint8_t>& smoothed);

// The builds of the filters' loops. CopyFrame takes the best one the processor runs; the others are for
// the tests, which hold every build to the same result.
enum class FilterBuild { kBaseline, kAvx2 };
bool ProcessorRuns(FilterBuild build);
void CopyFrame(FilterBuild build, const std::uint8_t* source, std::uint8_t* destination, int width,
               int height, bool hFilter, bool vFilter, std::vector<std::uint8_t>& scratch);

// The scratch CopyFrame needs for a picture width and the filters; a caller that provides it beforehand
// knows that CopyFrame allocates nothing.
std::size_t CopyFrameScratchBytes(int width, bool hFilter, bool vFilter);

}  // namespace plugin::link

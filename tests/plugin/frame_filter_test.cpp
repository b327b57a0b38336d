/*
 * Checks the picture-copying filter against a slow reference that smooths along lines first and
 * then down columns. Copy() runs the code under test into a pre-marked destination, Reference()
 * computes the expected picture from the same source, and the tests compare the two exactly. Small
 * hand-written pictures pin the arithmetic, while seeded random ones cover sizes, processor
 * builds, destination alignments, scratch reuse and the flipped or straightened forms. SmoothPixel
 * comes from the header under test, so Reference() proves how pixels are visited, and the literal
 * values prove what one smoothing step yields.
 */
#include "plugin/link/frame_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "common/straight_alpha.h"

namespace {

using plugin::link::CopyFrame;
using plugin::link::SmoothPixel;
using Picture = std::vector<std::uint32_t>;

// The filter as first written down: a temporary picture, one pixel at a time, edges clamped.
Picture Reference(const Picture& source, int width, int height, bool hFilter, bool vFilter) {
    // Pixels lie line after line without padding, so (x, y) is at y * w + x.
    auto at = [](const Picture& p, int w, int x, int y) { return p[static_cast<std::size_t>(y) * w + x]; };
    Picture temporary(source.size()), result(source.size());
    // At the left edge max(x - 1, 0) makes a pixel its own left neighbour, and min does the same
    // on the right. With width 1 both neighbours are the pixel itself.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            temporary[static_cast<std::size_t>(y) * width + x] =
                hFilter ? SmoothPixel(at(source, width, std::max(x - 1, 0), y), at(source, width, x, y),
                                      at(source, width, std::min(x + 1, width - 1), y))
                        : at(source, width, x, y);
    // Reads the finished first pass, never the source: each pass rounds to whole bytes, so
    // swapping the passes or merging them could change low bits and break the exact comparison.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            result[static_cast<std::size_t>(y) * width + x] =
                vFilter ? SmoothPixel(at(temporary, width, x, std::max(y - 1, 0)), at(temporary, width, x, y),
                                      at(temporary, width, x, std::min(y + 1, height - 1)))
                        : at(temporary, width, x, y);
    return result;
}

Picture Copy(const Picture& source, int width, int height, bool hFilter, bool vFilter,
             plugin::link::FilterBuild build = plugin::link::FilterBuild::kBaseline) {
    // The fill value makes a pixel that CopyFrame fails to write show up as a mismatch.
    Picture destination(source.size(), 0xDEADBEEF);
    std::vector<std::uint8_t> scratch;
    CopyFrame(build, reinterpret_cast<const std::uint8_t*>(source.data()),
              reinterpret_cast<std::uint8_t*>(destination.data()), width, height, hFilter, vFilter, scratch);
    return destination;
}

TEST(FrameFilter, SmoothsOneChannelLineAndColumn) {
    // 0, 4, 8 in the green byte: 1, 4, 7 along a line and across a column alike.
    const Picture line = {0x00000000, 0x00000400, 0x00000800};
    // Clamping gives the first pixel the neighbours 0, 0, 4 and the result 1, and the last one 4,
    // 8, 8 and the result 7.
    EXPECT_EQ(Copy(line, 3, 1, true, false), (Picture{0x00000100, 0x00000400, 0x00000700}));
    EXPECT_EQ(Copy(line, 1, 3, false, true), (Picture{0x00000100, 0x00000400, 0x00000700}));
    // The other direction's filter leaves a single line or column alone.
    EXPECT_EQ(Copy(line, 3, 1, false, true), line);
    EXPECT_EQ(Copy(line, 1, 3, true, false), line);
}

TEST(FrameFilter, OneColourAndOnePixelComeOutUnchanged) {
    const Picture colour(7 * 5, 0x80FF3C11);
    // Smoothing equal neighbours must give the same value back, so rounding may not darken or
    // brighten a flat area, alpha included.
    EXPECT_EQ(Copy(colour, 7, 5, true, true), colour);
    EXPECT_EQ(Copy({0x12345678}, 1, 1, true, true), (Picture{0x12345678}));
    // With both filters off the call is a plain copy.
    EXPECT_EQ(Copy({0x12345678, 0x9ABCDEF0}, 2, 1, false, false), (Picture{0x12345678, 0x9ABCDEF0}));
}

TEST(FrameFilter, EveryBuildMatchesThePlainFilterBitForBit) {
    // Sizes around the vector builds' edges: one vector a line (8 pixels), a last vector that overlaps
    // the one before, line counts that are no multiple of the lines per pass, a single line.
    const std::pair<int, int> sizes[] = {{1, 1}, {1, 7},  {7, 1},  {2, 2},  {3, 5},    {8, 1},    {8, 9},
                                         {9, 4}, {12, 2}, {17, 9}, {64, 3}, {101, 37}, {333, 11}, {16, 8}};
    for (const auto build : {plugin::link::FilterBuild::kBaseline, plugin::link::FilterBuild::kAvx2}) {
        // Running instructions the processor lacks would end the whole test program, so such a
        // build is skipped.
        if (!plugin::link::ProcessorRuns(build)) continue;
        // Seeded anew for each build, so both are given the same sequence of pictures.
        std::mt19937 random(4242);
        for (const auto& [width, height] : sizes)
            for (int filters = 0; filters < 4; ++filters) {
                Picture source(static_cast<std::size_t>(width) * height);
                for (auto& pixel : source) pixel = static_cast<std::uint32_t>(random());
                // Bit 0 is the horizontal filter and bit 1 the vertical: 0 is neither, 1
                // horizontal, 2 vertical, 3 both.
                const bool h = filters & 1, v = filters & 2;
                ASSERT_EQ(Copy(source, width, height, h, v, build), Reference(source, width, height, h, v))
                    << width << "x" << height << " h=" << h << " v=" << v << " build "
                    << static_cast<int>(build);
            }
    }
}

TEST(FrameFilter, EveryBuildGivesTheSameBytesAtAnyDestinationAlignment) {
    constexpr int kWidth = 24, kHeight = 11;  // lines of three 32-byte vectors
    std::mt19937 random(7);
    Picture source(kWidth * kHeight);
    for (auto& pixel : source) pixel = static_cast<std::uint32_t>(random());
    const Picture expected = Reference(source, kWidth, kHeight, true, true);
    for (const auto build : {plugin::link::FilterBuild::kBaseline, plugin::link::FilterBuild::kAvx2}) {
        if (!plugin::link::ProcessorRuns(build)) continue;
        for (const std::size_t offset : {0, 4, 8, 12, 16, 20, 28}) {
            // The aligned base makes each offset the exact misalignment. The picture takes 24 * 11
            // * 4 = 1056 bytes, and the 32 spare ones leave room for the largest offset, 28.
            alignas(32) std::uint8_t buffer[kWidth * kHeight * 4 + 32];
            std::vector<std::uint8_t> scratch;
            CopyFrame(build, reinterpret_cast<const std::uint8_t*>(source.data()), buffer + offset, kWidth,
                      kHeight, true, true, scratch);
            // sizeof buffer - 32 is the picture's 1056 bytes again, whatever the offset.
            EXPECT_EQ(std::memcmp(buffer + offset, expected.data(), sizeof buffer - 32), 0)
                << "offset " << offset << " build " << static_cast<int>(build);
        }
    }
}

TEST(FrameFilter, ScratchIsReusedAcrossSizes) {
    std::vector<std::uint8_t> scratch;
    Picture big(50 * 20, 0x01020304), small(3 * 3, 0x05060708), out(50 * 20);
    CopyFrame(reinterpret_cast<const std::uint8_t*>(big.data()), reinterpret_cast<std::uint8_t*>(out.data()),
              50, 20, true, true, scratch);
    // Taken after the larger picture, so the 3 x 3 copy must neither grow nor shrink the buffer.
    const std::size_t capacity = scratch.capacity();
    CopyFrame(reinterpret_cast<const std::uint8_t*>(small.data()),
              reinterpret_cast<std::uint8_t*>(out.data()), 3, 3, true, true, scratch);
    EXPECT_EQ(scratch.capacity(), capacity);
    // The small picture's colour shows that nothing left in scratch from the big one leaks into
    // the result.
    EXPECT_EQ(out[0], 0x05060708u);
}

}  // namespace

namespace {

// Another form: the filtered picture with its lines in the other order and/or its colours made straight,
// whichever filters are on, on a picture of every alpha.
TEST(FrameFilter, ACopyInAnotherFormIsTheFilteredPictureFlippedAndStraightened) {
    constexpr int kWidth = 7, kHeight = 5;
    std::mt19937 random(11);
    Picture source(kWidth * kHeight);
    for (std::uint32_t& pixel : source) {
        const std::uint32_t alpha = random() % 256;
        // Keeps each colour part at or below alpha, as premultiplied pixels require; with alpha
        // 128 a part is 0 to 128.
        const auto part = [&] {
            return alpha == 0 ? 0u : static_cast<std::uint32_t>(random() % (alpha + 1));
        };
        pixel = part() | part() << 8 | part() << 16 | alpha << 24;
    }
    for (const bool filters : {false, true})
        for (const bool topDown : {false, true})
            for (const bool straight : {false, true}) {
                // Smoothing comes first, on premultiplied values. Straightening divides by each
                // pixel's own alpha, so doing it before the filter would give other colours.
                Picture expected = Reference(source, kWidth, kHeight, filters, filters);
                if (topDown)
                    for (int y = 0; y < kHeight / 2; ++y)
                        std::swap_ranges(expected.begin() + y * kWidth, expected.begin() + (y + 1) * kWidth,
                                         expected.begin() + (kHeight - 1 - y) * kWidth);
                // Works in place, with source and destination the same buffer.
                if (straight)
                    frame::StraightenPixels(reinterpret_cast<const std::uint8_t*>(expected.data()),
                                            reinterpret_cast<std::uint8_t*>(expected.data()),
                                            expected.size());
                Picture destination(source.size(), 0xDEADBEEF);
                std::vector<std::uint8_t> scratch, smoothed;
                plugin::link::CopyFrameAs(reinterpret_cast<const std::uint8_t*>(source.data()),
                                          reinterpret_cast<std::uint8_t*>(destination.data()), kWidth,
                                          kHeight, filters, filters, topDown, straight, scratch, smoothed);
                // On failure the three digits name the case: 101 is filters on, not flipped,
                // straightened.
                EXPECT_EQ(destination, expected) << filters << topDown << straight;
            }
}

}  // namespace

// Premultiplied pixels made straight: runs of opaque pixels taken whole give what each pixel alone gives,
// in place or into other memory.

#include "common/straight_alpha.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

std::vector<std::uint8_t> OneByOne(const std::vector<std::uint8_t>& line) {
    std::vector<std::uint8_t> out(line.size());
    for (std::size_t k = 0; k < line.size(); k += 4) frame::StraightenPixels(&line[k], &out[k], 1);
    return out;
}

TEST(StraightAlpha, RunsOfOpaquePixelsGiveWhatEachPixelGives) {
    std::mt19937 random(5);
    // Lines of 37 pixels: opaque runs longer and shorter than a run, broken by one pixel of another alpha at
    // every place, and lines of every kind of pixel.
    for (int line = 0; line < 200; ++line) {
        std::vector<std::uint8_t> pixels(37 * 4);
        for (std::size_t k = 0; k < pixels.size(); k += 4) {
            const int kind = line % 4;
            const std::uint8_t alpha = kind == 0   ? 255
                                       : kind == 1 ? static_cast<std::uint8_t>(random())
                                                   : 255;
            pixels[k + 3] = alpha;
            for (int c = 0; c < 3; ++c) pixels[k + c] = static_cast<std::uint8_t>(random() % (alpha + 1));
        }
        const std::size_t broken = static_cast<std::size_t>(line % 37) * 4;
        if (line % 4 == 2) pixels[broken + 3] = static_cast<std::uint8_t>(random() % 255);
        if (line % 4 == 3) pixels[broken + 3] = 0;
        const std::vector<std::uint8_t> expected = OneByOne(pixels);
        std::vector<std::uint8_t> out(pixels.size(), 0xEE);
        frame::StraightenPixels(pixels.data(), out.data(), 37);
        EXPECT_EQ(out, expected) << line;
        frame::StraightenPixels(pixels.data(), pixels.data(), 37);
        EXPECT_EQ(pixels, expected) << "in place, " << line;
    }
}

}  // namespace

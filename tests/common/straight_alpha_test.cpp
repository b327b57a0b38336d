// Premultiplied pixels made straight: every alpha and colour gives round(c * 255 / a), at most 255; the
// vector routine gives the plain one's bytes at every position in a block, for lines of any length, in
// place or into other memory; runs of opaque pixels taken whole give what each pixel alone gives.

#include "common/straight_alpha.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

std::vector<std::uint8_t> OneByOne(const std::vector<std::uint8_t>& line) {
    std::vector<std::uint8_t> out(line.size());
    for (std::size_t k = 0; k < line.size(); k += 4) frame::StraightenPixelsPlain(&line[k], &out[k], 1);
    return out;
}

TEST(StraightAlpha, EveryAlphaAndColourInEveryChannelAndPlace) {
    // Pixel k of a line has alpha k / 256 and colour k % 256 in one channel, the others another colour,
    // shifted by one pixel per channel so that each (a, c) meets every place in a vector block.
    for (int channel = 0; channel < 3; ++channel) {
        std::vector<std::uint8_t> pixels;
        for (unsigned shift = 0; shift < 5; ++shift) {
            for (unsigned k = 0; k < 256 * 256 + shift; ++k) {
                const unsigned a = (k / 256) % 256, c = k % 256;
                std::uint8_t pixel[4] = {static_cast<std::uint8_t>(c / 2), static_cast<std::uint8_t>(255 - c),
                                         static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(a)};
                pixel[channel] = static_cast<std::uint8_t>(c);
                pixels.insert(pixels.end(), pixel, pixel + 4);
            }
        }
        std::vector<std::uint8_t> out(pixels.size());
        frame::StraightenPixels(pixels.data(), out.data(), pixels.size() / 4);
        for (std::size_t k = 0; k < pixels.size(); k += 4) {
            const unsigned a = pixels[k + 3];
            for (int ch = 0; ch < 3; ++ch) {
                const unsigned c = pixels[k + static_cast<std::size_t>(ch)];
                const unsigned expected = a == 0 ? 0 : std::min(255u, (c * 255 + a / 2) / a);
                ASSERT_EQ(out[k + static_cast<std::size_t>(ch)], expected)
                    << "alpha " << a << " colour " << c << " channel " << ch << " pixel " << k / 4;
            }
            ASSERT_EQ(out[k + 3], a);
        }
        ASSERT_EQ(out, OneByOne(pixels)) << "channel " << channel;
    }
}

TEST(StraightAlpha, VectorAndPlainAgreeOnRandomLines) {
    std::mt19937 random(11);
    // Lines of every length up to 40 pixels from every start within a block: opaque and clear runs, broken
    // by translucent pixels, and lines of random pixels; colours up to alpha and, now and then, above it.
    for (int line = 0; line < 2000; ++line) {
        const std::size_t length = static_cast<std::size_t>(line % 41);
        const std::size_t start = static_cast<std::size_t>(line / 41 % 4);
        std::vector<std::uint8_t> pixels((start + length) * 4);
        for (std::size_t k = 0; k < pixels.size(); k += 4) {
            const unsigned kind = random() % 8;
            const auto alpha = static_cast<std::uint8_t>(kind < 3 ? 255 : kind < 5 ? 0 : random());
            pixels[k + 3] = alpha;
            for (std::size_t c = 0; c < 3; ++c)
                pixels[k + c] = static_cast<std::uint8_t>(kind == 7 ? random() : random() % (alpha + 1u));
        }
        const std::vector<std::uint8_t> expected = OneByOne(pixels);
        std::vector<std::uint8_t> out(pixels.size(), 0xEE);
        frame::StraightenPixels(pixels.data() + start * 4, out.data() + start * 4, length);
        EXPECT_TRUE(std::equal(out.begin() + static_cast<std::ptrdiff_t>(start * 4), out.end(),
                               expected.begin() + static_cast<std::ptrdiff_t>(start * 4)))
            << line;
        EXPECT_TRUE(std::all_of(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(start * 4),
                                [](std::uint8_t b) { return b == 0xEE; }))
            << "wrote before its start, " << line;
        std::vector<std::uint8_t> inPlace = pixels;
        frame::StraightenPixels(inPlace.data() + start * 4, inPlace.data() + start * 4, length);
        EXPECT_TRUE(std::equal(inPlace.begin() + static_cast<std::ptrdiff_t>(start * 4), inPlace.end(),
                               expected.begin() + static_cast<std::ptrdiff_t>(start * 4)))
            << "in place, " << line;
    }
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
        for (const auto straighten : {&frame::StraightenPixels, &frame::StraightenPixelsPlain}) {
            std::vector<std::uint8_t> out(pixels.size(), 0xEE);
            straighten(pixels.data(), out.data(), 37);
            EXPECT_EQ(out, expected) << line;
            std::vector<std::uint8_t> inPlace = pixels;
            straighten(inPlace.data(), inPlace.data(), 37);
            EXPECT_EQ(inPlace, expected) << "in place, " << line;
        }
    }
}

}  // namespace

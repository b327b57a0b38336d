#pragma once

// The colours of the test pages that the real renderer's pictures are held to, pixel for pixel.

#include <cstdint>
#include <sstream>
#include <string>

namespace testing_support {

// The lines page (pages/lines.html) at a view position: every column and every row a line of its own
// colour, so that a picture one pixel off shows at once. B, G, R, A bytes read as one 32-bit value,
// which is also how Qt's QRgb holds an opaque colour.
inline std::uint32_t LinesPageColour(int viewX, int viewY) {
    const auto red = static_cast<std::uint32_t>(viewX & 255), green = static_cast<std::uint32_t>(viewY & 255);
    const auto blue = static_cast<std::uint32_t>(0x80 | ((viewX >> 8) & 7) << 4 | ((viewY >> 8) & 7));
    return blue | green << 8 | red << 16 | 0xFFu << 24;
}

// The first pixel of a width x height picture, cropped from the lines page at (left, top), that is not
// the page's, said in words; empty when every pixel is. `at(x, y)` reads the picture, line 0 at the top.
template <typename PixelAt>
std::string LinesPageMismatch(int width, int height, int left, int top, PixelAt at) {
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint32_t expected = LinesPageColour(left + x, top + y);
            const std::uint32_t got = at(x, y);
            if (got == expected) continue;
            std::ostringstream text;
            text << "picture " << x << "," << y << ": " << std::hex << got << " instead of " << expected;
            return text.str();
        }
    return "";
}

}  // namespace testing_support
